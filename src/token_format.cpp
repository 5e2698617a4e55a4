/*
 * Builds each text form by appending to one growing string. The helpers in the unnamed namespace
 * write a mode, a token or a quoted literal to the end of a string they are handed; the exported
 * functions create that string, call a helper and add the following text last. Lists go through
 * formatList, which asks for its elements with an empty following text, here at level 0, so they
 * carry no parentheses. No state is kept between calls.
 */
#include "token_format.hpp"

#include <array>
#include <cstddef>

#include "chars.hpp"

namespace morvi {
namespace {

// Names of U+0000..U+001F; the controls with a one-letter escape
// (U+0007..U+000D) are never looked up here.
constexpr std::array<std::u32string_view, 32> kControlNames = {
    U"NUL", U"SOH", U"STX", U"ETX", U"EOT", U"ENQ", U"ACK", U"BEL",
    U"BS",  U"HT",  U"LF",  U"VT",  U"FF",  U"CR",  U"SO",  U"SI",
    U"DLE", U"DC1", U"DC2", U"DC3", U"DC4", U"NAK", U"SYN", U"ETB",
    U"CAN", U"EM",  U"SUB", U"ESC", U"FS",  U"GS",  U"RS",  U"US",
};

// Digits come out lowest first, so they are buffered and then appended backwards: 1488 is stored
// as 8, 8, 4, 1. Ten places hold the largest 32-bit value, 4294967295, and the do loop gives 0 its
// one digit.
void appendDecimal(std::u32string& out, std::uint32_t value) {
  char32_t digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char32_t>(U'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n != 0) out += digits[--n];
}

// The separator "\&" is written only where the next character would
// otherwise be read as part of the escape before it: a digit after a
// decimal escape, and "H" after "\SO" (which would read as "\SOH").
void appendQuoted(std::u32string& out, std::u32string_view text) {
  out += U'"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool hasNext = i + 1 < text.size();
    const char32_t next = hasNext ? text[i + 1] : U'\0';
    switch (c) {
      case U'"': out += U"\\\""; continue;
      case U'\\': out += U"\\\\"; continue;
      case U'\a': out += U"\\a"; continue;
      case U'\b': out += U"\\b"; continue;
      case U'\t': out += U"\\t"; continue;
      case U'\n': out += U"\\n"; continue;
      case U'\v': out += U"\\v"; continue;
      case U'\f': out += U"\\f"; continue;
      case U'\r': out += U"\\r"; continue;
      case U'\x7F': out += U"\\DEL"; continue;
      default: break;
    }
    // Quote and backslash lie in this range too, but the switch has already escaped them; U+007F
    // likewise never reaches the last branch.
    if (c >= U' ' && c <= U'~') {
      out += c;
    } else if (c < U' ') {
      out += U'\\';
      // c is below 32 here, so the index stays inside the table.
      out += kControlNames[c];
      if (c == U'\x0E' && hasNext && next == U'H') out += U"\\&";
    } else {
      out += U'\\';
      appendDecimal(out, static_cast<std::uint32_t>(c));
      // U+05D0 before '1' gives \1488\&1, since \14881 would read as another number; before 'a' it
      // gives \1488a.
      if (hasNext && isAsciiDigitChar(next)) out += U"\\&";
    }
  }
  out += U'"';
}

void appendSegMode(std::u32string& out, SegMode mode) {
  out += mode == SegMode::SegHebrew ? U"SegHebrew" : U"SegEnglish";
}

void appendToken(std::u32string& out, std::int64_t level, const Token& token) {
  const bool parens = level >= 11;
  if (parens) out += U'(';
  if (const Letter* letter = std::get_if<Letter>(&token)) {
    out += U"Letter {content = ";
    appendQuoted(out, letter->content());
    out += U", lang = ";
    appendQuoted(out, letter->lang());
  } else {
    out += U"Punct {content = ";
    appendQuoted(out, std::get<Punct>(token).content());
  }
  out += U'}';
  if (parens) out += U')';
}

}  // namespace

std::u32string formatSegModeAt(std::int64_t /*level*/, SegMode mode, std::u32string_view following) {
  std::u32string out;
  appendSegMode(out, mode);
  out += following;
  return out;
}

std::u32string formatSegMode(SegMode mode) { return formatSegModeAt(0, mode, {}); }

std::u32string formatSegModes(std::span<const SegMode> modes, std::u32string_view following) {
  return formatList([](SegMode m, std::u32string_view f) { return formatSegModeAt(0, m, f); }, modes,
                    following);
}

std::u32string formatTokenAt(std::int64_t level, const Token& token, std::u32string_view following) {
  std::u32string out;
  appendToken(out, level, token);
  out += following;
  return out;
}

std::u32string formatToken(const Token& token) { return formatTokenAt(0, token, {}); }

std::u32string formatTokens(std::span<const Token> tokens, std::u32string_view following) {
  return formatList([](const Token& t, std::u32string_view f) { return formatTokenAt(0, t, f); }, tokens,
                    following);
}

std::u32string quoteText(std::u32string_view text, std::u32string_view following) {
  std::u32string out;
  // Room for the text, the following text and both quotes; an escape takes more than one place, so
  // a text with escapes may outgrow it.
  out.reserve(text.size() + following.size() + 2);
  appendQuoted(out, text);
  out += following;
  return out;
}

}  // namespace morvi
