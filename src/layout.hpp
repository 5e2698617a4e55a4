// The two line layouts of the code-point road, logical order to visual order
// one line at a time, and the reference model's last step, flipIf...
// layout_test checks the layouts against the model (tokenize, segments,
// flipIf...) on generated lines.
#pragma once

#include <string>
#include <string_view>

namespace morvi {

// "-b": each Hebrew chain is reversed in place; all else keeps its place.
std::u32string toVisualLtr(std::u32string_view line);

// "-a": the line reversed, then each English chain turned back. Brackets are
// not mirrored here; the text pipeline does that over the whole text.
std::u32string toVisualRtl(std::u32string_view line);

// A segment reversed when it holds at least one Hebrew letter.
std::u32string flipIfHebrew(std::u32string_view segment);
// A segment reversed when it holds at least one ASCII letter or digit.
std::u32string flipIfEnglish(std::u32string_view segment);

}  // namespace morvi
