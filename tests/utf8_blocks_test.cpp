#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"
#include "utf8.hpp"

namespace morvi {
namespace {

using test::hexBytes;

// Sequence by sequence, the way the validation goes where its blocks stop.
std::size_t sequenceBySequence(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t len = utf8::sequenceLength(s, at);
    if (len == 0) return at;
    at += len;
  }
  return utf8::npos;
}

// Long runs of text that the block checks of 16 and 64 bytes take at once,
// with a rarer longer sequence or a fault among them, so that every place in
// a block, and the lead in its last place, meets each of them.
TEST(Utf8BlocksTest, FindInvalidMatchesSequenceBySequence) {
  static const std::vector<std::string> common = {
      "a", "abc ", "0123456789", "\xD7\xA9", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", "\xC3\xA9", "\xDF\xBF", "\xC2\x80",
  };
  static const std::vector<std::string> rare = {
      "\xE2\x82\xAA", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xDF",
      "\xD7", "\xE0\x80\x80", "\xED\xA0\x80", "\xF5", "\xFF", "\xE2\x82", "\xF4\x90\x80\x80",
  };
  std::mt19937 rng(4455);
  std::uniform_int_distribution<std::size_t> count(0, 120);
  std::uniform_int_distribution<std::size_t> pickCommon(0, common.size() - 1);
  std::uniform_int_distribution<std::size_t> pickRare(0, rare.size() - 1);
  std::bernoulli_distribution isRare(0.02);
  for (int i = 0; i < 50000; ++i) {
    std::string s;
    for (std::size_t n = count(rng); n > 0; --n) s += isRare(rng) ? rare[pickRare(rng)] : common[pickCommon(rng)];
    const std::size_t expected = sequenceBySequence(s);
    if (utf8::findInvalid(s) != expected) {
      FAIL() << hexBytes(s) << ": expected " << expected << ", found " << utf8::findInvalid(s);
    }
  }
}

// A two-byte sequence, and a lone lead, at each place of the blocks.
TEST(Utf8BlocksTest, EveryPlaceOfTheBlocks) {
  for (std::size_t at = 0; at < 140; ++at) {
    for (const char* piece : {"\xD7\xA9", "\xD7", "\xA9", "\xE2\x82\xAA", "\xE2\x82"}) {
      const std::string s = std::string(at, 'a') + piece + std::string(70, 'b');
      SCOPED_TRACE(hexBytes(s));
      EXPECT_EQ(utf8::findInvalid(s), sequenceBySequence(s));
    }
  }
}

}  // namespace
}  // namespace morvi
