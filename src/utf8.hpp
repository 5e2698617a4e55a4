// A strict UTF-8 codec, for the UTF-8 road and the stream layer: only
// well-formed sequences (no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence) are accepted. utf8_test checks every input
// of up to two bytes and the ranges around each limit, utf8_blocks_test the
// block check against a sequence-by-sequence one, fuzz_utf8 any input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvi::utf8 {

inline constexpr std::size_t npos = std::string_view::npos;

// The length of the well-formed sequence that starts at `at`, or 0.
std::size_t sequenceLength(std::string_view bytes, std::size_t at) noexcept;

// The offset of the first byte of the first ill-formed sequence, or npos.
std::size_t findInvalid(std::string_view bytes) noexcept;

// Whether c is a continuation byte: any but the first of a sequence.
inline bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Decodes the one sequence at the front of well-formed input; `at` moves past it.
inline char32_t decodeNext(std::string_view valid, std::size_t& at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(valid.data()) + at;
  const char32_t b0 = p[0];
  if (b0 < 0x80) {
    at += 1;
    return b0;
  }
  if (b0 < 0xE0) {
    at += 2;
    return ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if (b0 < 0xF0) {
    at += 3;
    return ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  at += 4;
  return ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

// Decodes well-formed input whole.
std::u32string decodeValid(std::string_view valid);

// Whether cp is a Unicode scalar value, which is what UTF-8 can carry.
inline bool encodable(char32_t cp) noexcept { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Writes the encoding of a scalar value (encodable(cp) must hold) and
// returns the end of what it wrote: at most four bytes.
inline char* put(char* to, char32_t cp) noexcept {
  const auto byte = [](char32_t v) { return static_cast<char>(v); };
  if (cp < 0x80) {
    *to++ = byte(cp);
  } else if (cp < 0x800) {
    *to++ = byte(0xC0 | (cp >> 6));
    *to++ = byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *to++ = byte(0xE0 | (cp >> 12));
    *to++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *to++ = byte(0x80 | (cp & 0x3F));
  } else {
    *to++ = byte(0xF0 | (cp >> 18));
    *to++ = byte(0x80 | ((cp >> 12) & 0x3F));
    *to++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *to++ = byte(0x80 | (cp & 0x3F));
  }
  return to;
}

inline void append(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(put(bytes, cp) - bytes));
}

// Encodes scalar values whole (every one must be encodable).
std::string encode(std::u32string_view text);

}  // namespace morvi::utf8
