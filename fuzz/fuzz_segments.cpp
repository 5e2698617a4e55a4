// Segmentation on arbitrary token sequences, also the shapes the tokenizer
// never makes: any kinds in any order, any lang text, empty contents. In
// both modes nothing is dropped, doubled or moved, there are never more
// segments than tokens, and the segments are those of the rule stated per
// punctuation token.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "segment.hpp"
#include "token.hpp"

namespace {

using morvi::Letter;
using morvi::Punct;
using morvi::SegMode;
using morvi::Token;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Short texts over a mix of ASCII, Hebrew and a few other code points.
  std::u32string text(std::size_t maxLength) {
    std::u32string out(byte() % (maxLength + 1), U'\0');
    for (char32_t& cp : out) {
      const std::uint8_t b = byte();
      cp = b < 0x80 ? b : b < 0xC0 ? 0x05C0 + (b - 0x80) : 0x10FFC0 + (b - 0xC0);
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The script names, near misses of them, and free text.
std::u32string readLang(Reader& in) {
  switch (in.byte() % 8) {
    case 0: return U"Hebrew";
    case 1: return U"English";
    case 2: return U"";
    case 3: return U"hebrew";
    case 4: return U"English ";
    case 5: return std::u32string(U"Hebrew\0", 7);
    default: return in.text(8);
  }
}

std::vector<Token> readTokens(Reader& in) {
  std::vector<Token> tokens;
  while (!in.empty()) {
    const bool letter = in.byte() & 1;
    if (letter) {
      std::u32string lang = readLang(in);
      tokens.emplace_back(Letter(in.text(6), std::move(lang)));
    } else {
      tokens.emplace_back(Punct(in.text(6)));
    }
  }
  return tokens;
}

std::u32string joined(const std::vector<std::u32string>& texts) {
  std::u32string out;
  for (const auto& t : texts) out += t;
  return out;
}

std::u32string joined(const std::vector<Token>& tokens) {
  std::u32string out;
  for (const auto& t : tokens) out += morvi::content(t);
  return out;
}

const std::u32string& langOf(const Token& t) { return std::get<Letter>(t).lang(); }

// Each token gets the group it ends up in: a lang for letters, none for
// punctuation that stays on its own. Punctuation with a letter on both sides
// joins the neighbour that is not of the mode's script when exactly one is,
// the left one when both are, and stays on its own when neither is; then
// neighbours of the same group are joined.
std::vector<std::u32string> referenceSegments(SegMode mode, const std::vector<Token>& tokens) {
  std::vector<std::optional<std::u32string>> group(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (morvi::isLetter(tokens[i])) {
      group[i] = langOf(tokens[i]);
    } else if (i > 0 && i + 1 < tokens.size() && morvi::isLetter(tokens[i - 1]) &&
               morvi::isLetter(tokens[i + 1])) {
      const bool left = morvi::matchesMode(mode, langOf(tokens[i - 1]));
      const bool right = morvi::matchesMode(mode, langOf(tokens[i + 1]));
      if (right) group[i] = langOf(tokens[i - 1]);
      else if (left) group[i] = langOf(tokens[i + 1]);
    }
  }
  std::vector<std::u32string> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i == 0 || group[i] != group[i - 1]) out.emplace_back();
    out.back() += morvi::content(tokens[i]);
  }
  return out;
}

void checkMode(SegMode mode, const std::vector<Token>& tokens) {
  const std::u32string all = joined(tokens);
  bool noEmpty = true;
  for (const auto& t : tokens) noEmpty = noEmpty && !morvi::content(t).empty();

  const std::vector<Token> attached = morvi::attachPunct(mode, tokens);
  check(joined(attached) == all);
  check(attached.size() <= tokens.size());

  const std::vector<std::u32string> segs = morvi::segments(mode, tokens);
  check(joined(segs) == all);
  check(segs.size() <= tokens.size());
  check(segs.empty() == tokens.empty());
  if (noEmpty)
    for (const auto& s : segs) check(!s.empty());
  check(segs == morvi::mergeRuns(attached));
  check(segs == referenceSegments(mode, tokens));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::vector<Token> tokens = readTokens(in);

  const std::vector<std::u32string> runs = morvi::mergeRuns(tokens);
  check(joined(runs) == joined(tokens));
  check(runs.size() <= tokens.size());

  checkMode(SegMode::SegHebrew, tokens);
  checkMode(SegMode::SegEnglish, tokens);
  return 0;
}
