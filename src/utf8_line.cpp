#include "utf8_line.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chars.hpp"
#include "utf8.hpp"

namespace morvi {

namespace {

// What the fused pass needs to know of a code point: whether sanitize drops
// it, and its class as the layouts see it.
enum class Kind : std::uint8_t { Dropped, NonWord, Hebrew, English, OtherLetter };

Kind kindOf(char32_t cp) noexcept {
  if (isHebrewChar(cp)) return Kind::Hebrew;
  if (isEnglishChar(cp)) return Kind::English;
  if (isLetterChar(cp)) return Kind::OtherLetter;
  return isKeptChar(cp) ? Kind::NonWord : Kind::Dropped;
}

// ASCII by table: most bytes of most text.
const std::array<Kind, 128> kAsciiKinds = [] {
  std::array<Kind, 128> kinds{};
  for (char32_t c = 0; c < 128; ++c) kinds[c] = kindOf(c);
  return kinds;
}();

// The kind of the code point at `at`, which moves past it.
Kind nextKind(std::string_view s, std::size_t& at) noexcept {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) {
    ++at;
    return kAsciiKinds[b0];
  }
  return kindOf(utf8::decodeNext(s, at));
}


#if defined(__SSE2__)
__m128i load(const void* p) noexcept { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void store(void* p, __m128i v) noexcept { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Bytes from lo to hi, as unsigned bytes: the offset puts the range at the
// bottom of the signed order, so that one comparison tells.
__m128i within(__m128i v, int lo, int hi) noexcept {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + hi - lo + 1)));
}

std::uint64_t bits(__m128i v) noexcept { return static_cast<std::uint16_t>(_mm_movemask_epi8(v)); }

