/*
 * Checks that modes compare by value and that a token keeps its kind, its text and, for a Letter,
 * its lang as they were given.
 */
#include "token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvi {
namespace {

TEST(TokenTest, ModeEquality) {
  struct Case {
    SegMode a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {SegMode::SegHebrew, SegMode::SegHebrew, true},
      {SegMode::SegEnglish, SegMode::SegEnglish, true},
      {SegMode::SegHebrew, SegMode::SegEnglish, false},
      {SegMode::SegEnglish, SegMode::SegHebrew, false},
  };
  for (const Case& c : cases) {
    // Packs both modes into one number, so a failing pair can be told from its mirror image.
    SCOPED_TRACE(static_cast<int>(c.a) * 10 + static_cast<int>(c.b));
    EXPECT_EQ(c.a == c.b, c.equal);
    // Tested beside == so that the two operators can't disagree.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// A Punct must never pass for a Letter with an empty lang, even when the two
// hold the same text.
TEST(TokenTest, AlternativesStayApart) {
  struct Case {
    Token token;
    bool letter;
    std::u32string content;
  };
  // The text ", " appears both as a Letter and as a Punct: the kind comes from the type that was
  // built, not from the characters in it.
  const std::vector<Case> cases = {
      {Letter(U"שלום", U"Hebrew"), true, U"שלום"},
      {Letter(U"abc", U"English"), true, U"abc"},
      {Letter(U"é", U""), true, U"é"},
      {Letter(U", ", U"English"), true, U", "},
      {Punct(U", "), false, U", "},
      {Punct(U"!"), false, U"!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letter ? "Letter " : "Punct ") +
                 std::to_string(c.content.size()));
    EXPECT_EQ(isLetter(c.token), c.letter);
    EXPECT_EQ(isPunct(c.token), !c.letter);
    EXPECT_EQ(content(c.token), c.content);
  }
}

TEST(TokenTest, LetterKeepsItsFields) {
  const Token t = Letter(U"caf", U"English");
  // ASSERT rather than EXPECT, because std::get throws when the token holds the other alternative.
  ASSERT_TRUE(isLetter(t));
  EXPECT_EQ(std::get<Letter>(t).content(), U"caf");
  EXPECT_EQ(std::get<Letter>(t).lang(), U"English");
  const Token e = Letter(U"é", U"");
  ASSERT_TRUE(isLetter(e));
  EXPECT_EQ(std::get<Letter>(e).lang(), U"");
}

}  // namespace
}  // namespace morvi
