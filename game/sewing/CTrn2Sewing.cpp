/*
 * Runs the room in small steps: each DoPeriodical pass either takes one step of the running
 * download or, when there is none, fetches one missing preview. Clicks change the page, ask for a
 * download or note the wish to leave. A download knows its dresses by their index in fPreviews,
 * and fFirst tells which page it covers, so neither may change while fDownloading is set; paging
 * and preview fetching are both held back then. When the queue is empty, the page's rows are
 * saved, the finished dresses registered and the kept ones marked imported, in that order.
 */
#include "game/sewing/CTrn2Sewing.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CSewingAsset.h"
#include "game/sewing/CSewingVO.h"
#include "game/web/CCmnInternet.h"
#include "game/web/SewingDownload.h"

#include <cstdio>

namespace {

const char kGameDatabase[] = "Data\\General\\LxData.vdb";
const char kDownload[] = "DOWN_DOWNLOAD";
const char kNextRight[] = "DOWN_NEXTRIGHT";
const char kNextLeft[] = "DOWN_NEXTLEFT";
const char kDragonfly[] = "GLOB_DRAGONFLY";
const char kFill[] = "DOWN_PROGRESSBARFILL_IMG";
constexpr int32_t kDressLayer = 3;

}  // namespace

LxModule* CTrn2Sewing::Create()
{
    return new CTrn2Sewing;
}

// The order of the steps matters. The dialog must exist before the list reader is made, because
// AddAsset links each preview under it, and fPreviews tells whether anything is offered only once
// the list was read. The downloader is given the address of fStore, which is declared before it
// and so is built earlier and destroyed later.
CTrn2Sewing::CTrn2Sewing() : fDownloader(this, &fStore)
{
    LoadData();
    CreateDialog();
    fList = std::make_unique<CSewingDownload>(this);
    InitPaging();
    fVoice = std::make_unique<CSewingVO>(&fBuilder);
    fNothingOffered = fPreviews.empty();
    if (fNothingOffered) {
        DisableButtons();
        fVoice->PlayNoDownload();
    } else {
        fVoice->PlayWelcome();
    }
    fIntroPlaying = fVoice->IsSkippable();
}

// The previews are children of the dialog but owned by fPreviews, so they go while the dialog
// still stands. HideProgressBar does nothing when no bar is up; when the room closes during a
// download, it gives back the lock on the fill picture.
CTrn2Sewing::~CTrn2Sewing()
{
    fPreviews.clear();
    HideProgressBar();
    fVoice.reset();
    fList.reset();
    fDialog.reset();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
}

void CTrn2Sewing::LoadData()
{
    // The store must be open before the dialog and the list are made, since every preview is
    // handed its address.
    fStore.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
    // Pictures a download killed half-way left under their staging names.
    CStagedPictures::DropLeftovers(fStore.GetDatabase(0));
    for (const char* file : kResourceFiles)
        fResources.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget);
    fScreens.Open(kScreenFile, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
}

void CTrn2Sewing::CreateDialog()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = std::make_unique<LxDlgUnknown>();
    fBuilder.BuildScreen(fDialog.get(), "SEWINGROOM", -1);
    fDialog->Attach(app ? app->GetWorld() : nullptr, app ? app->GetViewport() : nullptr, nullptr, nullptr);
    fDialog->SetElementName("MAINWINDOW");
    // Hiding is counted, so one Hide(false) may not be enough to show the dialog; the loop runs
    // until the counter is down to zero.
    while (fDialog->GetHideCounter() > 0)
        fDialog->Hide(false);
    for (const char* name : {kDownload, kNextRight, kNextLeft, kDragonfly})
        if (LxButton* button = fDialog->FindButton(name))
            button->AddListener(this);
}

void CTrn2Sewing::AddAsset(std::unique_ptr<DownloadRecord> record)
{
    // Only a preview that is not available is dropped: an imported dress is offered again.
    auto asset = std::make_unique<CSewingAsset>(std::move(record), &fStore, true);
    if (!asset->IsAvailable())
        return;
    // A new preview starts hidden; LayoutPage alone decides which ones are shown and where.
    asset->Hide(true);
    fDialog->AddChild(asset.get());  // linked under the dialog; deleted by the module first
    fPreviews.push_back(std::move(asset));
}

