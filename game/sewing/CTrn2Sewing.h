// The sewing room: the dresses of the web list page as previews, three to a page; the player
// pages left and right, downloads the dresses of the shown page and leaves to the garden by the
// dragonfly. First come the previews the picture store does not hold yet, one a main-loop pass;
// then, after the player agreed, the 25 pictures of each dress behind a progress bar, one file a
// pass. A dress whose pictures all arrived is registered as a
// whole-dress garment, so that the dressing engine offers it from then on.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "game/sewing/CSewingAssetDownloader.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCmnInternet;
class CSewingAsset;
class CSewingDownload;
class CSewingVO;
class LxDlgUnknown;
class LxSprite;
class PexaCanvas;
struct DownloadRecord;

class CTrn2Sewing : public LxModule, public PexaListener, public PexaPeriodical {
public:
    static constexpr int32_t kPageSize = 3;
    static constexpr int32_t kFillWidth = 163;
    static constexpr uint32_t kAlertFlags = 0x42031;  // OK and Cancel, warning, task-modal, topmost
    static constexpr int32_t kAlertCancel = 2;
    static constexpr float kSlotX[kPageSize] = {-317.0f, -108.0f, 101.0f};
    static constexpr float kSlotY = -192.0f, kSlotZ = -10.0f;

    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    // (The dresses' own pictures are in a list of their own, Data\General\LxData.pxt.)
    static constexpr const char* kResourceFiles[] = {"Data\\Download\\SewingRoomVOF.pxt", "Data\\Main\\MainGI.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";

    CTrn2Sewing();
    ~CTrn2Sewing() override;

    // Called by the list reader for every record, in page order. A dress installed already is
    // not offered again.
    void AddAsset(std::unique_ptr<DownloadRecord> record);
    // The downloader tells that a dress has all its pictures.
    void MarkDownloaded(int32_t dressIndex);

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    // The width of the progress fill for a percentage.
    static int32_t FillWidth(int32_t percent);

    // What tests look at.
    int32_t PreviewCount() const { return int32_t(fPreviews.size()); }
    int32_t FirstIndex() const { return fFirst; }
    CSewingAsset* Preview(int32_t index) const { return fPreviews[size_t(index)].get(); }
    bool IsDownloading() const { return fDownloading; }
    bool IsFetchingPreviews() const;
    LxDlgUnknown* Dialog() const { return fDialog.get(); }
    LxDlgUnknown* ProgressDialog() const { return fProgress; }
    CSewingVO* Voice() const { return fVoice.get(); }
    int32_t LastFillWidth() const { return fLastFillWidth; }
    int32_t LastPercent() const { return fLastPercent; }
    LxPXTDatabase& PictureStore() { return fStore; }
    const CSewingAssetDownloader& Downloader() const { return fDownloader; }

private:
    void LoadData();
    void CreateDialog();
    void InitPaging();
    void LayoutPage();
    void OnClick(LxSprite* element);
    void OnMouseEnter(LxSprite* element);
    void OnMouseLeave(LxSprite* element);
    void RequestDownload();
    void StartDownload();
    void FetchNextPreview();
    void DisableButtons();
    void EnableButtons();
    void ShowProgressBar();
    void HideProgressBar();
    void SetProgress(int32_t percent);
    void RedrawFill(int32_t width);
    void SaveDownloadRows();
    void RegisterDownloads();
    void MarkImported();
    std::string Text(const char* name);

    LxVDKDatabase fScreens;
    LxPXTDatabase fResources;
    LxDBInterface fBuilder;
    LxPXTDatabase fStore;  // entry 0: the shared pictures, read and write
    std::unique_ptr<CSewingDownload> fList;
    std::unique_ptr<LxDlgUnknown> fDialog;
    LxDlgUnknown* fProgress = nullptr;  // owned while a download runs
    PexaCanvas* fFillCanvas = nullptr;  // one lock held
    PexaCanvas* fFillCopy = nullptr;    // owned
    std::vector<std::unique_ptr<CSewingAsset>> fPreviews;
    int32_t fFirst = 0;
    int32_t fLastFillWidth = 0;
    int32_t fLastPercent = 0;
    std::unique_ptr<CSewingVO> fVoice;
    std::unique_ptr<CCmnInternet> fPreviewClient;
    bool fLeaveRequested = false;
    bool fIntroPlaying = false;
    CSewingAssetDownloader fDownloader;
    bool fDownloading = false;
    bool fProgressShown = false;
    bool fNothingOffered = false;
};
