#include "utf8_line.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "chars.hpp"
#include "kernels.hpp"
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

// The same scan over a window of mixed text at `at`, by the bit masks of
// kernels::scanWindow; returns where the window ends.
template <class Closed>
std::size_t scanWindow(std::string_view line, Kind own, const Closed& closed, std::size_t at, Chain& chain) noexcept {
  const WindowBits window = kernels::scanWindow({line.data() + at, line.size() - at});
  const std::uint64_t mine = own == Kind::Hebrew ? window.hebrew : window.english;
  const std::uint64_t others = own == Kind::Hebrew ? window.english : window.hebrew;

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
  return at + window.width;
}

// Hands on to closed(start, end) every chain of `own` characters in the
// line, in order: a stretch from an own character to the last own character
// that only non-word characters separate from it. Returns false, part way,
// when the line holds a character that sanitize drops.
template <class Closed>
bool forEachChain(std::string_view line, Kind own, const Closed& closed) noexcept {
  Chain chain;
  for (std::size_t at = 0; at < line.size();) {
    // Windows of mixed text by masks; code point by code point over what a
    // window declined, up to the window's end.
    const std::size_t until = std::min(line.size(), at + kWindow);
    at = scanWindow(line, own, closed, at, chain);
    while (at < until) {
      if (!scanCodePoint(line, own, closed, at, chain)) return false;
    }
  }
  if (chain.end != 0) closed(chain.start, chain.end);
  return true;
}

// Reverses every chain of own characters of the line at `to` in place.
bool reverseChains(std::string_view line, Kind own, char* to) noexcept {
  const auto reverse = [to](std::size_t start, std::size_t end) { kernels::reverseCodePoints(to + start, end - start); };
  return forEachChain(line, own, reverse);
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

// The room the kernels need on either side of the result.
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
    kernels::reverseCodePoints(to, n);
    const auto copyBack = [&line, to, n](std::size_t start, std::size_t end) {
      std::copy(line.begin() + static_cast<std::ptrdiff_t>(start), line.begin() + static_cast<std::ptrdiff_t>(end),
                to + (n - end));
    };
    if (forEachChain(line, Kind::English, copyBack)) {
      kernels::mirrorBrackets(to, n);
      return n;
    }
  }
  // A line with characters that sanitize drops: those left out first, the
  // rest laid out in place.
  const std::size_t kept = copyKept(line, to);
  reverseChains({to, kept}, direction == Direction::Rtl ? Kind::English : Kind::Hebrew, to);
  if (direction == Direction::Rtl) {
    kernels::reverseCodePoints(to, kept);
    kernels::mirrorBrackets(to, kept);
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
