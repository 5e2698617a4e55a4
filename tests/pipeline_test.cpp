/*
 * Checks the way from a whole text to its laid-out lines, in two forms that must agree. Tables fix
 * the small steps (cleaning, trimming, splitting, joining, mirroring) and the results of
 * textToVisualRtl and textToVisualLtr. Those two functions then serve as the reference for the
 * UTF-8 form, layOutTextUtf8, which is run on the same table, on random texts and on texts of
 * millions of characters. Most of these runs go through collect, which gathers what the sink
 * receives and also expects the run to report completion.
 */
#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support.hpp"
#include "utf8.hpp"

namespace morvi {
namespace {

using test::collect;
using test::layOutTextUtf8;
using test::show;

// The rows are filled by position, with the right-to-left result before the left-to-right one.
// Both have the same type, so a swapped pair still compiles.
struct TextCase {
  std::u32string text, rtl, ltr;
};

// Each text with its result under "-a" and under "-b".
const std::vector<TextCase>& wholeTextCases() {
  // Blanks go only at the two ends of the whole text, not at the ends of each line. "  a  \n  b  "
  // is first trimmed to "a  \n  b"; right-to-left then reverses each line, giving "  a" and "b  ".
  // The row with U+200F outside the spaces shows that cleaning must come before trimming: that
  // mark is no white space, so it would otherwise shield the spaces behind it.
  static const std::vector<TextCase> cases = {
      // text                                  "-a"                              "-b"
      {U"\n\n  hello world  \n\n",             U"hello world\n",                 U"hello world\n"},
      {U"  a\n\n\tb  \n\n",                    U"a\n\nb\t\n",                    U"a\n\n\tb\n"},
      {U"a\n \t\nb",                           U"a\n\t \nb\n",                   U"a\n \t\nb\n"},
      {U"x\n  abc",                            U"x\nabc  \n",                    U"x\n  abc\n"},
      {U"  a  \n  b  ",                        U"  a\nb  \n",                    U"a  \n  b\n"},
      {U"abc",                                 U"abc\n",                         U"abc\n"},
      {U"abc\n",                               U"abc\n",                         U"abc\n"},
      {U"a\rb",                                U"a\rb\n",                        U"a\rb\n"},
      {U"a\r\nb",                              U"\ra\nb\n",                      U"a\r\nb\n"},
      {U"\uFEFFשלום\r",                        U"םולש\n",                        U"םולש\n"},
      {U"\u200F  שלום  \u200F",                U"םולש\n",                        U"םולש\n"},
      {U"\u200F\uFEFF\u0001\u007F",            U"",                              U""},
      {U"   \t\n\n ",                          U"",                              U""},
      {U"",                                    U"",                              U""},
      {U"\u00A0a\u00A0b\u00A0",                U"a\u00A0b\n",                    U"a\u00A0b\n"},
      {U"a\u0085b\u2028c",                     U"abc\n",                         U"abc\n"},
      {U"a\vb\fc",                             U"a\vb\fc\n",                     U"a\vb\fc\n"},
      {U"(a\nb)",                              U"a)\n(b\n",                      U"(a\nb)\n"},
      {U"f(x)",                                U"(f)x\n",                        U"f(x)\n"},
      {U"a (b) c",                             U"a )b( c\n",                     U"a (b) c\n"},
      {U"[a]\n{b}",                            U"[a]\n{b}\n",                    U"[a]\n{b}\n"},
      {U"<a>",                                 U">a<\n",                         U"<a>\n"},
      {U"שלום world!\nשלום (abc)",             U"!world םולש\n(abc) םולש\n",     U"םולש world!\nםולש (abc)\n"},
  };
  return cases;
}

// Brackets are mirrored in the right-to-left result alone. The layout of "f(x)" is ")f(x", and
// mirroring makes it "(f)x"; left-to-right leaves "f(x)" as it is. Angle brackets move without
// being mirrored, so "<a>" becomes ">a<".
TEST(PipelineTest, WholeTextTable) {
  for (const TextCase& c : wholeTextCases()) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(show(textToVisualRtl(c.text)), show(c.rtl));
    EXPECT_EQ(show(textToVisualLtr(c.text)), show(c.ltr));
  }
}

struct MapCase {
  std::u32string text, expected;
};

// Runs one text step over a table. The step is a plain function pointer, so it has to be a
// function that takes a view and returns a string of its own.
void expectMaps(std::u32string (*f)(std::u32string_view), const std::vector<MapCase>& cases) {
  for (const MapCase& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(show(f(c.text)), show(c.expected));
  }
}

// Tab, LF, CR, vertical tab, form feed and the space characters survive, but U+0085, U+2028 and
// U+2029 are dropped without a replacement, so the words around them close up. Hebrew points and
// the emoji stay; format, private-use and unassigned characters go.
TEST(PipelineTest, Sanitize) {
  expectMaps(sanitize, {
                           {U"", U""},
                           {U"abc שלום", U"abc שלום"},
                           {U"\u200Fa\uFEFFb\u0001c\u007F", U"abc"},
                           {U"a\u0085b\u2028c\u2029d\u00ADe", U"abcde"},
                           {U"\t\n\v\f\r \u00A0\u3000", U"\t\n\v\f\r \u00A0\u3000"},
                           {U"a\u0378\uE000\U0010FFFF\U0001F600b", U"a\U0001F600b"},
                           {U"\u05B4\u05BE\u05F3", U"\u05B4\u05BE\u05F3"},
                       });
}

TEST(PipelineTest, StripLeading) {
  expectMaps(stripLeading, {
                               {U"", U""},
                               {U" \t\r\n", U""},
                               {U"  a b  ", U"a b  "},
                               {U"\u00A0\u3000\u2000x", U"x"},
                               {U"\u200F a", U"\u200F a"},  // not white space, so it ends the prefix
                           });
}

// Strips the front and then reverses, so the blanks from the back come first: "  abc  " becomes "
// cba". A second pass would give "abc", trimmed at both ends and in the old order.
TEST(PipelineTest, StripReverse) {
  expectMaps(stripReverse, {
                               {U"", U""},
                               {U"   ", U""},
                               {U"  abc  ", U"  cba"},
                               {U"\nשלום", U"םולש"},
                           });
}

// White space inside the text stays, line ends included; a character that is not white space, such
// as U+200F, stops the trimming at its end.
TEST(PipelineTest, Trim) {
  expectMaps(trim, {
                       {U"", U""},
                       {U" \t\n\r\v\f\u00A0", U""},
                       {U"  a \n b  ", U"a \n b"},
                       {U"\n\nx\n\n", U"x"},
                       {U"a", U"a"},
                       {U"\u200F a \u200F", U"\u200F a \u200F"},
                   });
}

// An LF ends a line and does not part two lines. So "a\n\n" holds two lines, "a" and an empty one,
// and not three, while the empty text holds none. CR and the other separators are ordinary
// content: "a\r\nb" leaves the CR on its first line.
TEST(PipelineTest, SplitLines) {
  struct Case {
    std::u32string text;
    std::vector<std::u32string> lines;
  };
  const std::vector<Case> cases = {
      {U"", {}},
      {U"abc", {U"abc"}},
      {U"abc\n", {U"abc"}},
      {U"\n", {U""}},
      {U"\nabc", {U"", U"abc"}},
      {U"a\n\nb", {U"a", U"", U"b"}},
      {U"a\n\n", {U"a", U""}},
      {U"a\rb\vc\fd\u0085e\u2028f", {U"a\rb\vc\fd\u0085e\u2028f"}},
      {U"a\r\nb", {U"a\r", U"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(splitLines(c.text), c.lines);
  }
}

// Each line gets its LF, the last one too, so splitting "abc" and joining it again yields "abc\n".
// No lines give an empty text, whereas one empty line gives a lone LF.
TEST(PipelineTest, JoinLines) {
  struct Case {
    std::vector<std::u32string> lines;
    std::u32string text;
  };
  const std::vector<Case> cases = {
      {{}, U""},
      {{U""}, U"\n"},
      {{U"abc"}, U"abc\n"},
      {{U"a", U"", U"b"}, U"a\n\nb\n"},
      {{U"a\r", U" "}, U"a\r\n \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(show(joinLines(c.lines)), show(c.text));
  }
}

// Just the three ASCII pairs (), [] and {} change. Angle brackets, guillemets and full-width
// parentheses map to themselves, as do both ends of the code point range, 0 and 0x10FFFF.
TEST(PipelineTest, MirrorBracket) {
  struct Case {
    char32_t cp, expected;
  };
  const std::vector<Case> cases = {
      {U'(', U')'}, {U')', U'('}, {U'[', U']'}, {U']', U'['}, {U'{', U'}'}, {U'}', U'{'},
      {U'<', U'<'}, {U'>', U'>'}, {0x00AB, 0x00AB}, {0x00BB, 0x00BB}, {0xFF08, 0xFF08},
      {0xFF09, 0xFF09}, {U'a', U'a'}, {0x05D0, 0x05D0}, {0, 0}, {0x10FFFF, 0x10FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(std::u32string(1, c.cp)));
    EXPECT_EQ(mirrorBracket(c.cp), c.expected);
  }
}

// Each character is mapped on its own, with no search for a partner: the unbalanced "((]" becomes
// "))[", and a pair may lie on two lines.
TEST(PipelineTest, MirrorBrackets) {
  expectMaps(mirrorBrackets, {
                                 {U"", U""},
                                 {U"f(x) [y] {z}", U"f)x( ]y[ }z{"},
                                 {U"((]", U"))["},
                                 {U"<a> \u00ABb\u00BB \uFF08c\uFF09", U"<a> \u00ABb\u00BB \uFF08c\uFF09"},
                                 {U"(א\nב)", U")א\nב("},
                             });
}

// Generated texts over everything the pipeline treats specially: both
// scripts, other letters, points, brackets, every kind of white space, runs
// of line ends and the characters that the clean-up drops.
std::u32string generatedText(std::mt19937& rng) {
  static const std::vector<std::u32string> pieces = {
      U"שלום", U"א", U"בגד", U"abc", U"X", U"42", U"hello", U"é", U"Жук", U"日本", U"\U00010400",
      U"\u05B4", U"\u05BC\u05B8", U"\u0301", U"(", U")", U"[", U"]", U"{", U"}", U"<", U">",
      U"\u00AB", U"\uFF09", U".", U",", U"!", U"?", U"-", U"'", U"\"", U":", U"_", U"\u05BE",
      U"\u05F3", U"\U0001F600", U" ", U"  ", U"\t", U"\r", U"\r\n", U"\n", U"\n\n", U"\n\n\n",
      U"\v", U"\f", U"\u00A0", U"\u2003", U"\u3000", U"\u200F", U"\uFEFF", U"\u0001", U"\u007F",
      U"\u0085", U"\u2028", U"\u2029", U"\u00AD", U"\u0378", U"\uE000", U"\U0010FFFF",
  };
  // Both bounds are inclusive, hence the size minus one for pick. A count of 0 gives the empty
  // text, which is thus tried as well.
  std::uniform_int_distribution<std::size_t> count(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::u32string text;
  for (std::size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

TEST(PipelineTest, StreamingLayoutMatchesWholeText) {
  // The generator is passed on by reference, so each call continues the sequence; a copy would
  // produce the same text every time. The fixed seed makes a failing run repeatable.
  std::mt19937 rng(20240601);
  for (int i = 0; i < 20000; ++i) {
    const std::u32string text = generatedText(rng);
    SCOPED_TRACE(show(text));
    ASSERT_EQ(show(collect(Direction::Rtl, text)), show(textToVisualRtl(text)));
    ASSERT_EQ(show(collect(Direction::Ltr, text)), show(textToVisualLtr(text)));
  }
}

TEST(PipelineTest, StreamingLayoutOnTheTable) {
  for (const TextCase& c : wholeTextCases()) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(show(collect(Direction::Rtl, c.text)), show(c.rtl));
    EXPECT_EQ(show(collect(Direction::Ltr, c.text)), show(c.ltr));
  }
}

// The sink is handed whole lines with their LFs, in order, a block at a time;
// a text of many blocks, laid out on several threads, gives the same result
// as the whole-text pipeline, and a sink that says stop is called no more.
TEST(PipelineTest, StreamingLayoutHandsOnWholeLines) {
  std::vector<std::u32string> calls;
  const auto keep = [&calls](std::string_view lines) {
    calls.push_back(utf8::decodeValid(lines));
    return true;
  };
  EXPECT_TRUE(layOutTextUtf8(Direction::Ltr, utf8::encode(U"  a\n\nשלום b\n"), keep));
  // The leading blanks are gone, the empty line arrives as a bare LF, and every line keeps its LF
  // in the view that the sink gets.
  EXPECT_EQ(calls, (std::vector<std::u32string>{U"a\n", U"\n", U"םולש b\n"}));

  calls.clear();
  // Nothing is left after cleaning and trimming. The sink is then not called at all, yet the run
  // counts as complete and returns true.
  EXPECT_TRUE(layOutTextUtf8(Direction::Rtl, utf8::encode(U" \n\u200F\t"), keep));
  EXPECT_TRUE(calls.empty());

  std::mt19937 rng(5);
  std::u32string big;
  while (big.size() < 3'500'000) big += generatedText(rng) + U"\n";
  for (const Direction direction : {Direction::Ltr, Direction::Rtl}) {
    calls.clear();
    EXPECT_TRUE(layOutTextUtf8(direction, utf8::encode(big), keep));
    // Proves that the text really was handed over in several pieces; with a single call the order
    // of the pieces would go untested.
    EXPECT_GT(calls.size(), 2u);
    std::u32string joined;
    for (const auto& lines : calls) {
      EXPECT_EQ(lines.back(), U'\n');
      joined += lines;
    }
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing millions of characters.
    EXPECT_TRUE(joined == (direction == Direction::Rtl ? textToVisualRtl(big) : textToVisualLtr(big)));

    int stops = 0;
    EXPECT_FALSE(layOutTextUtf8(direction, utf8::encode(big), [&stops](std::string_view) {
      ++stops;
      return false;
    }));
    // The text is long enough for several calls, as checked above, so a count of 1 shows that the
    // false from the sink ended the run.
    EXPECT_EQ(stops, 1);
  }
}

// A line of many blocks is laid out in pieces at once: the same result as
// the whole-text pipeline, with cut points everywhere, rarely, or nowhere.
TEST(PipelineTest, LongLinesInPieces) {
  std::mt19937 rng(11);
  std::u32string mixed;
  while (mixed.size() < 3'000'000) {
    std::u32string piece = generatedText(rng);
    // Taking out the LFs makes one line of at least 3,000,000 characters; the other separators may
    // stay, since they do not split lines.
    std::erase(piece, U'\n');
    mixed += piece;
  }
  std::u32string alternating;
  // The language changes at every character, so no chain is longer than one letter. In hebrewOnly,
  // by contrast, punctuation links all the words into a single chain, and left-to-right layout
  // must carry its first letter to the far end. The text in sparse has two such chains around one
  // "abc", then a very short second line.
  for (int i = 0; i < 1'500'000; ++i) alternating += U"aש";
  std::u32string hebrewOnly;
  while (hebrewOnly.size() < 3'000'000) hebrewOnly += U"שלום, (עולם) ";
  const std::u32string sparse = hebrewOnly + U"abc" + hebrewOnly + U"\nx";
  // The list holds pointers, so the loop does not copy these very long strings.
  for (const std::u32string* text : std::vector<const std::u32string*>{&mixed, &alternating, &hebrewOnly, &sparse}) {
    EXPECT_TRUE(collect(Direction::Rtl, *text) == textToVisualRtl(*text));
    EXPECT_TRUE(collect(Direction::Ltr, *text) == textToVisualLtr(*text));
  }
}

}  // namespace
}  // namespace morvi
