#include "segment.hpp"

#include "chars.hpp"

namespace morvi {

bool matchesMode(SegMode mode, std::u32string_view lang) {
  return lang == (mode == SegMode::SegHebrew ? kHebrew : kEnglish);
}

std::vector<Token> attachPunct(SegMode mode, const std::vector<Token>& tokens) {
  std::vector<Token> out;
  out.reserve(tokens.size());
  const std::size_t n = tokens.size();
  for (std::size_t i = 0; i < n;) {
    const Token& current = tokens[i];
    // Only a letter run followed by punctuation and another letter run is
    // decided; every other token passes unchanged. Each of these checks emits
    // the current token as it is and moves one token on, so their order
    // changes nothing.
    if (i + 2 >= n || isLetter(tokens[i + 1]) || isPunct(current) || isPunct(tokens[i + 2])) {
      out.push_back(current);
      ++i;
      continue;
    }
    // A left run, punctuation, a right run. Every outcome goes on at the right
    // run, which may be the left run of the next decision. Punctuation kept as
    // a token of its own is emitted here at once: with a run after it, it
    // would pass unchanged anyway.
    const Letter& left = std::get<Letter>(current);
    const Token& punct = tokens[i + 1];
    const Letter& right = std::get<Letter>(tokens[i + 2]);
    const bool leftMatch = matchesMode(mode, left.lang());
    const bool rightMatch = matchesMode(mode, right.lang());
    if (!leftMatch && !rightMatch) {
      // Neither run matches the mode: the punctuation stays apart.
      out.push_back(current);
      out.push_back(punct);
    } else if (leftMatch && !rightMatch) {
      // Only the left run matches: the punctuation takes the right run's
      // lang, so that the two merge into one segment.
      out.push_back(current);
      out.push_back(Letter(content(punct), right.lang()));
    } else {
      // The right run matches: the punctuation ends the left run, which
      // either does not match or, when both do, merges with the right run.
      out.push_back(Letter(left.content() + content(punct), left.lang()));
    }
    i += 2;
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
