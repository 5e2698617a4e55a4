#pragma once

#include <string>

namespace morvi::platform {

// Each CR LF pair read as LF, in place; any other CR stays.
void foldCrLf(std::string& utf8);

}  // namespace morvi::platform
