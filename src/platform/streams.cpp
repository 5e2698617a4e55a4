/*
 * Turns text into the bytes of standard output and builds the failure records of both streams.
 * Text comes in through write, or through prepare and then writePrepared, gathers in buffer_ and
 * leaves through flush and put. The first failure is kept in failure_, and from then on write,
 * writePrepared and finish return false without writing. Bytes can stay in the buffer after a
 * successful write, so a caller must end with finish.
 */
#include "streams.hpp"

#include <algorithm>
#include <cstring>

#include "line_ends.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

// The fill at which the buffer is flushed, not a cap: writeLines checks it only after a whole text
// is encoded.
constexpr std::size_t kBlockSize = 64 * 1024;

class Utf8Codec final : public Codec {
 public:
  std::optional<unsigned char> toUtf8(std::string& bytes) override {
    const std::size_t bad = utf8::findInvalid(bytes);
    if (bad == utf8::npos) return std::nullopt;
    return static_cast<unsigned char>(bytes[bad]);
  }

  std::size_t encode(std::u32string_view text, std::string& out) override {
    const std::size_t start = out.size();
    // Four bytes is the longest UTF-8 sequence, so put needs no bounds check. The surplus is cut
    // off afterwards: "aé" gets 8 bytes of room and keeps 3.
    out.resize(start + text.size() * 4);
    char* end = out.data() + start;
    std::size_t n = 0;
    for (; n < text.size() && utf8::encodable(text[n]); ++n) end = utf8::put(end, text[n]);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return n;
  }

  std::size_t encodeUtf8(std::string_view text, std::string& out) override {
    out += text;
    return text.size();
  }

  bool isUtf8() const override { return true; }
};

// Calls piece(stretch) for each stretch between LFs and lineEnd() for each
// LF, in order, until one of them says stop: the one place that splits a
// text at its line ends.
template <class Text, class Piece, class LineEnd>
bool splitAtLf(Text text, const Piece& piece, const LineEnd& lineEnd) {
  for (;;) {
    const std::size_t lf = text.find('\n');
    // Without a further LF, substr takes all the rest. "a\n" gives "a", a line end, then an empty
    // stretch, so piece must accept empty text.
    if (!piece(text.substr(0, lf))) return false;
    if (lf == Text::npos) return true;
    if (!lineEnd()) return false;
    text.remove_prefix(lf + 1);
  }
}

}  // namespace

std::unique_ptr<Codec> utf8Codec() { return std::make_unique<Utf8Codec>(); }

namespace {

// Printable ASCII is shown as it is, anything else as a decimal number: U+20AC becomes '\8364' and
// a backslash '\92'.
std::string quoteChar(char32_t cp) {
  std::string quoted = "'";
  if (cp >= 0x20 && cp < 0x7F && cp != U'\\' && cp != U'\'') {
    quoted += static_cast<char>(cp);
  } else {
    quoted += '\\' + std::to_string(static_cast<std::uint32_t>(cp));
  }
  return quoted + "'";
}

StreamFailure codingFailure(std::string stream, std::string operation, std::string detail) {
  return {std::move(stream), std::move(operation), "invalid argument (" + std::move(detail) + ")"};
}

}  // namespace

StreamFailure systemFailure(std::string stream, std::string operation, const SystemError& e) {
  return {std::move(stream), std::move(operation), e.description, e.brokenPipe};
}

StreamFailure decodingFailure(unsigned char first) {
  return codingFailure("<stdin>", "read", "cannot decode byte sequence starting from " + std::to_string(first));
}

std::size_t Codec::encodeUtf8(std::string_view text, std::string& out) {
  const std::size_t taken = encode(utf8::decodeValid(text), out);
  std::size_t bytes = 0;
  // encode counts code points but the caller needs bytes, so the taken prefix is walked again:
  // with "é€" and one character taken, the result is 2.
  for (std::size_t i = 0; i < taken; ++i) utf8::decodeNext(text, bytes);
  return bytes;
}

std::u32string Codec::decodeLenient(std::string_view bytes) {
  std::u32string text;
  for (std::size_t at = 0; at < bytes.size();) {
    if (utf8::sequenceLength(bytes, at) == 0) {
      // Only one byte is consumed, so decoding resumes at the very next one; 0xFF becomes U+DCFF.
      text.push_back(0xDC00 + static_cast<unsigned char>(bytes[at++]));
    } else {
      text.push_back(utf8::decodeNext(bytes, at));
    }
  }
  return text;
}

