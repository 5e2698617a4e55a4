// What several test files share: readable failure messages, token makers and
// a generator of lines that mix every class of character.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chars.hpp"
#include "pipeline.hpp"
#include "sink.hpp"
#include "token.hpp"
#include "utf8.hpp"

namespace morvi::test {

// Letters and printable ASCII as they are, everything else as \u{...}, so that
// points, controls and white space are visible in a failure message.
inline std::string show(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if ((c > 0x20 && c < 0x7F) || c == U' ' || isLetterChar(c)) {
      utf8::append(out, c);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// Bytes as hexadecimal pairs, for failure messages about encodings.
inline std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += buf;
  }
  return out;
}

inline std::string show(const Token& t) {
  if (isPunct(t)) return "Punct \"" + show(content(t)) + "\"";
  return "Letter \"" + show(content(t)) + "\" \"" + show(std::get<Letter>(t).lang()) + "\"";
}

inline std::vector<std::string> show(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Token& t : tokens) out.push_back(show(t));
  return out;
}

inline std::vector<std::string> show(const std::vector<std::u32string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(show(t));
  return out;
}

inline Token heb(std::u32string c) { return Letter(std::move(c), U"Hebrew"); }
inline Token eng(std::u32string c) { return Letter(std::move(c), U"English"); }
inline Token oth(std::u32string c) { return Letter(std::move(c), U""); }
inline Token punct(std::u32string c) { return Punct(std::move(c)); }

// The program's road for standard input, layOutTextUtf8, gathered as code
// points.
inline std::u32string collect(Direction direction, std::u32string_view text) {
  std::u32string out;
  const bool done = layOutTextUtf8(direction, utf8::encode(text), [&out](std::string_view line) {
    out += utf8::decodeValid(line);
    return true;
  });
  EXPECT_TRUE(done);
  return out;
}

inline std::u32string reversed(std::u32string_view text) { return {text.rbegin(), text.rend()}; }

// Lines built from short runs of character groups, each group drawn with the
// same weight so that the rare classes meet every other class often.
class LineGenerator {
 public:
  explicit LineGenerator(unsigned seed) : rng_(seed) {
    std::u32string points;
    for (char32_t c = 0x05B0; c <= 0x05C7; ++c) points += c;
    groups_ = {
        U"אבגדהוזחטיכךלמםנןסעפףצץקרשת",
        U"abcxyzABCXYZ",
        U"0123456789",
        U"éжαßʰ\u05EF\u05F0\u05F2\uFB1D\uFB4F",
        points,
        U",.!?'-%;:\"/\u05F3\u05F4",
        U"()[]{}<>",
        U" \t\r\n\u00A0\u2003",
        U"\u0660\u0663\uFF10\u00B2\u0301\u0378\uFB1E\uFB29\u0001\U0001F600",
    };
  }

  std::u32string line(std::size_t maxRuns) {
    std::u32string out;
    const std::size_t runs = std::uniform_int_distribution<std::size_t>(0, maxRuns)(rng_);
    for (std::size_t r = 0; r < runs; ++r) {
      const std::u32string& g = groups_[pick(groups_.size())];
      for (std::size_t n = 1 + pick(3); n > 0; --n) out += g[pick(g.size())];
    }
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::mt19937 rng_;
  std::vector<std::u32string> groups_;
};

}  // namespace morvi::test
