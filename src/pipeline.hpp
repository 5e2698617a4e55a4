// The whole-text pipeline of the code-point road: clean the text, trim it,
// lay out each line, join the lines, and for "-a" mirror the brackets. The
// driver takes it for text from the command line; for standard input it is
// the reference that the UTF-8 road (utf8_text.hpp) must match, which the
// property tests of utf8_line_test and pipeline_test and the fuzz target
// fuzz_pipeline check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// Each of ( ) [ ] { } mirrored: mirrorBracket on every code point.
std::u32string mirrorBrackets(std::u32string_view text);

}  // namespace morvi
