/*
 * Checks how a single line is put into visual order for left-to-right and right-to-left display,
 * first by tables and then by properties of random lines. The tables fix the flip of one segment,
 * the cut into segments and the finished line. The property test holds toVisualLtr and toVisualRtl
 * against two models: the steps joined by hand, and reverseChains, which works from tokens and
 * needs no segments. Both models call tokenize, so they take its cut as given.
 */
#include "layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chars.hpp"
#include "segment.hpp"
#include "tokenize.hpp"
#include "support.hpp"

namespace morvi {
namespace {

using namespace test;


// One letter of the asked language turns the whole segment round, punctuation included. Digits
// count as English, so ", 12" becomes "21 ,". A segment with both languages flips under either
// function, while é, ж, U+05F0 and Arabic-Indic digits cause no flip under either.
TEST(LayoutTest, FlipSteps) {
  struct Case {
    std::u32string segment, ifHebrew, ifEnglish;
  };
  const std::vector<Case> cases = {
      {U"", U"", U""},
      {U"!? ", U"!? ", U"!? "},
      {U"שלום, ", U" ,םולש", U"שלום, "},
      {U"abc, ", U"abc, ", U" ,cba"},
      {U", 12", U", 12", U"21 ,"},
      {U"aש", U"שa", U"שa"},
      {U"éж", U"éж", U"éж"},
      {U"\u05F0\uFB1D", U"\u05F0\uFB1D", U"\u05F0\uFB1D"},
      {U"\u0661\u0662", U"\u0661\u0662", U"\u0661\u0662"},
      {U"\u05D1\u05B0\u05BC", U"\u05BC\u05B0\u05D1", U"\u05D1\u05B0\u05BC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.segment));
    EXPECT_EQ(show(flipIfHebrew(c.segment)), show(c.ifHebrew));
    EXPECT_EQ(show(flipIfEnglish(c.segment)), show(c.ifEnglish));
  }
}

TEST(LayoutTest, WorkedLineSegments) {
  const std::u32string line = U"שלום world, מה שלומך?";
  EXPECT_EQ(show(segments(SegMode::SegHebrew, tokenize(line))),
            show({U"שלום", U" world, ", U"מה שלומך", U"?"}));
  // The right-to-left layout segments the reversed line, so "world" arrives as "dlrow" and its own
  // flip later makes it readable again.
  EXPECT_EQ(show(segments(SegMode::SegEnglish, tokenize(reversed(line)))),
            show({U"?", U"ךמולש", U" ", U"המ ,", U"dlrow", U" םולש"}));
}

TEST(LayoutTest, Lines) {
  struct Case {
    std::u32string line, ltr, rtl;
  };
  // Brackets keep their shape at this stage and only change place. For the right-to-left form of
  // "f(x)" the reversed line is ")x(f"; the chain "x(f" turns back to "f(x" and the other bracket
  // stays in front, giving ")f(x". A letter of neither language breaks a chain: é is parted from
  // "caf", so "ok café" comes out as "éok caf".
  const std::vector<Case> cases = {
      {U"שלום world, מה שלומך?", U"םולש world, ךמולש המ?", U"?ךמולש המ ,world םולש"},
      {U"", U"", U""},
      {U"   ", U"   ", U"   "},
      {U" \t", U" \t", U"\t "},
      {U"(!?)", U"(!?)", U")?!("},
      {U"שלום!", U"םולש!", U"!םולש"},
      {U"hello!", U"hello!", U"!hello"},
      {U"...שלום...", U"...םולש...", U"...םולש..."},
      {U"שלום עולם", U"םלוע םולש", U"םלוע םולש"},
      {U"abc שלום עולם def", U"abc םלוע םולש def", U"def םלוע םולש abc"},
      {U"abc, שלום. def", U"abc, םולש. def", U"def .םולש ,abc"},
      {U"abcשלוםdef", U"abcםולשdef", U"defםולשabc"},
      {U"הקובץ report.txt נשמר", U"ץבוקה report.txt רמשנ", U"רמשנ report.txt ץבוקה"},
      {U"גרסה 2.5 חדשה", U"הסרג 2.5 השדח", U"השדח 2.5 הסרג"},
      {U"שלום123", U"םולש123", U"123םולש"},
      {U"שלום 50%", U"םולש 50%", U"%50 םולש"},
      {U"א1ב", U"א1ב", U"ב1א"},
      {U"טל 03 555", U"לט 03 555", U"03 555 לט"},
      {U"(שלום)", U"(םולש)", U")םולש("},
      {U"שלום (עולם)", U"םלוע( םולש)", U")םלוע( םולש"},
      {U"[שלום] {עולם}", U"[םלוע{ ]םולש}", U"}םלוע{ ]םולש["},
      {U"שלום (abc) עולם", U"םולש (abc) םלוע", U"םלוע )abc( םולש"},
      {U"f(x)", U"f(x)", U")f(x"},
      {U"<שלום>", U"<םולש>", U">םולש<"},
      {U"café", U"café", U"écaf"},
      {U"ok café שלום", U"ok café םולש", U"םולש éok caf"},
      {U"Привет שלום", U"Привет םולש", U"םולש тевирП"},
      {U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", U"\u05DD\u05B9\u05D5\u05DC\u05C1\u05B8\u05E9",
       U"\u05DD\u05B9\u05D5\u05DC\u05C1\u05B8\u05E9"},
      {U"\u05D1\u05B0\u05BC", U"\u05D1\u05B0\u05BC", U"\u05BC\u05B0\u05D1"},
      {U"בית\u05BEספר", U"רפס\u05BEתיב", U"רפס\u05BEתיב"},
      {U"שלום\tעולם", U"םלוע\tםולש", U"םלוע\tםולש"},
      {U"ab\tcd", U"ab\tcd", U"ab\tcd"},
      {U"שלום\tabc", U"םולש\tabc", U"abc\tםולש"},
      {U"\u0661\u0662\u0663 שלום", U"\u0661\u0662\u0663 םולש", U"םולש \u0663\u0662\u0661"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.line));
    EXPECT_EQ(show(toVisualLtr(c.line)), show(c.ltr));
    EXPECT_EQ(show(toVisualRtl(c.line)), show(c.rtl));
  }
}

// The layouts step by step: tokenize, segment, flip each segment, join.
std::u32string composedLtr(std::u32string_view line) {
  std::u32string out;
  for (const auto& s : segments(SegMode::SegHebrew, tokenize(line))) out += flipIfHebrew(s);
  return out;
}

std::u32string composedRtl(std::u32string_view line) {
  std::u32string out;
  for (const auto& s : segments(SegMode::SegEnglish, tokenize(reversed(line)))) out += flipIfEnglish(s);
  return out;
}

// The text with every chain of its own tokens reversed in place: an own run
// (a Letter of lang `own`), then any number of (Punct, own run) pairs.
std::u32string reverseChains(std::u32string text, std::u32string_view own) {
  // The tokens are cut before the text changes, and a reversal keeps the length, so pos stays the
  // offset of token i in text.
  const std::vector<Token> tokens = tokenize(text);
  // An index past the end gives false, so the loop below may ask for i + 2 freely; when that token
  // exists, tokens[i + 1] does too.
  auto isOwn = [&](std::size_t i) {
    return i < tokens.size() && isLetter(tokens[i]) && std::get<Letter>(tokens[i]).lang() == own;
  };
  std::size_t pos = 0;
  for (std::size_t i = 0; i < tokens.size();) {
    const std::size_t start = pos;
    pos += content(tokens[i]).size();
    if (!isOwn(i)) {
      ++i;
      continue;
    }
    // With English as own, "ok go!" gives start 0 and pos 2; the space and "go" move pos to 5. No
    // own token follows the "!", so just "ok go" is reversed, to "og ko".
    for (; isOwn(i + 2) && isPunct(tokens[i + 1]); i += 2) {
      pos += content(tokens[i + 1]).size() + content(tokens[i + 2]).size();
    }
    std::reverse(text.begin() + start, text.begin() + pos);
    ++i;
  }
  return text;
}

std::u32string sorted(std::u32string text) {
  std::sort(text.begin(), text.end());
  return text;
}

TEST(LayoutTest, PropertiesOnGeneratedLines) {
  LineGenerator gen(1105);
  for (int n = 0; n < 4000 && !HasFailure(); ++n) {
    const std::u32string line = gen.line(16);
    SCOPED_TRACE(show(line));
    const std::u32string ltr = toVisualLtr(line);
    const std::u32string rtl = toVisualRtl(line);

    EXPECT_EQ(show(ltr), show(composedLtr(line)));
    EXPECT_EQ(show(rtl), show(composedRtl(line)));

    // Every Hebrew chain reversed in place, all else in its place.
    EXPECT_EQ(show(ltr), show(reverseChains(line, U"Hebrew")));
    // Every English chain of the line reversed in place, then the whole text.
    EXPECT_EQ(show(rtl), show(reversed(reverseChains(line, U"English"))));

    for (const std::u32string* out : {&ltr, &rtl}) {
      EXPECT_EQ(out->size(), line.size());
      // Equal sorted copies mean that the layout only moved characters and neither lost, doubled
      // nor replaced one.
      EXPECT_EQ(sorted(*out), sorted(line));
    }

    // Each layout undoes itself, because a reversed chain is still a chain between the same two
    // ends.
    EXPECT_EQ(show(toVisualLtr(ltr)), show(line));
    EXPECT_EQ(show(toVisualRtl(rtl)), show(line));
  }
}

}  // namespace
}  // namespace morvi
