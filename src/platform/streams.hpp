// The text-stream layer: what the driver needs of the platform. The streams
// carry bytes in the locale's (or code page's) encoding; CR LF is read as LF
// and LF is written as CR LF; nothing undecodable or unencodable is replaced.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvi::platform {

// A failure of a text stream; shown as "program: stream: operation: detail".
struct StreamFailure {
  std::string stream;     // "<stdin>" or "<stdout>"
  std::string operation;  // the stream operation that failed
  std::string detail;
  bool brokenPipe = false;  // the reader went away: end quietly
};

struct Arguments {
  std::string programName;  // the first word of the command line, without its folders
  std::vector<std::u32string> list;  // the arguments, the program's name excluded
};

// Sets up the process (signals, modes) before any stream is used.
void prepareProcess();

Arguments takeArguments(int argc, char** argv);

// All of standard input, as well-formed UTF-8 with each CR LF read as LF.
[[nodiscard]] std::variant<std::string, StreamFailure> readAllInput();

class Codec;
struct SystemError;

// Standard output: encodes text, writes each LF as CR LF, and buffers it
// line by line on a terminal and in blocks otherwise.
class Output {
 public:
  Output();
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes what can be encoded; false after a failure, which failure() tells.
  [[nodiscard]] bool write(std::u32string_view text);
  // Appends to out what writePrepared needs to deliver text in well-formed
  // UTF-8: with the UTF-8 codec and block buffering, the bytes themselves;
  // otherwise the text as it is. Safe on several threads at once.
  void prepare(std::string_view utf8, std::string& out) const;
  // Delivers what prepare made, in the order it was made.
  [[nodiscard]] bool writePrepared(std::string_view prepared);
  // Delivers everything still buffered.
  [[nodiscard]] bool finish();
  // The failure that ended the writing, if any.
  const std::optional<StreamFailure>& failure() const { return failure_; }

 private:
  template <class Text, class Encode>
  bool writeLines(Text text, const Encode& encode);
  bool flush();
  bool put(std::string_view bytes);  // writes the bytes out, past the buffer
  bool lineEnd();
  bool encodingFailure(char32_t cp);

  std::unique_ptr<Codec> codec_;
  bool lineBuffered_;
  bool direct_;  // UTF-8 codec, block buffered: prepare makes the bytes themselves
  std::string buffer_;
  std::optional<StreamFailure> failure_;
};

// The failure of a system call on a stream, and of undecodable input.
StreamFailure systemFailure(std::string stream, std::string operation, const SystemError& e);
StreamFailure decodingFailure(unsigned char first);

// The failure line on standard error.
void reportFailure(std::string_view programName, const StreamFailure& failure);

}  // namespace morvi::platform
