#include "tokenize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chars.hpp"
#include "support.hpp"

namespace morvi {
namespace {

using namespace test;


TEST(TokenizeTest, EdgeCases) {
  struct Case {
    std::u32string line;
    std::vector<Token> tokens;
  };
  // ASCII digits go with English letters, so "abc123" is one token while "2.5" is three. Hebrew
  // points and combining marks count as punctuation, so they cut a word in two, and punctuation
  // marks side by side, such as ", ", stay in one token.
  const std::vector<Case> cases = {
      {U"", {}},
      {U"   ", {punct(U"   ")}},
      {U"a", {eng(U"a")}},
      {U"א", {heb(U"א")}},
      {U"5", {eng(U"5")}},
      {U"é", {oth(U"é")}},
      {U"!", {punct(U"!")}},
      {U"hello world", {eng(U"hello"), punct(U" "), eng(U"world")}},
      {U"abc123", {eng(U"abc123")}},
      {U"abcשלום", {eng(U"abc"), heb(U"שלום")}},
      {U"שלום123", {heb(U"שלום"), eng(U"123")}},
      {U"א1ב", {heb(U"א"), eng(U"1"), heb(U"ב")}},
      {U"2.5", {eng(U"2"), punct(U"."), eng(U"5")}},
      {U"שלום 50%", {heb(U"שלום"), punct(U" "), eng(U"50"), punct(U"%")}},
      {U"(שלום)", {punct(U"("), heb(U"שלום"), punct(U")")}},
      {U"שלום, world!", {heb(U"שלום"), punct(U", "), eng(U"world"), punct(U"!")}},
      {U"aשaשa", {eng(U"a"), heb(U"ש"), eng(U"a"), heb(U"ש"), eng(U"a")}},
      {U"éж", {oth(U"éж")}},
      {U"café", {eng(U"caf"), oth(U"é")}},
      {U"\u05D0\u05F0", {heb(U"\u05D0"), oth(U"\u05F0")}},
      {U"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD",
       {heb(U"\u05E9"), punct(U"\u05C1\u05B8"), heb(U"\u05DC\u05D5"), punct(U"\u05B9"),
        heb(U"\u05DD")}},
      {U"בית\u05BEספר", {heb(U"בית"), punct(U"\u05BE"), heb(U"ספר")}},
      {U"צה\u05F4ל", {heb(U"צה"), punct(U"\u05F4"), heb(U"ל")}},
      {U"\u0661\u0662\u0663", {punct(U"\u0661\u0662\u0663")}},
      {U"x\u00B2", {eng(U"x"), punct(U"\u00B2")}},
      {U"e\u0301", {eng(U"e"), punct(U"\u0301")}},
      {U"don't", {eng(U"don"), punct(U"'"), eng(U"t")}},
      {U"a\tb", {eng(U"a"), punct(U"\t"), eng(U"b")}},
      {U"a\u00A0b", {eng(U"a"), punct(U"\u00A0"), eng(U"b")}},
      {U"a\rb", {eng(U"a"), punct(U"\r"), eng(U"b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.line));
    EXPECT_EQ(show(tokenize(c.line)), show(c.tokens));
  }
}

// The class of a character: the lang of a Letter that may hold it, or none
// for a character that only a Punct may hold.
bool fitsLetter(char32_t c, std::u32string_view lang) {
  if (!isWordChar(c)) return false;
  if (lang == U"Hebrew") return isHebrewChar(c);
  if (lang == U"English") return isEnglishChar(c);
  // The empty lang is for word characters that charLang assigns to no language; any other lang
  // fits nothing.
  return lang.empty() && !charLang(c);
}

// Tokens that rejoin to the line, hold only characters of their own class,
// and never put two Puncts or two Letters of one lang side by side leave
// exactly one way to cut a line: the maximal runs of one class. Cutting the
// reversed line must then give the same tokens, reversed.
TEST(TokenizeTest, OutputInvariantsOnGeneratedLines) {
  LineGenerator gen(20240601);
  std::set<std::pair<std::u32string, std::u32string>> letterPairs;
  std::set<std::pair<bool, bool>> endKinds;
  for (int n = 0; n < 4000 && !HasFailure(); ++n) {
    const std::u32string line = gen.line(16);
    SCOPED_TRACE(show(line));
    const std::vector<Token> tokens = tokenize(line);

    std::u32string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const std::u32string& text = content(t);
      SCOPED_TRACE(show(t));
      EXPECT_FALSE(text.empty());
      joined += text;
      if (isPunct(t)) {
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), isWordChar));
      } else {
        const std::u32string& lang = std::get<Letter>(t).lang();
        EXPECT_TRUE(lang == U"Hebrew" || lang == U"English" || lang.empty());
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [&](char32_t c) { return fitsLetter(c, lang); }));
      }
      if (i == 0) continue;
      const Token& prev = tokens[i - 1];
      EXPECT_FALSE(isPunct(prev) && isPunct(t));
      if (isLetter(prev) && isLetter(t)) {
        const auto pair = std::make_pair(std::get<Letter>(prev).lang(), std::get<Letter>(t).lang());
        EXPECT_NE(pair.first, pair.second);
        letterPairs.insert(pair);
      }
    }
    EXPECT_EQ(joined, line);
    // No token for an empty line; otherwise at most one per character.
    if (line.empty()) {
      EXPECT_TRUE(tokens.empty());
    } else {
      EXPECT_GE(tokens.size(), 1u);
      EXPECT_LE(tokens.size(), line.size());
      endKinds.insert({isLetter(tokens.front()), isLetter(tokens.back())});
    }

    // Reversing the line reverses the token order and each content, and
    // keeps every lang.
    std::vector<Token> expected;
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
      std::u32string text(content(*it).rbegin(), content(*it).rend());
      if (isPunct(*it)) {
        expected.push_back(Punct(std::move(text)));
      } else {
        expected.push_back(Letter(std::move(text), std::get<Letter>(*it).lang()));
      }
    }
    EXPECT_EQ(show(tokenize(std::u32string(line.rbegin(), line.rend()))), show(expected));
  }
  // The generator has reached every shape a cut may take: each ordered pair
  // of different langs side by side, and either kind at either end.
  EXPECT_EQ(letterPairs.size(), 6u);
  EXPECT_EQ(endKinds.size(), 4u);
}

}  // namespace
}  // namespace morvi
