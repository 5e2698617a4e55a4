// The whole-text pipeline: clean the text, trim it, lay out each line, join
// the lines, and for "-a" mirror the brackets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_lines.hpp"

namespace morvi {

std::u32string textToVisualRtl(std::u32string_view text);  // "-a"
std::u32string textToVisualLtr(std::u32string_view text);  // "-b"

// Drops every character that is neither printable nor white space.
std::u32string sanitize(std::u32string_view text);
std::u32string stripLeading(std::u32string_view text);
// stripLeading, then the order of the code points reversed.
std::u32string stripReverse(std::u32string_view text);
// White space removed at both ends of the whole text, once.
std::u32string trim(std::u32string_view text);
// Cut at every LF; an LF at the very end adds no empty line.
std::vector<std::u32string> splitLines(std::u32string_view text);
// Each line followed by one LF.
std::u32string joinLines(const std::vector<std::u32string>& lines);
// Each of ( ) [ ] { } becomes its partner; every other code point stays.
constexpr char32_t mirrorBracket(char32_t cp) noexcept {
  switch (cp) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    default: return cp;
  }
}
std::u32string mirrorBrackets(std::u32string_view text);

// Receives the laid-out text in UTF-8, in order: mostly whole lines with
// their LFs, a long line in pieces. False stops the run.
using LineSink = std::function<bool(std::string_view)>;

// The pipeline of textToVisualRtl or textToVisualLtr over well-formed UTF-8,
// handing on the result a block of lines at a time, so that the result is
// never held whole and the text is never held as code points. Each line
// goes through layOutLineUtf8. Returns false when the sink stopped it.
bool layOutUtf8(Direction direction, std::string_view utf8, const LineSink& sink);

}  // namespace morvi
