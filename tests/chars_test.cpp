/*
 * Checks the character predicates and language names over the whole code point range. Two sweeping
 * helpers carry most of it: one counts the code points a predicate accepts, the other returns the
 * first at which a law fails. Tables of chosen code points pin down exact answers, while counts
 * and laws cover what lies between the samples. The tests share only constants and these stateless
 * helpers, so they can run in any order.
 */
#include "chars.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvi {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// Pads to at least four digits, so 0x41 gives U+0041 and 0x10FFFF gives U+10FFFF. Even a full
// 32-bit value takes only 11 bytes with its terminator, which fits the buffer.
std::string hex(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Turns the optional into a narrow string, so that a failed comparison prints readable text.
std::string langName(std::optional<std::u32string_view> lang) {
  if (!lang) return "none";
  return std::string(lang->begin(), lang->end());  // the names are ASCII
}

// Visits all 0x110000 values, surrogates and unassigned code points included, so a predicate must
// answer for those too.
std::size_t countAll(const std::function<bool(char32_t)>& test) {
  std::size_t n = 0;
  for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) n += test(cp) ? 1 : 0;
  return n;
}

// The first code point at which a law fails, or "" when it holds everywhere.
std::string firstViolation(const std::function<bool(char32_t)>& law) {
  // The bound is inclusive; char32_t has room for 0x110000, so the increment past the last code
  // point ends the loop instead of wrapping.
  for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    if (!law(cp)) return hex(cp);
  }
  return "";
}

