// One dress offered by the sewing room: its record from the list, and the sprite that shows its
// preview picture. The preview is the picture stored by an earlier visit (a row of the
// downloads table with the same preview name), or one fetched from the server, one preview a
// main-loop pass, and imported into the shared picture store under its name.
#pragma once

#include "LxToolsII/Sources/LxSprite.h"
#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>
#include <string>

class CCmnInternet;
class CTrn2VdkDbase;
class LxPXTDatabase;
class PexaCanvas;

class CSewingAsset : public LxSprite {
public:
    // The largest preview picture taken (a slot of the page).
    static constexpr uint32_t kPreviewWidth = 208, kPreviewHeight = 320;

    CSewingAsset(std::unique_ptr<DownloadRecord> record, LxPXTDatabase* store, bool buildVirtualBase = true);
    ~CSewingAsset() override;

    // A downloads row with the record's preview name takes the record's place; when its preview
    // picture is not stored, the preview is fetched again.
    bool FindStoredDownload();
    // Fetches the preview and stores it, after the downloads row that names it; false (and the
    // preview is not available) when it does not arrive, is too large, does not read, or its
    // name belongs to a stored picture that no row of this dress names.
    bool DownloadPreview(CCmnInternet& client);
    // The first time: the record is refreshed from its downloads row and the stored preview
    // picture is shown.
    void ShowPreview();
    void SetPreviewCanvas(PexaCanvas* canvas);
    // Writes the record to the downloads table.
    void SaveRecord();

    DownloadRecord& Record() { return *fRecord; }
    bool IsAvailable() const { return fAvailable; }
    bool NeedsPreview() const { return fNeedsPreview; }
    bool IsShown() const { return fShown; }

private:
    static bool FindRow(CTrn2VdkDbase& game, const std::string& previewFile, DownloadRecord& row);

    std::unique_ptr<DownloadRecord> fRecord;
    LxPXTDatabase* fStore;  // not owned
    PexaCanvas* fShownCanvas = nullptr;  // one lock held while shown
    bool fAvailable = true;
    bool fNeedsPreview = false;
    bool fShown = false;
};
