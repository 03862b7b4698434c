// The windowed engine window: frame, caption, menu bar and size limits.
#pragma once

#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

class PexaWinSingleWindow : public PexaWinWindow {
public:
    // Unless doNotCreate, creates the Win32 window (shown when asked).
    PexaWinSingleWindow(PexaSupervisor* supervisor, bool show, bool doNotCreate = false);

    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    int32_t GetKind() override;
    // Requests the close; the only engine window also sends -100 to itself.
    void Close() override;
    void SetMenuBar(const PexaMenuItem* items) override;
    // Moves the client area's top-left corner to (x, y), keeping its size.
    void SetPosition(int16_t x, int16_t y) override;
    // Gives the client area this size, keeping the window's outer top-left corner.
    void SetSize(int16_t width, int16_t height) override;
    void SetMaxSize(int16_t width, int16_t height) override;
    void SetMinSize(int16_t width, int16_t height) override;
    void GetMaxSize(int16_t& width, int16_t& height) override;
    void GetMinSize(int16_t& width, int16_t& height) override;
    void UpdatePlacement() override;
    void BringToFront() override;
    bool IsForeground() override;
    void SetTitle(const char* text) override;
    void Show() override;
    void Hide() override;
    void SetBackground(const PexaRGBColor& colour) override;
    bool Create(bool show) override;
    void Destroy() override;

private:
    int16_t mMaxWidth = 30000, mMaxHeight = 30000;
    int16_t mMinWidth = 100, mMinHeight = 80;
};