// A total catches a code point gained or lost anywhere, but not a gain that offsets a loss; the
// tables and laws below help to tell those apart.
TEST(CharsTest, CategoryCountsMatchUnicode14) {
  EXPECT_EQ(countAll(isPrintableChar), 144'532u);
  EXPECT_EQ(countAll(isLetterChar), 131'756u);
}

// One-letter names keep the columns of the table below narrow enough to read as a grid.
constexpr bool Y = true;
constexpr bool N = false;
constexpr std::optional<std::u32string_view> kNone = std::nullopt;

// One set of expected answers shared by several code points. Rows fill the fields by position, and
// swapping two of the bools would still compile, so the order here must stay that of the table's
// header.
struct ClassRow {
  std::vector<char32_t> cps;
  bool hebrew, english, word, kept, whiteSpace;
  std::optional<std::u32string_view> lang;
};

TEST(CharsTest, TellingCodePoints) {
  // Many rows sit just outside a range to catch bounds that are off by one: 0x40 and 0x5B enclose
  // A to Z, 0x2F and 0x3A enclose the digits.
  const std::vector<ClassRow> rows = {
      // cps                                         heb eng word kept ws  lang
      {{0x05CF, 0x05EB}, N, N, N, N, N, kNone},  // unassigned, next to the Hebrew letters
      {{0x05D0, 0x05EA}, Y, N, Y, Y, N, kHebrew},
      {{0x05DA, 0x05DD, 0x05DF, 0x05E3, 0x05E5}, Y, N, Y, Y, N, kHebrew},  // final forms
      {{0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7, 0x05B8, 0x05B9, 0x05BA,
        0x05BB, 0x05BC, 0x05BD, 0x05BF, 0x05C1, 0x05C2, 0x05C4, 0x05C5, 0x05C7},
       N, N, N, Y, N, kNone},  // points, Mn
      {{0x05BE, 0x05C0, 0x05C3, 0x05C6, 0x05F3, 0x05F4}, N, N, N, Y, N, kNone},  // punctuation
      {{0x05EF, 0x05F0, 0x05F1, 0x05F2, 0xFB1D, 0xFB2A}, N, N, Y, Y, N, kNone},  // Lo
      {{0xFB1E, 0xFB29}, N, N, N, Y, N, kNone},                                  // Mn, Sm
      {{0x0061, 0x007A, 0x0041, 0x005A}, N, Y, Y, Y, N, kEnglish},
      {{0x0030, 0x0039}, N, Y, Y, Y, N, kEnglish},
      {{0x0040, 0x005B, 0x0060, 0x007B, 0x002F, 0x003A}, N, N, N, Y, N, kNone},
      {{0x005F}, N, N, N, Y, N, kNone},                          // low line, Pc
      {{0x0660, 0x06F0, 0x0966, 0xFF10}, N, N, N, Y, N, kNone},  // other digits, Nd
      {{0x00B2, 0x2160}, N, N, N, Y, N, kNone},                  // No, Nl
      {{0x00E9, 0x00C0, 0x041F, 0x0438, 0xFF21}, N, N, Y, Y, N, kNone},                // Ll, Lu
      {{0x00AA, 0x00BA, 0x00B5, 0x01C5, 0x02B0, 0x0377}, N, N, Y, Y, N, kNone},        // Lo Ll Lt Lm
      {{0x0301}, N, N, N, Y, N, kNone},                                                // Mn
      {{0x0020, 0x00A0}, N, N, N, Y, Y, kNone},
      {{0x0009, 0x000A, 0x000B, 0x000C, 0x000D}, N, N, N, Y, Y, kNone},
      {{0x1680, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000}, N, N, N, Y, Y, kNone},
      {{0x0000, 0x001B, 0x001F, 0x007F, 0x0085}, N, N, N, N, N, kNone},
      {{0x00AD, 0x180E, 0x200B, 0x200E, 0x200F, 0x202E, 0x2066, 0xFEFF}, N, N, N, N, N, kNone},  // Cf
      {{0x2028, 0x2029}, N, N, N, N, N, kNone},  // Zl, Zp
      {{0x0378, 0xD800, 0xE000, 0xFFFE, 0x10FFFF}, N, N, N, N, N, kNone},  // Cn, Cs, Co
      {{0xFFFD, 0x1F600}, N, N, N, Y, N, kNone},                           // So
      {{0x1E030, 0x31350, 0x1FA75}, N, N, N, N, N, kNone},  // assigned only after 14.0.0
  };
  for (const ClassRow& row : rows) {
    for (char32_t cp : row.cps) {
      // The trace names the code point in each failure, as the expectations below show only the
      // differing values.
      SCOPED_TRACE(hex(cp));
      EXPECT_EQ(isHebrewChar(cp), row.hebrew);
      EXPECT_EQ(isEnglishChar(cp), row.english);
      EXPECT_EQ(isWordChar(cp), row.word);
      EXPECT_EQ(isKeptChar(cp), row.kept);
      EXPECT_EQ(isWhiteSpaceChar(cp), row.whiteSpace);
      EXPECT_EQ(langName(charLang(cp)), langName(row.lang));
    }
  }
}

// The ranges that the database states only by their ends must be filled in,
// and must end where 14.0.0 ends them, not where a later version does.
TEST(CharsTest, RangesStatedByTheirEnds) {
  // Both ends belong to the range, and every code point between them must have the expected class.
  struct Range {
    char32_t first, last;
    UcdClass expected;
  };
  // Most letter ranges are followed by the gap right after them: 0x18D08 must still be a letter
  // and 0x18D09 must not. A bound wrong in either direction thus fails one of the two rows.
  const std::vector<Range> ranges = {
      {0x3400, 0x4DBF, UcdClass::Letter},      {0x4E00, 0x9FFF, UcdClass::Letter},
      {0xAC00, 0xD7A3, UcdClass::Letter},      {0xD7A4, 0xD7AF, UcdClass::Neither},
      {0xD800, 0xDFFF, UcdClass::Neither},     {0xE000, 0xF8FF, UcdClass::Neither},
      {0x17000, 0x187F7, UcdClass::Letter},    {0x187F8, 0x187FF, UcdClass::Neither},
      {0x18D00, 0x18D08, UcdClass::Letter},    {0x18D09, 0x18D7F, UcdClass::Neither},
      {0x20000, 0x2A6DF, UcdClass::Letter},    {0x2A6E0, 0x2A6FF, UcdClass::Neither},
      {0x2A700, 0x2B738, UcdClass::Letter},    {0x2B739, 0x2B73F, UcdClass::Neither},
      {0x2B740, 0x2B81D, UcdClass::Letter},    {0x2B81E, 0x2B81F, UcdClass::Neither},
      {0x2B820, 0x2CEA1, UcdClass::Letter},    {0x2CEA2, 0x2CEAF, UcdClass::Neither},
      {0x2CEB0, 0x2EBE0, UcdClass::Letter},    {0x2EBE1, 0x2F7FF, UcdClass::Neither},
      {0x30000, 0x3134A, UcdClass::Letter},    {0x3134B, 0x323AF, UcdClass::Neither},
      {0xF0000, 0xFFFFF, UcdClass::Neither},   {0x100000, 0x10FFFF, UcdClass::Neither},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(hex(r.first) + ".." + hex(r.last));
    // Code points outside the range satisfy the law trivially, so the result names the first wrong
    // one inside it, or is empty.
    EXPECT_EQ(firstViolation([&](char32_t cp) {
                return cp < r.first || cp > r.last || ucdClass(cp) == r.expected;
              }),
              "");
  }
}

TEST(CharsTest, NoncharactersAreNothing) {
  std::vector<char32_t> cps;
  for (char32_t cp = 0xFDD0; cp <= 0xFDEF; ++cp) cps.push_back(cp);
  for (char32_t plane = 0; plane <= 0x10; ++plane) {
    // The shift binds tighter than the bitwise or: plane 0x10 gives 0x100000 | 0xFFFE, which is
    // 0x10FFFE.
    cps.push_back(plane << 16 | 0xFFFE);
    cps.push_back(plane << 16 | 0xFFFF);
  }
  // 32 from the block at 0xFDD0 and two from each of 17 planes make 66. ASSERT ends the test here
  // if the list itself is built wrongly.
  ASSERT_EQ(cps.size(), 66u);
  for (char32_t cp : cps) {
    SCOPED_TRACE(hex(cp));
    EXPECT_FALSE(isPrintableChar(cp));
    EXPECT_FALSE(isKeptChar(cp));
  }
}

TEST(CharsTest, ClassSizes) {
  // Five controls, 0x2000 to 0x200A with eleven, and six single spaces such as 0x00A0 make 22.
  EXPECT_EQ(countAll(isWhiteSpaceChar), 22u);
  EXPECT_EQ(countAll(isHebrewChar), 27u);
  // Two cases of 26 letters and ten digits: digits count as English here.
  EXPECT_EQ(countAll(isEnglishChar), 62u);
  EXPECT_EQ(countAll(isAsciiDigitChar), 10u);
}

TEST(CharsTest, DerivedClassesFollowTheirDefinitions) {
  // Comparing the two bools with == tests both directions, so an extra member fails as surely as a
  // missing one.
  EXPECT_EQ(firstViolation([](char32_t cp) {
              return isWordChar(cp) == (isLetterChar(cp) || isAsciiDigitChar(cp));
            }),
            "");
  EXPECT_EQ(firstViolation([](char32_t cp) {
              return isKeptChar(cp) == (isPrintableChar(cp) || isWhiteSpaceChar(cp));
            }),
            "");
  EXPECT_EQ(firstViolation([](char32_t cp) {
              const auto lang = charLang(cp);
              // Hebrew is tested first and must exclude English, which proves the two classes
              // disjoint; whatever is in neither must have no name.
              if (isHebrewChar(cp)) return !isEnglishChar(cp) && lang == kHebrew;
              if (isEnglishChar(cp)) return lang == kEnglish;
              return !lang.has_value();
            }),
            "");
}

TEST(CharsTest, WholeRangeLaws) {
  // Only the controls U+0009..U+000D are kept without being printable.
  EXPECT_EQ(firstViolation([](char32_t cp) {
              return isKeptChar(cp) == (isPrintableChar(cp) || (cp >= 0x09 && cp <= 0x0D));
            }),
            "");
  // Laws of the form !A || B state that A implies B.
  EXPECT_EQ(firstViolation([](char32_t cp) {
              return !isWhiteSpaceChar(cp) || cp <= 0x0D || isPrintableChar(cp);
            }),
            "");
  EXPECT_EQ(firstViolation([](char32_t cp) { return !isLetterChar(cp) || isPrintableChar(cp); }),
            "");
  EXPECT_EQ(firstViolation([](char32_t cp) { return !isHebrewChar(cp) || isLetterChar(cp); }),
            "");
  // isEnglishChar and isWordChar differ exactly on the letters outside ASCII.
  EXPECT_EQ(firstViolation([](char32_t cp) {
              // For U+00E9 both sides are true; for 'a' and '5' both are false, since ASCII
              // letters and digits are English as well.
              return (isWordChar(cp) && !isEnglishChar(cp)) == (isLetterChar(cp) && cp > 0x7F);
            }),
            "");
  EXPECT_EQ(firstViolation([](char32_t cp) { return !isEnglishChar(cp) || isWordChar(cp); }), "");
  EXPECT_EQ(
      firstViolation([](char32_t cp) { return !isWhiteSpaceChar(cp) || !isWordChar(cp); }), "");
}

// The sweeps stop at kLastCodePoint, but char32_t can hold larger values. The predicates must
// answer false for them, and a table lookup without a bound would read past its end.
TEST(CharsTest, NothingAboveTheLastCodePoint) {
  const std::vector<char32_t> cps = {0x110000, 0x110001, 0x1100FF, 0x1FFFFF,
                                     0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
  for (char32_t cp : cps) {
    SCOPED_TRACE(hex(cp));
    EXPECT_FALSE(isLetterChar(cp));
    EXPECT_FALSE(isAsciiDigitChar(cp));
    EXPECT_FALSE(isPrintableChar(cp));
    EXPECT_FALSE(isWhiteSpaceChar(cp));
    EXPECT_FALSE(isHebrewChar(cp));
    EXPECT_FALSE(isEnglishChar(cp));
    EXPECT_FALSE(isWordChar(cp));
    EXPECT_FALSE(isKeptChar(cp));
    EXPECT_EQ(charLang(cp), std::nullopt);
  }
}

TEST(CharsTest, ScriptNamesAreExact) {
  // Spelled out instead of using kHebrew, so that a change to the constant itself fails here.
  EXPECT_EQ(charLang(0x05D0), std::optional<std::u32string_view>(U"Hebrew"));
  EXPECT_EQ(charLang(U'a'), std::optional<std::u32string_view>(U"English"));
  EXPECT_EQ(kHebrew.size(), 6u);
  EXPECT_EQ(kEnglish.size(), 7u);
  // Letters outside both classes share "none", which differs from every name.
  EXPECT_EQ(charLang(0x00E9), charLang(0x041F));
  // U+FB1D is a letter that isHebrewChar rejects, so it has no name either; two empty optionals
  // compare equal.
  EXPECT_EQ(charLang(0x00E9), charLang(0xFB1D));
  EXPECT_NE(charLang(0x00E9), charLang(U'a'));
  EXPECT_NE(charLang(0x00E9), charLang(0x05D0));
  EXPECT_NE(charLang(U'a'), charLang(0x05D0));
}

}  // namespace
}  // namespace morvi
