#include "game/sewing/CSewingAsset.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/web/CCmnInternet.h"

#include <cstdio>
#include <vector>

namespace {
const char kGameDatabase[] = "Data\\General\\LxData.vdb";
}

CSewingAsset::CSewingAsset(std::unique_ptr<DownloadRecord> record, LxPXTDatabase* store, bool)
    : fRecord(std::move(record)), fStore(store)
{
    if (!FindStoredDownload())
        fNeedsPreview = true;
}

CSewingAsset::~CSewingAsset()
{
    if (fShownCanvas) {
        SetCanvas(nullptr);
        fShownCanvas->PexaDBObject::Unlock();
    }
}

bool CSewingAsset::FindRow(CTrn2VdkDbase& game, const std::string& previewFile, DownloadRecord& row)
{
    std::vector<DownloadRecord> rows;
    game.GetDownloads(rows);
    for (DownloadRecord& r : rows)
        if (r.PreviewFile == previewFile) {
            row = r;
            return true;
        }
    return false;
}

bool CSewingAsset::FindStoredDownload()
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    DownloadRecord row;
    if (!FindRow(game, fRecord->PreviewFile, row))
        return false;
    *fRecord = row;
    // A row whose preview picture is not there (a visit stopped between the two): the preview is
    // fetched again, under the name its own row gives it.
    PexaDataBase* pictures = fStore ? fStore->GetDatabase(0) : nullptr;
    if (pictures && !fRecord->PreviewFile.empty() && !pictures->ChunkExistsByName(kPexaCanvasClassID, fRecord->PreviewFile))
        fNeedsPreview = true;
    return true;
}

bool CSewingAsset::DownloadPreview(CCmnInternet& client)
{
    fNeedsPreview = false;
    fAvailable = false;
    PexaDataBase* pictures = fStore ? fStore->GetDatabase(0) : nullptr;
    const std::string& name = fRecord->PreviewFile;
    if (!pictures || name.empty())
        return false;
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    DownloadRecord row;
    const bool ownRow = FindRow(game, name, row);
    // Without a downloads row of its own, a stored picture of the preview's name is something
    // else's.
    if (!ownRow && pictures->ChunkExistsByName(kPexaCanvasClassID, name)) {
        std::fprintf(stderr, "sewing room: preview %s skipped: the game has a picture of that name\n", name.c_str());
        return false;
    }
    std::string why;
    const std::string landed = Trn2LandPicture(client, name, kPreviewWidth, kPreviewHeight, 1, why);
    if (landed.empty()) {
        std::fprintf(stderr, "sewing room: preview %s skipped: %s\n", name.c_str(), why.c_str());
        return false;
    }
    // The row comes before the picture: a visit stopped between the two leaves a row whose
    // preview the next visit fetches again, never a picture that no row names.
    if (!ownRow)
        game.SaveDownload(*fRecord);
    if (!CTrn2Database::LoadPngCanvas(name, landed, pictures, true, false)) {
        std::fprintf(stderr, "sewing room: preview %s skipped: the picture does not read\n", name.c_str());
        if (!ownRow)
            game.DeleteDownloadRows(*fRecord);
        return false;
    }
    fAvailable = true;
    return true;
}

void CSewingAsset::ShowPreview()
{
    if (fShown || !fStore)
        return;
    {
        CTrn2Database game(kGameDatabase, kLxSearchPath);
        DownloadRecord row;
        if (FindRow(game, fRecord->PreviewFile, row))
            *fRecord = row;
    }
    if (auto* canvas = static_cast<PexaCanvas*>(fStore->FindByName(kPexaCanvasClassID, fRecord->PreviewFile, 0)))
        SetPreviewCanvas(canvas);  // keeps the lock the search took while it is shown
    fShown = true;
}

void CSewingAsset::SetPreviewCanvas(PexaCanvas* canvas)
{
    SetAlignment(kPexaAlignStart, kPexaAlignStart);
    SetBlendFactors(6, 7);
    SetFlags(0x350);
    SetCanvas(canvas);
    SetSize(float(canvas->GetWidth()), float(canvas->GetHeight()));
    if (fShownCanvas && fShownCanvas != canvas)
        fShownCanvas->PexaDBObject::Unlock();
    fShownCanvas = canvas;
    while (GetHideCounter() > 0)
        Hide(false);
}

void CSewingAsset::SaveRecord()
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    game.SaveDownload(*fRecord);
}