__m128i reversed16(__m128i v) noexcept {
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

#if defined(__SSE2__)
// 16 zero bytes and then 16 of FF: a load from kLast + k marks the places from
// 16 - k on.
alignas(16) constexpr unsigned char kLast[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__m128i lastPlaces(std::size_t k) noexcept { return load(kLast + k); }

// Turns back the reversed two-byte sequences (continuation, then lead) in the
// places of v that `places` marks, each pair swapped by a shift each way.
// False, with v as it was, when those places hold another multi-byte
// sequence or part of one.
bool turnPairsBack(__m128i& v, __m128i places) noexcept {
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
#endif

bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reversing the bytes turns each multi-byte sequence around; this turns
// them back, for bytes that are reversed well-formed UTF-8.
void turnSequencesBack(char* s, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at once. A pair the block's end cuts is left to the next
    // block; the last block is the one that ends with the bytes, its places
    // before i left as they are.
    if (n >= 16) {
      const std::size_t at = std::min(i, n - 16);
      std::size_t width = 16;
      if (at == i && isContinuation(s[at + 15])) width = 15;
      __m128i v = load(s + at);
      if (turnPairsBack(v, width == 15 ? _mm_srli_si128(lastPlaces(16), 1) : lastPlaces(16 - (i - at)))) {
        store(s + at, v);
        i = at + width;
        continue;
      }
    }
    const std::size_t until = std::min(n, i + 16);
#else
    const std::size_t until = n;
#endif
    while (i < until) {
      std::size_t lead = i;
      while (isContinuation(s[lead])) ++lead;
      std::reverse(s + i, s + lead + 1);
      i = lead + 1;
    }
  }
}

// Reverses the bytes in place. With SSE2, 16 from each end at a time, and
// what is left in the middle by two loads that overlap.
void reverseBytes(char* b, char* e) noexcept {
#if defined(__SSE2__)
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
#endif
  std::reverse(b, e);
}

#if defined(__SSE2__)
// A piece of at most 16 bytes in one register: loaded from its start and
// reversed, which puts it in the register's last places, and stored so that
// it ends where it ends, the bytes before it written back as they were.
// Needs 16 bytes of room before and after the piece. False, having written
// nothing, for a piece with a sequence of more than two bytes.
bool reverseShortPiece(char* b, std::size_t n) noexcept {
  const __m128i places = lastPlaces(n);
  __m128i v = reversed16(load(b));
  if (!turnPairsBack(v, places)) return false;
  char* const to = b + n - 16;
  store(to, _mm_or_si128(_mm_and_si128(places, v), _mm_andnot_si128(places, load(to))));
  return true;
}
#endif

// Reverses the order of the code points of well-formed UTF-8 in place: the
// bytes reversed, then each multi-byte sequence turned back. The fast paths need 16 bytes of room
// on either side of the piece.
void reverseCodePoints(char* begin, char* end) noexcept {
#if defined(__SSE2__)
  if (end - begin <= 16 && reverseShortPiece(begin, static_cast<std::size_t>(end - begin))) return;
#endif
  reverseBytes(begin, end);
  turnSequencesBack(begin, static_cast<std::size_t>(end - begin));
}

// Mirrors the brackets in place. The fast path needs 16 bytes of room after
// the bytes.
void mirrorBrackets(char* s, std::size_t n) noexcept {
#if defined(__SSE2__)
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
#else
  std::transform(s, s + n, s, [](char c) { return static_cast<char>(mirrorBracket(static_cast<unsigned char>(c))); });
#endif
}

// The chain being read: it runs from start to end, just after its last own
// character; end is 0 outside a chain.
struct Chain {
  std::size_t start = 0;
  std::size_t end = 0;
};

// One code point of the chain scan: hands on to `closed` a chain the code
// point at `at` closes. False for a character that sanitize drops.
template <class Closed>
bool scanCodePoint(std::string_view line, Kind own, const Closed& closed, std::size_t& at, Chain& chain) noexcept {
  const std::size_t here = at;
  const Kind kind = nextKind(line, at);
  if (kind == own) {
    if (chain.end == 0) chain.start = here;
    chain.end = at;
  } else if (kind == Kind::Dropped) {
    return false;
  } else if (kind != Kind::NonWord && chain.end != 0) {
    closed(chain.start, chain.end);
    chain.end = 0;
  }
  return true;
}

#if defined(__SSE2__)
constexpr std::size_t kWindow = 64;

// The same scan over up to 64 bytes at `at` by bit masks, one bit a byte,
// for the characters of mixed text: ASCII that sanitize keeps, Hebrew
// letters (D7 90 to D7 AA), and the non-word characters Hebrew text brings
// along: points and marks (U+0591 to U+05C7), geresh and gershayim, the new
// sheqel sign and the en and em dashes. It stops before the first other
// character, and before a character the window's end cuts; returns where it
// stopped.
template <class Closed>
std::size_t scanWindow(std::string_view line, Kind own, const Closed& closed, std::size_t at, Chain& chain) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data()) + at;
  // The loads read two bytes past the window, to see what follows each lead;
  // near the line's end they read a zeroed copy instead, whose places from
  // `size` on stop the scan.
  const std::size_t size = std::min(line.size() - at, kWindow);
  alignas(16) unsigned char tail[kWindow + 32];
  if (line.size() - at < kWindow + 2) {
    std::memset(tail, 0, sizeof tail);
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
  const std::uint64_t mine = (own == Kind::Hebrew ? hebrew : english) & inside;
  const std::uint64_t others = (own == Kind::Hebrew ? english : hebrew) & inside;

  // Bit i of follows: the last letter byte before byte i is an own one. The
  // sum carries from each own byte up to the next other letter.
  const std::uint64_t open = chain.end != 0 ? 1 : 0;
  const std::uint64_t follows = (~others + mine + open) ^ ~others ^ mine;
  std::uint64_t starts = mine & ~follows;
  std::uint64_t closers = others & follows;
  const auto endBefore = [&](std::uint64_t m) { return at + kWindow - static_cast<std::size_t>(std::countl_zero(m)); };
  for (;;) {
    if (chain.end != 0) {
      if (closers == 0) break;
      const std::uint64_t before = mine & ((closers & -closers) - 1);
      closers &= closers - 1;
      if (before != 0) chain.end = endBefore(before);
      closed(chain.start, chain.end);
      chain.end = 0;
    } else {
      if (starts == 0) break;
      chain.start = at + static_cast<std::size_t>(std::countr_zero(starts));
      chain.end = chain.start + 1;  // set below or at its closer
      starts &= starts - 1;
    }
  }
  if (chain.end != 0 && mine != 0) chain.end = endBefore(mine);
  return at + width;
}
#endif

// Hands on to closed(start, end) every chain of `own` characters in the
// line, in order: a stretch from an own character to the last own character
// that only non-word characters separate from it. Returns false, part way,
// when the line holds a character that sanitize drops.
template <class Closed>
bool forEachChain(std::string_view line, Kind own, const Closed& closed) noexcept {
  Chain chain;
  for (std::size_t at = 0; at < line.size();) {
#if defined(__SSE2__)
    // Windows of mixed text by masks; code point by code point over what a
    // window declined, up to the window's end.
    const std::size_t until = std::min(line.size(), at + kWindow);
    at = scanWindow(line, own, closed, at, chain);
#else
    const std::size_t until = line.size();
#endif
    while (at < until) {
      if (!scanCodePoint(line, own, closed, at, chain)) return false;
    }
  }
  if (chain.end != 0) closed(chain.start, chain.end);
  return true;
}

// Reverses every chain of own characters of the line at `to` in place.
bool reverseChains(std::string_view line, Kind own, char* to) noexcept {
  return forEachChain(line, own, [to](std::size_t start, std::size_t end) { reverseCodePoints(to + start, to + end); });
}

// Copies to `to` the characters of the line that sanitize keeps; returns how
// many bytes they take.
std::size_t copyKept(std::string_view line, char* to) noexcept {
  std::size_t n = 0;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    if (isKeptChar(utf8::decodeNext(line, at))) {
      std::copy(line.begin() + static_cast<std::ptrdiff_t>(start), line.begin() + static_cast<std::ptrdiff_t>(at), to + n);
      n += at - start;
    }
  }
  return n;
}