// direct_ is computed from codec_ and lineBuffered_, so both must stay declared before it in the
// class.
Output::Output()
    : codec_(streamCodec()),
      lineBuffered_(standardOutputIsTerminal()),
      direct_(codec_->isUtf8() && !lineBuffered_) {
  buffer_.reserve(kBlockSize + 256);
}

// Defined here, where Codec is a complete type, as unique_ptr needs to delete it. Nothing is
// flushed.
Output::~Output() = default;

namespace {

char32_t codePointAt(std::u32string_view text, std::size_t at) { return text[at]; }
char32_t codePointAt(std::string_view utf8, std::size_t at) { return utf8::decodeNext(utf8, at); }

}  // namespace

// Encodes each stretch between LFs into the buffer by encode(stretch), which
// tells how much of it it took, and writes each LF as CR LF.
template <class Text, class Encode>
bool Output::writeLines(Text text, const Encode& encode) {
  if (failure_) return false;
  const bool written = splitAtLf(
      text,
      [&](Text piece) {
        const std::size_t done = encode(piece);
        // A short count means that the character at done cannot be encoded. done is an index into
        // code points or a byte offset, matching the codePointAt overload for Text.
        return done == piece.size() || encodingFailure(codePointAt(piece, done));
      },
      [this] { return lineEnd(); });
  return written && (buffer_.size() < kBlockSize || flush());
}

bool Output::write(std::u32string_view text) {
  return writeLines(text, [this](std::u32string_view piece) { return codec_->encode(piece, buffer_); });
}

void Output::prepare(std::string_view text, std::string& out) const {
  if (!direct_) {
    out += text;
    return;
  }
  // Nothing to encode: only the line ends change. The size is the one asked
  // for, not the operation's second argument: GCC 12's library hands it the
  // new capacity instead.
  const std::size_t old = out.size();
  // Twice the size covers text made only of LFs. "a\nb" gets room for 6 bytes and returns 4 as the
  // final length.
  out.resize_and_overwrite(old + 2 * text.size(), [old, text](char* data, std::size_t) {
    char* to = data + old;
    splitAtLf(
        text,
        [&to](std::string_view piece) {
          to = std::copy(piece.begin(), piece.end(), to);
          return true;
        },
        [&to] {
          *to++ = '\r';
          *to++ = '\n';
          return true;
        });
    return static_cast<std::size_t>(to - data);
  });
}

bool Output::writePrepared(std::string_view text, bool lasting) {
  if (failure_) return false;
  if (!direct_) {
    // Here prepare left the LFs alone, so they are converted now. Directly prepared bytes already
    // hold CR LF and must not pass through writeLines, which would add a second CR.
    return writeLines(text, [this](std::string_view piece) { return codec_->encodeUtf8(piece, buffer_); });
  }
  // A large stretch goes out as it is; small ones gather into blocks.
  if (buffer_.size() + text.size() <= kBlockSize) {
    buffer_ += text;
    return buffer_.size() < kBlockSize || flush();
  }
  // What is buffered came earlier, so it must go out before this text. With 65,000 bytes waiting,
  // 1,000 more would pass 65,536: the old bytes are flushed and the new ones start the next block.
  if (!flush()) return false;
  if (text.size() < kBlockSize) {
    buffer_ = text;
    return true;
  }
  return put(text, lasting);
}

bool Output::lineEnd() {
  codec_->encode(U"\r\n", buffer_);
  return !lineBuffered_ || flush();
}

// Everything before the character is delivered before the failure is told.
bool Output::encodingFailure(char32_t cp) {
  // If the flush itself fails, put has already recorded that failure, and it is the one kept.
  if (flush()) failure_ = codingFailure("<stdout>", "write", "cannot encode character " + quoteChar(cp));
  return false;
}

bool Output::finish() { return !failure_ && flush(); }

bool Output::flush() {
  if (buffer_.empty()) return true;
  if (!put(buffer_)) return false;
  buffer_.clear();
  return true;
}

// Bypasses the buffer, so other bytes must not be waiting there when it is called.
bool Output::put(std::string_view bytes, bool lasting) {
  if (auto error = lasting ? lendStandardOutput(bytes) : writeStandardOutput(bytes)) {
    failure_ = systemFailure("<stdout>", "write", *error);
    return false;
  }
  return true;
}

void reportFailure(std::string_view programName, const StreamFailure& failure) {
  std::string line(programName);
  // This line does not pass through Output, so it carries its own CR LF.
  line += ": " + failure.stream + ": " + failure.operation + ": " + failure.detail + "\r\n";
  writeStandardError(line);
}

}  // namespace morvi::platform
