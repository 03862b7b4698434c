/*
 * Flips the checked state of a set of buttons on a timer and reports to a listener at the end.
 * Each flasher enters itself in the shared set s_flashers and is driven by DoPeriodical; an
 * ending, timed or early, goes through the destructor, which checks whether the buttons and the
 * listener may still be touched.
 */
#include "game/common/CCmnCtrlFlashButtons.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxMessages.h"

#include <vector>

void CCmnCtrlFlashButtons::Flash(const std::set<LxButton*>& buttons, PexaMessagePort* listener, int32_t message,
                                 int32_t value, int32_t flashCount, int32_t periodMs)
{
    if (buttons.empty()) {
        if (listener)
            listener->ListenToMessage(message, reinterpret_cast<void*>(intptr_t(value)));
        return;
    }
    new CCmnCtrlFlashButtons(buttons, listener, message, value, flashCount, periodMs);
}

void CCmnCtrlFlashButtons::StopAll()
{
    // The destructor takes the flasher out of the set, so the loop starts again from begin()
    // instead of keeping an iterator.
    while (!s_flashers.empty())
        delete *s_flashers.begin();
}

void CCmnCtrlFlashButtons::StopButtons(const std::set<LxButton*>& buttons)
{
    if (buttons.empty())
        return;
    // A listener told of the end may start or stop flashers: the walk takes a copy and skips
    // any flasher that has gone meanwhile.
    const std::vector<CCmnCtrlFlashButtons*> walk(s_flashers.begin(), s_flashers.end());
    for (CCmnCtrlFlashButtons* flasher : walk) {
        if (!s_flashers.contains(flasher))
            continue;
        size_t held = 0;
        for (LxButton* b : buttons)
            held += flasher->fButtons.count(b);
        // A flasher of A, B and C matches a request for A and B, but a flasher of A alone does
        // not.
        if (held != buttons.size())
            continue;
        if (flasher->fToggles % 2 != 0 && !flasher->ButtonsGone()) {
            for (LxButton* b : buttons)
                b->SetChecked(!b->IsChecked());
            // An even count keeps the destructor from flipping the buttons a second time.
            ++flasher->fToggles;
        }
        delete flasher;
    }
}

CCmnCtrlFlashButtons::CCmnCtrlFlashButtons(const std::set<LxButton*>& buttons, PexaMessagePort* listener,
                                           int32_t message, int32_t value, int32_t flashCount, int32_t periodMs)
    : fButtons(buttons), fListener(listener), fMessage(message), fValue(value), fFlashCount(flashCount),
      fPeriod(periodMs)
{
    s_flashers.insert(this);
    for (LxButton* b : fButtons)
        b->AddListener(this);
    fWatch.Restart(0);
}

CCmnCtrlFlashButtons::~CCmnCtrlFlashButtons()
{
    const bool gone = ButtonsGone();
    if (!gone) {
        if (fToggles % 2 != 0)
            ToggleButtons();
        if (fListener)
            fListener->ListenToMessage(fMessage, reinterpret_cast<void*>(intptr_t(fValue)));
    }
    s_flashers.erase(this);
    DetachAll();
}

bool CCmnCtrlFlashButtons::ButtonsGone() const
{
    // Each button holds one attachment of the flasher; a destroyed button takes its own along.
    return size_t(CountAttachments()) != fButtons.size();
}

void CCmnCtrlFlashButtons::ToggleButtons()
{
    for (LxButton* b : fButtons)
        if (b != fHovered)
            b->SetChecked(!b->IsChecked());
}

void CCmnCtrlFlashButtons::DoPeriodical()
{
    if (ButtonsGone()) {
        delete this;
        return;
    }
    // The first toggle comes on the first pass; with 10 flashes at 500 ms the 20th toggle falls
    // due at 9500 ms and the end at 10000 ms. A late pass makes only one toggle, and the following
    // passes catch up.
    if (fWatch.Elapsed() < uint32_t(fToggles) * uint32_t(fPeriod))
        return;
    if (fToggles != 2 * fFlashCount) {
        ToggleButtons();
        ++fToggles;
        return;
    }
    delete this;
}

void CCmnCtrlFlashButtons::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgMouseEnter) {
        auto* button = dynamic_cast<LxButton*>(static_cast<LxSprite*>(data));
        if (!button || !fButtons.contains(button))
            return;
        fHovered = button;
        fTogglesAtEntry = fToggles;
        fStateAtEntry = button->IsChecked() ? 1 : 0;
    } else if (id == LxMsgMouseLeave) {
        if (!fHovered)
            return;
        // Makes up for the flips missed under the pointer: entered checked at toggle 3 and left at
        // toggle 6 gives 1 + 6 - 3 = 4, which is even, so unchecked.
        fHovered->SetChecked((fStateAtEntry + fToggles - fTogglesAtEntry) % 2 != 0);
        fHovered = nullptr;
    }
}
