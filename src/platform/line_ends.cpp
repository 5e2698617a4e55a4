#include "line_ends.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "parallel.hpp"

namespace morvi::platform {

namespace {

// Where the first CR is, or the size. Most text has none, so a large text
// is searched in parts at once.
std::size_t firstCr(std::string_view s) {
  const std::size_t parts = partsFor(s.size());
  const std::size_t partSize = s.size() / parts + 1;
  std::vector<std::size_t> found(parts, s.size());
  const auto search = [&](std::size_t k) {
    const std::string_view part = s.substr(std::min(s.size(), k * partSize), partSize);
    if (const void* cr = std::memchr(part.data(), '\r', part.size())) {
      found[k] = static_cast<std::size_t>(static_cast<const char*>(cr) - s.data());
    }
  };
  inParallel(parts, search);
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

void foldCrLf(std::string& s) {
  std::size_t out = firstCr(s);
  for (std::size_t in = out; in < s.size(); ++in) {
    if (s[in] == '\r' && in + 1 < s.size() && s[in + 1] == '\n') continue;
    s[out++] = s[in];
  }
  s.resize(out);
}

}  // namespace morvi::platform
