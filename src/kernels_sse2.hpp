// The SSE2 kernels of the UTF-8 road: the fast twins of kernels_scalar.hpp,
// with its contracts, 16 bytes to a register; what a block declines goes to
// the scalar reference. kernels_test compares each with its scalar twin at
// every offset and length around the blocks of 16 and 64 bytes;
// utf8_line_test, utf8_blocks_test and the fuzz target fuzz_pipeline check the
// road they serve against the code-point road.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "kernels_scalar.hpp"
#include "utf8.hpp"

namespace morvi::sse2 {

inline __m128i load(const void* p) noexcept { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Bytes from lo to hi, as unsigned bytes: the offset puts the range at the
// bottom of the signed order, so that one comparison tells.
inline __m128i within(__m128i v, int lo, int hi) noexcept {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + hi - lo + 1)));
}

inline std::uint64_t bits(__m128i v) noexcept { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }

inline __m128i reversed16(__m128i v) noexcept {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// 16 zero bytes and then 16 of FF: a load from kLast + k marks the places from
// 16 - k on.
alignas(16) inline constexpr unsigned char kLast[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i lastPlaces(std::size_t k) noexcept { return load(kLast + k); }

// Turns back the reversed two-byte sequences (continuation, then lead) in the
// places of v that `places` marks, each pair swapped by a shift each way.
// False, with v as it was, when those places hold another multi-byte
// sequence or part of one.
inline bool turnPairsBack(__m128i& v, __m128i places) noexcept {
  const __m128i high = _mm_and_si128(places, v);
  if (_mm_movemask_epi8(high) == 0) return true;
  const __m128i cont = _mm_and_si128(places, _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0))));
  const __m128i lead = _mm_and_si128(places, within(v, 0xC0, 0xDF));
  const std::uint64_t conts = bits(cont);
  const std::uint64_t leads = bits(lead);
  if ((conts | leads) != bits(high) || (conts << 1) != leads) return false;
  const __m128i next = _mm_and_si128(cont, _mm_srli_si128(v, 1));
  const __m128i prev = _mm_and_si128(lead, _mm_slli_si128(v, 1));
  v = _mm_or_si128(_mm_or_si128(next, prev), _mm_andnot_si128(_mm_or_si128(cont, lead), v));
  return true;
}

// A piece of at most 16 bytes in one register: loaded from its start and
// reversed, which puts it in the register's last places, and stored so that
// it ends where it ends, the bytes before it written back as they were.
// False, having written nothing, for a piece with a sequence of more than two
// bytes.
inline bool reverseShortPiece(char* s, std::size_t n) noexcept {
  const __m128i places = lastPlaces(n);
  __m128i v = reversed16(load(s));
  if (!turnPairsBack(v, places)) return false;
  char* const to = s + n - 16;
  store(to, _mm_or_si128(_mm_and_si128(places, v), _mm_andnot_si128(places, load(to))));
  return true;
}

// 16 bytes from each end at a time, and what is left in the middle by two
// loads that overlap.
inline void reverseBytes(char* s, std::size_t n) noexcept {
  char* b = s;
  char* e = s + n;
  while (e - b >= 32) {
    e -= 16;
    const __m128i front = load(b);
    store(b, reversed16(load(e)));
    store(e, reversed16(front));
    b += 16;
  }
  if (e - b >= 16) {
    const __m128i front = load(b);
    const __m128i back = load(e - 16);
    store(b, reversed16(back));
    store(e - 16, reversed16(front));
    return;
  }
  if (e - b >= 8) {
    std::uint64_t front, back;
    std::memcpy(&front, b, 8);
    std::memcpy(&back, e - 8, 8);
    front = __builtin_bswap64(front);
    back = __builtin_bswap64(back);
    std::memcpy(b, &back, 8);
    std::memcpy(e - 8, &front, 8);
    return;
  }
  std::reverse(b, e);
}

inline void turnSequencesBack(char* s, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    // Sixteen bytes at once. A pair the block's end cuts is left to the next
    // block; the last block is the one that ends with the bytes, its places
    // before i left as they are.
    if (n >= 16) {
      const std::size_t at = std::min(i, n - 16);
      std::size_t width = 16;
      if (at == i && utf8::isContinuation(s[at + 15])) width = 15;
      __m128i v = load(s + at);
      if (turnPairsBack(v, width == 15 ? _mm_srli_si128(lastPlaces(16), 1) : lastPlaces(16 - (i - at)))) {
        store(s + at, v);
        i = at + width;
        continue;
      }
    }
    // A block with a longer sequence: the reference turns back the sequences
    // that start in the next 16 bytes, whole (a reversed sequence ends with
    // its lead).
    std::size_t until = std::min(n, i + 16);
    while (utf8::isContinuation(s[until - 1])) ++until;
    scalar::turnSequencesBack(s + i, until - i);
    i = until;
  }
}

inline void reverseCodePoints(char* s, std::size_t n) noexcept {
  if (n <= 16 && reverseShortPiece(s, n)) return;
  reverseBytes(s, n);
  turnSequencesBack(s, n);
}

