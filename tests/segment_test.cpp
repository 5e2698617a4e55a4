/*
 * Checks how a row of tokens becomes the segments that the layouts flip. The work has two steps:
 * attachPunct gives punctuation to a neighbouring Letter according to the mode, and mergeRuns then
 * joins neighbours of one kind. Tables pin the language match, the notion of kind, the attachment
 * and the final segments in both modes. Random token rows, among them shapes that the tokenizer
 * never makes, then check that no text is lost and that segments equals the two steps run one
 * after the other.
 */
#include "segment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace morvi {
namespace {

using namespace test;

using Segs = std::vector<std::u32string>;

TEST(SegmentTest, MatchesMode) {
  struct Case {
    SegMode mode;
    std::u32string lang;
    bool matches;
  };
  // The lang must equal the mode's name exactly: another case, an added space or a shortened word
  // fails, and an empty lang matches neither mode.
  const std::vector<Case> cases = {
      {SegMode::SegHebrew, U"Hebrew", true},   {SegMode::SegHebrew, U"English", false},
      {SegMode::SegEnglish, U"English", true}, {SegMode::SegEnglish, U"Hebrew", false},
      {SegMode::SegHebrew, U"", false},        {SegMode::SegEnglish, U"", false},
      {SegMode::SegHebrew, U"hebrew", false},  {SegMode::SegEnglish, U"ENGLISH", false},
      {SegMode::SegHebrew, U"Hebrew ", false}, {SegMode::SegEnglish, U" English", false},
      {SegMode::SegHebrew, U"Hebr", false},    {SegMode::SegEnglish, U"Latin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8::encode(c.lang) + (c.mode == SegMode::SegHebrew ? " SegHebrew" : " SegEnglish"));
    EXPECT_EQ(matchesMode(c.mode, c.lang), c.matches);
  }
}

// Kind looks at the alternative and a Letter's lang, never at content.
TEST(SegmentTest, SameKind) {
  struct Case {
    Token a, b;
    bool same;
  };
  // Punctuation inside a Letter does not make it a Punct, so eng(", ") and punct(", ") differ, in
  // either order of the arguments. Two Letters with lang "Latin" are of one kind although no mode
  // knows that lang.
  const std::vector<Case> cases = {
      {eng(U"abc"), eng(U"xyz"), true},
      {heb(U"שלום"), heb(U"שלום"), true},
      {oth(U"é"), oth(U"αβγ"), true},
      {punct(U"!"), punct(U", "), true},
      {heb(U"שלום"), eng(U"abc"), false},
      {eng(U"abc"), oth(U"é"), false},
      {oth(U"é"), punct(U"!"), false},
      {punct(U"!"), oth(U"é"), false},
      {eng(U", "), punct(U", "), false},
      {punct(U", "), eng(U", "), false},
      {Letter(U"a", U"Latin"), Letter(U"b", U"Latin"), true},
      {Letter(U"a", U"Latin"), oth(U"a"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.a) + " / " + show(c.b));
    EXPECT_EQ(sameKind(c.a, c.b), c.same);
  }
}

TEST(SegmentTest, Segments) {
  struct Case {
    std::vector<Token> tokens;
    Segs hebrew, english;
  };
  // A Punct between two Letters of the mode's language joins them, so 2, "." and 5 are one segment
  // "2.5" in English mode and three in Hebrew mode. Between a Letter of the mode and another
  // Letter it goes to the other one: with abc in brackets between two Hebrew words, Hebrew mode
  // gives "(abc)", while English mode leaves abc alone and hands each bracket to the Hebrew word
  // beside it. A Punct at either end of the row, or with no Letter of the mode beside it, stays by
  // itself.
  const std::vector<Case> cases = {
      {{}, {}, {}},
      {{eng(U"abc")}, {U"abc"}, {U"abc"}},
      {{punct(U"!?")}, {U"!?"}, {U"!?"}},
      {{eng(U"abc"), punct(U"!")}, {U"abc", U"!"}, {U"abc", U"!"}},
      {{punct(U"("), heb(U"שלום"), punct(U")")}, {U"(", U"שלום", U")"}, {U"(", U"שלום", U")"}},
      {{heb(U"שלום"), eng(U"123")}, {U"שלום", U"123"}, {U"שלום", U"123"}},
      {{eng(U"abc"), punct(U", "), eng(U"def"), punct(U", "), eng(U"ghi")},
       {U"abc", U", ", U"def", U", ", U"ghi"},
       {U"abc, def, ghi"}},
      {{heb(U"שלום"), punct(U", "), heb(U"עולם")}, {U"שלום, עולם"}, {U"שלום", U", ", U"עולם"}},
      {{eng(U"abc"), punct(U", "), heb(U"שלום")}, {U"abc, ", U"שלום"}, {U"abc", U", שלום"}},
      {{heb(U"שלום"), punct(U", "), eng(U"abc")}, {U"שלום", U", abc"}, {U"שלום, ", U"abc"}},
      {{oth(U"αβγ"), punct(U", "), heb(U"שלום")}, {U"αβγ, ", U"שלום"}, {U"αβγ", U", ", U"שלום"}},
      {{heb(U"שלום"), punct(U", "), oth(U"αβγ")}, {U"שלום", U", αβγ"}, {U"שלום", U", ", U"αβγ"}},
      {{oth(U"αβγ"), punct(U"-"), oth(U"δεζ")}, {U"αβγ", U"-", U"δεζ"}, {U"αβγ", U"-", U"δεζ"}},
      {{eng(U"abc"), punct(U"-"), oth(U"αβγ")}, {U"abc", U"-", U"αβγ"}, {U"abc", U"-αβγ"}},
      {{eng(U"2"), punct(U"."), eng(U"5")}, {U"2", U".", U"5"}, {U"2.5"}},
      {{heb(U"שלום"), punct(U"("), eng(U"abc"), punct(U")"), heb(U"עולם")},
       {U"שלום", U"(abc)", U"עולם"},
       {U"שלום(", U"abc", U")עולם"}},
      {{eng(U"abc"), punct(U", "), heb(U"שלום"), punct(U". "), eng(U"def")},
       {U"abc, ", U"שלום", U". def"},
       {U"abc", U", שלום. ", U"def"}},
      {{heb(U"שלום"), punct(U", "), heb(U"עולם"), punct(U", "), eng(U"abc")},
       {U"שלום, עולם", U", abc"},
       {U"שלום", U", ", U"עולם, ", U"abc"}},
      // A Letter with an empty lang is no Punct: the two stay apart.
      {{oth(U"é"), punct(U"!")}, {U"é", U"!"}, {U"é", U"!"}},
      // Shapes that the tokenizer never makes.
      {{eng(U"abc"), punct(U"!"), punct(U"?"), eng(U"def")}, {U"abc", U"!?", U"def"}, {U"abc", U"!?", U"def"}},
      {{eng(U"abc"), eng(U"def")}, {U"abcdef"}, {U"abcdef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(show(c.tokens)));
    EXPECT_EQ(show(segments(SegMode::SegHebrew, c.tokens)), show(c.hebrew)) << "SegHebrew";
    EXPECT_EQ(show(segments(SegMode::SegEnglish, c.tokens)), show(c.english)) << "SegEnglish";
  }
}

TEST(SegmentTest, AttachPunct) {
  struct Case {
    std::vector<Token> tokens;
    SegMode mode;
    std::vector<Token> result;
  };
  // A Punct that goes to the Letter before it is appended there, so abc, ", " and שלום shrink to
  // two tokens in Hebrew mode. One that goes to the Letter after it becomes a new Letter with that
  // lang, and the count stays at three. Joining such equal neighbours is left to mergeRuns, as the
  // eng(", ") in front of eng("abc") shows.
  const std::vector<Case> cases = {
      {{eng(U"abc"), punct(U", "), eng(U"def")},
       SegMode::SegHebrew,
       {eng(U"abc"), punct(U", "), eng(U"def")}},
      {{heb(U"שלום"), punct(U", "), eng(U"abc")},
       SegMode::SegHebrew,
       {heb(U"שלום"), eng(U", "), eng(U"abc")}},
      {{eng(U"abc"), punct(U", "), heb(U"שלום")}, SegMode::SegHebrew, {eng(U"abc, "), heb(U"שלום")}},
      {{heb(U"שלום"), punct(U", "), heb(U"עולם")}, SegMode::SegHebrew, {heb(U"שלום, "), heb(U"עולם")}},
      {{eng(U"abc"), punct(U", "), eng(U"def"), punct(U", "), eng(U"ghi")},
       SegMode::SegEnglish,
       {eng(U"abc, "), eng(U"def, "), eng(U"ghi")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(show(c.tokens)));
    EXPECT_EQ(show(attachPunct(c.mode, c.tokens)), show(c.result));
  }
}

std::u32string joined(const std::vector<Token>& tokens) {
  std::u32string out;
  for (const Token& t : tokens) out += content(t);
  return out;
}

std::u32string joined(const Segs& segs) {
  std::u32string out;
  for (const auto& s : segs) out += s;
  return out;
}

// One text per stretch of neighbours of one kind.
Segs neighbourGroups(const std::vector<Token>& tokens) {
  Segs out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The test for i == 0 comes first, so tokens[i - 1] is never read before the start, and it
    // opens the first group, so back() below has an element.
    if (i == 0 || !sameKind(tokens[i - 1], tokens[i])) out.emplace_back();
    out.back() += content(tokens[i]);
  }
  return out;
}

// Token sequences of any shape: runs of Puncts, neighbours of equal lang,
// empty contents, and lang texts that match no mode.
TEST(SegmentTest, SegmentsKeepTheTextOfAnyTokenSequence) {
  // Content and lang are drawn apart from each other, so a Hebrew word may carry the lang
  // "English". Grouping has to follow the lang alone.
  const std::vector<std::u32string> contents = {U"", U"a", U"שלום", U"12", U"é", U", ", U"!", U"(", U" "};
  const std::vector<std::u32string> langs = {U"Hebrew", U"English", U"", U"hebrew", U"Latin", U"English "};
  std::mt19937 rng(1104);
  // Gives an index from 0 to n - 1, so n must be at least 1; pick(11) below means zero to ten
  // tokens.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int n = 0; n < 4000 && !HasFailure(); ++n) {
    std::vector<Token> tokens;
    bool anyEmpty = false;
    for (std::size_t k = pick(11); k > 0; --k) {
      const std::u32string& c = contents[pick(contents.size())];
      anyEmpty |= c.empty();
      if (pick(2)) {
        tokens.push_back(Punct(c));
      } else {
        tokens.push_back(Letter(c, langs[pick(langs.size())]));
      }
    }
    SCOPED_TRACE(testing::PrintToString(show(tokens)));
    // A simple regrouping by sameKind serves as the reference for mergeRuns, before either mode
    // comes into play.
    EXPECT_EQ(show(mergeRuns(tokens)), show(neighbourGroups(tokens)));
    for (SegMode mode : {SegMode::SegHebrew, SegMode::SegEnglish}) {
      SCOPED_TRACE(mode == SegMode::SegHebrew ? "SegHebrew" : "SegEnglish");
      const std::vector<Token> attached = attachPunct(mode, tokens);
      EXPECT_EQ(utf8::encode(joined(attached)), utf8::encode(joined(tokens)));
      // A Punct stays, is appended to a Letter or turns into one, so the number of tokens can fall
      // but not grow.
      EXPECT_LE(attached.size(), tokens.size());
      // A Letter that attachment makes takes the lang of an existing Letter.
      for (const Token& t : attached) {
        if (!isLetter(t)) continue;
        const auto& lang = std::get<Letter>(t).lang();
        EXPECT_TRUE(std::any_of(tokens.begin(), tokens.end(), [&](const Token& u) {
          return isLetter(u) && std::get<Letter>(u).lang() == lang;
        })) << show(t);
      }

      const Segs segs = segments(mode, tokens);
      EXPECT_EQ(utf8::encode(joined(segs)), utf8::encode(joined(tokens)));
      EXPECT_LE(segs.size(), tokens.size());
      // Ties segments to its two steps: attaching first and merging second must give the same
      // list, not just the same joined text.
      EXPECT_EQ(show(segs), show(mergeRuns(attached)));
      // A token with empty content can form a segment of its own, so segments are required to be
      // non-empty only when no such token was drawn.
      if (!anyEmpty) {
        for (const auto& s : segs) EXPECT_FALSE(s.empty());
      }
    }
  }
}

}  // namespace
}  // namespace morvi
