// The UTF-8 road, one line: the per-line work of the pipeline fused for text
// in well-formed UTF-8, one pass from the bytes of a line to the bytes of its
// result, so that the program never decodes its text into a copy. The result
// is exactly that of sanitize, the line layout and, for "-a", mirrorBrackets
// on the line's code points; utf8_line_test checks that at every offset
// against the vector blocks, and the fuzz target fuzz_pipeline on any text.
#pragma once

#include <string>
#include <string_view>

#include "direction.hpp"

namespace morvi {

// The laid-out line made in `room`, which it reuses from line to line, and
// returned as a view into it with an LF after the line: no copy of the
// result. The line holds no LF.
std::string_view layOutLineUtf8(Direction direction, std::string_view line, std::string& room);

}  // namespace morvi