void CTrn2Sewing::InitPaging()
{
    fFirst = 0;
    LayoutPage();
}

// Hides whatever is on show, then places up to three previews from fFirst on. With five previews
// and fFirst at 3, slots 0 and 1 take previews 3 and 4, and the loop ends at index 5. It can be
// called again at any time, for example after each fetched preview.
void CTrn2Sewing::LayoutPage()
{
    for (auto& preview : fPreviews)
        if (preview->GetHideCounter() == 0)
            preview->Hide(true);
    for (int32_t slot = 0; slot < kPageSize; ++slot) {
        const size_t index = size_t(fFirst + slot);
        if (index >= fPreviews.size())
            break;
        CSewingAsset* preview = fPreviews[index].get();
        // The slot stays empty meanwhile; later previews do not move up into it.
        if (preview->NeedsPreview())
            continue;  // shown once its picture has arrived
        preview->ShowPreview();
        preview->SetPosition(kSlotX[slot], kSlotY, kSlotZ);
        while (preview->GetHideCounter() > 0)
            preview->Hide(false);
    }
}

// Looks at the whole list, not just the page on show, so previews of later pages are fetched
// before the player gets to them.
bool CTrn2Sewing::IsFetchingPreviews() const
{
    for (const auto& preview : fPreviews)
        if (preview->NeedsPreview())
            return true;
    return false;
}

// Handles the first preview that still lacks its picture and then returns, so a pass waits for one
// fetch at most. The return is also needed because the erase shifts the later indexes. One client
// serves all the fetches and is dropped as soon as no preview is waiting.
void CTrn2Sewing::FetchNextPreview()
{
    for (size_t i = 0; i < fPreviews.size(); ++i) {
        if (!fPreviews[i]->NeedsPreview())
            continue;
        if (!fPreviewClient)
            fPreviewClient = std::make_unique<CCmnInternet>();
        if (!fPreviews[i]->DownloadPreview(*fPreviewClient)) {
            // A preview whose picture cannot be had leaves the list for good. If the page start
            // then lies past the end, the first page is shown: with four previews and fFirst at 3,
            // losing the last one leaves three, and fFirst becomes 0.
            fPreviews.erase(fPreviews.begin() + long(i));
            if (fFirst >= int32_t(fPreviews.size()))
                fFirst = 0;
        }
        if (!IsFetchingPreviews())
            fPreviewClient.reset();
        if (fPreviews.empty() && !fNothingOffered) {
            // Every preview failed: the room has nothing to offer, and says so once the
            // welcome has been heard (unless the child is leaving already).
            fNothingOffered = true;
            DisableButtons();
            if (fVoice && !fLeaveRequested)
                fVoice->PlayNoDownloadNext();
        }
        LayoutPage();
        return;
    }
}

// Sets the flag in memory only; SaveDownloadRows writes it to the database, and MarkImported later
// goes by it. The index is the one StartDownload gave to Enqueue, still valid because nothing is
// erased from fPreviews during a download.
void CTrn2Sewing::MarkDownloaded(int32_t dressIndex)
{
    if (dressIndex >= 0 && size_t(dressIndex) < fPreviews.size())
        fPreviews[size_t(dressIndex)]->Record().Downloaded = true;
}

void CTrn2Sewing::ListenToMessage(PexaMessageID id, void* data)
{
    switch (id) {
    case LxMsgMouseEnter:
        OnMouseEnter(static_cast<LxSprite*>(data));
        return;
    case LxMsgMouseLeave:
        OnMouseLeave(static_cast<LxSprite*>(data));
        return;
    case LxMsgClick:
        OnClick(static_cast<LxSprite*>(data));
        break;
    default:
        break;
    }
    LxModule::ListenToMessage(id, data);
}

