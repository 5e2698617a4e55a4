#include "utf8_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "chars.hpp"
#include "pipeline.hpp"
#include "utf8.hpp"

namespace morvi {

namespace {

// What the fused pass needs to know of a code point: whether sanitize drops
// it, and its class as the layouts see it.
enum class Kind : std::uint8_t { Dropped, NonWord, Hebrew, English, OtherLetter };

Kind kindOf(char32_t cp) noexcept {
  if (isHebrewChar(cp)) return Kind::Hebrew;
  if (isEnglishChar(cp)) return Kind::English;
  if (isLetterChar(cp)) return Kind::OtherLetter;
  return isKeptChar(cp) ? Kind::NonWord : Kind::Dropped;
}

// ASCII by table: most bytes of most text.
constexpr std::array<Kind, 128> kAsciiKinds = [] {
  std::array<Kind, 128> kinds{};
  for (char32_t c = 0; c < 128; ++c) {
    const bool english = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    const bool kept = (c >= 0x20 && c < 0x7F) || (c >= 0x09 && c <= 0x0D);
    kinds[c] = english ? Kind::English : kept ? Kind::NonWord : Kind::Dropped;
  }
  return kinds;
}();

// The kind of the code point at `at`, which moves past it.
Kind nextKind(std::string_view s, std::size_t& at) noexcept {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) {
    ++at;
    return kAsciiKinds[b0];
  }
  return kindOf(utf8::decodeNext(s, at));
}

constexpr std::array<char, 256> kMirrored = [] {
  std::array<char, 256> bytes{};
  for (unsigned b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b < 0x80 ? mirrorBracket(b) : b);
  return bytes;
}();

void reverseCodePoints(char* begin, char* end) noexcept { utf8::reverseCodePoints({begin, end}); }

// Copies the line to `to` and reverses there every chain of `own`
// characters: a stretch from an own character to the last own character that
// only non-word characters separate from it. Returns false, having written
// nothing of use, when the line holds a character that sanitize drops.
bool copyReversingChains(std::string_view line, Kind own, char* to) noexcept {
  std::copy(line.begin(), line.end(), to);
  std::size_t chainStart = 0;
  std::size_t chainEnd = 0;  // just after the chain's last own character; 0 outside a chain
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t here = at;
    const Kind kind = nextKind(line, at);
    if (kind == own) {
      if (chainEnd == 0) chainStart = here;
      chainEnd = at;
    } else if (kind == Kind::Dropped) {
      return false;
    } else if (kind != Kind::NonWord && chainEnd != 0) {
      reverseCodePoints(to + chainStart, to + chainEnd);
      chainEnd = 0;
    }
  }
  if (chainEnd != 0) reverseCodePoints(to + chainStart, to + chainEnd);
  return true;
}

std::string withoutDropped(std::string_view line) {
  std::string kept;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    if (isKeptChar(utf8::decodeNext(line, at))) kept.append(line.substr(start, at - start));
  }
  return kept;
}

}  // namespace

void visualLineUtf8(Direction direction, std::string_view line, std::string& out) {
  const Kind own = direction == Direction::Rtl ? Kind::English : Kind::Hebrew;
  // The result is never longer than the line: the pass only drops and moves.
  const std::size_t start = out.size();
  out.resize(start + line.size());
  if (!copyReversingChains(line, own, out.data() + start)) {
    const std::string kept = withoutDropped(line);
    out.resize(start + kept.size());
    copyReversingChains(kept, own, out.data() + start);
  }
  if (direction == Direction::Rtl) {
    // Reversing the English chains in place and then the whole line is the
    // right-to-left layout; the brackets are mirrored after it.
    char* const begin = out.data() + start;
    char* const end = out.data() + out.size();
    reverseCodePoints(begin, end);
    std::transform(begin, end, begin, [](char c) { return kMirrored[static_cast<unsigned char>(c)]; });
  }
}

}  // namespace morvi
