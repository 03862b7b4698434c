/*
 * Shows the credit pages one at a time, moved on by DoPeriodical. A page goes through fade-in,
 * display time and fade-out: fPage is the page on show or null between pages, fFadingIn tells the
 * direction of the fade, and fPageTime runs while the page stands still. LoadPages must fill the
 * list of names first, as an empty list ends the credits at once.
 */
#include "game/shell/CCreditsDlg.h"

#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Core/PexaEvent.h"

namespace {

// Cuts off the fraction: 1.0 gives 65535 and 0.5 gives 32767.
int32_t To16(float f)
{
    return static_cast<int32_t>(f * 65535.0f);
}
float From16(int32_t v)
{
    return static_cast<float>(v) / 65535.0f;
}

// The colour with every channel through the 16-bit scale and the alpha given.
PexaFloatColor WithAlpha(const PexaFloatColor& colour, int32_t alpha)
{
    PexaFloatColor out;
    out.red = From16(To16(colour.red));
    out.green = From16(To16(colour.green));
    out.blue = From16(To16(colour.blue));
    out.alpha = From16(alpha);
    return out;
}

}  // namespace

const char* const CCreditsDlg::kPages[12] = {
    "CRED_PAGE01_IMG", "CRED_PAGE02_IMG", "CRED_PAGE03_IMG", "CRED_PAGE04_IMG", "CRED_PAGE05_IMG", "CRED_PAGE06_IMG",
    "CRED_PAGE07_IMG", "CRED_PAGE08_IMG", "CRED_PAGE09_IMG", "CRED_PAGE10_IMG", "CRED_PAGE11_IMG", "CRED_PAGE12_IMG",
};

CCreditsDlg::CCreditsDlg() = default;

CCreditsDlg::~CCreditsDlg() = default;

void CCreditsDlg::LoadPages()
{
    fPageNames.assign(std::begin(kPages), std::end(kPages));
    for (const std::string& name : fPageNames)
        if (LxSprite* page = FindChild(name))
            page->Hide(true);
}

void CCreditsDlg::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgClick) {
        // The null check matters between pages, when fPage is null too and a click without a
        // sprite would match it.
        if (data && data == fPage)
            Skip();
    } else if (id == LxMsgKeyDown) {
        KeyDown(static_cast<const PexaEvent*>(data));
    }
}

void CCreditsDlg::KeyDown(const PexaEvent* event)
{
    if (event && event->character == ' ')
        Skip();
}

void CCreditsDlg::DoPeriodical()
{
    if (fSkip)
        BroadcastMessage(PexaMsgQuit, nullptr);
    if (!fPageTime.stopped) {
        if (fPageTime.Elapsed() < kDisplayMs)
            return;
        // The display time is over; the same call goes on to the first fade-out step.
        fPageTime.Stop();
    }
    if (!fPage) {
        NextPage();
        return;
    }
    if (fFadingIn) {
        if (FadeIn(fPage))
            return;
        fPageTime.Restart(0);
        fFadingIn = false;
        return;
    }
    if (FadeOut(fPage))
        return;
    fPage->Hide(true);
    fPage = nullptr;
    NextPage();
}

void CCreditsDlg::NextPage()
{
    // A name the screen has no page for is passed over (the screen is expected to hold all).
    while (!fPageNames.empty() && !fPage) {
        fPage = FindChild(fPageNames.front());
        fPageNames.pop_front();
    }
    if (!fPage) {
        BroadcastMessage(PexaMsgQuit, nullptr);
        return;
    }
    // Made transparent before it is unhidden, so the page does not flash up at full strength.
    MakeTransparent(fPage);
    if (fPage->GetHideCounter() != 0) {
        // Brings the hide counter to exactly one, whatever it was, so that the single Hide(false)
        // below shows the page. A counter of 3 takes two calls here.
        while (fPage->GetHideCounter() > 1)
            fPage->Hide(false);
        while (fPage->GetHideCounter() < 1)
            fPage->Hide(true);
        fPage->Hide(false);
    }
    fFadingIn = true;
}

// Returns true as long as it changed the alpha, and false on the call that finds it full. The last
// step is cut to exactly 65535, so the equality test is sure to be met; FadeOut does the same with
// 0.
bool CCreditsDlg::FadeIn(LxSprite* page)
{
    int32_t alpha = To16(page->GetColour().alpha);
    if (alpha == 65535)
        return false;
    alpha = alpha + kFadeStep > 65535 ? 65535 : alpha + kFadeStep;
    page->SetColour(WithAlpha(page->GetColour(), alpha));
    return true;
}

bool CCreditsDlg::FadeOut(LxSprite* page)
{
    int32_t alpha = To16(page->GetColour().alpha);
    if (alpha == 0)
        return false;
    alpha = alpha - kFadeStep < 0 ? 0 : alpha - kFadeStep;
    page->SetColour(WithAlpha(page->GetColour(), alpha));
    return true;
}

void CCreditsDlg::MakeTransparent(LxSprite* page)
{
    page->SetColour(WithAlpha(page->GetColour(), 0));
}
