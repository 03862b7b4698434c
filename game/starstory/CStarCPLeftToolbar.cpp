/*
 * Turns clicks on seven dialog buttons into category choices for the panel and colour-mode changes
 * on the board. Build finds the buttons by name and subscribes to them; ListenToMessage then maps
 * the sender to a control id, hands hovering to the panel and clicks to OnClick. A category click
 * ends in the panel's SelectCategory, which works the drawer. Update has to run regularly, since
 * it lets an armed mode click expire and switches the buttons off while the board is busy.
 */
#include "game/starstory/CStarCPLeftToolbar.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/StarStoryTypes.h"

CStarCPLeftToolbar::CStarCPLeftToolbar(CStarControlPanel* panel, LxDlgUnknown* dialog, const std::string& code)
    : fDialog(dialog), fCode(code), fPanel(panel)
{
    Build();
    // Only the button is checked here; the panel is not told. Its current category has to be set
    // to match before the first click, otherwise a click on the background button would uncheck it
    // here while SelectCategory opened the drawer.
    if (fButtons[0])
        fButtons[0]->SetChecked(true);
    fCurrentButton = kStarCtlBackground;
}

CStarCPLeftToolbar::~CStarCPLeftToolbar() = default;

void CStarCPLeftToolbar::Build()
{
    if (!fDialog)
        return;
    // The order is that of category ids 1 to 5, because GetButton indexes with id - 1. Code "NY"
    // makes the second name "STAR_NYCHARACTER".
    const std::string names[5] = {"STAR_BACKGROUND", "STAR_" + fCode + "CHARACTER", "STAR_COLOR", "STAR_PRINCPICT",
                                  "STAR_STICKER"};
    for (int i = 0; i < 5; ++i)
        fButtons[i] = fDialog->FindButton(names[i]);
    fOutline = fDialog->FindButton("STAR_OUTLINE");
    fDefaultColours = fDialog->FindButton("STAR_DEFAULTCOL");
    for (int i = 0; i < 5; ++i)
        if (fButtons[i]) {
            fButtons[i]->AddListener(this);
            fButtons[i]->SetFlags(fButtons[i]->GetFlags() | kPexaCanvasElementPixelHit);
            fButtons[i]->SetToggle(i != 3 || fPanel->HasPortraits());
        }
    for (LxButton* b : {fOutline, fDefaultColours})
        if (b) {
            b->AddListener(this);
            b->SetFlags(b->GetFlags() | kPexaCanvasElementPixelHit);
            b->SetToggle(false);
        }
    if (fOutline)
        fOutline->Hide(true);
}

LxButton* CStarCPLeftToolbar::GetButton(int32_t id) const
{
    if (id >= kStarCtlBackground && id <= kStarCtlSticker)
        return fButtons[id - 1];
    if (id == kStarCtlOutline)
        return fOutline;
    if (id == kStarCtlDefaultColours)
        return fDefaultColours;
    return nullptr;
}

int32_t CStarCPLeftToolbar::GetControlId(const LxSprite* element) const
{
    // A button the dialog lacks is stored as null, so without this test a null element would match
    // that button's id.
    if (!element)
        return kStarNoControl;
    for (int32_t id = kStarCtlBackground; id <= kStarCtlDefaultColours; ++id)
        if (GetButton(id) == element)
            return id;
    return kStarNoControl;
}

void CStarCPLeftToolbar::ListenToMessage(PexaMessageID id, void* data)
{
    CStarWindow* board = fPanel->GetBoard();
    if (board->IsBusy() || board->IsObjectInHand())
        return;
    const int32_t control = GetControlId(static_cast<const LxSprite*>(data));
    switch (id) {
    case LxMsgMouseEnter: fPanel->OnPointerEnter(control); break;
    case LxMsgMouseLeave: fPanel->OnPointerLeave(control); break;
    case LxMsgClick: OnClick(control); break;
    default: break;
    }
}

void CStarCPLeftToolbar::UncheckAll()
{
    // fCurrentButton is left alone, so a caller that clears the checks must also set it.
    for (LxButton* b : fButtons)
        if (b)
            b->SetChecked(false);
}

void CStarCPLeftToolbar::OnClick(int32_t id)
{
    CStarWindow* board = fPanel->GetBoard();
    CStarGuide* guide = board->GetGuide();
    if (id >= kStarCtlBackground && id <= kStarCtlSticker) {
        if (fCurrentButton == id) {
            UncheckAll();
            fCurrentButton = -1;
        } else {
            UncheckAll();
            if (id != kStarCtlPrincessPicture || fPanel->HasPortraits()) {
                if (LxButton* b = GetButton(id))
                    b->SetChecked(true);
                fCurrentButton = id;
            }
        }
        fPanel->SelectCategory(id);
        return;
    }
    if (id == kStarCtlOutline) {
        // The first click arms the stopwatch and plays the prompt; a second one acts if Update has
        // not stopped it yet. The outline button leads to the default colours, which is why its
        // prompt and its actions carry that name.
        if (fOutlineConfirmation.stopped) {
            fOutlineConfirmation.Restart();
            guide->PlayDefaultColorsAgain();
        } else {
            guide->Play(kStarSfxColour);
            fOutlineConfirmation.Stop();
            board->RecordDefaultColors();
            board->ShowDefaultColors();
            SwapModeButtons();
        }
    } else if (id == kStarCtlDefaultColours) {
        if (fDefaultConfirmation.stopped) {
            fDefaultConfirmation.Restart();
            guide->PlayOutlineAgain();
        } else {
            guide->Play(kStarSfxOutSticker);
            fDefaultConfirmation.Stop();
            board->RecordOutline();
            board->ShowOutline();
            SwapModeButtons();
        }
    }
}

void CStarCPLeftToolbar::ShowButton(LxButton* button)
{
    if (!button)
        return;
    // Hiding is counted, so a button hidden twice needs two Hide(false) calls before it shows.
    while (button->GetHideCounter() > 0)
        button->Hide(false);
}

void CStarCPLeftToolbar::SwapModeButtons()
{
    if (fOutlineShown) {
        if (fOutline)
            fOutline->Hide(true);
        ShowButton(fDefaultColours);
    } else {
        ShowButton(fOutline);
        if (fDefaultColours)
            fDefaultColours->Hide(true);
    }
    // The flag starts false to agree with Build, which hides the outline button; the two must stay
    // in step.
    fOutlineShown = !fOutlineShown;
}

void CStarCPLeftToolbar::SetEnabled(bool enabled)
{
    // Enabling assigns the whole flag word: pixel hit remains, and no-pick goes together with
    // whatever else was set. Disabling only adds no-pick.
    for (int32_t id = kStarCtlBackground; id <= kStarCtlDefaultColours; ++id)
        if (LxButton* b = GetButton(id))
            b->SetFlags(enabled ? kPexaCanvasElementPixelHit : (b->GetFlags() | kPexaCanvasElementNoPick));
}

void CStarCPLeftToolbar::Update()
{
    const bool busy = fPanel->GetBoard()->IsBusy();
    // fDisabled holds what was last applied, so the flags are written only when the busy state
    // changes.
    if (busy && !fDisabled) {
        SetEnabled(false);
        fDisabled = true;
    } else if (!busy && fDisabled) {
        SetEnabled(true);
        fDisabled = false;
    }
    for (Stopwatch* s : {&fOutlineConfirmation, &fDefaultConfirmation})
        if (!s->stopped && s->Elapsed() >= kStarConfirmMs)
            s->Stop();
}
