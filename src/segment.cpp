#include "segment.hpp"

#include "chars.hpp"

namespace morvi {

bool matchesMode(SegMode mode, std::u32string_view lang) {
  return lang == (mode == SegMode::SegHebrew ? kHebrew : kEnglish);
}

namespace {

bool letterMatches(SegMode mode, const Token& t) {
  return matchesMode(mode, std::get<Letter>(t).lang());
}

}  // namespace

std::vector<Token> attachPunct(SegMode mode, const std::vector<Token>& tokens) {
  std::vector<Token> out;
  out.reserve(tokens.size());
  const std::size_t n = tokens.size();
  std::size_t i = 0;
  // The current token; it differs from tokens[i] only after the second row
  // of the decision table has turned punctuation into a Letter.
  Token current = n ? tokens[0] : Token(Punct(U""));
  // The tests in their order; tests 3 to 6 all pass the current token on.
  while (i < n) {
    if (i + 1 == n) {  // test 2
      out.push_back(std::move(current));
      break;
    }
    const Token& next = tokens[i + 1];
    const bool passOn = isLetter(next)                  // test 3
                        || i + 2 == n                   // test 4
                        || isPunct(current)             // test 5
                        || isPunct(tokens[i + 2]);      // test 6
    if (passOn) {
      out.push_back(std::move(current));
      current = next;
      ++i;
      continue;
    }
    // Test 7: current is the left run, next the punctuation, then the right run.
    const Token& right = tokens[i + 2];
    const bool leftMatch = letterMatches(mode, current);
    const bool rightMatch = letterMatches(mode, right);
    const std::u32string& p = content(next);
    if (!leftMatch && !rightMatch) {
      out.push_back(std::move(current));
      current = next;
      ++i;
    } else if (leftMatch && !rightMatch) {
      out.push_back(std::move(current));
      current = Letter(p, std::get<Letter>(right).lang());
      ++i;
    } else {
      const Letter& left = std::get<Letter>(current);
      out.push_back(Letter(left.content() + p, left.lang()));
      current = right;
      i += 2;
    }
  }
  return out;
}

bool sameKind(const Token& a, const Token& b) {
  if (isLetter(a) != isLetter(b)) return false;
  if (isPunct(a)) return true;
  return std::get<Letter>(a).lang() == std::get<Letter>(b).lang();
}

std::vector<std::u32string> mergeRuns(const std::vector<Token>& tokens) {
  std::vector<std::u32string> out;
  for (std::size_t first = 0; first < tokens.size();) {
    std::u32string segment = content(tokens[first]);
    std::size_t i = first + 1;
    // Compared with the group's first token; sameKind is an equivalence.
    for (; i < tokens.size() && sameKind(tokens[first], tokens[i]); ++i) segment += content(tokens[i]);
    out.push_back(std::move(segment));
    first = i;
  }
  return out;
}

std::vector<std::u32string> segments(SegMode mode, const std::vector<Token>& tokens) {
  return mergeRuns(attachPunct(mode, tokens));
}

}  // namespace morvi
