// The GDI video engine: one video card, "MS-Windows GUI", with one mode, the desktop as it is;
// it never changes the display, lists only the software renderer, and frames reach the window
// through BitBlt from its offscreen buffers.
#pragma once

#include "engine/Engines/PexaVideoEngine.h"
#include "platform/win32/Win32Types.h"

class PexaWinVideoEngine : public PexaVideoEngine {
public:
    // Reads the display's size and depth once, for its one mode.
    explicit PexaWinVideoEngine(PexaEngineOwner* owner);
    ~PexaWinVideoEngine() override;

    // -701: the linked renderer is gone.
    void ListenToMessage(PexaMessageID id, void* data) override;

    const PexaVideoMode* GetCurrentVideoMode() override;
    bool IsFlipped() override;
    void LinkVideoCard(PexaVideoCard* card) override;
    void UnlinkVideoCard() override;
    // Bookkeeping only: the display keeps its mode.
    void SetVideoMode(const PexaVideoMode* mode) override;
    void GetScreenRect(PexaRect& out) override;
    void LinkRenderer(const PexaRendererDef* definition, int32_t flag) override;
    void UnlinkRenderer() override;
    PexaOffscreenBuffer* CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format) override;
    // The frame is in the window once the buffer drew itself: nothing to do.
    void Flip() override;

private:
    void RebuildRendererDefs();

    HDC mDisplay = nullptr;
};
