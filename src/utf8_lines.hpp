// The per-line work of the pipeline fused for text in well-formed UTF-8:
// one pass from the bytes of a line to the bytes of its result, so that the
// program never decodes its text into a copy. The result is exactly that of
// sanitize, the line layout and, for "-a", mirrorBrackets on the line's code
// points.
#pragma once

#include <string>
#include <string_view>

namespace morvi {

enum class Direction { Rtl, Ltr };  // "-a", "-b"

// Appends the laid-out line to out. The line holds no LF.
void visualLineUtf8(Direction direction, std::string_view line, std::string& out);

// The same, made in `room`, which it reuses from line to line, and returned
// as a view into it with an LF after the line: no copy of the result.
std::string_view layOutLineUtf8(Direction direction, std::string_view line, std::string& room);

}  // namespace morvi
