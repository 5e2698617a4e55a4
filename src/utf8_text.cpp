#include "utf8_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chars.hpp"
#include "parallel.hpp"
#include "utf8.hpp"
#include "utf8_line.hpp"

namespace morvi {

namespace {

bool isContent(char32_t cp) noexcept { return isKeptChar(cp) && !isWhiteSpaceChar(cp); }

// ASCII that is not content: white space, and the controls that sanitize
// drops. A byte test, for the long runs of them a text may hold.
bool isAsciiBlank(unsigned char b) noexcept { return b <= 0x20 || b == 0x7F; }

constexpr std::uint64_t kOnes = 0x0101010101010101;

// Steps back from `end` eight bytes at a time, down to `from` at most, while
// hit finds nothing in the word before; returns where it stopped.
template <class Hit>
std::size_t backOverWords(std::string_view s, std::size_t from, std::size_t end, const Hit& hit) noexcept {
  for (; end - from >= 8; end -= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + end - 8, 8);
    if (hit(w)) break;
  }
  return end;
}

// Whether a byte of the word is above 20: adding 5F to it sets its top bit,
// or carries.
bool anyAboveBlank(std::uint64_t w) noexcept { return ((w + 0x5F * kOnes) | w) & (0x80 * kOnes); }

// Where the run of ASCII blanks from `at` on ends, or a point before it,
// eight bytes at a time.
std::size_t skipAsciiBlanks(std::string_view s, std::size_t at) noexcept {
  for (; s.size() - at >= 8; at += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + at, 8);
    if (anyAboveBlank(w)) break;
  }
  return at;
}

// The same backwards, down to `from` at most: where the run of blanks that
// ends at `end` starts, or a point after it.
std::size_t skipAsciiBlanksBack(std::string_view s, std::size_t from, std::size_t end) noexcept {
  return backOverWords(s, from, end, anyAboveBlank);
}

// Sanitize-then-trim keeps exactly the stretch from the first to the last
// kept character that is not white space: the content. These two find its
// ends, each over a stretch that starts and ends between characters.

// Where the first content character at or after `from` starts, or s.size().
std::size_t firstContent(std::string_view s, std::size_t from) noexcept {
  for (std::size_t at = skipAsciiBlanks(s, from); at < s.size();) {
    const std::size_t here = at;
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80 ? !isAsciiBlank(b) : isContent(utf8::decodeNext(s, at))) return here;
    if (b < 0x80) ++at;
  }
  return s.size();
}

// Just after the last content character at or after `from`, or `from`.
std::size_t contentEnd(std::string_view s, std::size_t from) noexcept {
  std::size_t end = skipAsciiBlanksBack(s, from, s.size());
  while (end > from) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {
      if (!isAsciiBlank(b)) break;
      --end;
      continue;
    }
    std::size_t start = end - 1;
    while (utf8::isContinuation(s[start])) --start;
    std::size_t at = start;
    if (isContent(utf8::decodeNext(s, at))) break;
    end = start;
  }
  return end;
}

// Where the last LF at or after `from` is, or npos. Eight bytes at a time: a
// byte that equals LF becomes zero, and a zero byte sets its top bit.
std::size_t lastLf(std::string_view s, std::size_t from) noexcept {
  const auto anyLf = [](std::uint64_t w) {
    w ^= 0x0A * kOnes;
    return ((w - kOnes) & ~w & (0x80 * kOnes)) != 0;
  };
  for (std::size_t end = backOverWords(s, from, s.size(), anyLf); end > from; --end) {
    if (s[end - 1] == '\n') return end - 1;
  }
  return std::string_view::npos;
}

// A part of the text laid out by itself, on any core: whole lines, or a
// piece of a line much longer than a part, which ends its line in the
// result when `endsLine` is set.
struct Part {
  std::string_view text;
  bool piece = false;
  bool endsLine = false;
};

// Small enough that the parts spread evenly over the cores and that what
// waits to be delivered stays small.
constexpr std::size_t kPartSize = 64 * 1024;

