// The text-stream layer, at both ends of both roads: what the driver needs
// of the platform. The streams carry bytes in the locale's (or code page's)
// encoding; CR LF is read as LF and LF is written as CR LF; nothing
// undecodable or unencodable is replaced. The end-to-end table (tests/cli)
// and the fault suite (tests/faults) check it through the program.
#pragma once

#include <functional>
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

class Codec;
class InputBytes;
struct SystemError;

// Standard input, taken in whole as well-formed UTF-8 with each CR LF read
// as LF. Input from a pipe is checked in stretches as it arrives, on the
// shared workers, so that the work on its beginning can start early.
class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Reads to the end. On the way, ready(text) may be told of the beginning
  // of the text, checked and final, at the place where the whole text will
  // be and growing with each call. The whole text lasts as long as this.
  [[nodiscard]] std::variant<std::string_view, StreamFailure> readAll(
      const std::function<void(std::string_view)>& ready = {});
  // The text before `end` will not be read again.
  void release(std::size_t end);

 private:
  struct Check;
  void checkAhead(std::string_view bytes, std::size_t end, std::size_t parts);
  void takeChecked(std::string_view bytes, const std::function<void(std::string_view)>& ready);

  std::unique_ptr<Codec> codec_;
  std::unique_ptr<InputBytes> bytes_;
  std::string converted_;  // the text, for an encoding other than UTF-8
  std::vector<std::unique_ptr<Check>> checks_;
  std::size_t posted_ = 0;    // how far the checks reach
  std::size_t taken_ = 0;     // how many checks have been taken
  std::size_t ready_ = 0;     // how far the text is ready
  bool ahead_ = true;         // whether the text can still be ready ahead
};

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
  // Delivers what prepare made, in the order it was made. `lasting`: it lies
  // in lasting memory (lastingMemory in system.hpp) and is never changed
  // again, so it may be lent to the stream rather than copied.
  [[nodiscard]] bool writePrepared(std::string_view prepared, bool lasting = false);
  // Delivers everything still buffered.
  [[nodiscard]] bool finish();
  // The failure that ended the writing, if any.
  const std::optional<StreamFailure>& failure() const { return failure_; }

 private:
  template <class Text, class Encode>
  bool writeLines(Text text, const Encode& encode);
  bool flush();
  bool put(std::string_view bytes, bool lasting = false);  // writes the bytes out, past the buffer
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
