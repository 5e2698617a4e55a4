// Readable text forms of the reference model's Token and SegMode values,
// written in the notation of their declarations. Every form is printable
// ASCII and depends only on the value given; no run of the filter writes
// them. token_format_test checks the escapes and that each form reads back.
#pragma once

#include <concepts>
#include <cstdint>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include "token.hpp"

namespace morvi {

// The operations taking a following text return the form with that text
// appended. No form depends on what follows it, so each is built in one
// growing string and the following text is appended once at the end.

// "SegHebrew" or "SegEnglish"; a mode never takes parentheses, at any level.
std::u32string formatSegModeAt(std::int64_t level, SegMode mode, std::u32string_view following);
std::u32string formatSegMode(SegMode mode);
std::u32string formatSegModes(std::span<const SegMode> modes, std::u32string_view following);

// The record form, enclosed in parentheses when level is 11 or more.
std::u32string formatTokenAt(std::int64_t level, const Token& token, std::u32string_view following);
std::u32string formatToken(const Token& token);
std::u32string formatTokens(std::span<const Token> tokens, std::u32string_view following);

// The text as a double-quoted literal in which every character outside
// U+0020..U+007E, and every quote and backslash, is escaped.
std::u32string quoteText(std::u32string_view text, std::u32string_view following);

// "[a,b,c]" then the following text. `writeElement(value, following)` gives
// the form of one value followed by `following`; it is called with an empty
// following text and its result appended, so the list costs no more than its
// elements do.
template <std::ranges::input_range Range, typename Writer>
  requires std::invocable<Writer&, std::ranges::range_reference_t<const Range>, std::u32string_view>
std::u32string formatList(Writer&& writeElement, const Range& values, std::u32string_view following) {
  std::u32string out = U"[";
  bool first = true;
  for (auto&& value : values) {
    if (!first) out += U',';
    first = false;
    out += writeElement(value, std::u32string_view{});
  }
  out += U']';
  out += following;
  return out;
}

}  // namespace morvi
