// A set of watched buttons: it keeps an entry per button (group, enabled and flashing state,
// sounds), makes the buttons of a group behave as radio buttons, flashes buttons, and turns
// the pointer's events into the screen's own messages, each with the button's entry as data
// (valid during the call):
//   7000 the pointer entered an enabled button, 7010 it left a button, 7040 an enabled button
//   was clicked, followed at once by the button's own message number (data: the button), and
//   7200 the pointer has rested more than 1999 ms on a button that has a hover voice.
// While the inhibitor reports a lock, pointer events are ignored.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/hub/mirror/MirrorButtonEntry.h"

#include <cstdint>
#include <map>

class CMirrorInhibiteur;
class LxButton;

constexpr int32_t kMirrorMsgEnter = 7000;
constexpr int32_t kMirrorMsgLeave = 7010;
constexpr int32_t kMirrorMsgClick = 7040;
constexpr int32_t kMirrorMsgRest = 7200;

class CMirrorBtn : public PexaListener, public PexaBroadcaster, public PexaPeriodical {
public:
    static constexpr uint32_t kRestMs = 1999;
    static constexpr uint32_t kFlashMs = 750;

    CMirrorBtn();
    ~CMirrorBtn() override;

    void SetInhibitor(CMirrorInhibiteur* inhibitor) { fInhibitor = inhibitor; }
    // Keeps a copy of the entry for the button and listens to it; a disabled entry disables the
    // button. No button: nothing is added.
    void AddButton(LxButton* button, const MirrorButtonEntry& entry);
    void SetEnabled(LxButton* button, bool enabled);
    // The checked state is left as it is.
    void SetFlashing(LxButton* button, bool flashing);
    // The entry of a watched button, or none.
    MirrorButtonEntry* Find(LxButton* button);
    bool IsWatched(LxButton* button) const { return fEntries.count(button) != 0; }

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    LxButton* GetHovered() const { return fHovered; }

private:
    void OnEnter(LxButton* button);
    void OnLeave(LxButton* button);
    void OnClick(LxButton* button);
    void FlashStep();
    static bool IsUsable(const MirrorButtonEntry& entry);

    std::map<LxButton*, MirrorButtonEntry> fEntries;
    Stopwatch fHoverClock;
    Stopwatch fFlashClock;
    LxButton* fHovered = nullptr;
    CMirrorInhibiteur* fInhibitor = nullptr;
};
