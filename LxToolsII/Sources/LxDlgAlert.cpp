/*
 * Builds the alert, attaches it to the application's world and viewport, and closes it in two
 * steps. A click message arrives through the listener call and only sets a flag; the later
 * periodical call reads that flag and deletes the alert. No element is therefore destroyed while
 * its own click is still being delivered.
 */
#include "LxToolsII/Sources/LxDlgAlert.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "engine/World/PexaLayer.h"

LxDlgAlert::LxDlgAlert(const std::string& screenName, LxDBInterface& builder, bool withBackdrop)
{
    PexaElement::Clear();  // no children; position and angles 0
    builder.BuildScreen(this, screenName, -1);
    // Needs the children BuildScreen has just created; the result is not updated for elements
    // added later.
    fHasCloseElement = FindChild(kOk) || FindChild(kCancel);
    LxCApplication* application = LxCApplication::GetInstance();
    Attach(application ? application->GetWorld() : nullptr, application ? application->GetViewport() : nullptr,
           nullptr, nullptr);
    fDialogId = LxMsgAlertDialog;
    PexaLayer* layer = application ? application->GetLayer() : nullptr;
    // The offset is the element count, taken before the backdrop joins: a layer at z 5 and four
    // elements give 9.
    mZ = (layer ? layer->GetPosition().z : 0.0f) + static_cast<float>(CountChildren());
    AddListener(this);  // its own re-broadcasts come back and are dropped
    if (!withBackdrop)
        return;
    fBackdrop = new LxSurfaceElement;
    const PexaRect rect = layer ? layer->GetRectangle() : PexaRect{};
    fBackdrop->GetSurface().SetSize(rect.Width(), rect.Height(), nullptr);  // raw 0: transparent
    fBackdrop->SetCanvas(&fBackdrop->GetSurface());
    fBackdrop->SetBlendFactors(6, 7);
    fBackdrop->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    AddChild(fBackdrop);
    if (application && application->GetMouseEvents())
        application->GetMouseEvents()->Reset();
}

LxDlgAlert::~LxDlgAlert() = default;

void LxDlgAlert::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgClick) {
        CheckCloseElement(static_cast<LxSprite*>(data));
        return;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

void LxDlgAlert::CheckCloseElement(LxSprite* element)
{
    // Without a sender, an earlier close request stays as it was.
    if (!element)
        return;
    const std::string& name = element->GetElementName();
    // An alert without a close element would be a dead end: any click closes it.
    fCloseRequested = !fHasCloseElement || name == kOk || name == kCancel;
}

void LxDlgAlert::DoPeriodical()
{
    if (!fCloseRequested)
        return;
    fCloseRequested = false;
    // Must stay the last statement, since no member exists afterwards; the alert therefore has to
    // come from new.
    delete this;
}
