#include "utf8_lines.hpp"

#include <array>
#include <cstdint>

#include "chars.hpp"
#include "pipeline.hpp"
#include "utf8.hpp"

namespace morvi {

namespace {

// What the fused pass needs to know of a code point: whether sanitize drops
// it, and its class as the layouts see it.
enum class Kind : std::uint8_t { Dropped, NonWord, Hebrew, English, OtherLetter };

constexpr bool isWord(Kind k) noexcept { return k >= Kind::Hebrew; }

Kind kindOf(char32_t cp) noexcept {
  if (isHebrewChar(cp)) return Kind::Hebrew;
  if (isEnglishChar(cp)) return Kind::English;
  if (isLetterChar(cp)) return Kind::OtherLetter;
  return isKeptChar(cp) ? Kind::NonWord : Kind::Dropped;
}

// ASCII by table: most bytes of most text.
constexpr std::array<Kind, 128> kAsciiKinds = [] {
  std::array<Kind, 128> kinds{};
  for (char32_t c = 0; c < 128; ++c) {
    const bool english = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    const bool kept = (c >= 0x20 && c < 0x7F) || (c >= 0x09 && c <= 0x0D);
    kinds[c] = english ? Kind::English : kept ? Kind::NonWord : Kind::Dropped;
  }
  return kinds;
}();

constexpr std::array<char, 128> kMirrored = [] {
  std::array<char, 128> bytes{};
  for (char32_t c = 0; c < 128; ++c) bytes[c] = static_cast<char>(mirrorBracket(c));
  return bytes;
}();

struct CodePoint {
  Kind kind;
  std::size_t length;
};

class Line {
 public:
  explicit Line(std::string_view s) : s_(s) {}
  std::size_t size() const noexcept { return s_.size(); }

  // The code point that starts at i.
  CodePoint at(std::size_t i) const noexcept {
    const unsigned b0 = byte(i);
    if (b0 < 0x80) return {kAsciiKinds[b0], 1};
    // The Hebrew letters are U+05D0..U+05EA: D7 90..D7 AA.
    if (b0 == 0xD7 && byte(i + 1) >= 0x90 && byte(i + 1) <= 0xAA) return {Kind::Hebrew, 2};
    std::size_t next = i;
    const char32_t cp = utf8::decodeNext(s_, next);
    return {kindOf(cp), next - i};
  }

  // Where the code point that ends at end starts.
  std::size_t startBefore(std::size_t end) const noexcept {
    std::size_t start = end - 1;
    while ((byte(start) & 0xC0) == 0x80) --start;
    return start;
  }

  // Copies the code point at i unless sanitize drops it; mirrors ASCII when asked.
  template <bool mirror>
  char* put(std::size_t i, CodePoint c, char* to) const noexcept {
    if (c.kind == Kind::Dropped) return to;
    if (c.length == 1) {
      *to++ = mirror ? kMirrored[byte(i)] : s_[i];
      return to;
    }
    for (std::size_t k = 0; k < c.length; ++k) *to++ = s_[i + k];
    return to;
  }

 private:
  unsigned byte(std::size_t i) const noexcept { return static_cast<unsigned char>(s_[i]); }
  std::string_view s_;
};

// "-b": every Hebrew chain (from a Hebrew letter to the last Hebrew letter
// that only non-word characters separate from it) reversed; all else in place.
char* layOutLtr(const Line& line, char* to) {
  std::size_t i = 0;
  while (i < line.size()) {
    const CodePoint c = line.at(i);
    if (c.kind != Kind::Hebrew) {
      to = line.put<false>(i, c, to);
      i += c.length;
      continue;
    }
    std::size_t end = i + c.length;
    for (std::size_t j = end; j < line.size();) {
      const CodePoint d = line.at(j);
      j += d.length;
      if (d.kind == Kind::Hebrew) {
        end = j;
      } else if (isWord(d.kind)) {
        break;
      }
    }
    for (std::size_t k = end; k > i;) {
      k = line.startBefore(k);
      to = line.put<false>(k, line.at(k), to);
    }
    i = end;
  }
  return to;
}

// "-a": the line read backwards, except that every English chain keeps its
// order; brackets mirrored throughout.
char* layOutRtl(const Line& line, char* to) {
  std::size_t k = line.size();
  while (k > 0) {
    const std::size_t start = line.startBefore(k);
    const CodePoint c = line.at(start);
    if (c.kind != Kind::English) {
      to = line.put<true>(start, c, to);
      k = start;
      continue;
    }
    std::size_t first = start;
    for (std::size_t j = start; j > 0;) {
      j = line.startBefore(j);
      const Kind kind = line.at(j).kind;
      if (kind == Kind::English) {
        first = j;
      } else if (isWord(kind)) {
        break;
      }
    }
    for (std::size_t i = first; i < k;) {
      const CodePoint d = line.at(i);
      to = line.put<true>(i, d, to);
      i += d.length;
    }
    k = first;
  }
  return to;
}

}  // namespace

void visualLineUtf8(Direction direction, std::string_view text, std::string& out) {
  // The result is never longer than the line: the pass only drops and moves.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  const Line line(text);
  char* to = out.data() + start;
  char* end = direction == Direction::Rtl ? layOutRtl(line, to) : layOutLtr(line, to);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace morvi
