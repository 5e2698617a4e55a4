#include "utf8.hpp"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvi::utf8 {

// The ranges of the second byte exclude overlong forms, surrogates and
// values above U+10FFFF.
std::size_t sequenceLength(std::string_view s, std::size_t at) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const auto cont = [&](std::size_t k) { return at + k < s.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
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

namespace {

#if defined(__SSE2__)
// Bytes from lo to hi, as unsigned bytes: the offset puts the range at the
// bottom of the signed order, so that one comparison tells.
__m128i within(__m128i v, int lo, int hi) noexcept {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + hi - lo + 1)));
}

// How many of the `width` (16 or 64) bytes at p, from the first, are ASCII
// and whole two-byte sequences: the bulk of Hebrew and English text, checked
// at once. A lead in the last place is left to the next block, which sees its
// continuation.
std::size_t simplePrefix(const unsigned char* p, std::size_t width) noexcept {
  __m128i any = _mm_setzero_si128();
  for (std::size_t k = 0; k < width; k += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
  if (_mm_movemask_epi8(any) == 0) return width;  // ASCII
  std::uint64_t high = 0, leads = 0, conts = 0;
  for (std::size_t k = 0; k < width; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << k;
    leads |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(within(bytes, 0xC2, 0xDF)))} << k;
    conts |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(within(bytes, 0x80, 0xBF)))} << k;
  }
  if (high == 0) return width;
  // The places where a high byte is neither, where a lead is not followed by
  // a continuation, or where a continuation is not preceded by a lead.
  const std::uint64_t last = std::uint64_t{1} << (width - 1);
  const std::uint64_t odd = (high & ~(leads | conts)) | (conts ^ ((leads << 1) & (last | (last - 1))));
  if (odd == 0) return (leads & last) != 0 ? width - 1 : width;
  std::size_t prefix = static_cast<std::size_t>(std::countr_zero(odd));
  // A lead that its next byte does not follow is not part of the prefix.
  if (prefix > 0 && ((leads >> (prefix - 1)) & 1) != 0) --prefix;
  return prefix;
}
#endif

}  // namespace

std::size_t findInvalid(std::string_view s) noexcept {
  const std::size_t n = s.size();
  std::size_t at = 0;
  while (at < n) {
#if defined(__SSE2__)
    if (n - at >= 16) {
      const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
      if (const std::size_t simple = simplePrefix(p, n - at >= 64 ? 64 : 16); simple != 0) {
        at += simple;
        continue;
      }
    }
#endif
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
  out.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) out.push_back(decodeNext(valid, at));
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out(text.size() * 4, '\0');
  char* end = out.data();
  for (char32_t cp : text) end = put(end, cp);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace morvi::utf8
