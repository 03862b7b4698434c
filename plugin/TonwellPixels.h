// The face-tint pixel routines on a packed 32-bit DIB (header, then rows of blue, green,
// red, alpha; the first row in memory is the bottom row of the picture). Each leaves a
// picture it cannot read as one (another depth or layout, a top-down picture, a block too
// small for its header's size) as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tonwell {

// Truncation toward zero; a value with no int32 truncation (NaN, out of range) gives
// INT32_MIN, as the processor's own conversion does.
int32_t TruncToInt(float v);

void FillSkinColor(void* picture, size_t blockSize, float r, float g, float b, float neckHeight, float faceEdge);
void SetAlpha(void* picture, size_t blockSize, float r, float g, float b);
void ChangeBodyColor(void* picture, size_t blockSize, float r, float g, float b, float light);

}  // namespace tonwell
