// The UTF-8 road with the laid-out text handed to a sink as it is, for the
// tests and the fuzz target, which look at what the road delivers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "utf8_text.hpp"

namespace morvi::test {

using LineSink = std::function<bool(std::string_view)>;

inline bool layOutTextUtf8(Direction direction, std::string_view utf8, const LineSink& sink) {
  const auto asItIs = [](std::string_view laidOut, std::string& out) { out += laidOut; };
  return morvi::layOutTextUtf8(direction, utf8, Delivery{asItIs, sink});
}

}  // namespace morvi::test
