#include "streams.hpp"

#include <algorithm>
#include <cstring>

#include "line_ends.hpp"
#include "system.hpp"
#include "utf8.hpp"

namespace morvi::platform {

namespace {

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
};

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

StreamFailure systemFailure(std::string stream, std::string operation, const SystemError& e) {
  return {std::move(stream), std::move(operation), e.description, e.brokenPipe};
}

}  // namespace

std::size_t Codec::encodeUtf8(std::string_view text, std::string& out) {
  const std::size_t taken = encode(utf8::decodeValid(text), out);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < taken; ++i) utf8::decodeNext(text, bytes);
  return bytes;
}

std::u32string Codec::decodeLenient(std::string_view bytes) {
  std::u32string text;
  for (std::size_t at = 0; at < bytes.size();) {
    if (utf8::sequenceLength(bytes, at) == 0) {
      text.push_back(0xDC00 + static_cast<unsigned char>(bytes[at++]));
    } else {
      text.push_back(utf8::decodeNext(bytes, at));
    }
  }
  return text;
}

std::unique_ptr<Codec> utf8Codec() { return std::make_unique<Utf8Codec>(); }

std::variant<std::string, StreamFailure> readAllInput() {
  std::string bytes;
  if (auto error = readStandardInput(bytes)) return systemFailure("<stdin>", "read", *error);
  if (auto bad = streamCodec()->toUtf8(bytes)) {
    return codingFailure("<stdin>", "read",
                         "cannot decode byte sequence starting from " + std::to_string(*bad));
  }
  foldCrLf(bytes);
  return bytes;
}

Output::Output()
    : codec_(streamCodec()),
      lineBuffered_(standardOutputIsTerminal()),
      direct_(dynamic_cast<Utf8Codec*>(codec_.get()) != nullptr && !lineBuffered_) {
  buffer_.reserve(kBlockSize + 256);
}

Output::~Output() = default;

bool Output::write(std::u32string_view text) {
  if (!failure_.stream.empty()) return false;
  while (!text.empty()) {
    const std::size_t lf = text.find(U'\n');
    const std::u32string_view piece = text.substr(0, lf);
    const std::size_t done = codec_->encode(piece, buffer_);
    if (done < piece.size()) return encodingFailure(piece[done]);
    if (lf == std::u32string_view::npos) break;
    if (!lineEnd()) return false;
    text.remove_prefix(lf + 1);
  }
  return buffer_.size() < kBlockSize || flush();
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
  out.resize_and_overwrite(old + 2 * text.size(), [old, text](char* data, std::size_t) {
    char* to = data + old;
    for (std::string_view rest = text;;) {
      const std::size_t lf = rest.find('\n');
      const std::size_t n = lf == std::string_view::npos ? rest.size() : lf;
      std::memcpy(to, rest.data(), n);
      to += n;
      if (lf == std::string_view::npos) break;
      *to++ = '\r';
      *to++ = '\n';
      rest.remove_prefix(lf + 1);
    }
    return static_cast<std::size_t>(to - data);
  });
}

bool Output::writePrepared(std::string_view text) {
  if (!failure_.stream.empty()) return false;
  if (direct_) {
    // A large stretch goes out as it is; small ones gather into blocks.
    if (buffer_.size() + text.size() <= kBlockSize) {
      buffer_ += text;
      return buffer_.size() < kBlockSize || flush();
    }
    if (!flush()) return false;
    if (text.size() < kBlockSize) {
      buffer_ = text;
      return true;
    }
    return put(text);
  }
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::string_view piece = text.substr(0, lf);
    const std::size_t done = codec_->encodeUtf8(piece, buffer_);
    if (done < piece.size()) {
      std::size_t at = done;
      return encodingFailure(utf8::decodeNext(piece, at));
    }
    if (lf == std::string_view::npos) break;
    if (!lineEnd()) return false;
    text.remove_prefix(lf + 1);
  }
  return buffer_.size() < kBlockSize || flush();
}

bool Output::lineEnd() {
  codec_->encode(U"\r\n", buffer_);
  return !lineBuffered_ || flush();
}

// Everything before the character is delivered before the failure is told.
bool Output::encodingFailure(char32_t cp) {
  if (flush()) failure_ = codingFailure("<stdout>", "write", "cannot encode character " + quoteChar(cp));
  return false;
}

bool Output::finish() { return failure_.stream.empty() && flush(); }

bool Output::flush() {
  if (buffer_.empty()) return true;
  if (!put(buffer_)) return false;
  buffer_.clear();
  return true;
}

bool Output::put(std::string_view bytes) {
  if (auto error = writeStandardOutput(bytes)) {
    failure_ = systemFailure("<stdout>", "write", *error);
    return false;
  }
  return true;
}

void reportFailure(std::string_view programName, const StreamFailure& failure) {
  std::string line(programName);
  line += ": " + failure.stream + ": " + failure.operation + ": " + failure.detail + "\r\n";
  writeStandardError(line);
}

}  // namespace morvi::platform
