// The sticker book's drawing board: the board dialog with its screen, the objects of the
// current page (the background among them) and their depths, the trash of objects taken off
// the page (deleted on the next pass), the selection frame, the paint colour, the guide, the
// control panel with its toolbars, the undo list (its second base) and the book of twenty
// pages, which it loads from and saves to T_StarCollages. The module calls DoPeriodical once
// per main-loop pass; every message it does not keep goes on to the module.
#pragma once

#include "engine/Core/PexaListener.h"
#include "game/database/Trn2Records.h"
#include "game/starstory/CStarUndo.h"
#include "game/starstory/StarStoryTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CStarControlPanel;
class CStarGuide;
class CStarObjOutsideRect;
class CStarObject;
class LxDBInterface;
class LxDlgUnknown;
class LxModule;
class PexaCanvas;

class CStarWindow : public PexaListener, public CStarUndo {
public:
    static constexpr const char* kGameDatabase = "Data\\General\\LxData.vdb";
    // The line printed under every page.
    static constexpr const char* kPrintCaption = "Made in the TRN2 sticker book. Pictures and program by the TRN2 team.";

    // Builds the screen, loads the book, shows page 0 and starts the welcome voice. module may
    // be none (the messages the board does not keep then go nowhere).
    CStarWindow(LxModule* module, LxDBInterface* builder);
    // Stores the page and saves the book, then takes the screen down.
    ~CStarWindow() override;

    // Objects of the current page.
    void AddObject(CStarObject* object);
    bool TakeOutObject(CStarObject* object);
    CStarObject* FindObject(int32_t id) const;
    void AddObjectInFront(CStarObject* object);
    void RenumberDepths();
    void ResetDepth() { fFrontDepth = kStarFirstDepth; }
    void SortByDepth();
    bool IsInFront(CStarObject* object) const;
    void PlaceObject(CStarObject* object, bool takeNewId, bool newDepth);
    void SetAllDraggable(bool on);
    int32_t TakeNextObjectId() { return fNextObjectId++; }

    void SetBackground(CStarObject* object, bool recordPrevious);
    void DiscardObject(CStarObject* object);
    void DiscardObjectById(int32_t id);
    void EmptyTrash();
    void ClearBoard();

    void ShowOutline();
    void ShowDefaultColors();
    void ReplayObjectColours(int32_t id) { ReplayObject(id, false); }

    void SetPaintColour(bool on, const StarColorRecord* colour, int32_t swatch);
    void MarkPressHandled() { fPressHandled = true; }

    void Select(CStarObject* object, bool addInFront);
    void UpdateSelectionFrame();

    void RequestPrint();
    bool IsGuideQuiet() const;
    void PrintPage();

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical();

    // Pages.
    void LoadBook();
    void SaveBook();
    void StorePage();
    void ShowPage(int32_t page);
    void CreateObject(const StarCollageRecord& record);
    void NextPage();
    void PreviousPage();
    void RemovePageRecords(int32_t page);
    void GetPageRecords(int32_t page, std::vector<StarCollageRecord>& out) const;
    bool PageHasRecords(int32_t page) const;
    int32_t LastUsedPage() const;
    void RenumberPage(int32_t source, int32_t target);
    void ClosePageGaps();
    bool IsPageEmpty() const { return fObjects.empty(); }
    bool IsNextPageUsed() const;
    bool IsPreviousPageUsed() const;
    void ResetObjectIds() { fNextObjectId = 0; }

    // Whether a board was built before in this run of the game (the welcome voice it gets).
    static bool HasWelcomed() { return sWelcomed; }
    static void ForgetWelcome() { sWelcomed = false; }

    bool IsBusy() const { return fBusy; }
    int32_t GetNextObjectId() const { return fNextObjectId; }
    int32_t GetCurrentPage() const { return fCurrentPage; }
    std::vector<StarCollageRecord>& GetBook() { return fBook; }
    const StarColorRecord* GetPaintColour() const { return fPaintColour.get(); }
    LxDBInterface* GetBuilder() const { return fBuilder; }
    const std::vector<CStarObject*>& GetObjects() const { return fObjects; }
    const std::vector<CStarObject*>& GetTrash() const { return fTrash; }
    CStarObject* GetBackground() const { return fBackground; }
    LxDlgUnknown* GetDialog() const { return fDialog; }
    CStarObjOutsideRect* GetSelectionFrame() const { return fFrame; }
    CStarGuide* GetGuide() const { return fGuide; }
    CStarControlPanel* GetControlPanel() const { return fPanel; }
    int32_t GetMode() const { return fMode; }
    void SetMode(int32_t mode) { fMode = mode; }
    float GetFrontDepth() const { return fFrontDepth; }
    bool IsPaintMode() const { return fPaintMode; }
    bool IsPrintRequested() const { return fPrintRequested; }
    bool IsPrinting() const { return fPrinting; }
    bool IsObjectInHand() const { return fObjectInHand; }
    void SetObjectInHand(bool inHand) { fObjectInHand = inHand; }
    // The last status of the print job (-1 before any print).
    int32_t GetLastPrintStatus() const { return fLastPrintStatus; }

    // The page composed as it would be printed (472 x 359), owned by the caller.
    PexaCanvas* ComposePage() const;

private:
    void CreateControlPanel();
    void StepSizeTo(CStarObject* object, int32_t percent);

    bool fBusy = false;
    int32_t fNextObjectId = 0;
    int32_t fCurrentPage = 0;
    std::vector<StarCollageRecord> fBook;
    std::unique_ptr<StarColorRecord> fPaintColour;
    LxDBInterface* fBuilder = nullptr;
    std::vector<CStarObject*> fObjects;
    std::vector<CStarObject*> fTrash;
    CStarObject* fBackground = nullptr;
    LxDlgUnknown* fDialog = nullptr;
    LxModule* fModule = nullptr;
    CStarObjOutsideRect* fFrame = nullptr;
    CStarGuide* fGuide = nullptr;
    CStarControlPanel* fPanel = nullptr;
    int32_t fMode = kStarModeDefaultColours;
    float fFrontDepth = kStarFirstDepth;
    bool fPaintMode = false;
    bool fPrintRequested = false;
    bool fPrinting = false;
    bool fPressHandled = false;
    bool fObjectInHand = false;
    bool fPressSeen = false;
    int32_t fLastPrintStatus = -1;

    static inline bool sWelcomed = false;
};
