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

// Where the laid-out text goes, in UTF-8 and in order: whole lines with
// their LFs, one at a time for a short text and many at a time otherwise,
// and a long line in pieces.
struct Delivery {
  // Appends to out the form of a stretch of laid-out text that deliver
  // takes. Runs on several threads at once.
  std::function<void(std::string_view laidOut, std::string& out)> prepare;
  // Takes the prepared stretches in order, on the caller's thread; false
  // stops the run.
  std::function<bool(std::string_view prepared)> deliver;
};

// The pipeline of textToVisualRtl or textToVisualLtr over well-formed UTF-8,
// laid out in parts on all cores and delivered in order, so that the result
// is never held whole and the text is never held as code points. Each line
// goes through layOutLineUtf8. Returns false when delivery stopped it.
bool layOutUtf8(Direction direction, std::string_view utf8, const Delivery& delivery);

// The same, the laid-out text handed to the sink as it is.
using LineSink = std::function<bool(std::string_view)>;
bool layOutUtf8(Direction direction, std::string_view utf8, const LineSink& sink);

}  // namespace morvi
