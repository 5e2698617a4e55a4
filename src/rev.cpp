// The command-line driver: chooses the text and the layout, runs the
// pipeline once, and writes its result.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "direction.hpp"
#include "pipeline.hpp"
#include "platform/streams.hpp"
#include "utf8_text.hpp"

namespace morvi {

using ArgumentList = std::vector<std::u32string>;

// The words after the option, joined by single spaces; none means standard
// input, which is read only once a layout has been chosen.
using TextSource = std::optional<std::u32string>;

TextSource readInput(const ArgumentList& args) {
  if (args.size() < 2) return std::nullopt;
  std::u32string text = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) text += U' ' + args[i];
  return text;
}

std::u32string_view firstArg(const ArgumentList& args) {
  return args.empty() ? std::u32string_view{} : std::u32string_view{args.front()};
}

namespace {

// Writes the laid-out text; a stream failure comes back as a value.
std::optional<platform::StreamFailure> run(Direction direction, const TextSource& source) {
  platform::Output out;
  if (source) {
    // The code-point road: the words are short, and already code points. A
    // failed write is recorded in out, which finish() tells.
    (void)out.write(direction == Direction::Rtl ? textToVisualRtl(*source) : textToVisualLtr(*source));
  } else {
    // The UTF-8 road: standard input may be large, and stays UTF-8 throughout.
    auto input = platform::readAllInput();
    if (auto* failure = std::get_if<platform::StreamFailure>(&input)) return *failure;
    const Delivery toOutput{[&out](std::string_view text, std::string& bytes) { out.prepare(text, bytes); },
                            [&out](std::string_view bytes) { return out.writePrepared(bytes); }};
    // The same for a delivery that stops.
    (void)layOutTextUtf8(direction, std::get<std::string>(input), toOutput);
  }
  if (out.finish()) return std::nullopt;
  return out.failure();
}

}  // namespace

std::optional<platform::StreamFailure> dispatch(const ArgumentList& args, const TextSource& source) {
  const std::u32string_view option = firstArg(args);
  if (option == U"-a") return run(Direction::Rtl, source);
  if (option == U"-b") return run(Direction::Ltr, source);
  return std::nullopt;
}

}  // namespace morvi

int main(int argc, char** argv) {
  using namespace morvi;
  platform::prepareProcess();
  const platform::Arguments args = platform::takeArguments(argc, argv);
  const TextSource source = readInput(args.list);
  const auto failure = dispatch(args.list, source);
  if (!failure || failure->brokenPipe) return 0;
  platform::reportFailure(args.programName, *failure);
  return 1;
}
