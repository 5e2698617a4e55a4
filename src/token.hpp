// The reference model's values: a line is cut into runs, each a Letter or a
// Punct. Tokens are immutable values that own their text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace morvi {

// A run of word characters of one class. `lang` is "Hebrew", "English" or
// empty; after punctuation is attached it may also carry punctuation.
class Letter {
 public:
  Letter(std::u32string content, std::u32string lang)
      : content_(std::move(content)), lang_(std::move(lang)) {}
  const std::u32string& content() const noexcept { return content_; }
  const std::u32string& lang() const noexcept { return lang_; }

 private:
  std::u32string content_;
  std::u32string lang_;
};

// A run of characters that are not word characters. It has no `lang`.
class Punct {
 public:
  explicit Punct(std::u32string content) : content_(std::move(content)) {}
  const std::u32string& content() const noexcept { return content_; }

 private:
  std::u32string content_;
};

// A variant keeps the alternatives apart: a Punct is never a Letter with an
// empty lang, and lang can only be read after the token is known to be a Letter.
using Token = std::variant<Letter, Punct>;

inline bool isLetter(const Token& t) noexcept { return std::holds_alternative<Letter>(t); }
inline bool isPunct(const Token& t) noexcept { return std::holds_alternative<Punct>(t); }

inline const std::u32string& content(const Token& t) noexcept {
  return std::visit([](const auto& alt) -> const std::u32string& { return alt.content(); }, t);
}

// The script a layout treats as its own: SegHebrew for "-b", SegEnglish for "-a".
enum class SegMode { SegHebrew, SegEnglish };

}  // namespace morvi
