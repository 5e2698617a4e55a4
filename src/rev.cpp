// The command-line driver: chooses the text and the layout, runs the
// pipeline once, and writes its result.
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "direction.hpp"
#include "pipeline.hpp"
#include "platform/streams.hpp"
#include "platform/system.hpp"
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

// The code-point road: the words are short, and already code points. A
// failed write is recorded in out, which finish() tells.
void layOutWords(Direction direction, std::u32string_view words, platform::Output& out) {
  (void)out.write(direction == Direction::Rtl ? textToVisualRtl(words) : textToVisualLtr(words));
}

// The UTF-8 road: standard input may be large, and stays UTF-8 throughout.
// Lines are laid out while the rest arrives; nothing is written before all
// of it has been read and checked.
std::optional<platform::StreamFailure> layOutInput(Direction direction, platform::Output& out) {
  platform::Input input;
  const Delivery toOutput{[&out](std::string_view text, std::string& bytes) { out.prepare(text, bytes); },
                          [&out](std::string_view bytes) { return out.writePrepared(bytes); }};
  const Ahead ahead{[&input](std::size_t end) { input.release(end); }, platform::lastingMemory,
                    [&out](std::string_view bytes) { return out.writePrepared(bytes, true); }};
  TextLayoutUtf8 layout(direction, toOutput, ahead);
  std::variant<std::string_view, platform::StreamFailure> text;
  try {
    text = input.readAll([&layout](std::string_view ready) { layout.grew(ready); });
  } catch (const std::bad_alloc&) {
    return platform::systemFailure("<stdin>", "read", platform::outOfMemory());
  }
  if (auto* failure = std::get_if<platform::StreamFailure>(&text)) return *failure;
  // A delivery that stops has its failure recorded in out, as above.
  (void)layout.finish(std::get<std::string_view>(text));
  return std::nullopt;
}

// Writes the laid-out text; a stream failure comes back as a value.
std::optional<platform::StreamFailure> run(Direction direction, const TextSource& source) {
  platform::Output out;
  if (source) {
    layOutWords(direction, *source, out);
  } else if (auto failure = layOutInput(direction, out)) {
    return failure;
  }
  if (out.finish()) return std::nullopt;
  return out.failure();
}

}  // namespace

std::optional<platform::StreamFailure> dispatch(const ArgumentList& args, const TextSource& source) {
  const std::u32string_view option = firstArg(args);
  if (option != U"-a" && option != U"-b") return std::nullopt;
  try {
    return run(option == U"-a" ? Direction::Rtl : Direction::Ltr, source);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the result was made.
    return platform::systemFailure("<stdout>", "write", platform::outOfMemory());
  }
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
