// The UTF-8 road, whole text: the program's road for standard input. It
// gives what textToVisualRtl or textToVisualLtr (pipeline.hpp) gives, over
// well-formed UTF-8 and without ever holding the text as code points: the
// whole-text trim, then the lines cut into parts, laid out by layOutLineUtf8
// on all cores and delivered in order. A text that arrives bit by bit, as
// from a pipe, is laid out as it comes, and delivered once it is whole. The
// property tests of utf8_line_test and utf8_text_test (long lines, every
// offset, blank runs, multi-megabyte texts in pieces, text that arrives in
// chunks of every size) and the fuzz target fuzz_pipeline tie it to the
// code-point pipeline.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// What the layout of a text that arrives needs of its caller besides the
// delivery; each member may be left empty.
struct Ahead {
  // The text before `end` will not be read again.
  std::function<void(std::size_t end)> release;
  // A block of `size` bytes for what is laid out ahead, lasting to the end
  // of the run and never written again once that is in it; called on the
  // workers. Without it the results are held in strings.
  std::function<char*(std::size_t size)> hold;
  // Delivers a stretch of such a block, as deliver does any other.
  std::function<bool(std::string_view held)> deliverHeld;
};

// The same for a text that arrives bit by bit. While it grows, the whole
// lines that the trim at its end cannot reach are laid out on the workers,
// and what they make is held; nothing is delivered before finish. A failure
// in that work is thrown by the next grew or by finish.
class TextLayoutUtf8 {
 public:
  TextLayoutUtf8(Direction direction, Delivery delivery, Ahead ahead = {});
  ~TextLayoutUtf8();
  TextLayoutUtf8(const TextLayoutUtf8&) = delete;
  TextLayoutUtf8& operator=(const TextLayoutUtf8&) = delete;

  // `text` is all of the text so far, well-formed UTF-8 with LF line ends,
  // at the same address as before and at least as long.
  void grew(std::string_view text);
  // `text` is the whole text: lays out the rest and delivers everything in
  // order. False when delivery stopped it.
  [[nodiscard]] bool finish(std::string_view text);

 private:
  struct Batch;
  static constexpr std::size_t kNone = std::string_view::npos;
  // Enough lines that a batch goes to every core.
  static constexpr std::size_t kBatchSize = 1 << 20;

  void layOutAhead(std::string_view lines);
  std::size_t lastContentEnd(std::string_view text);
  void takeFinished();

  Direction direction_;
  Delivery delivery_;
  Ahead ahead_;
  std::size_t searched_ = 0;        // how far the search for the first content went
  std::size_t first_ = kNone;       // where the content starts
  std::size_t scanned_ = 0;         // how far the search for the content's end went
  std::size_t contentEnd_ = 0;      // just after the last content character so far
  std::size_t lfSearched_ = 0;      // how far the search for line ends went
  std::size_t lastLineEnd_ = 0;     // just after the last LF before contentEnd_
  std::size_t frontier_ = 0;        // where the lines not yet laid out start
  std::vector<std::unique_ptr<Batch>> batches_;
  std::size_t finished_ = 0;        // how many batches have been seen done
};

}  // namespace morvi
