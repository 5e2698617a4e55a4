// The reference model, first step: a line cut into tokens. The program's
// own roads never call it; layout_test, the fuzz targets and the UTF-8 road's
// property tests compare those roads with the model. tokenize_test checks its
// laws on generated lines.
#pragma once

#include <string_view>
#include <vector>

#include "token.hpp"

namespace morvi {

// Cuts a line into its maximal runs of one class: Hebrew letters, ASCII
// letters and digits, other letters (each a Letter), and non-word characters
// (a Punct). The contents joined give back the line.
std::vector<Token> tokenize(std::u32string_view line);

}  // namespace morvi
