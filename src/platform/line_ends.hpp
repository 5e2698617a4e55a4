// Line ends of the text streams: CR LF is read as LF.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace morvi::platform {

// Each CR LF pair from `from` on read as LF, in place; any other CR stays.
// Returns the text's new size. `from` is best the first CR, before which
// nothing changes.
std::size_t foldCrLf(std::span<char> text, std::size_t from = 0) noexcept;

// The same for a whole string.
inline void foldCrLf(std::string& text) { text.resize(foldCrLf(std::span<char>(text))); }

}  // namespace morvi::platform
