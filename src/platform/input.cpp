// Taking in standard input, the start of the UTF-8 road: the bytes read
// whole, checked or converted to UTF-8, and each CR LF read as LF. A large
// input is checked in parts on the shared workers.
#include <string>
#include <vector>

#include "line_ends.hpp"
#include "parallel.hpp"
#include "streams.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

// Each part but the first starts at a byte that is no continuation, where a
// sequence must start if all before it is well-formed; when four
// continuations in a row leave no such byte, an earlier part fails anyway.
// The first part that fails tells.
std::size_t findInvalidInParts(std::string_view s) {
  const std::size_t parts = partsFor(s.size());
  std::vector<std::size_t> starts(parts + 1, s.size());
  for (std::size_t k = 0; k < parts; ++k) {
    std::size_t at = k * (s.size() / parts);
    for (int step = 0; k > 0 && step < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; ++step) ++at;
    starts[k] = at;
  }
  std::vector<std::size_t> found(parts, utf8::npos);
  inParallel(parts, [&](std::size_t k) {
    const std::size_t bad = utf8::findInvalid(s.substr(starts[k], starts[k + 1] - starts[k]));
    if (bad != utf8::npos) found[k] = starts[k] + bad;
  });
  for (const std::size_t bad : found) {
    if (bad != utf8::npos) return bad;
  }
  return utf8::npos;
}

// The first byte of the first sequence that the stream's encoding cannot
// decode; otherwise the bytes are UTF-8 afterwards.
std::optional<unsigned char> toUtf8(Codec& codec, std::string& bytes) {
  if (!codec.isUtf8()) return codec.toUtf8(bytes);
  const std::size_t bad = findInvalidInParts(bytes);
  if (bad == utf8::npos) return std::nullopt;
  return static_cast<unsigned char>(bytes[bad]);
}

}  // namespace

std::variant<std::string, StreamFailure> readAllInput() {
  std::string bytes;
  if (auto error = readStandardInput(bytes)) return systemFailure("<stdin>", "read", *error);
  if (auto bad = toUtf8(*streamCodec(), bytes)) return decodingFailure(*bad);
  foldCrLf(bytes);
  return bytes;
}

}  // namespace morvi::platform
