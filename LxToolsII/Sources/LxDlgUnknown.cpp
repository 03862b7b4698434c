/*
 * Groups sprites under one parent and funnels their messages to the dialog's own listeners.
 * AddChild makes both connections, the link that places the element under the dialog and the
 * listener entry that brings its messages to ListenToMessage, which filters them and rebroadcasts
 * them under the dialog id. MakeFrame can add a drawn background and a close button, which joins
 * through the same AddChild path.
 */
#include "LxToolsII/Sources/LxDlgUnknown.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxStdButton.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"

namespace {

PexaRGBColor Grey(float level)
{
    return PexaFloatColor{level, level, level, 1.0f}.ToRGB();
}

}  // namespace

LxDlgUnknown::LxDlgUnknown()
{
    SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
}

LxDlgUnknown::~LxDlgUnknown()
{
    // The sprite must let go of the picture before it is deleted, or the base destructors would
    // run with a dangling canvas.
    if (fFrame) {
        SetCanvas(nullptr);
        delete fFrame;
        fFrame = nullptr;
    }
}

// A null world or viewport is stored but skips its link; layer and window are only remembered.
void LxDlgUnknown::Attach(PexaWorld* world, PexaViewport* viewport, PexaLayer* layer, PexaWinWindow* window)
{
    fWorld = world;
    fViewport = viewport;
    fLayer = layer;
    fWindow = window;
    if (world)
        LinkToWorld(world);
    if (viewport)
        JoinViewport(viewport);
}

// The element must not be null; the result is true in every case.
bool LxDlgUnknown::AddChild(LxSprite* element)
{
    element->LinkToWorld(this);
    element->AddListener(this);
    return true;
}

LxSprite* LxDlgUnknown::FindChild(const std::string& name) const
{
    // Children that are not sprites have no element name and are passed over; with duplicate names
    // the earliest wins.
    for (PexaElement* child : GetChildren()) {
        auto* sprite = dynamic_cast<LxSprite*>(child);
        if (sprite && sprite->GetElementName() == name)
            return sprite;
    }
    return nullptr;
}

LxAnimation* LxDlgUnknown::FindAnimation(const std::string& name) const
{
    return FindChildOf<LxAnimation>(name);
}

LxButton* LxDlgUnknown::FindButton(const std::string& name) const
{
    return FindChildOf<LxButton>(name);
}

LxImage* LxDlgUnknown::FindImage(const std::string& name) const
{
    return FindChildOf<LxImage>(name);
}

LxMovie* LxDlgUnknown::FindMovie(const std::string& name) const
{
    return FindChildOf<LxMovie>(name);
}

void LxDlgUnknown::ListenToMessage(PexaMessageID id, void* data)
{
    if (!LxIsForwardedElementMessage(id))
        return;
    // The cast relies on forwarded messages carrying their sender as data. The callback lives on
    // the stack, so its address is valid only during the broadcast.
    LxDlgCallback callback(id, static_cast<LxSprite*>(data), 0);
    BroadcastMessage(fDialogId, &callback);
}

void LxDlgUnknown::MakeFrame(const std::string& title, uint16_t width, uint16_t height, bool closeButton)
{
    // A dialog already named, for example after its screen, keeps that name.
    if (fName.empty())
        fName = "DlgUnknownSprite";
    // Detach first, then delete: a second call replaces the picture without the sprite pointing at
    // the freed one.
    SetCanvas(nullptr);
    delete fFrame;
    fFrame = new PexaCanvas;
    const int32_t w = width, h = height;
    fFrame->SetSize(w, h, nullptr);
    fFrame->FillRect(Grey(0.8f), nullptr, 1, 0, 0xFFFFFFFFu);
    fFrame->DrawLine(Grey(0.4f), w - 1, 0, w - 1, h - 1, 1, 0);
    fFrame->DrawLine(Grey(0.4f), 0, h - 1, w - 1, h - 1, 1, 0);
    fFrame->DrawLine(Grey(0.93333334f), 0, 0, w, 0, 1, 0);
    fFrame->DrawLine(Grey(0.93333334f), 0, 0, 0, h, 1, 0);
    const PexaRect bar{2, 2, w - 2, 17};
    fFrame->FillRect(PexaFloatColor{0.6666667f, 0.6666667f, 1.0f, 1.0f}.ToRGB(), &bar, 1, 0, 0xFFFFFFFFu);
    SetCanvas(fFrame);

    LxCApplication* application = LxCApplication::GetInstance();
    // Without an application or font the title is left out, but the frame is still drawn.
    LxFont* font = application ? application->GetFont("default") : nullptr;
    if (font)
        LxDrawText(fFrame, title, 10, 5, font, 6, 7);

    if (!closeButton)
        return;
    // A repeated call finds the button of the earlier one and only moves it, so no second button
    // or listener entry appears.
    auto* button = dynamic_cast<LxStdButton*>(FindChild("Dlg_CloseStdButton"));
    if (!button) {
        button = new LxStdButton;
        button->SetFont(font);
        button->Redraw();
        button->SetElementName("Dlg_CloseStdButton");
        button->SetMessageNumber(LxMsgElement8);
        button->SetFixedButtonSize(12, 11);
        button->SetLabel("x");
        AddChild(button);
    }
    // Coordinates count from the dialog's centre: a 200 by 100 frame puts the button at (85, 35).
    button->SetPosition(static_cast<float>(w / 2 - 15), static_cast<float>(h / 2 - 15), -0.1f);
    SetDraggable(true, false);
}
