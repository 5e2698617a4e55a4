#include "pipeline.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "chars.hpp"
#include "layout.hpp"
#include "parallel.hpp"
#include "utf8.hpp"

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

std::u32string trim(std::u32string_view text) { return stripReverse(stripReverse(text)); }

std::vector<std::u32string> splitLines(std::u32string_view text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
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

namespace {

bool isContent(char32_t cp) noexcept { return isKeptChar(cp) && !isWhiteSpaceChar(cp); }

// ASCII that is not content: white space, and the controls that sanitize
// drops. A byte test, for the long runs of them a text may hold.
bool isAsciiBlank(unsigned char b) noexcept { return b <= 0x20 || b == 0x7F; }

// Where the run of ASCII blanks from `at` on ends, or a point before it.
// Eight bytes at a time: adding 5F to each sets its top bit, or carries,
// only for a byte above 20.
std::size_t skipAsciiBlanks(std::string_view s, std::size_t at) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  for (; s.size() - at >= 8; at += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + at, 8);
    if (((w + 0x5F * kOnes) | w) & (0x80 * kOnes)) break;
  }
  return at;
}

// The same backwards: where the run of blanks that ends at `end` starts, or a
// point after it.
std::size_t skipAsciiBlanksBack(std::string_view s, std::size_t end) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  for (; end >= 8; end -= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + end - 8, 8);
    if (((w + 0x5F * kOnes) | w) & (0x80 * kOnes)) break;
  }
  return end;
}

// Sanitize-then-trim keeps exactly the stretch from the first to the last
// kept character that is not white space.
std::string_view trimUtf8(std::string_view s) {
  std::size_t first = s.size();
  for (std::size_t at = skipAsciiBlanks(s, 0); at < s.size();) {
    const std::size_t here = at;
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80 ? !isAsciiBlank(b) : isContent(utf8::decodeNext(s, at))) {
      first = here;
      break;
    }
    if (b < 0x80) ++at;
  }
  if (first == s.size()) return {};
  std::size_t end = std::max(first, skipAsciiBlanksBack(s, s.size()));
  while (end > first) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {
      if (!isAsciiBlank(b)) break;
      --end;
      continue;
    }
    std::size_t start = end - 1;
    while ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    if (isContent(utf8::decodeNext(s, at))) break;
    end = start;
  }
  return s.substr(first, end - first);
}

// The unit of work shared out among the cores.
constexpr std::size_t kBlockSize = 1 << 20;

// Lays out the parts a round at a time, as many at once as there are cores,
// and hands the results on in order; what is held beyond the text is one
// round's results. A round of one part goes to `lone` instead, which can
// hand its result on without a copy.
template <class LayOut, class Lone>
bool inRounds(const std::vector<std::string_view>& parts, const LayOut& layOut, const Lone& lone,
              const LineSink& sink) {
  const std::size_t workers = workerCount();
  std::vector<std::string> results(std::min(workers, parts.size()));
  for (std::size_t first = 0; first < parts.size(); first += workers) {
    const std::size_t count = std::min(workers, parts.size() - first);
    if (count == 1) {
      if (!lone(parts[first])) return false;
      continue;
    }
    inParallel(count, [&](std::size_t k) { layOut(parts[first + k], results[k]); });
    for (std::size_t k = 0; k < count; ++k) {
      if (!sink(results[k])) return false;
    }
  }
  return true;
}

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

// A line of many blocks, cut into pieces that are laid out at once. Each
// chain lies within one piece, so "-b" is the pieces laid out in order and
// "-a", which reverses the whole line, the pieces laid out in reverse order.
bool layOutLongLine(Direction direction, std::string_view line, const LineSink& sink) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t cut; line.size() - start > kBlockSize &&
                        (cut = cutPoint(direction, line, start + kBlockSize)) != std::string_view::npos;
       start = cut) {
    pieces.push_back(line.substr(start, cut - start));
  }
  pieces.push_back(line.substr(start));
  if (direction == Direction::Rtl) std::reverse(pieces.begin(), pieces.end());
  const auto withoutLf = [direction](std::string_view piece, std::string& room) {
    const std::string_view laidOut = layOutLineUtf8(direction, piece, room);
    return laidOut.substr(0, laidOut.size() - 1);
  };
  const auto layOut = [&withoutLf](std::string_view piece, std::string& out) {
    std::string room;
    out = withoutLf(piece, room);
  };
  const auto lone = [&withoutLf, &sink](std::string_view piece) {
    std::string room;
    return sink(withoutLf(piece, room));
  };
  return inRounds(pieces, layOut, lone, sink) && sink("\n");
}

// Lays out a block of whole lines, handing each on with its LF.
bool layOutEachLine(Direction direction, std::string_view block, const LineSink& sink) {
  std::string room;
  for (std::size_t start = 0; start < block.size();) {
    std::size_t lf = block.find('\n', start);
    if (lf == std::string_view::npos) lf = block.size();
    const std::string_view line = block.substr(start, lf - start);
    if (line.size() > 2 * kBlockSize ? !layOutLongLine(direction, line, sink)
                                     : !sink(layOutLineUtf8(direction, line, room))) {
      return false;
    }
    start = lf + 1;
  }
  return true;
}

// Cuts the text after the first LF at or past every `size` bytes, so that
// each block holds whole lines.
std::vector<std::string_view> cutIntoBlocks(std::string_view text, std::size_t size) {
  std::vector<std::string_view> blocks;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.size() - start > size ? text.find('\n', start + size) : std::string_view::npos;
    end = end == std::string_view::npos ? text.size() : end + 1;
    blocks.push_back(text.substr(start, end - start));
    start = end;
  }
  return blocks;
}

}  // namespace

bool layOutUtf8(Direction direction, std::string_view utf8, const LineSink& sink) {
  // Lines are laid out each by itself, so blocks of them go to all cores.
  const auto layOutBlock = [direction](std::string_view block, std::string& out) {
    out.clear();
    layOutEachLine(direction, block, [&out](std::string_view lines) {
      out += lines;
      return true;
    });
  };
  const auto lone = [direction, &sink](std::string_view block) { return layOutEachLine(direction, block, sink); };
  return inRounds(cutIntoBlocks(trimUtf8(utf8), kBlockSize), layOutBlock, lone, sink);
}

}  // namespace morvi
