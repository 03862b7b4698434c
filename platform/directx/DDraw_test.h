// Test interface of the DirectDraw stand-in: what the display shows (see also
// User32Test::ShownFrame), and switches that make the device misbehave the way real
// drivers do.
#pragma once

#include <cstdint>

namespace DDrawTest {

// Every surface of every DirectDraw object becomes lost (as when another program takes the
// screen); Restore brings them back.
void LoseSurfaces();
// The next `count` Flip and GetDC calls answer DDERR_WASSTILLDRAWING (-1: every call, until
// set again to 0).
void SetStillDrawing(int count);
// Creating a flipping primary surface fails (a driver without page flipping).
void RefuseFlippingChain(bool refuse);
// Creating any primary surface fails with DDERR_OUTOFVIDEOMEMORY (no video memory left).
void RefusePrimarySurface(bool refuse);
// SetDisplayMode fails with DDERR_UNSUPPORTED (a mode the driver cannot set).
void FailSetDisplayMode(bool fail);
// DirectDrawCreateEx fails with DDERR_GENERIC.
void FailCreate(bool fail);
// Live DirectDraw objects and surfaces (to find leaks and double releases).
int LiveObjects();
int LiveSurfaces();
// Surfaces made so far (each back buffer of a flipping chain counts as one).
int SurfacesMade();
// The display mode last set by SetDisplayMode and not restored; 0, 0, 0 for the desktop's own.
void CurrentMode(uint32_t& width, uint32_t& height, uint32_t& bpp);
// Switches back to defaults (does not release objects).
void Reset();

}  // namespace DDrawTest
