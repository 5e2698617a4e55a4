// Every standard input of one and two bytes, taken the way the program takes
// it: decoded (strictly), CR LF folded, laid out line by line. Each must end in
// exactly one of two ways: a decoding failure at the right byte, with no
// layout at all, or a result that is well-formed UTF-8 again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "pipeline.hpp"
#include "platform/line_ends.hpp"
#include "support.hpp"
#include "utf8.hpp"

namespace morvi {
namespace {

using test::hexBytes;
using test::layOutTextUtf8;

// Where the first ill-formed sequence of an input of at most two bytes starts:
// only ASCII and a two-byte lead C2..DF with its continuation are whole.
std::size_t firstIllFormed(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return utf8::npos;
  if (byte(0) >= 0x80) {
    const bool pair = s.size() == 2 && byte(0) >= 0xC2 && byte(0) <= 0xDF && byte(1) >= 0x80 && byte(1) <= 0xBF;
    return pair ? utf8::npos : 0;
  }
  return s.size() == 2 && byte(1) >= 0x80 ? 1 : utf8::npos;
}

// The run's outcome: a decoding failure, or the laid-out result; never both.
struct Outcome {
  std::size_t failedAt = utf8::npos;
  bool laidOut = false;
  bool finished = false;  // the layout ran to its end
  std::string result;
  int badLines = 0;  // lines handed on without exactly one LF, at their end
};

Outcome takeInput(Direction direction, std::string bytes) {
  Outcome o;
  o.failedAt = utf8::findInvalid(bytes);
  if (o.failedAt != utf8::npos) return o;
  platform::foldCrLf(bytes);
  o.laidOut = true;
  o.finished = layOutTextUtf8(direction, bytes, [&o](std::string_view line) {
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) ++o.badLines;
    o.result += line;
    return true;
  });
  return o;
}

void expectOneOfTwoEnds(const std::string& input) {
  const std::size_t expected = firstIllFormed(input);
  for (const Direction direction : {Direction::Rtl, Direction::Ltr}) {
    SCOPED_TRACE(std::string(direction == Direction::Rtl ? "-a" : "-b") + " on " + hexBytes(input));
    const Outcome o = takeInput(direction, input);
    EXPECT_EQ(o.failedAt, expected);
    if (o.failedAt != utf8::npos) {
      EXPECT_FALSE(o.laidOut);
      EXPECT_TRUE(o.result.empty());
      continue;
    }
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.badLines, 0);
    EXPECT_EQ(utf8::findInvalid(o.result), utf8::npos) << "result " << hexBytes(o.result);
  }
}

TEST(FaultsTest, EveryInputOfOneByteFailsOrEncodesAgain) {
  for (unsigned b = 0; b < 256; ++b) expectOneOfTwoEnds(std::string(1, static_cast<char>(b)));
}

TEST(FaultsTest, EveryInputOfTwoBytesFailsOrEncodesAgain) {
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    for (unsigned b1 = 0; b1 < 256; ++b1) {
      expectOneOfTwoEnds({static_cast<char>(b0), static_cast<char>(b1)});
      if (HasFailure()) return;  // one input's report is enough
    }
  }
}

}  // namespace
}  // namespace morvi
