// The drawer under the board: three thumbnails of the open category's pictures with two arrows
// that turn the list by one, or thirty colour swatches on two pages of fifteen. A thumbnail
// makes a new page object hang on the pointer (a background goes on the page at once); a
// swatch picks the board's paint colour. It slides open and shut at 70 units per second and
// reads its lists from the game database once.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/Trn2Records.h"

#include <cstdint>
#include <string>
#include <vector>

class CStarControlPanel;
class CStarObject;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class LxImage;
class LxSprite;

enum StarDrawerState : int32_t {
    kStarDrawerOpening = 1,
    kStarDrawerOpen = 2,
    kStarDrawerClosing = 3,
    kStarDrawerClosed = 4,
};

enum StarDrawerView : int32_t {
    kStarViewNothing = -1,
    kStarViewThumbnails = 0,
    kStarViewSwatches1 = 1,
    kStarViewSwatches2 = 2,
};

class CStarCPBottomToolbar : public PexaListener {
public:
    static constexpr int32_t kOpenY = -70;
    static constexpr int32_t kSpeed = 70;  // units per second

    CStarCPBottomToolbar(CStarControlPanel* panel, const std::string& code, LxDBInterface* builder);
    ~CStarCPBottomToolbar() override;

    void OpenAtOnce(int32_t category);
    void Open(int32_t category);
    void Close();
    void SwitchCategory(int32_t category);
    void Update();
    void UncheckSwatches();
    void CheckSwatch(int32_t id);
    void ListenToMessage(PexaMessageID id, void* data) override;
    int32_t GetControlId(const LxSprite* element) const;
    void OnClick(int32_t id);

    LxDlgUnknown* GetDialog() const { return fDialog; }
    int32_t GetSlideState() const { return fState; }
    int32_t GetPendingCategory() const { return fPending; }
    int32_t GetView() const { return fView; }
    int32_t GetCategory() const { return fCategory; }
    int32_t GetPage() const { return fPage; }
    const std::vector<std::string>& GetItems() const { return fItems; }
    const std::vector<StarColorRecord>& GetColours() const { return fColours; }
    LxButton* GetThumbnail(int32_t k) const { return fThumbnails[k]; }
    LxButton* GetSwatch(int32_t k) const { return fSwatches[k]; }
    LxImage* GetPreview(int32_t k) const { return fPreviews[k]; }
    LxButton* GetArrow(bool right) const { return right ? fRight : fLeft; }
    float GetY() const;

private:
    void Layout();
    void FillList(int32_t category);
    void ClearList();
    void Refresh();
    void ShowElement(LxSprite* element, bool show);
    void TakeThumbnail(int32_t slot);
    void SetY(float y);

    LxDlgUnknown* fDialog = nullptr;
    CStarControlPanel* fPanel;
    std::string fCode;
    LxDBInterface* fBuilder;
    int32_t fState = kStarDrawerClosed;
    int32_t fPending = -1;
    LxButton* fThumbnailToReset = nullptr;
    LxButton* fLeft = nullptr;
    LxButton* fRight = nullptr;
    LxButton* fThumbnails[3] = {};
    LxButton* fSwatches[30] = {};
    LxImage* fPreviews[3] = {};
    Stopwatch fSlide;
    int32_t fSlideRemainder = 0;  // units x ms not yet moved
    std::vector<std::string> fItems;
    int32_t fPage = 0;
    int32_t fCategory = -1;
    int32_t fView = kStarViewNothing;
    std::vector<StarColorRecord> fColours;
    std::vector<std::string> fBackgrounds;
    std::vector<std::string> fCharacters;
    std::vector<std::string> fStickers;
    std::vector<PortraitRecord> fPortraits;
};
