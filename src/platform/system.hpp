// The operating-system seam of the text-stream layer: one implementation per
// platform (posix.cpp, win32.cpp). Everything above it is shared.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvi::platform {

// Converts between the stream encoding and the text's code points.
class Codec {
 public:
  virtual ~Codec() = default;
  // Turns the bytes into UTF-8 in place; on failure, the first byte of the
  // first sequence that cannot be decoded.
  virtual std::optional<unsigned char> toUtf8(std::string& bytes) = 0;
  // Appends the encoding of the longest prefix of text that can be encoded;
  // returns that prefix's length.
  virtual std::size_t encode(std::u32string_view text, std::string& out) = 0;
  // The same for text in well-formed UTF-8; returns the prefix's length in
  // bytes. Codecs other than UTF-8 go through the code points.
  virtual std::size_t encodeUtf8(std::string_view text, std::string& out);
  // Whether the encoding is UTF-8 itself, so that well-formed UTF-8 passes
  // through unchanged.
  virtual bool isUtf8() const { return false; }
  // Decodes what can be decoded and turns each byte that cannot into U+DC00
  // plus the byte, a lone surrogate that the clean-up drops: for arguments,
  // which are never a failure. The default reads UTF-8.
  virtual std::u32string decodeLenient(std::string_view bytes);
};

std::unique_ptr<Codec> utf8Codec();

struct SystemError {
  std::string description;
  bool brokenPipe = false;
};

// The codec of both standard streams.
std::unique_ptr<Codec> streamCodec();
// Appends every byte of standard input.
[[nodiscard]] std::optional<SystemError> readStandardInput(std::string& bytes);
// Writes every byte, retrying after interruptions and partial writes.
[[nodiscard]] std::optional<SystemError> writeStandardOutput(std::string_view bytes);
bool standardOutputIsTerminal();
void writeStandardError(std::string_view bytes);

}  // namespace morvi::platform
