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
    // Exclusive: as DrawTo, for the part only. Not exclusive: the whole buffer, as the GDI
    // buffer copies it.
    void DrawPartTo(HWND window, int32_t x, int32_t y, const PexaRect& part) override;
    // Exclusive only: the last copy succeeded and the primary surface it went to (through the
    // flip that follows it, when flipping) is still there and not lost.
    bool ScreenShowsLastCopy() const override;
    // Exclusive only: the screen shows the last copy, and the copy before it (when flipping)
    // also went well into the same chain of surfaces.
    bool PagesHoldLastCopies() const override;

private:
    void Copy(HWND window, int32_t x, int32_t y, const PexaRect* part);

    const PexaDXScreen* mScreen;
    const IDirectDrawSurface7* mCopiedFor = nullptr;  // the primary of the last good copy
    int32_t mGoodCopies = 0;                          // good copies in a row into that chain
};
