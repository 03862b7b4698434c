// Test interface of the pixel routines: choose which alpha-blend kernel runs, so that tests
// can hold every kernel to the same results.
#pragma once

namespace PexaPixelTest {

enum class Kernel { Best, Scalar, SSE2, AVX2 };

// Selects the alpha-blend kernel; Best restores the automatic choice. Returns false when the
// machine lacks what the kernel needs (the choice is then unchanged).
bool UseKernel(Kernel kernel);

}  // namespace PexaPixelTest