// Where a long line may be cut: before a word character of the script that
// the layout does not turn (an ASCII letter or digit for "-b", a Hebrew
// letter for "-a"), which no chain crosses. The search starts at `from`.
std::size_t cutPoint(Direction direction, std::string_view line, std::size_t from) {
  for (std::size_t at = from; at < line.size(); ++at) {
    const auto b = static_cast<unsigned char>(line[at]);
    if (direction == Direction::Ltr ? b < 0x80 && isEnglishChar(b)
                                    : b == 0xD7 && at + 1 < line.size() &&
                                          static_cast<unsigned char>(line[at + 1]) - 0x90u <= 0x1Au) {
      return at;
    }
  }
  return std::string_view::npos;
}

// A long line (without its LF) as pieces in the order of the result. Each
// chain lies within one piece, so "-b" is the pieces laid out in order and
// "-a", which reverses the whole line, the pieces laid out in reverse order.
void addPieces(Direction direction, std::string_view line, std::vector<Part>& parts) {
  const std::size_t first = parts.size();
  std::size_t start = 0;
  for (std::size_t cut; line.size() - start > kPartSize &&
                        (cut = cutPoint(direction, line, start + kPartSize)) != std::string_view::npos;
       start = cut) {
    parts.push_back({line.substr(start, cut - start), true});
  }
  parts.push_back({line.substr(start), true});
  if (direction == Direction::Rtl) std::reverse(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
  parts.back().endsLine = true;
}

// Cuts the text after the first LF at or past every part's size, and a line
// of more than two parts into pieces.
std::vector<Part> cutIntoParts(Direction direction, std::string_view text) {
  std::vector<Part> parts;
  for (std::size_t start = 0; start < text.size();) {
    if (text.size() - start <= kPartSize) {
      parts.push_back({text.substr(start)});
      break;
    }
    // The line that crosses the part's end.
    const std::size_t crossing = start + kPartSize;
    const std::size_t lf = text.find('\n', crossing);
    const std::size_t lineEnd = lf == std::string_view::npos ? text.size() : lf;
    const std::size_t before = text.rfind('\n', crossing - 1);
    const std::size_t lineStart = before == std::string_view::npos || before < start ? start : before + 1;
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    if (lineEnd - lineStart <= 2 * kPartSize) {
      parts.push_back({text.substr(start, end - start)});
    } else {
      if (lineStart > start) parts.push_back({text.substr(start, lineStart - start)});
      addPieces(direction, text.substr(lineStart, lineEnd - lineStart), parts);
    }
    start = end;
  }
  return parts;
}

// Calls f on each line of the text, without its LF, until f says stop.
template <class F>
bool eachLine(std::string_view text, const F& f) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    if (!f(text.substr(start, lf - start))) return false;
    start = lf + 1;
  }
  return true;
}

// Lays out a part, appending the prepared result to out.
void layOutPart(Direction direction, const Part& part, std::string& room, const Delivery& delivery, std::string& out) {
  if (part.piece) {
    std::string_view laidOut = layOutLineUtf8(direction, part.text, room);
    if (!part.endsLine) laidOut.remove_suffix(1);
    delivery.prepare(laidOut, out);
    return;
  }
  eachLine(part.text, [&](std::string_view line) {
    delivery.prepare(layOutLineUtf8(direction, line, room), out);
    return true;
  });
}

// A short text goes out line by line, each line as soon as it is laid out,
// on the caller's thread: starting threads would cost more than they save.
bool deliverEachLine(Direction direction, std::string_view text, const Delivery& delivery) {
  std::string room, out;
  return eachLine(text, [&](std::string_view line) {
    out.clear();
    delivery.prepare(layOutLineUtf8(direction, line, room), out);
    return delivery.deliver(out);
  });
}

// Lays out a text that the trim has already reached and delivers it.
bool layOutTrimmed(Direction direction, std::string_view text, const Delivery& delivery) {
  if (text.size() <= 4 * kPartSize) return deliverEachLine(direction, text, delivery);
  const std::vector<Part> parts = cutIntoParts(direction, text);
  // Lines are laid out each by itself, so the parts go to all cores.
  return inOrder(
      parts.size(),
      [&](std::size_t, std::size_t k, std::string& out) {
        thread_local std::string room;
        layOutPart(direction, parts[k], room, delivery, out);
      },
      delivery.deliver);
}

}  // namespace

