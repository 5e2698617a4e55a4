// The operating-system seam of the text-stream layer: one implementation per
// platform (posix.cpp, win32.cpp). Everything above it is shared.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
// Running out of memory, as the system tells it.
SystemError outOfMemory();

// Standard input's bytes, read into memory that stays in place, so that what
// has arrived can be worked on while the rest comes.
class InputBytes {
 public:
  virtual ~InputBytes() = default;
  // Reads to the end of the input. Where more may follow a read, as from a
  // pipe, arrived(all the bytes so far) is told after it.
  [[nodiscard]] virtual std::optional<SystemError> readAll(const std::function<void(std::string_view)>& arrived) = 0;
  // The bytes read, to be changed in place.
  virtual std::span<char> bytes() = 0;
  // The bytes before `end` will not be read again: their memory may go back
  // to the system.
  virtual void release(std::size_t end) { (void)end; }
};

std::unique_ptr<InputBytes> standardInput();
// Writes every byte, retrying after interruptions and partial writes.
[[nodiscard]] std::optional<SystemError> writeStandardOutput(std::string_view bytes);
// Memory that lasts to the end of the process and is never handed out
// again, so that what is written in it once may be lent out below; throws
// std::bad_alloc when there is none. Safe on several threads at once.
char* lastingMemory(std::size_t size);
// The same as writeStandardOutput for bytes in lasting memory that are
// never changed again: a pipe may take their pages rather than a copy.
[[nodiscard]] std::optional<SystemError> lendStandardOutput(std::string_view bytes);
bool standardOutputIsTerminal();
void writeStandardError(std::string_view bytes);

}  // namespace morvi::platform
