/*
 * Checks UTF-8 and converts it to and from code points. findInvalid skips what
 * kernels::simplePrefix accepts and leaves the rest to sequenceLength, which decides one sequence.
 * decodeValid repeats none of these checks, so its input must already be well-formed.
 */
#include "utf8.hpp"

#include "kernels.hpp"

namespace morvi::utf8 {

// The ranges of the second byte exclude overlong forms, surrogates and
// values above U+10FFFF.
std::size_t sequenceLength(std::string_view s, std::size_t at) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  // The bound is tested before the byte is read, so a sequence cut off by the end gives 0.
  const auto cont = [&](std::size_t k) { return at + k < s.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  // 0x80..0xBF are continuation bytes; 0xC0 and 0xC1 could only begin overlong forms of ASCII.
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return cont(1) ? 2 : 0;
  if (b0 < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned b1 = byte(1);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;
    if (b0 == 0xED && b1 > 0x9F) return 0;
    return 3;
  }
  if (b0 < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned b1 = byte(1);
    if (b0 == 0xF0 && b1 < 0x90) return 0;
    if (b0 == 0xF4 && b1 > 0x8F) return 0;
    return 4;
  }
  return 0;
}

std::size_t findInvalid(std::string_view s) noexcept {
  const std::size_t n = s.size();
  std::size_t at = 0;
  while (at < n) {
    if (n - at >= 16) {
      if (const std::size_t simple = kernels::simplePrefix({s.data() + at, n - at >= 64 ? 64u : 16u}); simple != 0) {
        at += simple;
        continue;
      }
    }
    // One sequence at a time where the blocks stop: any other sequence, the
    // first ill-formed one, and the end.
    const std::size_t len = sequenceLength(s, at);
    if (len == 0) return at;
    at += len;
  }
  return npos;
}

std::u32string decodeValid(std::string_view valid) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is room enough.
  out.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) out.push_back(decodeNext(valid, at));
  return out;
}

std::string encode(std::u32string_view text) {
  // put does not check for room, so four bytes are set aside per code point and the unused tail is
  // cut off: U+05D0 alone uses 2 of 4.
  std::string out(text.size() * 4, '\0');
  char* end = out.data();
  for (char32_t cp : text) end = put(end, cp);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace morvi::utf8
