// The whole text path from bytes: well-formed UTF-8 is decoded and laid out
// in both directions. Each result keeps the shape of the trimmed text line by
// line, each layout undoes itself, the result can be encoded again, the
// streaming form gives the same text as the whole-text form, and the fused
// layouts agree with the tokens-and-segments path they stand for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout.hpp"
#include "pipeline.hpp"
#include "sink.hpp"
#include "segment.hpp"
#include "tokenize.hpp"
#include "utf8.hpp"

namespace {

using morvi::Direction;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A line laid out by cutting it into tokens and segments and flipping each
// segment that holds a character of the layout's own script.
std::u32string layOutBySegments(Direction direction, std::u32string_view line) {
  std::u32string work(line);
  if (direction == Direction::Rtl) work.assign(line.rbegin(), line.rend());
  const morvi::SegMode mode =
      direction == Direction::Rtl ? morvi::SegMode::SegEnglish : morvi::SegMode::SegHebrew;
  std::u32string out;
  for (const std::u32string& segment : morvi::segments(mode, morvi::tokenize(work)))
    out += direction == Direction::Rtl ? morvi::flipIfEnglish(segment) : morvi::flipIfHebrew(segment);
  return out;
}

void checkDirection(Direction direction, std::string_view bytes, const std::u32string& text,
                    const std::vector<std::u32string>& trimmedLines) {
  const bool rtl = direction == Direction::Rtl;
  const std::u32string result = rtl ? morvi::textToVisualRtl(text) : morvi::textToVisualLtr(text);

  // Every line of the result matches a line of the trimmed text in length,
  // and a result that is not empty ends with its line's LF.
  const std::vector<std::u32string> resultLines = morvi::splitLines(result);
  check(resultLines.size() == trimmedLines.size());
  for (std::size_t i = 0; i < resultLines.size(); ++i)
    check(resultLines[i].size() == trimmedLines[i].size());
  check(result.empty() == trimmedLines.empty());
  check(result.empty() || result.back() == U'\n');

  // Each line of the result is its layout, then for "-a" the mirror.
  for (std::size_t i = 0; i < trimmedLines.size(); ++i) {
    const std::u32string& line = trimmedLines[i];
    const std::u32string once = rtl ? morvi::toVisualRtl(line) : morvi::toVisualLtr(line);
    const std::u32string twice = rtl ? morvi::toVisualRtl(once) : morvi::toVisualLtr(once);
    check(twice == line);
    check(once == layOutBySegments(direction, line));
    check(resultLines[i] == (rtl ? morvi::mirrorBrackets(once) : once));
  }

  for (char32_t cp : result) check(morvi::utf8::encodable(cp));
  const std::string encoded = morvi::utf8::encode(result);
  check(morvi::utf8::findInvalid(encoded) == morvi::utf8::npos);

  // The streaming form, line by line, gives the same text.
  std::u32string streamed;
  std::size_t calls = 0;
  const bool finished = morvi::test::layOutTextUtf8(direction, bytes, [&](std::string_view lines) {
    ++calls;
    check(!lines.empty());
    check(morvi::utf8::findInvalid(lines) == morvi::utf8::npos);
    streamed += morvi::utf8::decodeValid(lines);
    return true;
  });
  check(finished);
  check((calls == 0) == trimmedLines.empty());
  check(streamed == result);

  // A sink that refuses the first line stops the run there.
  if (!trimmedLines.empty()) {
    std::size_t seen = 0;
    const bool stopped = !morvi::test::layOutTextUtf8(direction, bytes, [&](std::string_view) {
      ++seen;
      return false;
    });
    check(stopped && seen == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (morvi::utf8::findInvalid(bytes) != morvi::utf8::npos) return 0;
  const std::u32string text = morvi::utf8::decodeValid(bytes);
  const std::vector<std::u32string> trimmedLines = morvi::splitLines(morvi::trim(morvi::sanitize(text)));
  checkDirection(Direction::Ltr, bytes, text, trimmedLines);
  checkDirection(Direction::Rtl, bytes, text, trimmedLines);
  return 0;
}
