// The sticker book's fixed controls: the clear-page animation (two clicks within 9 s clear the
// page), print, exit (through the transition to the garden, once the guide is quiet), undo and
// the two page arrows. It owns the category toolbar and the drawer, routes category choices to
// the drawer and has the guide speak a control's prompt when the pointer rests on it.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>

class CStarCPBottomToolbar;
class CStarCPLeftToolbar;
class CStarWindow;
class LxAnimation;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class LxSprite;

class CStarControlPanel : public PexaListener, public PexaBroadcaster {
public:
    CStarControlPanel(CStarWindow* board, LxDlgUnknown* dialog, const std::string& code, LxDBInterface* builder);
    ~CStarControlPanel() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void Update();
    void CheckHover();
    void SelectCategory(int32_t category);
    void OnPointerEnter(int32_t id);
    void OnPointerLeave(int32_t id);
    void OnClick(int32_t id);
    void SwapModeButtons();
    void UncheckSwatches();
    int32_t GetControlId(const LxSprite* element) const;

    void SetHasPortraits(bool has) { fHasPortraits = has; }
    bool HasPortraits() const { return fHasPortraits; }
    CStarCPBottomToolbar* GetDrawer() const { return fDrawer; }
    CStarCPLeftToolbar* GetCategoryToolbar() const { return fToolbar; }
    CStarWindow* GetBoard() const { return fBoard; }
    int32_t GetCurrentCategory() const { return fCurrentCategory; }
    void SetCurrentCategory(int32_t category) { fCurrentCategory = category; }
    int32_t GetClearAnimState() const { return fClearAnimState; }
    bool IsExitPending() const { return fExitPending; }
    bool IsClearConfirmationRunning() const { return !fClearConfirmation.stopped; }
    int32_t GetHoveredControl() const { return fHoveredControl; }
    bool IsHovering() const { return fHovering; }

private:
    void Build(LxDBInterface* builder);
    void SetClearAnimState(int32_t state);
    void OnAnimationEnd(int32_t id);
    void StopHover();

    bool fHasPortraits = false;
    CStarCPBottomToolbar* fDrawer = nullptr;
    CStarCPLeftToolbar* fToolbar = nullptr;
    LxDlgUnknown* fDialog;
    std::string fCode;
    LxAnimation* fClearAnim = nullptr;
    LxButton* fPrint = nullptr;
    LxButton* fExit = nullptr;
    LxButton* fUndo = nullptr;
    LxButton* fPrevious = nullptr;
    LxButton* fNext = nullptr;
    Stopwatch fClearConfirmation;
    Stopwatch fHover;
    int32_t fCurrentCategory = -1;
    int32_t fClearAnimState = 0;
    int32_t fHoveredControl = -1;
    bool fHovering = false;
    bool fExitPending = false;
    CStarWindow* fBoard;
};
