#pragma once

#include "imaging/Image.h"

namespace vq {

inline constexpr int kOverviewWidth = 199;
inline constexpr int kOverviewHeight = 127;

// Box-average reduction of src into dst (resized to 199 x 127 and filled white first).
// sx = W / 199 and sy = H / 127 as reals; overview pixel (i, r) for r < 126 and
// i < 198 averages rows trunc(r * sy) while row < (r + 1) * sy and columns likewise,
// each channel truncated. The last row and column stay white. Returns false, leaving
// dst untouched, when src is empty or narrower or lower than the overview.
bool ReduceOverview(const Image& src, Image& dst);

// The straightforward form, the reference for ReduceOverview.
bool ReduceOverviewReference(const Image& src, Image& dst);

}  // namespace vq
