#include "pipeline.hpp"

#include <algorithm>

#include "chars.hpp"
#include "layout.hpp"
#include "utf8.hpp"

namespace morvi {

std::u32string sanitize(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(out), isKeptChar);
  return out;
}

std::u32string stripLeading(std::u32string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), isWhiteSpaceChar);
  return std::u32string(first, text.end());
}

std::u32string stripReverse(std::u32string_view text) {
  std::u32string out = stripLeading(text);
  std::reverse(out.begin(), out.end());
  return out;
}

std::u32string trim(std::u32string_view text) { return stripReverse(stripReverse(text)); }

std::vector<std::u32string> splitLines(std::u32string_view text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find(U'\n', start);
    if (lf == std::u32string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::u32string joinLines(const std::vector<std::u32string>& lines) {
  std::u32string out;
  for (const auto& line : lines) {
    out += line;
    out += U'\n';
  }
  return out;
}

char32_t mirrorBracket(char32_t cp) noexcept {
  switch (cp) {
    case U'(': return U')';
    case U')': return U'(';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    default: return cp;
  }
}

std::u32string mirrorBrackets(std::u32string_view text) {
  std::u32string out(text);
  std::transform(out.begin(), out.end(), out.begin(), mirrorBracket);
  return out;
}

namespace {

template <class LayOut>
std::vector<std::u32string> layOutLines(std::u32string_view text, LayOut layOut) {
  std::vector<std::u32string> lines = splitLines(trim(sanitize(text)));
  std::transform(lines.begin(), lines.end(), lines.begin(), layOut);
  return lines;
}

}  // namespace

std::u32string textToVisualRtl(std::u32string_view text) {
  return mirrorBrackets(joinLines(layOutLines(text, toVisualRtl)));
}

std::u32string textToVisualLtr(std::u32string_view text) {
  return joinLines(layOutLines(text, toVisualLtr));
}

namespace {

bool isContent(char32_t cp) noexcept { return isKeptChar(cp) && !isWhiteSpaceChar(cp); }

// Sanitize-then-trim keeps exactly the stretch from the first to the last
// kept character that is not white space.
std::string_view trimUtf8(std::string_view s) {
  std::size_t first = s.size();
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t here = at;
    if (isContent(utf8::decodeNext(s, at))) {
      first = here;
      break;
    }
  }
  if (first == s.size()) return {};
  std::size_t end = s.size();
  while (end > first) {
    std::size_t start = end - 1;
    while ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t at = start;
    if (isContent(utf8::decodeNext(s, at))) break;
    end = start;
  }
  return s.substr(first, end - first);
}

// Decodes one line into buffer, dropping what sanitize drops, and returns
// its length. The buffer is reused from line to line and grows only for a
// line longer than any before it; it keeps room for the LF.
std::size_t decodeKept(std::string_view line, std::u32string& buffer) {
  if (buffer.size() <= line.size()) buffer.resize(line.size() + 1);
  char32_t* to = buffer.data();
  for (std::size_t at = 0; at < line.size();) {
    const auto b = static_cast<unsigned char>(line[at]);
    if (b < 0x80) {
      ++at;
      *to = b;
      to += (b >= 0x20 && b < 0x7F) || (b >= 0x09 && b <= 0x0D);
      continue;
    }
    const char32_t cp = utf8::decodeNext(line, at);
    *to = cp;
    to += isKeptChar(cp);
  }
  return static_cast<std::size_t>(to - buffer.data());
}

}  // namespace

bool layOutUtf8(Direction direction, std::string_view utf8, const LineSink& sink) {
  const std::string_view text = trimUtf8(utf8);
  std::u32string buffer;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    const std::size_t length = decodeKept(text.substr(start, lf - start), buffer);
    const std::span<char32_t> line(buffer.data(), length);
    if (direction == Direction::Rtl) {
      layOutRtlInPlace(line);
      std::transform(line.begin(), line.end(), line.begin(), mirrorBracket);
    } else {
      layOutLtrInPlace(line);
    }
    buffer[length] = U'\n';
    if (!sink(std::u32string_view(buffer.data(), length + 1))) return false;
    start = lf + 1;
  }
  return true;
}

}  // namespace morvi
