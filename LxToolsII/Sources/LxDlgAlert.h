// A ready-made modal dialog built from a named screen of a screen database, in front of the
// screen that opens it. It closes itself, on the pass after a click on its element named
// "GLOB_OK" or "GLOB_CANCEL"; an alert whose screen has neither closes on a click anywhere on
// it, so that it can never trap the player. With a backdrop, a transparent surface as large as
// the screen lies under its elements, so the pointer reaches nothing behind the alert.
//
// The alert owns itself: its creator keeps no pointer to it and learns of the click only that
// the alert is gone. Its element messages are passed on under the id 101010 (clicks are not).
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"

#include <string>

class LxDBInterface;
class LxSurfaceElement;

class LxDlgAlert : public LxDlgUnknown, public PexaPeriodical {
public:
    LxDlgAlert(const std::string& screenName, LxDBInterface& builder, bool withBackdrop);
    ~LxDlgAlert() override;

    // 3040 goes to CheckCloseElement; everything else as for every dialog.
    void ListenToMessage(PexaMessageID id, void* data) override;
    // A click on GLOB_OK or GLOB_CANCEL asks for the close, a click on any other element takes
    // the request back; with neither element, any click asks for it.
    void CheckCloseElement(LxSprite* element);
    // Deletes the alert when its close was asked for.
    void DoPeriodical() override;

    bool IsCloseRequested() const { return fCloseRequested; }
    bool HasCloseElement() const { return fHasCloseElement; }
    LxSurfaceElement* GetBackdrop() const { return fBackdrop; }

    static constexpr const char* kOk = "GLOB_OK";
    static constexpr const char* kCancel = "GLOB_CANCEL";

private:
    bool fCloseRequested = false;
    bool fHasCloseElement = false;
    LxSurfaceElement* fBackdrop = nullptr;
};