void CTrn2Sewing::OnClick(LxSprite* element)
{
    if (!element)
        return;
    const std::string& name = element->GetElementName();
    // The dragonfly is tested before the introduction check, so the player can leave while the
    // welcome is still being spoken, but not during a download. The module does not quit here:
    // DoPeriodical sends the quit message once the voice has let go of its channel.
    if (name == kDragonfly) {
        if (fDownloading || fLeaveRequested)
            return;
        LxCApplication* app = LxCApplication::GetInstance();
        if (app) {
            app->GoToModule("Garden");
            app->SetTransition("Transition", 1);
        }
        fLeaveRequested = true;
        if (fVoice)
            fVoice->CancelNext();
        return;
    }
    if (fIntroPlaying || fDownloading || fNothingOffered)
        return;
    const int32_t count = int32_t(fPreviews.size());
    if (name == kNextRight) {
        // With seven previews, right goes from 0 to 3 to 6 and back to 0. Left from 0 goes to 4,
        // so that the last three fill the page, then to 1 and to 4 again. Pages therefore need not
        // start at a multiple of three.
        fFirst = fFirst + kPageSize < count ? fFirst + kPageSize : 0;
        LayoutPage();
    } else if (name == kNextLeft) {
        fFirst = fFirst - kPageSize >= 0 ? fFirst - kPageSize : std::max(count - kPageSize, 0);
        LayoutPage();
    } else if (name == kDownload) {
        RequestDownload();
    }
}

void CTrn2Sewing::OnMouseEnter(LxSprite* element)
{
    if (!element || fIntroPlaying || fDownloading)
        return;
    if (element->GetElementName() == kDownload)
        fVoice->StartRollOver(CSewingVO::kDownload);
    else if (element->GetElementName() == kDragonfly)
        fVoice->StartRollOver(CSewingVO::kDragonfly);
}

// Not held back by a download or the introduction, unlike entering, so a roll-over begun before
// the download can still be cancelled.
void CTrn2Sewing::OnMouseLeave(LxSprite* element)
{
    if (element && (element->GetElementName() == kDownload || element->GetElementName() == kDragonfly))
        fVoice->CancelRollOver();
}

std::string CTrn2Sewing::Text(const char* name)
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    std::string text;
    game.GetRessource(name, text);
    return text;
}

void CTrn2Sewing::RequestDownload()
{
    LxSysAlert alert;
    // Any answer other than Cancel starts the download.
    if (alert.Show(Text("InternetDownload"), kAlertFlags, false) == kAlertCancel)
        return;
    StartDownload();
}

// Queues the dresses of the page on show, leaving out those without a preview picture and those
// imported already. One claims object goes through the checks of the whole page, so a dress can be
// checked against those accepted before it. If nothing was queued, fDownloading stays false and
// the buttons remain as they are.
void CTrn2Sewing::StartDownload()
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    PexaDataBase* pictures = fStore.GetDatabase(0);
    DressClaims claims;
    for (int32_t slot = 0; slot < kPageSize; ++slot) {
        const size_t index = size_t(fFirst + slot);
        if (index >= fPreviews.size())
            break;
        CSewingAsset& preview = *fPreviews[index];
        if (preview.NeedsPreview() || preview.Record().Imported)
            continue;
        std::string why;
        if (!CSewingAssetDownloader::MayTake(preview.Record(), game, pictures, &claims, why)) {
            std::fprintf(stderr, "sewing room: dress %zu skipped: %s\n", index, why.c_str());
            continue;
        }
        // The downloader works on a copy; the preview's own record is reached again through the
        // index.
        DownloadRecord copy = preview.Record();
        fDownloader.Enqueue(copy, int32_t(index));
    }
    if (fDownloader.Total() > 0) {
        fDownloading = true;
        fProgressShown = false;
    }
}

