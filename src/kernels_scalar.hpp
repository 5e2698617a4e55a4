// The scalar kernels of the UTF-8 road, a byte or a code point at a time:
// the reference for their SSE2 twins, and the kernels of a build without
// them. Each contract here holds for both twins. kernels_test checks these
// against the UTF-8 codec and the character classes; in a build with
// MORVI_VECTOR off they serve the road, and utf8_line_test, utf8_blocks_test
// and the fuzz target fuzz_pipeline check it against the code-point road.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chars.hpp"
#include "utf8.hpp"

namespace morvi {

// The most bytes a window of scanWindow takes, one bit each in a word.
inline constexpr std::size_t kWindow = 64;

// The bytes of mixed text at the front of a window, one bit a byte.
struct WindowBits {
  std::size_t width;      // how many bytes it takes, at most kWindow
  std::uint64_t hebrew;   // the bytes of Hebrew letters among them
  std::uint64_t english;  // the bytes of English letters and digits among them
};

namespace scalar {

// Reverses the n bytes at s in place.
inline void reverseBytes(char* s, std::size_t n) noexcept { std::reverse(s, s + n); }

// The n bytes at s are well-formed UTF-8 with its bytes reversed; turns each
// multi-byte sequence back the right way round.
inline void turnSequencesBack(char* s, std::size_t n) noexcept {
  // A reversed sequence is its continuation bytes, then its lead.
  for (std::size_t i = 0; i < n;) {
    std::size_t lead = i;
    while (utf8::isContinuation(s[lead])) ++lead;
    std::reverse(s + i, s + lead + 1);
    i = lead + 1;
  }
}

// Reverses the order of the code points of the n bytes of well-formed UTF-8
// at s in place. Needs 16 bytes of room on either side, which it may read and
// write back as they were.
inline void reverseCodePoints(char* s, std::size_t n) noexcept {
  reverseBytes(s, n);
  turnSequencesBack(s, n);
}

// Turns each of ( ) [ ] { } in the n bytes at s into its partner. Needs 16
// bytes of room after them, which it may read and write back as they were.
inline void mirrorBrackets(char* s, std::size_t n) noexcept {
  std::transform(s, s + n, s, [](char c) { return static_cast<char>(mirrorBracket(static_cast<unsigned char>(c))); });
}

// The characters of mixed text that scanWindow takes: ASCII that sanitize
// keeps, Hebrew letters, and the non-word characters Hebrew text brings
// along: points and marks (U+0591 to U+05C7), geresh and gershayim, the en
// and em dashes and the new sheqel sign.
inline bool takenByWindow(char32_t cp) noexcept {
  if (cp < 0x80) return isKeptChar(cp);
  return (cp >= 0x0591 && cp <= 0x05C7) || isHebrewChar(cp) || cp == 0x05F3 || cp == 0x05F4 || cp == 0x2013 ||
         cp == 0x2014 || cp == 0x20AA;
}

// The characters of mixed text at the front of rest, which is well-formed
// UTF-8, within its first kWindow bytes: it stops before the first character
// that takenByWindow declines, and before one that the window's end cuts.
inline WindowBits scanWindow(std::string_view rest) noexcept {
  const std::size_t size = std::min(rest.size(), kWindow);
  WindowBits bits{0, 0, 0};
  while (bits.width < size) {
    const std::size_t at = bits.width;
    std::size_t next = at;
    const char32_t cp = utf8::decodeNext(rest, next);
    if (!takenByWindow(cp) || next > size) break;
    if (isHebrewChar(cp)) bits.hebrew |= std::uint64_t{3} << at;
    if (isEnglishChar(cp)) bits.english |= std::uint64_t{1} << at;
    bits.width = next;
  }
  return bits;
}

// The length of the longest prefix of block, of 16 or 64 bytes, made of ASCII
// and whole two-byte sequences (C2 to DF, then a continuation byte).
inline std::size_t simplePrefix(std::string_view block) noexcept {
  std::size_t at = 0;
  while (at < block.size()) {
    const auto b0 = static_cast<unsigned char>(block[at]);
    if (b0 < 0x80) {
      ++at;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && at + 1 < block.size() && utf8::isContinuation(block[at + 1])) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace scalar
}  // namespace morvi
