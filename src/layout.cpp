#include "layout.hpp"

#include <algorithm>
#include <span>

#include "chars.hpp"

namespace morvi {

namespace {

// Tokenizing, segmenting and flipping fused into one scan. On the tokens of
// a line, the segments that hold an own character are exactly the chains: an
// own run, then any number of (one punctuation run, own run) pairs. In
// characters, a chain is a maximal stretch that begins and ends with an own
// character and holds nothing but own characters and non-word characters;
// any other word character ends it. Reversing each chain gives the result
// of segments and the flip step.
template <bool (*isOwn)(char32_t) noexcept>
void reverseChains(std::span<char32_t> s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!isOwn(s[i])) {
      ++i;
      continue;
    }
    std::size_t last = i;
    std::size_t k = i + 1;
    for (; k < s.size(); ++k) {
      if (isOwn(s[k])) {
        last = k;
      } else if (isWordChar(s[k])) {
        break;
      }
    }
    std::reverse(s.begin() + i, s.begin() + last + 1);
    i = k;
  }
}

template <bool (*isOwn)(char32_t) noexcept>
std::u32string flipIf(std::u32string_view segment) {
  std::u32string out(segment);
  if (std::any_of(out.begin(), out.end(), isOwn)) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

std::u32string toVisualLtr(std::u32string_view line) {
  std::u32string out(line);
  reverseChains<isHebrewChar>(out);
  return out;
}

std::u32string toVisualRtl(std::u32string_view line) {
  std::u32string out(line.rbegin(), line.rend());
  reverseChains<isEnglishChar>(out);
  return out;
}

std::u32string flipIfHebrew(std::u32string_view segment) { return flipIf<isHebrewChar>(segment); }
std::u32string flipIfEnglish(std::u32string_view segment) { return flipIf<isEnglishChar>(segment); }

}  // namespace morvi
