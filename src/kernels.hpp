// The kernels of the UTF-8 road: small byte routines that come as twins with
// one contract, the scalar twin the reference (kernels_scalar.hpp) and the
// SSE2 twin only faster (kernels_sse2.hpp). The road calls them as kernels::,
// which names the SSE2 twins where the target has SSE2 and the build option
// MORVI_VECTOR is on, and the scalar ones otherwise. What ties the SSE2 twins
// to the reference: kernels_test compares each pair at every offset and
// length around the blocks of 16 and 64 bytes; utf8_line_test and
// utf8_blocks_test check the road at every block offset against the
// code-point road; the fuzz target fuzz_pipeline does so on any text.
#pragma once

#if MORVI_VECTOR && defined(__SSE2__)
#define MORVI_SSE2 1
#else
#define MORVI_SSE2 0
#endif

#include "kernels_scalar.hpp"
#if MORVI_SSE2
#include "kernels_sse2.hpp"
#endif

namespace morvi {

#if MORVI_SSE2
namespace kernels = sse2;
#else
namespace kernels = scalar;
#endif

}  // namespace morvi
