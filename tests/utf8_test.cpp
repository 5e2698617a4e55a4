/*
 * Checks the UTF-8 codec and the folding of CR LF line ends. findInvalid is held to a table of
 * offsets, to patterns that UTF-8 forbids and to referenceFindInvalid, a slower decoder that
 * shares no code with it. Encoding and decoding are checked by round trips over every scalar value
 * and over the valid ones among the random inputs. The folding is compared with a table and with a
 * plain search-and-erase loop.
 */
#include "utf8.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_ends.hpp"

#include "support.hpp"

namespace morvi {
namespace {

using test::hexBytes;

// Takes byte values as numbers, so zero bytes and bytes from 0x80 up can be listed without escapes
// running into each other.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(Utf8Test, IllFormedInput) {
  struct Case {
    const char* what;
    std::string input;
    std::size_t offset;
  };
  // The offset is where the faulty sequence starts, not the byte that gives it away: E2 82 41
  // fails at its third byte but reports 0. In the last case 16 ASCII bytes and four two-byte
  // letters put the fault at 24.
  const std::vector<Case> cases = {
      {"empty", "", utf8::npos},
      {"ASCII", "hello, world", utf8::npos},
      {"well-formed of every length", bytes({0x61, 0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}), utf8::npos},
      {"the last scalar values", bytes({0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}), utf8::npos},
      {"lone continuation", bytes({0x80}), 0},
      {"continuation after ASCII", bytes({0x61, 0x62, 0xBF, 0x63}), 2},
      {"continuation after a whole sequence", bytes({0xC3, 0xA9, 0x80}), 2},
      {"overlong C0 80", bytes({0xC0, 0x80}), 0},
      {"overlong C1 BF", bytes({0x61, 0xC1, 0xBF}), 1},
      {"overlong E0 80 80", bytes({0xE0, 0x80, 0x80}), 0},
      {"overlong E0 9F BF", bytes({0xE0, 0x9F, 0xBF}), 0},
      {"overlong F0 8F BF BF", bytes({0xF0, 0x8F, 0xBF, 0xBF}), 0},
      {"surrogate ED A0 80", bytes({0x61, 0xED, 0xA0, 0x80}), 1},
      {"surrogate ED BF BF", bytes({0xED, 0xBF, 0xBF}), 0},
      {"above U+10FFFF F4 90 80 80", bytes({0xF4, 0x90, 0x80, 0x80}), 0},
      {"F5", bytes({0xF5, 0x80, 0x80, 0x80}), 0},
      {"F8", bytes({0x61, 0xF8, 0x88, 0x80, 0x80, 0x80}), 1},
      {"FE", bytes({0xFE}), 0},
      {"FF", bytes({0x61, 0xFF, 0x0D, 0x0A}), 1},
      {"two-byte truncated at the end", bytes({0x61, 0xC3}), 1},
      {"three-byte truncated at the end", bytes({0x61, 0x62, 0xE2, 0x82}), 2},
      {"four-byte truncated at the end", bytes({0xF0, 0x9F, 0x98}), 0},
      {"truncated followed by ASCII", bytes({0xE2, 0x82, 0x41}), 0},
      {"truncated followed by ASCII, later", bytes({0x41, 0xF0, 0x9F, 0x41, 0x41}), 1},
      {"lead followed by a lead", bytes({0xC3, 0xC3, 0xA9}), 0},
      {"fault after eight ASCII bytes", std::string("abcdefgh") + bytes({0xFF}), 8},
      {"fault inside the ninth to sixteenth", std::string("abcdefghijk") + bytes({0xC0, 0x80}) + "xyz", 11},
      {"fault after a long valid stretch", std::string("0123456789abcdef\u05E9\u05DC\u05D5\u05DD") + bytes({0xED, 0xA0, 0x80}), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + hexBytes(c.input));
    EXPECT_EQ(utf8::findInvalid(c.input), c.offset);
  }
}

// The shortest length that holds the value. A surrogate gives 3 and a value above U+10FFFF gives
// 4, so those need checks of their own.
std::size_t expectedLength(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

TEST(Utf8Test, EveryScalarValueRoundTrips) {
  std::u32string all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and have no UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    all.push_back(cp);
    const std::string one = utf8::encode(std::u32string(1, cp));
    if (one.size() != expectedLength(cp) || utf8::sequenceLength(one, 0) != one.size() ||
        utf8::findInvalid(one) != utf8::npos) {
      FAIL() << "U+" << std::hex << static_cast<unsigned>(cp) << " as " << hexBytes(one);
    }
    std::size_t at = 0;
    // decodeNext must move the offset past the whole sequence, or a loop over a longer text would
    // lose its place.
    if (utf8::decodeNext(one, at) != cp || at != one.size()) {
      FAIL() << "U+" << std::hex << static_cast<unsigned>(cp) << " decoded wrongly";
    }
  }
  const std::string encoded = utf8::encode(all);
  EXPECT_EQ(utf8::findInvalid(encoded), utf8::npos);
  // EXPECT_TRUE on purpose of output: EXPECT_EQ would try to print both texts, more than a million
  // characters each.
  EXPECT_TRUE(utf8::decodeValid(encoded) == all);
}

// The values on either side of each border: the surrogate range and the end of Unicode.
TEST(Utf8Test, Encodable) {
  EXPECT_TRUE(utf8::encodable(0));
  EXPECT_TRUE(utf8::encodable(0xD7FF));
  EXPECT_FALSE(utf8::encodable(0xD800));
  EXPECT_FALSE(utf8::encodable(0xDC80));
  EXPECT_FALSE(utf8::encodable(0xDFFF));
  EXPECT_TRUE(utf8::encodable(0xE000));
  EXPECT_TRUE(utf8::encodable(0x10FFFF));
  EXPECT_FALSE(utf8::encodable(0x110000));
}

// The bit pattern of a value in n bytes, whether or not UTF-8 allows it.
std::string rawSequence(char32_t value, std::size_t n) {
  if (n == 1) return std::string(1, static_cast<char>(value));
  // Indexed by the length of the sequence; length 1 has returned above.
  static constexpr unsigned kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  std::string out(n, '\0');
  // Fills from the last byte backwards, six bits at a time, and leaves the top bits for the lead.
  // U+0041 in two bytes becomes C1 81. The value must fit the length, or its bits would spill into
  // the lead's marker.
  for (std::size_t k = n - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  out[0] = static_cast<char>(kLead[n] | value);
  return out;
}

// Every overlong form, every surrogate and every four-byte pattern above
// U+10FFFF is refused where it starts.
TEST(Utf8Test, EveryForbiddenPatternIsRefused) {
  // The "a" in front makes 1 the only right answer, and the "b" behind keeps the pattern from
  // ending the text. FAIL can't be used here because it returns no value, so the lambda reports
  // and returns false to stop the caller.
  const auto refused = [](char32_t value, std::size_t n) {
    std::string s = "a";
    s += rawSequence(value, n);
    s += 'b';
    if (utf8::findInvalid(s) != 1) {
      ADD_FAILURE() << "accepted " << hexBytes(s);
      return false;
    }
    return true;
  };
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    if (!refused(cp, 2)) return;
  }
  for (char32_t cp = 0; cp < 0x800; ++cp) {
    if (!refused(cp, 3)) return;
  }
  // Takes in the surrogates as well, which are overlong in four bytes.
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    if (!refused(cp, 4)) return;
  }
  for (char32_t cp = 0xD800; cp <= 0xDFFF; ++cp) {
    if (!refused(cp, 3)) return;
  }
  // 0x1FFFFF is the largest value that the 21 bits of a four-byte pattern hold.
  for (char32_t cp = 0x110000; cp <= 0x1FFFFF; ++cp) {
    if (!refused(cp, 4)) return;
  }
}

