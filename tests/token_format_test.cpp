/*
 * Checks how tokens, modes and lists of them are written as quoted, escaped text, and that the
 * quoted part reads back without loss. Tables fix the exact forms, the parentheses and the
 * escapes. Beyond the tables, roundTripFault passes the output of quoteText to readQuoted, a
 * second statement of the escape rules, and turns a mismatch into a message; the exhaustive and
 * the random test both go through it. A lax reader would hide faults of the writer, so the reader
 * has its own test. The composition test builds its expected token forms from quoteText.
 */
#include "token_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvi {
namespace {

// Takes numbers rather than a literal, so U+0000 can stand inside the text and a code point stays
// apart from the digit after it, which a \x escape would swallow.
std::u32string cps(std::initializer_list<char32_t> list) { return std::u32string(list); }

// Code points as "U+XXXX ..." so a failing text is readable whatever it holds.
std::string describe(std::u32string_view text) {
  std::string out;
  // The longest piece is "U+", eight hex digits, a space and the terminator, 12 bytes in all.
  char buf[16];
  for (char32_t c : text) {
    std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out.empty() ? "(empty)" : out;
}

// The expected texts are raw strings, so each backslash in them is one backslash of the output.
TEST(TokenFormatTest, Forms) {
  struct Case {
    const char* what;
    std::u32string actual;
    std::u32string expected;
  };
  const Token space = Punct(U" ");
  // U+05D0 is 1488 in decimal. A digit after it would lengthen the number, so "\&" must stand
  // between; a quote or a backslash starts its own escape and needs nothing. "\SO" needs the same
  // before "H", since "\SOH" is the name of U+0001.
  const std::vector<Case> cases = {
      {"Hebrew word: decimal escapes side by side",
       formatToken(Letter(cps({0x05E9, 0x05DC, 0x05D5, 0x05DD}), U"Hebrew")),
       UR"x(Letter {content = "\1513\1500\1493\1501", lang = "Hebrew"})x"},
      {"ASCII letters and digits", formatToken(Letter(U"abc123", U"English")),
       UR"x(Letter {content = "abc123", lang = "English"})x"},
      {"empty lang is quoted", formatToken(Letter(cps({U'c', U'a', U'f', 0x00E9}), U"")),
       UR"x(Letter {content = "caf\233", lang = ""})x"},
      {"digit after decimal escape", formatToken(Letter(cps({0x05D0, U'1'}), U"Hebrew")),
       UR"x(Letter {content = "\1488\&1", lang = "Hebrew"})x"},
      {"quote after decimal escape", formatToken(Punct(cps({0x05D0, U'"'}))),
       UR"x(Punct {content = "\1488\""})x"},
      {"backslash after decimal escape", formatToken(Punct(cps({0x05D0, U'\\'}))),
       UR"x(Punct {content = "\1488\\"})x"},
      {"two decimal escapes", formatToken(Punct(cps({0x05D0, 0x05D1}))),
       UR"x(Punct {content = "\1488\1489"})x"},
      {"space then quote", formatToken(Punct(U" \"")), UR"x(Punct {content = " \""})x"},
      {"backslash", formatToken(Punct(U"\\")), UR"x(Punct {content = "\\"})x"},
      {"tab then carriage return", formatToken(Punct(U"\t\r")), UR"x(Punct {content = "\t\r"})x"},
      {"apostrophe", formatToken(Punct(U"'")), UR"x(Punct {content = "'"})x"},
      {"empty content", formatToken(Punct(U"")), UR"x(Punct {content = ""})x"},
      {"SO then H", formatToken(Punct(cps({0x0E, U'H'}))), UR"x(Punct {content = "\SO\&H"})x"},
      {"SO then I", formatToken(Punct(cps({0x0E, U'I'}))), UR"x(Punct {content = "\SOI"})x"},
      {"SOH then H", formatToken(Punct(cps({0x01, U'H'}))), UR"x(Punct {content = "\SOHH"})x"},
      {"DEL then digit", formatToken(Punct(cps({0x7F, U'1'}))), UR"x(Punct {content = "\DEL1"})x"},
      {"NUL then digit", formatToken(Punct(cps({0x00, U'1'}))), UR"x(Punct {content = "\NUL1"})x"},
      {"ESC then bracket", formatToken(Punct(cps({0x1B, U'['}))), UR"x(Punct {content = "\ESC["})x"},
      {"no-break space", formatToken(Punct(cps({0x00A0}))), UR"x(Punct {content = "\160"})x"},
      {"next line", formatToken(Punct(cps({0x0085}))), UR"x(Punct {content = "\133"})x"},
      {"maqaf", formatToken(Punct(cps({0x05BE}))), UR"x(Punct {content = "\1470"})x"},
      {"beyond the BMP", formatToken(Punct(cps({0x1F600}))), UR"x(Punct {content = "\128512"})x"},
      {"level 11", formatTokenAt(11, space, U""), UR"x((Punct {content = " "}))x"},
      {"level 10", formatTokenAt(10, space, U""), UR"x(Punct {content = " "})x"},
      {"level -1", formatTokenAt(-1, space, U""), UR"x(Punct {content = " "})x"},
      {"level 11 Letter", formatTokenAt(11, Letter(U"ab", U"English"), U""),
       UR"x((Letter {content = "ab", lang = "English"}))x"},
      {"level 11 with following text", formatTokenAt(11, space, U"x"), UR"x((Punct {content = " "})x)x"},
      {"following digit takes no separator", formatTokenAt(0, Letter(cps({0x05D0}), U"Hebrew"), U"1"),
       UR"x(Letter {content = "\1488", lang = "Hebrew"}1)x"},
      {"SegHebrew", formatSegMode(SegMode::SegHebrew), U"SegHebrew"},
      {"SegEnglish", formatSegMode(SegMode::SegEnglish), U"SegEnglish"},
      {"mode at level 11", formatSegModeAt(11, SegMode::SegHebrew, U"!"), U"SegHebrew!"},
      {"token list", formatTokens(std::vector<Token>{Letter(U"ab", U"English"), Punct(U", ")}, U""),
       UR"x([Letter {content = "ab", lang = "English"},Punct {content = ", "}])x"},
      {"one-token list", formatTokens(std::vector<Token>{Punct(U"!")}, U""), UR"x([Punct {content = "!"}])x"},
      {"mode list", formatSegModes(std::vector<SegMode>{SegMode::SegHebrew, SegMode::SegEnglish}, U""),
       U"[SegHebrew,SegEnglish]"},
      {"empty token list", formatTokens(std::vector<Token>{}, U""), U"[]"},
      {"empty mode list", formatSegModes(std::vector<SegMode>{}, U""), U"[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.actual, c.expected);
  }
}

// Parentheses begin at level 11. The two extremes catch a level that is narrowed or computed with
// on the way: kMax cut to 32 bits would be -1 and lose its parentheses.
TEST(TokenFormatTest, LevelDecidesParentheses) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::pair<std::int64_t, bool>> levels = {
      {kMin, false}, {-11, false}, {-1, false}, {0, false}, {10, false},
      {11, true},    {12, true},   {kMax, true},
  };
  const std::vector<Token> tokens = {Letter(U"ab", U"English"), Letter(U"é", U""), Punct(U"!")};
  for (const auto& [level, parens] : levels) {
    SCOPED_TRACE(level);
    for (const Token& t : tokens) {
      // The plain form comes from formatToken itself, so this test judges only the parentheses and
      // the place of the following text; the table in Forms settles the form.
      const std::u32string plain = formatToken(t);
      EXPECT_EQ(formatTokenAt(level, t, U"z"), parens ? U"(" + plain + U")z" : plain + U"z");
    }
    // A mode is a single word, so its form is the same at every level.
    EXPECT_EQ(formatSegModeAt(level, SegMode::SegHebrew, U""), U"SegHebrew");
    EXPECT_EQ(formatSegModeAt(level, SegMode::SegEnglish, U"1"), U"SegEnglish1");
  }
}

TEST(TokenFormatTest, FormatListTakesAnyWriter) {
  // The contract of a writer for formatList: it gets one element and the text to come after it,
  // and returns both joined. A writer that dropped the following text would lose whatever
  // formatList passes there.
  const auto writeInt = [](int v, std::u32string_view following) {
    std::u32string out;
    for (char c : std::to_string(v)) out += static_cast<char32_t>(c);
    out += following;
    return out;
  };
  // The same writer behind std::function shows that formatList accepts a type-erased callable as
  // well as a lambda.
  const std::function<std::u32string(int, std::u32string_view)> asFunction = writeInt;
  struct Case {
    std::vector<int> values;
    std::u32string following;
    std::u32string expected;
  };
  // The following text goes after the closing bracket untouched, even when it looks like more
  // brackets: {1, 2} with "]]" gives "[1,2" then "]" then "]]".
  const std::vector<Case> cases = {
      {{}, U"", U"[]"},
      {{}, U"x", U"[]x"},
      {{7}, U"", U"[7]"},
      {{1, -2, 30}, U"", U"[1,-2,30]"},
      {{1, 2}, U"]]", U"[1,2]]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.expected));
    EXPECT_EQ(formatList(writeInt, c.values, c.following), c.expected);
    EXPECT_EQ(formatList(asFunction, c.values, c.following), c.expected);
  }
}

// A list as long as a large input line must not cost a copy of its tail per
// element; quadratic work would make this run for minutes.
TEST(TokenFormatTest, LongListsStayLinear) {
  constexpr std::size_t kCount = 200000;
  const std::vector<Token> tokens(kCount, Token(Punct(U"!")));
  const std::u32string one = formatToken(tokens.front());
  const std::u32string list = formatTokens(tokens, U"end");
  // Two brackets, the elements, one comma fewer than elements, and the three letters of "end". One
  // form is 21 characters long, so the list has 4,400,004.
  EXPECT_EQ(list.size(), 2 + kCount * one.size() + (kCount - 1) + 3);
  EXPECT_EQ(list.substr(0, one.size() + 2), U"[" + one + U",");
  // The tail is one form and the four characters of "]end", which shows that the last element has
  // no comma after it.
  EXPECT_EQ(list.substr(list.size() - one.size() - 4), one + U"]end");

  const std::vector<SegMode> modes(kCount, SegMode::SegEnglish);
  // "SegEnglish" has 10 letters.
  EXPECT_EQ(formatSegModes(modes, U"").size(), 2 + kCount * 10 + (kCount - 1));
}

// Reads a quoted form back by the same escape rules. It also refuses what the
// writer never writes: anything outside printable ASCII, a decimal escape for
// a character below U+0080 or with a leading zero, and a separator anywhere
// but between "\SO" and "H" or between a decimal escape and a digit.
struct ReadBack {
  std::u32string text;
  // Empty means the form was accepted. On a refusal the text is left empty, so look here before
  // using it.
  std::string error;
};

// Checks the character range and the enclosing quotes first, then walks the body once, remembering
// in prev what came last so that a separator can be judged. A needless separator is an error here;
// a missing one shows up as a different text, since "\SOH" reads as U+0001 and "\14881" as one
// number.
ReadBack readQuoted(std::u32string_view form) {
  // U+0007 to U+000D are left out because they have one-letter escapes, so "\BEL" is refused as
  // unknown.
  static constexpr std::array<std::pair<std::u32string_view, char32_t>, 26> kNames = {{
      {U"NUL", 0x00}, {U"SOH", 0x01}, {U"STX", 0x02}, {U"ETX", 0x03}, {U"EOT", 0x04}, {U"ENQ", 0x05},
      {U"ACK", 0x06}, {U"SO", 0x0E},  {U"SI", 0x0F},  {U"DLE", 0x10}, {U"DC1", 0x11}, {U"DC2", 0x12},
      {U"DC3", 0x13}, {U"DC4", 0x14}, {U"NAK", 0x15}, {U"SYN", 0x16}, {U"ETB", 0x17}, {U"CAN", 0x18},
      {U"EM", 0x19},  {U"SUB", 0x1A}, {U"ESC", 0x1B}, {U"FS", 0x1C},  {U"GS", 0x1D},  {U"RS", 0x1E},
      {U"US", 0x1F},  {U"DEL", 0x7F},
  }};
  const auto isDigit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  ReadBack r;
  for (char32_t c : form) {
    if (c < 0x20 || c > 0x7E) return {{}, "not printable ASCII"};
  }
  // The size test comes first: front and back need a non-empty text, and a lone quote must not
  // count as both the opening and the closing one.
  if (form.size() < 2 || form.front() != U'"' || form.back() != U'"') return {{}, "not enclosed in quotes"};
  const std::u32string_view body = form.substr(1, form.size() - 2);
  // Only "\SO" and a decimal escape can run into the next character, so everything else, a
  // separator included, sets this back to Other. That also refuses two separators in a row.
  enum class Prev { Other, So, Decimal } prev = Prev::Other;
  std::size_t i = 0;
  while (i < body.size()) {
    const char32_t c = body[i++];
    if (c == U'"') return {{}, "unescaped quote inside"};
    if (c != U'\\') {
      r.text += c;
      prev = Prev::Other;
      continue;
    }
    if (i == body.size()) return {{}, "backslash before the closing quote"};
    const char32_t e = body[i++];
    // Pairs of an escape letter and the character it stands for, hence the step of two. The
    // letters here are lowercase and the names in kNames uppercase, so the two sets can't clash.
    const std::u32string_view simple = U"\"\"\\\\a\ab\bt\tn\nv\vf\fr\r";
    bool done = false;
    for (std::size_t k = 0; k < simple.size(); k += 2) {
      if (simple[k] == e) {
        r.text += simple[k + 1];
        done = true;
      }
    }
    if (done) {
      prev = Prev::Other;
      continue;
    }
    if (e == U'&') {
      const bool beforeH = i < body.size() && body[i] == U'H';
      const bool beforeDigit = i < body.size() && isDigit(body[i]);
      // The separator adds nothing to the text, so without this check a writer that scattered it
      // freely would still round-trip.
      if (!((prev == Prev::So && beforeH) || (prev == Prev::Decimal && beforeDigit))) {
        return {{}, "separator where none is needed"};
      }
      prev = Prev::Other;
      continue;
    }
    if (isDigit(e)) {
      if (e == U'0') return {{}, "leading zero"};
      std::uint64_t value = e - U'0';
      while (i < body.size() && isDigit(body[i])) {
        value = value * 10 + (body[i++] - U'0');
        // Checked after each digit, so value stays within 32 bits and the next multiplication by
        // ten can't overflow 64. Surrogates pass, since the writer is also tested with them.
        if (value > 0xFFFFFFFFu) return {{}, "decimal escape out of range"};
      }
      if (value < 0x80) return {{}, "decimal escape for a character with its own form"};
      r.text += static_cast<char32_t>(value);
      prev = Prev::Decimal;
      continue;
    }
    // Longest match, so "\SOH" is U+0001 and only "\SO\&H" is U+000E then H.
    const std::u32string_view rest = body.substr(i - 1);
    std::size_t best = 0;
    char32_t value = 0;
    for (const auto& [name, cp] : kNames) {
      // The strict comparison lets the longer name win in whatever order the table holds them: for
      // "\SOH", "SO" can't replace "SOH".
      if (name.size() > best && rest.starts_with(name)) {
        best = name.size();
        value = cp;
      }
    }
    if (best == 0) return {{}, "unknown escape"};
    r.text += value;
    // The first letter of the name was already consumed as e, so only the others are skipped.
    i += best - 1;
    prev = value == 0x0E ? Prev::So : Prev::Other;
  }
  return r;
}

// Empty when `text` quotes to a form that reads back to it, else why not.
std::string roundTripFault(const std::u32string& text) {
  // With an empty following text the form ends at its closing quote, as readQuoted demands.
  const std::u32string form = quoteText(text, U"");
  const ReadBack back = readQuoted(form);
  if (!back.error.empty()) return back.error + " in " + describe(form);
  if (back.text != text) return "reads back as " + describe(back.text);
  return {};
}

TEST(TokenFormatTest, ReaderRefusesWhatTheWriterNeverWrites) {
  // In order: a separator before "I", one before a non-digit, one after a plain character, a
  // decimal escape below 128, a leading zero, two unknown escapes, a bare quote inside, a
  // backslash with nothing after it, and a character outside ASCII.
  const std::vector<std::u32string> bad = {
      UR"("\SO\&I")", UR"("\1488\&x")", UR"("a\&1")", UR"("\65")", UR"("\0160")",
      UR"("\BEL")",   UR"("\q")",       UR"("a"b")",  UR"("\")",   U"\"\u00E9\"",
  };
  for (const std::u32string& form : bad) {
    SCOPED_TRACE(describe(form));
    EXPECT_FALSE(readQuoted(form).error.empty());
  }
  EXPECT_EQ(readQuoted(UR"("\SOH")").text, cps({0x01}));
  EXPECT_EQ(readQuoted(UR"("\SO\&H")").text, cps({0x0E, U'H'}));
  // Two places where an escape could take too much: the digit after "\&" stays a character, and
  // "\DC11" is the name DC1 followed by "1".
  EXPECT_EQ(readQuoted(UR"("\1488\&1\DC11")").text, cps({0x05D0, U'1', 0x11, U'1'}));
}

// Each code point alone, before a digit, before "H", and after U+000E: the
// places where an escape could run into the character after it.
TEST(TokenFormatTest, EveryCodePointQuotesAndReadsBack) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not skipped, so quoteText has to take values that are not valid characters
    // too. When cp is U+000E the third text, and when it is "H" the fourth, is the pair that needs
    // a separator.
    for (const std::u32string& text : {cps({cp}), cps({cp, U'7'}), cps({cp, U'H'}), cps({0x0E, cp})}) {
      const std::string fault = roundTripFault(text);
      if (!fault.empty()) {
        // FAIL leaves the test at the first fault, so a broken escape doesn't report once for each
        // of a million code points.
        FAIL() << describe(text) << ": " << fault;
      }
    }
  }
}

// A uniform draw over all code points would seldom hit ASCII or surrogates, so five of the six
// cases aim at narrower sets. Remainders of rng() give the same characters for a seed with any
// standard library, which the std distributions don't promise.
char32_t randomChar(std::mt19937_64& rng) {
  static constexpr std::array<char32_t, 24> kTricky = {
      0x0E, U'H', 0x01, U'0', U'9', U'"', U'\\', U'&', 0x7F,   0x80,   0x9F,    0xA0,
      0x00, U'S', U'O', 0x1B, U'[', 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF, 0x10FFFF, 0x05D0,
  };
  switch (rng() % 6) {
    case 0: return static_cast<char32_t>(rng() % 0x110000);
    case 1: return static_cast<char32_t>(rng() % 0x80);
    case 2: return static_cast<char32_t>(0xD800 + rng() % 0x800);
    case 3: return static_cast<char32_t>(0x80 + rng() % 0xFF80);
    case 4: return static_cast<char32_t>(U'0' + rng() % 10);
    default: return kTricky[rng() % kTricky.size()];
  }
}

std::u32string randomText(std::mt19937_64& rng) {
  std::u32string text;
  const std::size_t length = rng() % 25;
  // A pair adds two characters at once, so a text can end one past the drawn length: 24 drawn, 23
  // filled, 25 returned.
  while (text.size() < length) {
    if (rng() % 8 == 0) {
      // The two places that need a separator, made on purpose.
      if (rng() % 2 == 0) {
        text += {0x0E, U'H'};
      } else {
        // The first is any code point from U+0080 to U+10FFFF, which takes a decimal escape, and
        // the second a digit. A braced list is evaluated left to right, so the draws keep their
        // order.
        text += {static_cast<char32_t>(0x80 + rng() % 0x10FF80), static_cast<char32_t>(U'0' + rng() % 10)};
      }
    } else {
      text += randomChar(rng);
    }
  }
  return text;
}

TEST(TokenFormatTest, RandomTextsQuoteAndReadBack) {
  std::mt19937_64 rng(20240611);
  for (int n = 0; n < 50000; ++n) {
    const std::u32string text = randomText(rng);
    const std::string fault = roundTripFault(text);
    if (!fault.empty()) FAIL() << describe(text) << ": " << fault;
  }
}

// No form looks at what follows it, and a token's form is built from the
// quoted forms of its fields.
// Joins texts by appending; g++ 12 warns falsely on chains of operator+.
std::u32string cat(std::initializer_list<std::u32string_view> parts) {
  std::u32string out;
  for (std::u32string_view part : parts) out += part;
  return out;
}

TEST(TokenFormatTest, FormsComposeWithTheirFollowingText) {
  std::mt19937_64 rng(7);
  for (int n = 0; n < 5000; ++n) {
    const std::u32string a = randomText(rng);
    const std::u32string b = randomText(rng);
    const std::u32string following = randomText(rng);
    // Levels run from -6 to 18, on both sides of 11. The cast before the subtraction keeps it
    // signed.
    const std::int64_t level = static_cast<std::int64_t>(rng() % 25) - 6;
    const bool parens = level >= 11;
    SCOPED_TRACE(describe(a) + "| " + describe(b) + "| " + describe(following));

    // Holds even when following starts with a digit or "H", since the closing quote stands
    // between.
    ASSERT_EQ(quoteText(a, following), quoteText(a, U"") + following);

    // Built from the inside out: the quoted lang with its brace is the following text of the
    // quoted content.
    const std::u32string letter = cat({U"Letter {content = ", quoteText(a, cat({U", lang = ", quoteText(b, U"}")}))});
    const std::u32string punct = cat({U"Punct {content = ", quoteText(a, U"}")});
    ASSERT_EQ(formatTokenAt(level, Letter(a, b), following),
              parens ? cat({U"(", letter, U")", following}) : cat({letter, following}));
    ASSERT_EQ(formatTokenAt(level, Punct(a), following),
              parens ? cat({U"(", punct, U")", following}) : cat({punct, following}));

    // Letter(b, a) puts random text in the lang too, so the lang must be escaped by the same rules
    // as the content.
    const std::vector<Token> tokens = {Punct(a), Letter(b, a)};
    ASSERT_EQ(formatTokens(tokens, following),
              cat({U"[", formatToken(tokens[0]), U",", formatToken(tokens[1]), U"]", following}));
  }
}

}  // namespace
}  // namespace morvi
