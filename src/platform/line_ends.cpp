/*
 * Drops each CR before an LF by compacting in place.
 */
#include "line_ends.hpp"

namespace morvi::platform {

std::size_t foldCrLf(std::span<char> s, std::size_t from) noexcept {
  std::size_t out = from;
  for (std::size_t in = from; in < s.size(); ++in) {
    // CR CR LF becomes CR LF.
    if (s[in] == '\r' && in + 1 < s.size() && s[in + 1] == '\n') continue;
    s[out++] = s[in];
  }
  return out;
}

}  // namespace morvi::platform