// A decoder written for plainness: the value's bits gathered first, then the
// value judged, so it shares no shortcut with the codec.
std::size_t referenceFindInvalid(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    std::size_t n;
    char32_t value;
    if (b0 < 0x80) {
      n = 1, value = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      n = 2, value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      n = 3, value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      n = 4, value = b0 & 0x07;
    } else {
      // A continuation byte with no lead before it, or a byte from F8 up. F5 to F7 pass as
      // four-byte leads and are refused below by their value.
      return at;
    }
    if (at + n > s.size()) return at;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[at + k]);
      if ((b & 0xC0) != 0x80) return at;
      value = (value << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, which needs one byte and not two, so it is refused here.
    if (expectedLength(value) != n) return at;             // overlong
    if (value >= 0xD800 && value <= 0xDFFF) return at;     // surrogate
    if (value > 0x10FFFF) return at;                       // beyond Unicode
    at += n;
  }
  return utf8::npos;
}

TEST(Utf8Test, FindInvalidMatchesAPlainDecoder) {
  // Mostly bytes that matter to the decision, with enough ASCII for the
  // eight-at-a-time path and enough valid sequences to reach far in.
  static const std::vector<std::string> pieces = {
      "a", "abcdefgh", "0123456789", "\xC3\xA9", "\xD7\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF", "\x80", "\xBF", "\x9F", "\xA0", "\x8F", "\x90", "\xC0",
      "\xC1", "\xC2", "\xDF", "\xE0", "\xED", "\xEF", "\xF0", "\xF4", "\xF5", "\xF8", "\xFF", "\n",
      "\r",
  };
  std::mt19937 rng(7031);
  std::uniform_int_distribution<std::size_t> count(0, 16);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    for (std::size_t n = count(rng); n > 0; --n) {
      // One input in four is made of arbitrary bytes; the others join the chosen pieces and so
      // reach further before a fault.
      if (i % 4 == 0) {
        s.push_back(static_cast<char>(anyByte(rng)));
      } else {
        s += pieces[pick(rng)];
      }
    }
    const std::size_t expected = referenceFindInvalid(s);
    if (utf8::findInvalid(s) != expected) {
      FAIL() << hexBytes(s) << ": expected " << expected << ", found " << utf8::findInvalid(s);
    }
    // decodeValid is called only once the input is known to be valid.
    if (expected == utf8::npos && utf8::encode(utf8::decodeValid(s)) != s) {
      FAIL() << hexBytes(s) << " does not round-trip";
    }
  }
}

