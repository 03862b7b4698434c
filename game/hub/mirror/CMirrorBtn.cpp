/*
 * Keeps one entry per watched button and turns pointer events into broadcasts that carry that
 * entry. ListenToMessage filters the events and hands them to the enter, leave and click handlers.
 * Entering a button starts the hover clock, leaving or clicking stops it, and DoPeriodical reads
 * that clock and the flash clock, so it has to be called regularly.
 */
#include "game/hub/mirror/CMirrorBtn.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "game/hub/mirror/CMirrorInhibiteur.h"

CMirrorBtn::CMirrorBtn()
{
    fHoverClock.Stop();
    fFlashClock.Restart();
}

CMirrorBtn::~CMirrorBtn()
{
    // The listener and broadcaster parts leave the buttons and drop this set's listeners.
    fEntries.clear();
}

void CMirrorBtn::AddButton(LxButton* button, const MirrorButtonEntry& entry)
{
    if (!button)
        return;
    MirrorButtonEntry& stored = fEntries[button] = entry;
    // Overwrites whatever button the caller left in the entry, because IsUsable dereferences this
    // pointer.
    stored.button = button;
    button->AddListener(this);
    if (!stored.enabled)
        button->SetDisabled(true);
}

void CMirrorBtn::SetEnabled(LxButton* button, bool enabled)
{
    if (MirrorButtonEntry* entry = Find(button)) {
        entry->enabled = enabled;
        button->SetDisabled(!enabled);
    }
}

void CMirrorBtn::SetFlashing(LxButton* button, bool flashing)
{
    if (MirrorButtonEntry* entry = Find(button))
        entry->flashing = flashing;
}

MirrorButtonEntry* CMirrorBtn::Find(LxButton* button)
{
    auto it = fEntries.find(button);
    return it == fEntries.end() ? nullptr : &it->second;
}

bool CMirrorBtn::IsUsable(const MirrorButtonEntry& entry)
{
    return entry.enabled && !entry.button->IsDisabled();
}

void CMirrorBtn::ListenToMessage(PexaMessageID id, void* data)
{
    if (fInhibitor && fInhibitor->IsInhibited())
        return;
    auto* button = dynamic_cast<LxButton*>(static_cast<LxSprite*>(data));
    // The handlers index fEntries with [], which would insert an empty entry for a button that was
    // never added.
    if (!button || !IsWatched(button))
        return;
    switch (id) {
    case LxMsgMouseEnter:
        OnEnter(button);
        break;
    case LxMsgMouseLeave:
        OnLeave(button);
        break;
    case LxMsgClick:
        OnClick(button);
        break;
    default:
        break;
    }
}

void CMirrorBtn::OnEnter(LxButton* button)
{
    MirrorButtonEntry& entry = fEntries[button];
    if (!IsUsable(entry))
        return;
    fHovered = button;
    if (!entry.cue.hoverVoice.empty())
        fHoverClock.Restart();
    BroadcastMessage(kMirrorMsgEnter, &entry);
}

void CMirrorBtn::OnLeave(LxButton* button)
{
    fHovered = nullptr;
    fHoverClock.Stop();
    fHoverClock.value = 0;
    BroadcastMessage(kMirrorMsgLeave, &fEntries[button]);
}

void CMirrorBtn::OnClick(LxButton* button)
{
    if (!IsUsable(fEntries[button]))
        return;
    // A click ends the hover first: the leave message precedes the click message, and a click
    // within the first 1999 ms cancels the hover voice.
    OnLeave(button);
    // A listener may have changed the set; the entry is looked up again.
    MirrorButtonEntry* entry = Find(button);
    if (!entry)
        return;
    for (auto& [other, e] : fEntries)
        if (e.group == entry->group)
            other->SetChecked(false);
    button->SetChecked(true);
    // Otherwise the next FlashStep would uncheck the button just chosen.
    entry->flashing = false;
    BroadcastMessage(kMirrorMsgClick, entry);
    BroadcastMessage(button->GetMessageNumber(), button);
}

void CMirrorBtn::DoPeriodical()
{
    if (!fHoverClock.stopped && fHoverClock.Elapsed() > kRestMs) {
        // Stopped before broadcasting, so one enter gives at most one rest message.
        fHoverClock.Stop();
        fHoverClock.value = 0;
        if (MirrorButtonEntry* entry = Find(fHovered))
            BroadcastMessage(kMirrorMsgRest, entry);
    }
    if (fFlashClock.Elapsed() >= kFlashMs) {
        FlashStep();
        fFlashClock.Restart();
    }
}

void CMirrorBtn::FlashStep()
{
    for (auto& [button, entry] : fEntries) {
        if (!entry.flashing)
            continue;
        if (button->IsChecked()) {
            button->SetChecked(false);
            // Only the step from checked to unchecked counts: an unchecked button with a count of
            // 2 goes on, off, on, off in four steps of 750 ms and ends unchecked.
            if (--entry.flashCount <= 0)
                entry.flashing = false;
        } else {
            button->SetChecked(true);
        }
    }
}
