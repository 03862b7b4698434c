// Test interface of the movie library.
#pragma once

#include <cstdint>

namespace QuickTimeTest {

// Frames decoded and frames drawn into a graphics world since the program started, by every
// movie: a test reads them before and after a step.
int64_t FramesDecoded();
int64_t FramesDrawn();

// Whether InitializeQTML has loaded the library and TerminateQTML has not yet let it go.
bool IsLoaded();

}  // namespace QuickTimeTest