void CTrn2Sewing::DoPeriodical()
{
    if (fDownloading) {
        // The bar is put up on the first pass after the click, not in the click handler itself.
        if (!fProgressShown) {
            ShowProgressBar();
            DisableButtons();
            fProgressShown = true;
        }
        const int32_t total = fDownloader.Total();
        if (total == 0) {
            EnableButtons();
            HideProgressBar();
            fDownloading = false;
        } else {
            // One file a pass; the bar shows the file this pass takes as done.
            const int32_t done = total - fDownloader.PendingFileCount();
            // Multiplying before dividing keeps the whole-number division from giving zero. With
            // 25 files the first pass shows 100 * 1 / 25 = 4 percent and the last one 100.
            SetProgress(100 * (done + 1) / total);
            Trn2DebugLine(std::to_string(done) + "/" + std::to_string(total) + "\n");
            fDownloader.DownloadStep();
        }
        if (fDownloading && fDownloader.IsQueueEmpty()) {
            Trn2DebugLine("FINISHED\n");
            EnableButtons();
            HideProgressBar();
            fDownloading = false;
            // RegisterDownloads takes the Downloaded flag back from a dress it could not keep, so
            // it must run before MarkImported, which goes by that flag. Clear comes last because
            // registering still reads the finished dresses from the downloader.
            SaveDownloadRows();
            RegisterDownloads();
            MarkImported();
            fDownloader.Clear();
        }
    } else if (IsFetchingPreviews()) {
        FetchNextPreview();
    }
    fIntroPlaying = fVoice && fVoice->IsSkippable();
    if (fLeaveRequested && fVoice && !fVoice->HoldsChannel())
        ListenToMessage(PexaMsgQuit, nullptr);
}

// The dragonfly is left out, so a room with nothing to offer can still be left.
void CTrn2Sewing::DisableButtons()
{
    for (const char* name : {kDownload, kNextRight, kNextLeft})
        if (LxButton* button = fDialog->FindButton(name))
            button->SetDisabled(true);
}

void CTrn2Sewing::EnableButtons()
{
    // With nothing on offer the buttons stay disabled.
    if (fNothingOffered)
        return;
    for (const char* name : {kDownload, kNextRight, kNextLeft})
        if (LxButton* button = fDialog->FindButton(name))
            button->SetDisabled(false);
}

void CTrn2Sewing::ShowProgressBar()
{
    LxCApplication* app = LxCApplication::GetInstance();
    fProgress = new LxDlgUnknown;
    fBuilder.BuildScreen(fProgress, "PROGRESSBAR", -1);
    fProgress->Attach(app ? app->GetWorld() : nullptr, app ? app->GetViewport() : nullptr, nullptr, nullptr);
    fProgress->SetElementName("PROGRESSBAR");
    fProgress->SetPosition(0.0f, 0.0f, -10.0f);
    while (fProgress->GetHideCounter() > 0)
        fProgress->Hide(false);
    if (LxImage* fill = fProgress->FindImage(kFill)) {
        fFillCanvas = fill->GetCanvas();
        // This lock is the module's own hold on the full fill picture. RedrawFill takes the
        // picture off the image and copies from it at every step, so it must last until
        // HideProgressBar unlocks it.
        if (fFillCanvas)
            fFillCanvas->PexaDBObject::Lock();
    }
    fLastFillWidth = 0;
}

void CTrn2Sewing::HideProgressBar()
{
    if (!fProgress)
        return;
    if (LxImage* fill = fProgress->FindImage(kFill))
        fill->SetCanvas(fFillCanvas);
    delete fFillCopy;
    fFillCopy = nullptr;
    if (fFillCanvas)
        fFillCanvas->PexaDBObject::Unlock();
    fFillCanvas = nullptr;
    fLastFillWidth = 0;
    fProgress->Hide(true);
    delete fProgress;
    fProgress = nullptr;
}

int32_t CTrn2Sewing::FillWidth(int32_t percent)
{
    // The factor is the single-precision 0.01, a little below it, so that 100 percent is one
    // pixel short of the whole bar.
    const long double width = static_cast<long double>(percent) * static_cast<long double>(0.01f) * kFillWidth;
    const int32_t w = static_cast<int32_t>(width);
    return w > kFillWidth ? kFillWidth : w;
}

void CTrn2Sewing::SetProgress(int32_t percent)
{
    fLastPercent = percent;
    const int32_t width = FillWidth(percent);
    LxImage* fill = fProgress ? fProgress->FindImage(kFill) : nullptr;
    if (!fill)
        return;
    const PexaVector3 at = fill->GetPosition();
    // The image moves right by the growth since the last step, so its starting place need not be
    // stored. Going from 4 to 8 percent the width goes from 6 to 13 and the image moves by 7. As
    // RedrawFill keeps just that many columns at the right opaque, the left edge of the visible
    // part stays in place while its right edge advances.
    fill->SetPosition(at.x + float(width - fLastFillWidth), at.y, at.z);
    fLastFillWidth = width;
    RedrawFill(width);
}