// A batch of whole lines laid out ahead, while the rest of the text arrives;
// what it makes waits for the end of the text.
struct TextLayoutUtf8::Batch {
  std::size_t end = 0;  // where its text ends
  std::vector<Part> parts;
  std::vector<std::string_view> results;  // in held blocks, or in owned
  std::vector<std::string> owned;         // where the caller holds none
  std::unique_ptr<SharedWork> work;       // last, so that it stops first
};

TextLayoutUtf8::TextLayoutUtf8(Direction direction, Delivery delivery, Ahead ahead)
    : direction_(direction), delivery_(std::move(delivery)), ahead_(std::move(ahead)) {
  if (!ahead_.deliverHeld) ahead_.deliverHeld = delivery_.deliver;
}

TextLayoutUtf8::~TextLayoutUtf8() = default;

void TextLayoutUtf8::grew(std::string_view text) {
  takeFinished();
  if (first_ == kNone) {
    first_ = firstContent(text, searched_);
    searched_ = text.size();
    if (first_ == text.size()) {
      first_ = kNone;
      return;
    }
    frontier_ = scanned_ = contentEnd_ = lfSearched_ = lastLineEnd_ = first_;
  }
  // Only white space and dropped characters can follow the last content
  // character, so the lines before it are safe from the trim at the end.
  contentEnd_ = lastContentEnd(text);
  if (const std::size_t lf = lastLf(text.substr(0, contentEnd_), lfSearched_); lf != kNone) lastLineEnd_ = lf + 1;
  lfSearched_ = contentEnd_;
  if (lastLineEnd_ - frontier_ >= kBatchSize) layOutAhead(text.substr(frontier_, lastLineEnd_ - frontier_));
}

void TextLayoutUtf8::layOutAhead(std::string_view lines) {
  Batch& batch = *batches_.emplace_back(std::make_unique<Batch>());
  batch.end = frontier_ + lines.size();
  batch.parts = cutIntoParts(direction_, lines);
  batch.results.resize(batch.parts.size());
  if (!ahead_.hold) batch.owned.resize(batch.parts.size());
  frontier_ = batch.end;
  // While the text arrives, the thread that takes it in and whatever sends
  // it keep a core each.
  const std::size_t threads = workerCount() > 2 ? workerCount() - 2 : 1;
  batch.work = std::make_unique<SharedWork>(batch.parts.size(), [this, &batch](std::size_t k) {
    thread_local std::string room, out;
    out.clear();
    layOutPart(direction_, batch.parts[k], room, delivery_, out);
    if (!ahead_.hold) {
      batch.owned[k].swap(out);
      batch.results[k] = batch.owned[k];
      return;
    }
    char* const block = ahead_.hold(out.size());
    std::copy(out.begin(), out.end(), block);
    batch.results[k] = {block, out.size()};
  }, threads);
}

// Where the content ends so far: just after its last character, looked for
// only in what came since the last look.
std::size_t TextLayoutUtf8::lastContentEnd(std::string_view text) {
  const std::size_t from = scanned_;
  const std::size_t end = contentEnd(text, from);
  scanned_ = text.size();
  return end > from ? end : contentEnd_;
}

// The text of batches that are done is not read again; a failure in one ends
// the run now.
void TextLayoutUtf8::takeFinished() {
  for (; finished_ < batches_.size() && batches_[finished_]->work->done(); ++finished_) {
    batches_[finished_]->work->join();
    if (ahead_.release) ahead_.release(batches_[finished_]->end);
  }
}

bool TextLayoutUtf8::finish(std::string_view text) {
  if (first_ == kNone) {
    first_ = firstContent(text, searched_);
    if (first_ == text.size()) return true;
    frontier_ = scanned_ = contentEnd_ = first_;
  }
  const std::size_t end = lastContentEnd(text);
  // Every batch is done before anything is delivered, so that a failure in
  // one leaves the output untouched.
  for (const auto& batch : batches_) batch->work->join();
  for (const auto& batch : batches_) {
    for (const std::string_view result : batch->results) {
      if (!ahead_.deliverHeld(result)) return false;
    }
  }
  return layOutTrimmed(direction_, text.substr(frontier_, end - frontier_), delivery_);
}

bool layOutTextUtf8(Direction direction, std::string_view utf8, const Delivery& delivery) {
  return TextLayoutUtf8(direction, delivery).finish(utf8);
}

}  // namespace morvi
