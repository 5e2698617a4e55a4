/*
 * Makes one pass from left to right: a run's first character decides its kind, and the next run
 * starts where it ends.
 */
#include "tokenize.hpp"

#include "chars.hpp"

namespace morvi {

std::vector<Token> tokenize(std::u32string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char32_t x = line[i];
    std::size_t end = i + 1;
    if (isWordChar(x)) {
      // Each candidate is compared with the run's first character.
      const auto lang = charLang(x);
      while (end < line.size() && isWordChar(line[end]) && charLang(line[end]) == lang) ++end;
      // Characters for which charLang gives no value compare equal, so neighbours share a run with
      // an empty lang.
      tokens.emplace_back(Letter(std::u32string(line.substr(i, end - i)),
                                 std::u32string(lang.value_or(std::u32string_view{}))));
    } else {
      while (end < line.size() && !isWordChar(line[end])) ++end;
      tokens.emplace_back(Punct(std::u32string(line.substr(i, end - i))));
    }
    i = end;
  }
  return tokens;
}

}  // namespace morvi
