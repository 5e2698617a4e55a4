#include "utf8_line.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline.hpp"
#include "support.hpp"
#include "utf8.hpp"

namespace morvi {
namespace {

using namespace test;

// Long lines of mixed text, so that the line pass meets its blocks of 16 and
// 64 bytes at every offset: chains across block ends, two- and three-byte
// characters cut by them, the characters just inside and just outside each
// range the pass treats at once, and lines shorter than a block.
std::u32string generatedLongText(std::mt19937& rng) {
  static const std::vector<std::u32string> pieces = {
      U"שלום", U"א", U"בגדהוזחטיכלמנסעפצקרשת", U"ךםןףץ", U"abc", U"Z", U"0123456789", U"hello world",
      U" ", U"   ", U",", U".", U"(", U")", U"[", U"]", U"{", U"}", U"-", U"!", U"\t", U"\r", U"\v", U"\n",
      // Points and marks, and their neighbours.
      U"\u0591", U"\u05B0", U"\u05BC\u05B8", U"\u05BE", U"\u05BF", U"\u05C0", U"\u05C7", U"\u0590",
      U"\u05C8", U"\u05CF", U"\u058F", U"\u0587",
      // Around the Hebrew letters and the signs after them.
      U"\u05CF", U"\u05EB", U"\u05EF", U"\u05F0", U"\u05F2", U"\u05F3", U"\u05F4", U"\u05F5",
      // Three-byte signs and their neighbours.
      U"\u20AA", U"\u20A9", U"\u20AB", U"\u2013", U"\u2014", U"\u2012", U"\u2015", U"\u2003", U"\u200F",
      U"\u2028", U"\u02AA", U"\u0382", U"\u0393",
      // Other letters, four-byte characters and what the clean-up drops.
      U"é", U"Жук", U"日本", U"\U0001F600", U"\U00010400", U"\u0001", U"\u007F", U"\uFEFF",
  };
  std::uniform_int_distribution<std::size_t> count(0, 160);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // Most texts in plain mixed text, with only a few of the rarer pieces.
  std::uniform_int_distribution<std::size_t> common(0, 21);
  std::bernoulli_distribution rare(0.08);
  std::u32string text;
  for (std::size_t n = count(rng); n > 0; --n) text += pieces[rare(rng) ? pick(rng) : common(rng)];
  return text;
}

TEST(Utf8LineTest, LongLinesMatchTheCodePointPipeline) {
  std::mt19937 rng(77031);
  for (int i = 0; i < 20000; ++i) {
    const std::u32string text = generatedLongText(rng);
    SCOPED_TRACE(show(text));
    ASSERT_EQ(show(collect(Direction::Rtl, text)), show(textToVisualRtl(text)));
    ASSERT_EQ(show(collect(Direction::Ltr, text)), show(textToVisualLtr(text)));
  }
}

// Every shift of a line against the blocks: the same words behind 0 to 80
// bytes of a leading word, so each of their bytes falls at each offset.
TEST(Utf8LineTest, EveryOffsetAgainstTheBlocks) {
  const std::vector<std::u32string> lines = {
      U"שלום עולם, abc def (גדול) [x] – ₪5 \u05B0\u05BC־״ ok",
      U"abcdefghij שלוםשלוםשלוםשלום klmnop, qrstuv \u05F4\u05F3 שלום",
      U"א\u05B8ב\u05B0ג\u05BCד ה\u20AAו\u2014ז a\u2013b é ש Жук ת",
  };
  for (const auto& line : lines) {
    for (std::size_t shift = 0; shift <= 80; ++shift) {
      for (const char32_t fill : {U'x', U'ש'}) {
        const std::u32string text = std::u32string(shift, fill) + U" " + line;
        SCOPED_TRACE(show(text));
        ASSERT_EQ(show(collect(Direction::Rtl, text)), show(textToVisualRtl(text)));
        ASSERT_EQ(show(collect(Direction::Ltr, text)), show(textToVisualLtr(text)));
      }
    }
  }
}

// Long runs of white space and of what the clean-up drops around the text,
// which the trim passes over eight bytes at a time.
TEST(Utf8LineTest, LongBlankRunsAroundTheText) {
  const std::vector<std::u32string> blanks = {
      U" ", U"\n", U"\t", U"\r", U"\v", U"\f", U"\u0001", U"\u001F", U"\u007F", U"\u00A0", U"\u200F", U"\u3000",
  };
  std::mt19937 rng(9120);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, blanks.size() - 1);
  const auto run = [&] {
    std::u32string text;
    for (std::size_t n = length(rng); n > 0; --n) text += blanks[pick(rng) % (rng() % 2 == 0 ? 3 : blanks.size())];
    return text;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::u32string text = run() + (i % 3 == 0 ? U"" : U"שלום a") + run() + (i % 2 == 0 ? U"!" : U"") + run();
    SCOPED_TRACE(show(text));
    ASSERT_EQ(show(collect(Direction::Rtl, text)), show(textToVisualRtl(text)));
    ASSERT_EQ(show(collect(Direction::Ltr, text)), show(textToVisualLtr(text)));
  }
}

// layOutLineUtf8 ends the line with an LF, and a room that held a longer
// line before leaves nothing of it in the result.
TEST(Utf8LineTest, ReusesItsRoom) {
  std::string room;
  EXPECT_EQ(layOutLineUtf8(Direction::Ltr, utf8::encode(U"שלום abc, מה שלומך (x)"), room),
            utf8::encode(U"םולש abc, ךמולש המ (x)\n"));
  EXPECT_EQ(layOutLineUtf8(Direction::Ltr, utf8::encode(U"שלום abc"), room), utf8::encode(U"םולש abc\n"));
  EXPECT_EQ(layOutLineUtf8(Direction::Rtl, utf8::encode(U"שלום (abc)"), room), utf8::encode(U"(abc) םולש\n"));
  EXPECT_EQ(layOutLineUtf8(Direction::Rtl, utf8::encode(U""), room), "\n");
}

}  // namespace
}  // namespace morvi
