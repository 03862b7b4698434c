// How the Direct3D stand-in reaches the DirectDraw stand-in's surfaces. Not for the engine: it
// calls the interfaces of DDraw.h and D3D7.h only.
#pragma once

#include <cstdint>

#include "platform/directx/DDraw.h"

struct IDirect3D7;

namespace trn2ddraw {

struct SurfaceInfo {
    uint8_t* bits = nullptr;  // top row first
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    DDPIXELFORMAT format{};
    DWORD caps = 0;
    bool lost = false;
    uint64_t version = 0;  // moves on whenever the pixels may have changed
    IDirectDrawSurface7* zbuffer = nullptr;  // the attached z-buffer, not held
};

// The surface's memory and state as it is now; false for none.
bool Describe(IDirectDrawSurface7* surface, SurfaceInfo& out);
// The caller wrote the surface's memory: its version moves on, and a primary surface of the
// exclusive level shows it.
void Written(IDirectDrawSurface7* surface);

// The Direct3D object of a DirectDraw object (made by the Direct3D stand-in); none when
// Direct3D cannot be had.
IDirect3D7* CreateDirect3D(IDirectDraw7* directDraw);

}  // namespace trn2ddraw
