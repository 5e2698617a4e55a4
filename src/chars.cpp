// The character classes are inline in chars.hpp; this file holds their only
// data, the generated Unicode 14.0.0 table.
#include "chars.hpp"

#include <cstdint>

#include "ucd_table.inc"
