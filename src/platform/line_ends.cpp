#include "line_ends.hpp"

#include <cstring>

namespace morvi::platform {

void foldCrLf(std::string& s) {
  const char* found = static_cast<const char*>(std::memchr(s.data(), '\r', s.size()));
  if (!found) return;
  std::size_t out = static_cast<std::size_t>(found - s.data());
  for (std::size_t in = out; in < s.size(); ++in) {
    if (s[in] == '\r' && in + 1 < s.size() && s[in + 1] == '\n') continue;
    s[out++] = s[in];
  }
  s.resize(out);
}

}  // namespace morvi::platform
