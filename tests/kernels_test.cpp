#include "kernels.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chars.hpp"
#include "support.hpp"
#include "utf8.hpp"

namespace morvi {
namespace {

using test::hexBytes;

using InPlace = void (*)(char*, std::size_t) noexcept;

// One set of kernels, as the tests call them.
struct Kernels {
  const char* name;
  InPlace reverseBytes;
  InPlace turnSequencesBack;
  InPlace reverseCodePoints;
  InPlace mirrorBrackets;
  WindowBits (*scanWindow)(std::string_view) noexcept;
  std::size_t (*simplePrefix)(std::string_view) noexcept;
};

// The scalar twins, checked against the codec and the character classes;
// every fast twin the build has is checked against them.
const Kernels kScalar = {"scalar", scalar::reverseBytes, scalar::turnSequencesBack, scalar::reverseCodePoints,
                         scalar::mirrorBrackets, scalar::scanWindow, scalar::simplePrefix};
const std::vector<Kernels> kFastTwins = {
#if MORVI_SSE2
    {"sse2", sse2::reverseBytes, sse2::turnSequencesBack, sse2::reverseCodePoints, sse2::mirrorBrackets,
     sse2::scanWindow, sse2::simplePrefix},
#endif
};

// Characters the kernels treat apart, and their neighbours: those of mixed
// text, which the window takes, and others.
const std::vector<std::u32string> kMixed = {
    U"a", U"Zq", U"09", U" ", U"\t", U"\r", U"()", U"[", U"]", U"{}", U"<>", U".,!", U"שלום", U"א", U"ת", U"ךםןףץ",
    U"\u0591", U"\u05B0\u05BC", U"\u05BF", U"\u05C0", U"\u05C7", U"\u05F3", U"\u05F4", U"\u2013", U"\u2014",
    U"\u20AA",
};
const std::vector<std::u32string> kOthers = {
    U"\u0001", U"\u007F", U"\u0590", U"\u05C8", U"\u05CF", U"\u05EB", U"\u05EF", U"\u05F0", U"\u05F2", U"\u05F5",
    U"\u2012", U"\u2015", U"\u20A9", U"\u20AB", U"\u02AA", U"\u0393", U"é", U"\u00A0", U"\u07FF", U"\u0800",
    U"\uFEFF", U"\U0001F600", U"\U00010400",
};

// Texts that the tests cut at every offset, so that each character meets
// every place of the blocks of 16 and 64 bytes: each character behind 80
// bytes of ASCII, which every offset may start in, and before mixed text; and
// texts drawn from both lists with none, a few or many of the others, so that
// windows run to their end as well as stop at every place.
std::vector<std::string> generatedTexts(unsigned seed) {
  std::vector<std::string> texts;
  const std::u32string ascii = U"abc (de) x1, f: 23 ";
  const std::u32string mixed = U"שלום abc (דג) x1 ";
  for (const auto* list : {&kMixed, &kOthers}) {
    for (const std::u32string& piece : *list) {
      texts.push_back(utf8::encode(ascii + ascii + ascii + ascii + U"[" + piece + mixed + mixed + mixed + mixed));
    }
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pickMixed(0, kMixed.size() - 1);
  std::uniform_int_distribution<std::size_t> pickOther(0, kOthers.size() - 1);
  for (const double others : {0.0, 0.03, 0.3}) {
    std::bernoulli_distribution isOther(others);
    for (int i = 0; i < 10; ++i) {
      std::u32string text;
      while (text.size() < 150) text += isOther(rng) ? kOthers[pickOther(rng)] : kMixed[pickMixed(rng)];
      texts.push_back(utf8::encode(text));
    }
  }
  return texts;
}

// Runs an in-place kernel on a copy of the bytes with room on either side,
// and checks that the room is as it was: the room holds brackets and parts
// of sequences, which a stray write would change.
std::string inRoom(InPlace kernel, std::string_view bytes) {
  constexpr std::string_view room = "(]{\xD7\xA9\x80)[}\xE2\x82 ab\xAA\xC3";
  std::string buffer;
  buffer.reserve(bytes.size() + 2 * room.size());
  buffer.append(room).append(bytes).append(room);
  kernel(buffer.data() + room.size(), bytes.size());
  const std::string_view after(buffer);
  EXPECT_EQ(after.substr(0, room.size()), room) << "the room before " << hexBytes(bytes);
  EXPECT_EQ(after.substr(room.size() + bytes.size()), room) << "the room after " << hexBytes(bytes);
  return buffer.substr(room.size(), bytes.size());
}

// The scalar twin of an in-place kernel turns the bytes into `expected`, and
// each fast twin does what the scalar one does.
void expectInPlace(InPlace Kernels::*kernel, std::string_view bytes, std::string_view expected) {
  const std::string want = inRoom(kScalar.*kernel, bytes);
  EXPECT_EQ(want, expected) << kScalar.name << " on " << hexBytes(bytes) << "gives " << hexBytes(want);
  for (const Kernels& k : kFastTwins) {
    const std::string got = inRoom(k.*kernel, bytes);
    EXPECT_EQ(got, want) << k.name << " on " << hexBytes(bytes) << "gives " << hexBytes(got);
  }
}

// Every stretch of the text from a start in its first 80 bytes, to give each
// offset against the blocks, and of every length up to 150 bytes, as
// check(start, end); with `whole`, only stretches of whole sequences. It
// stops at the first failure.
template <class Check>
void forEachStretch(std::string_view text, bool whole, const Check& check) {
  const auto boundary = [&](std::size_t at) { return !whole || at == text.size() || !utf8::isContinuation(text[at]); };
  for (std::size_t start = 0; start < 80 && start < text.size(); ++start) {
    if (!boundary(start)) continue;
    for (std::size_t end = start; end <= text.size() && end - start <= 150; ++end) {
      if (!boundary(end)) continue;
      check(start, end);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

std::string reversedBytes(std::string_view bytes) { return {bytes.rbegin(), bytes.rend()}; }

std::string reversedCodePoints(std::string_view valid) {
  return utf8::encode(test::reversed(utf8::decodeValid(valid)));
}

std::string_view stretch(std::string_view text, std::size_t start, std::size_t end) {
  return text.substr(start, end - start);
}

// Reversing a text takes the stretch from start to end to the one from
// size - end to size - start.
std::string_view mirroredStretch(std::string_view reversed, std::size_t start, std::size_t end) {
  return stretch(reversed, reversed.size() - end, reversed.size() - start);
}

// Any bytes: each byte value once, so that a byte out of place shows.
TEST(KernelsTest, ReverseBytes) {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  const std::string back = reversedBytes(text);
  forEachStretch(text, false, [&](std::size_t start, std::size_t end) {
    expectInPlace(&Kernels::reverseBytes, stretch(text, start, end), mirroredStretch(back, start, end));
  });
}

// Reversed UTF-8 turned back is the text with its code points reversed.
TEST(KernelsTest, TurnSequencesBack) {
  for (const std::string& text : generatedTexts(202)) {
    const std::string bytesBack = reversedBytes(text);
    const std::string back = reversedCodePoints(text);
    forEachStretch(text, true, [&](std::size_t start, std::size_t end) {
      expectInPlace(&Kernels::turnSequencesBack, mirroredStretch(bytesBack, start, end),
                    mirroredStretch(back, start, end));
    });
  }
}

TEST(KernelsTest, ReverseCodePoints) {
  for (const std::string& text : generatedTexts(303)) {
    const std::string back = reversedCodePoints(text);
    forEachStretch(text, true, [&](std::size_t start, std::size_t end) {
      expectInPlace(&Kernels::reverseCodePoints, stretch(text, start, end), mirroredStretch(back, start, end));
    });
  }
}

TEST(KernelsTest, MirrorBrackets) {
  for (const std::string& text : generatedTexts(404)) {
    std::u32string mirrored = utf8::decodeValid(text);
    for (char32_t& c : mirrored) c = mirrorBracket(c);
    const std::string want = utf8::encode(mirrored);
    forEachStretch(text, true, [&](std::size_t start, std::size_t end) {
      expectInPlace(&Kernels::mirrorBrackets, stretch(text, start, end), stretch(want, start, end));
    });
  }
}

// What the road assumes of a window, by the character classes: every
// character it takes is kept, its bytes are marked as a Hebrew or an English
// letter exactly when it is one, and any other is no letter at all, so that
// the road may treat it as a non-word character. It stops only at a
// character it declines or that the window's end cuts.
void expectWindowFollowsTheClasses(std::string_view rest, const WindowBits& bits) {
  const std::size_t size = std::min(rest.size(), kWindow);
  ASSERT_LE(bits.width, size) << hexBytes(rest);
  std::uint64_t hebrew = 0, english = 0;
  for (std::size_t at = 0; at < bits.width;) {
    const std::size_t start = at;
    const char32_t cp = utf8::decodeNext(rest, at);
    ASSERT_LE(at, bits.width) << "a character cut at " << bits.width << " in " << hexBytes(rest);
    ASSERT_TRUE(scalar::takenByWindow(cp)) << "took the character at " << start << " in " << hexBytes(rest);
    const std::uint64_t own = ((std::uint64_t{1} << (at - start)) - 1) << start;
    if (isHebrewChar(cp)) hebrew |= own;
    if (isEnglishChar(cp)) english |= own;
  }
  EXPECT_EQ(bits.hebrew, hebrew) << hexBytes(rest);
  EXPECT_EQ(bits.english, english) << hexBytes(rest);
  if (bits.width < size) {
    std::size_t next = bits.width;
    const char32_t cp = utf8::decodeNext(rest, next);
    EXPECT_TRUE(!scalar::takenByWindow(cp) || next > kWindow)
        << "stopped at " << bits.width << " in " << hexBytes(rest);
  }
}

TEST(KernelsTest, ScanWindow) {
  for (const std::string& text : generatedTexts(505)) {
    forEachStretch(text, true, [&](std::size_t start, std::size_t end) {
      // A copy of its own, so that a read past the stretch is one past the
      // allocation.
      const std::string rest = text.substr(start, end - start);
      const WindowBits want = kScalar.scanWindow(rest);
      expectWindowFollowsTheClasses(rest, want);
      for (const Kernels& k : kFastTwins) {
        const WindowBits got = k.scanWindow(rest);
        EXPECT_EQ(got.width, want.width) << k.name << " on " << hexBytes(rest);
        EXPECT_EQ(got.hebrew, want.hebrew) << k.name << " on " << hexBytes(rest);
        EXPECT_EQ(got.english, want.english) << k.name << " on " << hexBytes(rest);
      }
    });
  }
}

// The characters the window takes, over every code point: all ASCII and
// Hebrew letters that sanitize keeps, and besides them only kept characters
// that are no letter.
TEST(KernelsTest, WindowTakesNoOtherLetter) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const auto shown = [cp] { return test::show(std::u32string(1, cp)); };
    if (cp < 0x80 || isHebrewChar(cp)) {
      ASSERT_EQ(scalar::takenByWindow(cp), isKeptChar(cp)) << shown();
    } else if (scalar::takenByWindow(cp)) {
      ASSERT_TRUE(isKeptChar(cp)) << shown();
      ASSERT_FALSE(isLetterChar(cp)) << shown();
    }
  }
}

// Bytes of any kind, well-formed or not, for the validation's blocks.
std::string generatedBytes(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "a", "0 ", "\x7F", "\xD7\xA9", "\xC3\xA9", "\xDF\xBF", "\xC2\x80", "\xE2\x82\xAA", "\xF0\x9F\x98\x80",
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xDF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF5", "\xFF",
  };
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::bernoulli_distribution simple(0.9);
  std::string bytes;
  while (bytes.size() < 150) bytes += pieces[simple(rng) ? pick(rng) % 7 : pick(rng)];
  return bytes;
}

// The prefix by the codec: sequences of one and two bytes, one at a time.
std::size_t simplePrefixBySequences(std::string_view block) {
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t len = utf8::sequenceLength(block, at);
    if (len != 1 && len != 2) break;
    at += len;
  }
  return at;
}

TEST(KernelsTest, SimplePrefix) {
  std::mt19937 rng(606);
  for (int i = 0; i < 200; ++i) {
    const std::string bytes = generatedBytes(rng);
    for (const std::size_t width : {16, 64}) {
      for (std::size_t at = 0; at + width <= bytes.size(); ++at) {
        const std::string block = bytes.substr(at, width);
        const std::size_t want = kScalar.simplePrefix(block);
        ASSERT_EQ(want, simplePrefixBySequences(block)) << hexBytes(block);
        for (const Kernels& k : kFastTwins) {
          ASSERT_EQ(k.simplePrefix(block), want) << k.name << " on " << hexBytes(block);
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvi
