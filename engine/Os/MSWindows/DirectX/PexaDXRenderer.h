// The Direct3D renderer (renderer kind 2): the renderer chain built on Direct3D 7 through the
// DirectDraw video engine, whose DirectDraw and Direct3D objects, primary surface and (when it
// flips pages) back surface its targets share. It keeps the z-buffer depths asked for at link
// time, the Direct3D device it was linked with and whether that device is hardware.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderer.h"
#include "platform/directx/D3D7.h"

#include <cstdint>

class PexaDXVideoEngine;

class PexaDXRenderer : public PexaRenderer {
public:
    // flag: the z-buffer depths wanted (1 = 8 bits, 2 = 16, 4 = 24, 8 = 32, 0x10 = 64; 0 for
    // none); supported: the display depth suits the device.
    PexaDXRenderer(PexaDXVideoEngine* videoEngine, const PexaRendererDef* definition, int32_t flag, bool supported);
    ~PexaDXRenderer() override;

    // A Direct3D target (engine id 2).
    PexaRenderTarget* CreateTarget() override;

    PexaDXVideoEngine* GetDXVideoEngine() const { return mDXEngine; }
    uint16_t GetZBufferDepths() const { return mZBufferDepths; }
    const GUID& GetDeviceID() const { return mDeviceID; }
    bool IsHardware() const { return mHardware; }
    bool IsSupported() const { return mSupported; }

private:
    PexaDXVideoEngine* mDXEngine;
    uint16_t mZBufferDepths;
    GUID mDeviceID{};
    bool mHardware;
    bool mSupported;
};