TEST(LineEndsTest, FoldCrLf) {
  struct Case {
    std::string input, expected;
  };
  // Only a CR directly before an LF goes. "\r\r\n" becomes "\r\n" and is not folded again, so
  // folding twice is not the same as folding once.
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {"a\r\nb", "a\nb"},
      {"\r\n", "\n"},
      {"a\r\n\r\nb\r\n", "a\n\nb\n"},
      {"a\rb", "a\rb"},
      {"a\r", "a\r"},
      {"\r", "\r"},
      {"\r\r", "\r\r"},
      {"\r\r\n", "\r\n"},
      {"\n\r", "\n\r"},
      {"a\n\rb", "a\n\rb"},
      {"\xD7\xA9\r\n\xD7\x9C\r", "\xD7\xA9\n\xD7\x9C\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hexBytes(c.input));
    std::string s = c.input;
    platform::foldCrLf(s);
    EXPECT_EQ(hexBytes(s), hexBytes(c.expected));
  }
}

TEST(LineEndsTest, FoldCrLfOnGeneratedText) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> count(0, 40);
  std::uniform_int_distribution<int> pick(0, 2);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // Three characters only, so that CR LF pairs and runs of CR come up often.
    for (std::size_t n = count(rng); n > 0; --n) s.push_back("\r\na"[pick(rng)]);
    std::string expected = s;
    // After the erase, at is the place of the LF, and the search goes on behind it. Starting again
    // from 0 would fold "\r\r\n" down to "\n".
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at + 1)) {
      expected.erase(at, 1);
    }
    std::string folded = s;
    platform::foldCrLf(folded);
    if (folded != expected) FAIL() << hexBytes(s);
  }
}

}  // namespace
}  // namespace morvi
