// The offscreen buffer of the DirectDraw video engine: the same DIB section as the GDI
// buffer, copied onto the engine's back surface (or primary surface when it does not flip)
// while the engine holds the screen exclusively, and into the window otherwise.
#pragma once

#include "engine/Os/MSWindows/DirectX/PexaDXScreen.h"
#include "engine/Os/MSWindows/Graphics/Core/PexaWinOffscreenBuffer.h"

class PexaDXOffscreenBuffer : public PexaWinOffscreenBuffer {
public:
    // How many times a surface that answers "still drawing" is asked again for a device
    // context before the frame is given up.
    static constexpr int kStillDrawingRetries = 1000;

    PexaDXOffscreenBuffer(PexaVideoEngine* engine, const PexaDXScreen* screen, int32_t width, int32_t height,
                          int32_t format);

    // Not exclusive: as the GDI buffer. Exclusive: through the target surface's device context;
    // a lost surface is restored (primary, and back when flipping) and the frame not drawn; any
    // other surface failure, or a surface still drawing after the retries, skips the frame.
    void DrawTo(HWND window, int32_t x, int32_t y) override;

private:
    const PexaDXScreen* mScreen;
};
