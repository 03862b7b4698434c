// The full-screen engine window: a popup that covers the screen area of its video card. It
// stays hidden (suspended) until its video engine reports the card linked.
#pragma once

#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

class PexaWinFullScreenWindow : public PexaWinWindow {
public:
    PexaWinFullScreenWindow(PexaSupervisor* supervisor, bool show);

    // -505 suspends, -504 resumes, -500 fits to the card; the rest as every engine window.
    void ListenToMessage(PexaMessageID id, void* data) override;

    int32_t GetKind() override;
    void UpdatePlacement() override;
    void BringToFront() override;
    bool IsForeground() override;
    void SetTitle(const char* text) override;
    void Show() override;
    void Hide() override;
    // Takes a video engine only while it has none.
    void AddDevice(PexaVideoEngine* engine) override;
    void RemoveDevice(PexaVideoEngine* engine) override;
    void SetBackground(const PexaRGBColor& colour) override;
    bool Create(bool show) override;
    void Destroy() override;
    virtual void DevicesChanged();
    virtual void Resume();
    virtual void Suspend();
    virtual void FitToCard();

    bool IsSuspended() const { return mSuspended; }

private:
    // The first device whose video card is linked, or none.
    PexaWinDevice* LinkedDevice();

    bool mSuspended = false;
};