// The room the fast paths need on either side of the result.
constexpr std::size_t kRoom = 16;

// Lays out the line at `to`, which has kRoom bytes of room on either side of
// line.size() bytes; returns the length of the result, which is never longer
// than the line: the pass only drops and moves.
std::size_t layOutAt(Direction direction, std::string_view line, char* to) noexcept {
  const std::size_t n = line.size();
  std::copy(line.begin(), line.end(), to);
  if (direction == Direction::Ltr) {
    if (reverseChains(line, Kind::Hebrew, to)) return n;
  } else {
    // The right-to-left layout is the line reversed with its English chains
    // reversed back, so each chain is copied as it is to its mirrored place,
    // and the brackets are mirrored after it.
    reverseCodePoints(to, to + n);
    const auto copyBack = [&line, to, n](std::size_t start, std::size_t end) {
      std::copy(line.begin() + static_cast<std::ptrdiff_t>(start), line.begin() + static_cast<std::ptrdiff_t>(end),
                to + (n - end));
    };
    if (forEachChain(line, Kind::English, copyBack)) {
      mirrorBrackets(to, n);
      return n;
    }
  }
  // A line with characters that sanitize drops: those left out first, the
  // rest laid out in place.
  const std::size_t kept = copyKept(line, to);
  reverseChains({to, kept}, direction == Direction::Rtl ? Kind::English : Kind::Hebrew, to);
  if (direction == Direction::Rtl) {
    reverseCodePoints(to, to + kept);
    mirrorBrackets(to, kept);
  }
  return kept;
}

}  // namespace

std::string_view layOutLineUtf8(Direction direction, std::string_view line, std::string& room) {
  room.resize(std::max(room.size(), line.size() + 2 * kRoom + 1));
  char* const to = room.data() + kRoom;
  const std::size_t n = layOutAt(direction, line, to);
  to[n] = '\n';
  return {to, n + 1};
}

}  // namespace morvi
