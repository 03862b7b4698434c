// Draws the player's eye to a set of buttons: their checked state is toggled on and off a
// number of times at a fixed period, a button the pointer is on is left out while it is there,
// and at the end every button is put back the way it was and a listener is told. A flasher
// owns itself: Flash makes it, it deletes itself when done, StopAll and StopButtons end it early.
//
// A flasher never touches a button that has gone: when any of its buttons is destroyed (its
// screen was taken down), the flasher ends on its next pass without touching its buttons and
// without telling its listener, which went with the screen.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <set>

class LxButton;

class CCmnCtrlFlashButtons : public PexaListener, public PexaPeriodical {
public:
    static constexpr int32_t kFlashCount = 10;
    static constexpr int32_t kFlashPeriod = 500;  // ms per toggle

    // Flashes the buttons flashCount times (two toggles each), one toggle every periodMs; when
    // done, listener->ListenToMessage(message, value). An empty set tells the listener at once.
    static void Flash(const std::set<LxButton*>& buttons, PexaMessagePort* listener, int32_t message, int32_t value,
                      int32_t flashCount, int32_t periodMs);
    // Ends every flasher (each puts its buttons back and tells its listener).
    static void StopAll();
    // Ends every flasher that flashes all the given buttons; a button flashed alone is put back
    // in its starting state first.
    static void StopButtons(const std::set<LxButton*>& buttons);

    // The live flashers.
    static const std::set<CCmnCtrlFlashButtons*>& Flashers() { return s_flashers; }

    // 3000 and 3010 from its buttons: the pointer entered or left one.
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    int32_t GetToggles() const { return fToggles; }
    const std::set<LxButton*>& GetButtons() const { return fButtons; }

private:
    CCmnCtrlFlashButtons(const std::set<LxButton*>& buttons, PexaMessagePort* listener, int32_t message,
                         int32_t value, int32_t flashCount, int32_t periodMs);
    // Puts the buttons back (when they are all still there) and tells the listener.
    ~CCmnCtrlFlashButtons() override;

    void ToggleButtons();
    // True when one of the buttons has been destroyed since the flasher began.
    bool ButtonsGone() const;

    static inline std::set<CCmnCtrlFlashButtons*> s_flashers;

    std::set<LxButton*> fButtons;
    PexaMessagePort* fListener;
    int32_t fMessage;
    int32_t fValue;
    int32_t fFlashCount;
    int32_t fPeriod;
    Stopwatch fWatch;
    int32_t fToggles = 0;
    LxButton* fHovered = nullptr;
    int32_t fTogglesAtEntry = 0;
    uint8_t fStateAtEntry = 0;
};
