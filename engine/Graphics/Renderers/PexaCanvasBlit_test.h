// Test interface of the canvas blits.
#pragma once

namespace PexaCanvasBlitTest {

// Chooses the widest row kernels the processor offers (the default) or the narrow ones that
// every x86-64 processor has, so that tests can hold both to the same results. Returns whether
// wide kernels are now in use.
bool UseWideKernels(bool wide);

}  // namespace PexaCanvasBlitTest