inline void mirrorBrackets(char* s, std::size_t n) noexcept {
  // ( and ) differ in their lowest bit, [ ] and { } in the two above it. The
  // last block reaches into the room, its places from n on left as they are.
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = load(s + i);
    const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i round = _mm_or_si128(is('('), is(')'));
    const __m128i other = _mm_or_si128(_mm_or_si128(is('['), is(']')), _mm_or_si128(is('{'), is('}')));
    __m128i flip = _mm_or_si128(_mm_and_si128(round, _mm_set1_epi8(0x01)), _mm_and_si128(other, _mm_set1_epi8(0x06)));
    if (n - i < 16) flip = _mm_andnot_si128(lastPlaces(16 - (n - i)), flip);
    store(s + i, _mm_xor_si128(v, flip));
  }
}

inline WindowBits scanWindow(std::string_view rest) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
  // The loads read two bytes past the window, to see what follows each lead;
  // near the end of rest they read a zeroed copy instead, whose places from
  // `size` on stop the scan. It is zeroed by stores of 16: a memset of so few
  // bytes is slow to start.
  const std::size_t size = std::min(rest.size(), kWindow);
  alignas(16) unsigned char tail[kWindow + 32];
  if (rest.size() < kWindow + 2) {
    for (std::size_t k = 0; k < sizeof tail; k += 16) store(tail + k, _mm_setzero_si128());
    std::memcpy(tail, p, size);
    p = tail;
  }
  std::uint64_t english = 0, controlOrHigh = 0, letterLeads = 0;
  for (std::size_t k = 0; k < kWindow; k += 16) {
    const __m128i v = load(p + k);
    const __m128i alnum = _mm_or_si128(within(v, '0', '9'), within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'));
    const __m128i control = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i letter = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD7))), within(load(p + k + 1), 0x90, 0xAA));
    english |= bits(alnum) << k;
    controlOrHigh |= bits(control) << k;  // signed: the high bytes are below 0x20
    letterLeads |= bits(letter) << k;
  }
  const std::uint64_t hebrew = letterLeads | (letterLeads << 1);
  const std::uint64_t end = size == kWindow ? 0 : std::uint64_t{1} << size;
  std::uint64_t stops = controlOrHigh & ~hebrew & (end - 1);
  std::uint64_t leads = letterLeads;
  std::uint64_t threeByteLeads = 0;
  if (stops != 0) {
    // The rarer characters the window still takes: white-space controls, and
    // the marks and signs.
    std::uint64_t space = 0, markLeads = 0, signLeads = 0;
    for (std::size_t k = 0; k < kWindow; k += 16) {
      const __m128i v = load(p + k);
      const __m128i next = load(p + k + 1);
      const __m128i third = load(p + k + 2);
      const auto is = [](__m128i x, int c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c))); };
      const __m128i d7Mark = _mm_or_si128(within(next, 0x80, 0x87), within(next, 0xB3, 0xB4));
      const __m128i mark = _mm_or_si128(_mm_and_si128(is(v, 0xD6), within(next, 0x91, 0xBF)), _mm_and_si128(is(v, 0xD7), d7Mark));
      const __m128i dash = _mm_and_si128(is(next, 0x80), within(third, 0x93, 0x94));
      const __m128i sheqel = _mm_and_si128(is(next, 0x82), is(third, 0xAA));
      space |= bits(within(v, 0x09, 0x0D)) << k;
      markLeads |= bits(mark) << k;
      signLeads |= bits(_mm_and_si128(is(v, 0xE2), _mm_or_si128(dash, sheqel))) << k;
    }
    stops &= ~(space | markLeads | (markLeads << 1) | signLeads | (signLeads << 1) | (signLeads << 2));
    leads |= markLeads | signLeads;
    threeByteLeads = signLeads;
  }
  // A character the window's end cuts is left to the next window.
  stops |= end | (leads & (std::uint64_t{1} << (kWindow - 1))) | (threeByteLeads & (std::uint64_t{1} << (kWindow - 2)));
  const std::size_t width = stops == 0 ? kWindow : static_cast<std::size_t>(std::countr_zero(stops));
  const std::uint64_t inside = width == kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  return {width, hebrew & inside, english & inside};
}

// The blocks of 16 are looked at together, so that ASCII costs one test.
inline std::size_t simplePrefix(std::string_view block) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  const std::size_t width = block.size();
  __m128i any = _mm_setzero_si128();
  for (std::size_t k = 0; k < width; k += 16) any = _mm_or_si128(any, load(p + k));
  if (_mm_movemask_epi8(any) == 0) return width;  // ASCII
  std::uint64_t high = 0, leads = 0, conts = 0;
  for (std::size_t k = 0; k < width; k += 16) {
    const __m128i bytes = load(p + k);
    high |= bits(bytes) << k;
    leads |= bits(within(bytes, 0xC2, 0xDF)) << k;
    conts |= bits(within(bytes, 0x80, 0xBF)) << k;
  }
  // The places where a high byte is neither, where a lead is not followed by
  // a continuation, or where a continuation is not preceded by a lead. A lead
  // in the last place is left out: its continuation is beyond the block.
  const std::uint64_t last = std::uint64_t{1} << (width - 1);
  const std::uint64_t odd = (high & ~(leads | conts)) | (conts ^ ((leads << 1) & (last | (last - 1))));
  if (odd == 0) return (leads & last) != 0 ? width - 1 : width;
  std::size_t prefix = static_cast<std::size_t>(std::countr_zero(odd));
  // A lead that its next byte does not follow is not part of the prefix.
  if (prefix > 0 && ((leads >> (prefix - 1)) & 1) != 0) --prefix;
  return prefix;
}

}  // namespace morvi::sse2
