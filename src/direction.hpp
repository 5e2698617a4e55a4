// Which of the two layouts a run uses: the choice the option makes, shared by
// the code-point road and the UTF-8 road.
#pragma once

namespace morvi {

enum class Direction { Rtl, Ltr };  // "-a", "-b"

}  // namespace morvi