// Each step starts from the full picture, because columns cleared for a smaller width have to be
// opaque again for a larger one. The old copy is taken off the image before it is deleted.
void CTrn2Sewing::RedrawFill(int32_t width)
{
    LxImage* fill = fProgress ? fProgress->FindImage(kFill) : nullptr;
    if (!fill || !fFillCanvas)
        return;
    fill->SetCanvas(nullptr);
    delete fFillCopy;
    fFillCopy = new PexaCanvas;
    const int32_t w = fFillCanvas->GetWidth(), h = fFillCanvas->GetHeight();
    fFillCopy->SetSize(w, h, fFillCanvas);
    // Only the rightmost `width` columns stay opaque.
    if (w - width > 0) {
        PexaRect clear{0, 0, w - width, h};
        fFillCopy->SetAlpha(0, &clear);
    }
    fill->SetCanvas(fFillCopy);
}

// Covers the same page as StartDownload, since fFirst cannot change during a download.
void CTrn2Sewing::SaveDownloadRows()
{
    for (int32_t slot = 0; slot < kPageSize; ++slot) {
        const size_t index = size_t(fFirst + slot);
        if (index < fPreviews.size() && !fPreviews[index]->NeedsPreview())
            fPreviews[index]->SaveRecord();
    }
}

void CTrn2Sewing::RegisterDownloads()
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    for (int32_t i = 0; i < fDownloader.FinishedCount(); ++i) {
        const std::vector<std::string> names = fDownloader.GetDownloadedNames(i);
        // A dress without its full number of names gets no garment row.
        if (names.size() != size_t(CSewingAssetDownloader::kFilesPerDress))
            continue;
        DolRefRecord ref;
        ref.IDDolRef = 0;
        ref.IDDolLayer = kDressLayer;
        ref.IDDolParam = 0;
        ref.FrameCount = "1";
        ref.RefThumb = names.back();
        // The garment is named by the first four characters of its first picture's name, and its
        // thumbnail is the last picture.
        ref.Ref = names.front().substr(0, 4);
        ref.IsNew = true;
        ref.Default = true;
        ref.Texture = "1111";
        // Another dress of this download may have taken the name meanwhile.
        bool othersRow = false;
        CSewingAssetDownloader::HasOwnRow(game, ref.Ref, ref.RefThumb, othersRow);
        const int32_t index = fDownloader.Finished(i).dressIndex;
        // This reason stands when the name is taken, as KeepFinished is then not called; otherwise
        // KeepFinished can put its own in its place.
        std::string why = "another dress is called " + ref.Ref;
        // The pictures take their names before the row that names them is written.
        if (othersRow || !fDownloader.KeepFinished(i, why)) {
            std::fprintf(stderr, "sewing room: dress %d not registered: %s\n", index, why.c_str());
            fDownloader.DropFinished(i);
            if (index >= 0 && size_t(index) < fPreviews.size()) {
                // The row saved before registering said the dress was downloaded. It is written
                // again without the flag, so MarkImported passes the dress over and it can be
                // downloaded another time.
                fPreviews[size_t(index)]->Record().Downloaded = false;
                fPreviews[size_t(index)]->SaveRecord();
            }
            continue;
        }
        game.SaveDolRef(ref);
    }
}

// Imported is what makes StartDownload pass a dress over, so a second click on the same page does
// not fetch it again.
void CTrn2Sewing::MarkImported()
{
    CTrn2Database game(kGameDatabase, kLxSearchPath);
    for (int32_t slot = 0; slot < kPageSize; ++slot) {
        const size_t index = size_t(fFirst + slot);
        if (index >= fPreviews.size())
            break;
        DownloadRecord& record = fPreviews[index]->Record();
        if (record.Downloaded) {
            record.Imported = true;
            game.SaveDownload(record);
        }
    }
}
