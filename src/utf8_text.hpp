// The UTF-8 road, whole text: the program's road for standard input. It
// gives what textToVisualRtl or textToVisualLtr (pipeline.hpp) gives, over
// well-formed UTF-8 and without ever holding the text as code points: the
// whole-text trim, then the lines cut into parts, laid out by layOutLineUtf8
// on all cores and delivered in order. The property tests of
// utf8_line_test and pipeline_test (long lines, every offset, blank runs,
// multi-megabyte texts in pieces) and the fuzz target fuzz_pipeline tie it to
// the code-point pipeline.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "direction.hpp"

namespace morvi {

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

// Lays out the whole text and delivers it. Returns false when delivery
// stopped it.
bool layOutTextUtf8(Direction direction, std::string_view utf8, const Delivery& delivery);

}  // namespace morvi
