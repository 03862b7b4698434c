/*
 * Turns the raw messages of the registered buttons into broadcasts that carry the button's entry.
 * Register makes this object a listener of the button, ListenToMessage handles enter, leave and
 * click, and DoPeriodical drives the rest and blink timers. The hovered button and its watch are
 * shared: entering sets them, and Leave resets them after a leave or a click.
 */
#include "game/hub/chooser/CChooseBtn.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "game/hub/chooser/CChooseInhibiteur.h"

CChooseBtn::CChooseBtn()
{
    fBlinkWatch.Restart(0);
}

CChooseBtn::~CChooseBtn() = default;

void CChooseBtn::Register(LxButton* button, const ChooseButtonEntry& entry)
{
    if (!button)
        return;
    // Asked before operator[] creates the entry, so a button registered twice gets this listener
    // only once.
    const bool known = fEntries.contains(button);
    ChooseButtonEntry& e = fEntries[button];
    e = entry;
    e.button = button;
    if (!known)
        button->AddListener(this);
    if (!e.enabled)
        button->SetDisabled(true);
}

void CChooseBtn::SetBlink(LxButton* button, bool blink)
{
    const auto it = fEntries.find(button);
    if (it != fEntries.end())
        it->second.blink = blink;
}

void CChooseBtn::SetBlinkGroup(int32_t group, bool blink)
{
    for (auto& [button, entry] : fEntries)
        if (entry.group == group)
            entry.blink = blink;
}

const ChooseButtonEntry* CChooseBtn::Entry(LxButton* button) const
{
    const auto it = fEntries.find(button);
    return it == fEntries.end() ? nullptr : &it->second;
}

bool CChooseBtn::IsInhibited() const
{
    for (CChooseInhibiteur* i : fInhibitors)
        if (i && i->IsInhibiting())
            return true;
    return false;
}

void CChooseBtn::Leave(ChooseButtonEntry& entry)
{
    fHovered = nullptr;
    fHoverWatch.Stop();
    fHoverWatch.value = 0;
    BroadcastMessage(kLeft, &entry);
}

void CChooseBtn::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsInhibited())
        return;
    // The sender must pass an LxSprite pointer; a sprite that is no LxButton becomes null and is
    // ignored below.
    auto* button = dynamic_cast<LxButton*>(static_cast<LxSprite*>(data));
    const auto it = fEntries.find(button);
    if (!button || it == fEntries.end())
        return;
    ChooseButtonEntry& entry = it->second;
    switch (id) {
    case LxMsgMouseEnter:
        if (button->IsDisabled())
            return;
        fHovered = button;
        if (!entry.voice.key.empty())
            fHoverWatch.Restart(0);
        BroadcastMessage(kEntered, &entry);
        break;
    case LxMsgMouseLeave: Leave(entry); break;
    case LxMsgClick:
        if (button->IsDisabled())
            return;
        // A click ends the hover too, so no rest message follows it until the pointer enters
        // again.
        Leave(entry);
        // The clicked button is unchecked along with its group, so it must be checked after the
        // loop.
        for (auto& [b, e] : fEntries)
            if (e.group == entry.group)
                b->SetChecked(false);
        button->SetChecked(true);
        BroadcastMessage(kClicked, &entry);
        BroadcastMessage(button->GetMessageNumber(), button);
        break;
    default: break;
    }
}

void CChooseBtn::DoPeriodical()
{
    if (!fHoverWatch.stopped && fHoverWatch.Elapsed() >= kRestMs) {
        // Stopped before the broadcast, so one hover announces one rest.
        fHoverWatch.Stop();
        fHoverWatch.value = 0;
        const auto it = fEntries.find(fHovered);
        if (it != fEntries.end())
            BroadcastMessage(kRested, &it->second);
    }
    if (fBlinkWatch.Elapsed() >= kBlinkMs) {
        BlinkStep();
        fBlinkWatch.Restart(0);
    }
}

void CChooseBtn::BlinkStep()
{
    for (auto& [button, entry] : fEntries) {
        if (!entry.blink)
            continue;
        if (button->IsChecked()) {
            button->SetChecked(false);
            // Counted on the unchecking step: a count of 2 on an unchecked button takes four
            // steps, on, off, on, off, about 3 seconds.
            if (--entry.blinkCount <= 0)
                entry.blink = false;
        } else {
            button->SetChecked(true);
        }
    }
}
