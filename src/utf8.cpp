#include "utf8.hpp"

#include <cstdint>
#include <algorithm>
#include <cstring>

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
// Whether the 16 bytes at p are ASCII and two-byte sequences only, each
// whole within them: the bulk of Hebrew and English text, checked at once.
bool isSimpleBlock(const unsigned char* p) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
  if (high == 0) return true;
  // With the top bit flipped, C2..DF become 42..5F and 80..BF become 00..3F.
  const __m128i x = _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x41)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x60)));
  const __m128i cont = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-1)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x40)));
  const unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  const unsigned conts = static_cast<unsigned>(_mm_movemask_epi8(cont));
  // Every high byte a lead or a continuation, every lead followed by a continuation and
  // every continuation preceded by a lead, and no lead in the last place.
  return (leads | conts) == high && conts == (leads << 1) && (leads & 0x8000) == 0;
}
#endif

}  // namespace

std::size_t findInvalid(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t at = 0;
  while (at < n) {
#if defined(__SSE2__)
    if (n - at >= 16 && isSimpleBlock(p + at)) {
      at += 16;
      continue;
    }
#endif
    // Sequence by sequence across at least the bytes the block test declined.
    const std::size_t until = std::min(n, at + 16);
    while (at < until) {
      const std::size_t len = sequenceLength(s, at);
      if (len == 0) return at;
      at += len;
    }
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
