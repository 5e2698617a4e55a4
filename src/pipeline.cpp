/*
 * Each step builds a new result from its argument, so calls share no state. Both entry points go
 * through layOutLines and differ in the line layout passed in and in the final bracket mirroring,
 * which only the RTL one adds. Text left empty by trimming yields no lines, hence empty output
 * without an LF.
 */
#include "pipeline.hpp"

#include <algorithm>

#include "chars.hpp"
#include "layout.hpp"

namespace morvi {

std::u32string sanitize(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), isKeptChar);
  return out;
}

std::u32string stripLeading(std::u32string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), isWhiteSpaceChar);
  return std::u32string(first, text.end());
}

std::u32string stripReverse(std::u32string_view text) {
  std::u32string out = stripLeading(text);
  std::reverse(out.begin(), out.end());
  return out;
}

// The first pass drops leading white space and reverses, bringing the tail to the front; the
// second drops that and restores the order.
std::u32string trim(std::u32string_view text) { return stripReverse(stripReverse(text)); }

std::vector<std::u32string> splitLines(std::u32string_view text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  // An LF LF pair inside the text yields an empty line.
  while (start < text.size()) {
    const std::size_t lf = text.find(U'\n', start);
    if (lf == std::u32string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::u32string joinLines(const std::vector<std::u32string>& lines) {
  std::u32string out;
  for (const auto& line : lines) {
    out += line;
    out += U'\n';
  }
  return out;
}

std::u32string mirrorBrackets(std::u32string_view text) {
  std::u32string out(text);
  std::transform(out.begin(), out.end(), out.begin(), mirrorBracket);
  return out;
}

namespace {

template <class LayOut>
std::vector<std::u32string> layOutLines(std::u32string_view text, LayOut layOut) {
  // Sanitizing comes first, since a dropped character at either end would otherwise shield white
  // space from trim.
  std::vector<std::u32string> lines = splitLines(trim(sanitize(text)));
  std::transform(lines.begin(), lines.end(), lines.begin(), layOut);
  return lines;
}

}  // namespace

std::u32string textToVisualRtl(std::u32string_view text) {
  return mirrorBrackets(joinLines(layOutLines(text, toVisualRtl)));
}

std::u32string textToVisualLtr(std::u32string_view text) {
  return joinLines(layOutLines(text, toVisualLtr));
}

}  // namespace morvi
