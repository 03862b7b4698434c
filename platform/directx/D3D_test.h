// Test interface of the Direct3D stand-in: switches that make it behave like other machines
// and drivers, and counts of live objects.
#pragma once

#include <cstdint>

namespace D3DTest {

// While hidden, Direct3D behaves as on a machine without OpenGL: it lists no device, no
// z-buffer format, and creates no device.
void HideOpenGL(bool hide);
// The next `count` vertex-buffer locks fail with DDERR_SURFACEBUSY.
void FailVertexBufferLocks(int count);
// The largest texture the devices report (2048 x 2048 by default).
void SetMaxTextureSize(uint32_t width, uint32_t height);
// Which texture formats the devices list, as a set: 1 X1R5G5B5, 2 R5G6B5, 4 A1R5G5B5,
// 8 X8R8G8B8, 0x10 A8R8G8B8, 0x20 A4R4G4B4 (all by default).
void SetTextureFormats(uint32_t formats);
int LiveDevices();
int LiveVertexBuffers();
// Switches back to defaults.
void Reset();

}  // namespace D3DTest
