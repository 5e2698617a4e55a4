// The UTF-8 codec against a plain reference decoder: the same inputs are
// accepted, the same first ill-formed byte is reported, every sequence has
// the same length and value, and encoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "utf8.hpp"

namespace {

using morvi::utf8::npos;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The well-formed byte sequences, one row per range of first bytes: the
// number of bytes after it, and the range the second byte must lie in (all
// later bytes lie in 80..BF).
struct Row {
  unsigned char firstLo, firstHi;
  int trail;
  unsigned char secondLo, secondHi;
};
constexpr Row kRows[] = {
    {0x00, 0x7F, 0, 0, 0},       {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},
    {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF},
    {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// Reads the bytes one at a time; `need` counts the bytes still owed to the
// sequence that began at `start`.
struct Reference {
  std::size_t errorAt = npos;
  std::u32string text;
  std::string lengths;  // one entry per sequence, its length in bytes

  explicit Reference(std::string_view s) {
    int need = 0;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (need == 0) {
        start = i;
        const Row* row = nullptr;
        for (const Row& r : kRows)
          if (b >= r.firstLo && b <= r.firstHi) row = &r;
        if (!row) {
          errorAt = start;
          return;
        }
        need = row->trail;
        len = need + 1;
        lo = row->secondLo;
        hi = row->secondHi;
        cp = need == 0 ? b : need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
      } else {
        if (b < lo || b > hi) {
          errorAt = start;
          return;
        }
        cp = (cp << 6) | (b & 0x3F);
        --need;
        lo = 0x80;
        hi = 0xBF;
      }
      if (need == 0) {
        text.push_back(cp);
        lengths.push_back(static_cast<char>(len));
      }
    }
    if (need != 0) errorAt = start;  // truncated at the end
  }
};

bool isScalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

void checkBytes(std::string_view s) {
  const Reference ref(s);
  const std::size_t bad = morvi::utf8::findInvalid(s);
  check(bad == ref.errorAt);

  // The length of the sequence at every offset, also inside sequences.
  for (std::size_t at = 0; at < s.size(); ++at) {
    const Reference one(s.substr(at, 4));
    const std::size_t expected = one.lengths.empty() ? 0 : static_cast<unsigned char>(one.lengths[0]);
    check(morvi::utf8::sequenceLength(s, at) == expected);
  }

  // Everything before the first ill-formed byte decodes like the reference.
  const std::string_view good = s.substr(0, bad == npos ? s.size() : bad);
  check(morvi::utf8::findInvalid(good) == npos);
  const std::u32string text = morvi::utf8::decodeValid(good);
  check(text == ref.text);
  std::size_t at = 0;
  for (std::size_t k = 0; k < ref.text.size(); ++k) {
    const std::size_t before = at;
    check(morvi::utf8::decodeNext(good, at) == ref.text[k]);
    check(at - before == static_cast<unsigned char>(ref.lengths[k]));
  }
  check(at == good.size());
  for (char32_t cp : text) check(morvi::utf8::encodable(cp));
  check(morvi::utf8::encode(text) == good);
}

// The same bytes read as 32-bit values: encodable must mean scalar value,
// and every scalar value must encode to bytes that decode back to it.
void checkValues(std::string_view s) {
  std::u32string scalars;
  for (std::size_t i = 0; i + 4 <= s.size(); i += 4) {
    std::uint32_t word;
    std::memcpy(&word, s.data() + i, 4);
    check(morvi::utf8::encodable(word) == isScalar(word));
    // 21 bits reach every code point and, about half the time, a little beyond.
    const std::uint32_t cp = word & 0x1FFFFF;
    check(morvi::utf8::encodable(cp) == isScalar(cp));
    if (isScalar(cp)) scalars.push_back(cp);
  }
  const std::string bytes = morvi::utf8::encode(scalars);
  check(morvi::utf8::findInvalid(bytes) == npos);
  const Reference ref(bytes);
  check(ref.errorAt == npos && ref.text == scalars);
  check(morvi::utf8::decodeValid(bytes) == scalars);
  std::string appended;
  for (char32_t cp : scalars) morvi::utf8::append(appended, cp);
  check(appended == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  checkBytes(s);
  checkValues(s);
  return 0;
}
