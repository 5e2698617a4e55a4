#include "utf8.hpp"

#include <cstdint>
#include <cstring>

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

std::size_t findInvalid(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t at = 0;
  while (at < n) {
    const unsigned b0 = p[at];
    if (b0 < 0x80) {
      ++at;
      // ASCII comes in runs: once in one, take eight bytes at a time.
      for (std::uint64_t word; n - at >= 8; at += 8) {
        std::memcpy(&word, p + at, 8);
        if (word & 0x8080808080808080ULL) break;
      }
      continue;
    }
    // Two-byte sequences (Hebrew among them) without the general checks.
    if (b0 >= 0xC2 && b0 < 0xE0 && at + 1 < n && (p[at + 1] & 0xC0) == 0x80) {
      at += 2;
      continue;
    }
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
