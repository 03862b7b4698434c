/*
 * Records what the renderer was linked with and makes the targets that read it back.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"

#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"

#include <cstring>

// Only the low 16 bits of flag are kept. Without a definition the device ID stays zeroed and the
// renderer counts as software.
PexaDXRenderer::PexaDXRenderer(PexaDXVideoEngine* videoEngine, const PexaRendererDef* definition, int32_t flag,
                               bool supported)
    : PexaRenderer(videoEngine, definition, flag), mDXEngine(videoEngine), mZBufferDepths(static_cast<uint16_t>(flag)),
      mHardware(definition && (definition->capabilities & 1) != 0 && supported), mSupported(supported)
{
    if (definition)
        std::memcpy(&mDeviceID, definition->deviceID, sizeof mDeviceID);
}

PexaDXRenderer::~PexaDXRenderer() = default;

PexaRenderTarget* PexaDXRenderer::CreateTarget()
{
    return new PexaDXRenderTarget(this);
}
