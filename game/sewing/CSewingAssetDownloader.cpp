/*
 * Fetches the 25 pictures of each queued dress one at a time and stages them, so a dress ends up
 * either complete or abandoned. DownloadFor repeats DownloadStep within a time budget; a step
 * takes the first name of the front entry, lands the file through Trn2LandPicture and hands it to
 * the entry's CStagedPictures. Completed entries move to fFinished, where they are kept or dropped
 * by position. MayTake is a separate check of whether a dress's names are free, which the queue
 * does not call itself. Much of the code relies on the order made by DressFileNames, thumbnail
 * last.
 */
#include "game/sewing/CSewingAssetDownloader.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/web/CCmnInternet.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32Time.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

constexpr int32_t kDressLayer = 3;

// Empty text counts as false, so a child's picture name with its number left out, such as 7OF,
// does not match.
bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

void Trn2DebugLine(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

std::string CSewingAssetDownloader::DressesFolder()
{
    return LxLocationTable::MakePath("Data\\General\\Dresses\\", kLxAppFolder);
}

// Every download lands under the same file name, so the caller must use up the picture before the
// next call overwrites it. The result is the game-style path of the file, or empty with the reason
// in why.
std::string Trn2LandPicture(CCmnInternet& client, const std::string& remoteFile, uint32_t maxWidth, uint32_t maxHeight,
                            int tries, std::string& why)
{
    const std::string folder = CSewingAssetDownloader::DressesFolder();
    std::string posixFolder;
    // The client writes through the mapped host path, while PngSize and the callers get the
    // game-style path to the same file.
    if (!Kernel32MapPath(folder.c_str(), posixFolder)) {
        why = "the dresses folder cannot be reached";
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(posixFolder, ec);
    const std::string landing = (std::filesystem::path(posixFolder) / CSewingAssetDownloader::kLandingName).string();
    bool arrived = false;
    for (int i = 0; i < tries && !arrived; ++i) {
        arrived = client.DownloadFile(remoteFile, landing);
        // A shop that let a transfer run into its time-out is not asked again.
        if (!arrived && client.TimedOut())
            break;
    }
    if (!arrived) {
        why = client.TimedOut() ? "the shop did not answer in time" : "it could not be downloaded";
        return {};
    }
    uint32_t width = 0, height = 0;
    // The limits are inclusive. A file whose size cannot be read or that has a zero side is
    // refused here too, and the refused file is removed.
    if (!CStagedPictures::PngSize(folder + CSewingAssetDownloader::kLandingName, width, height) || width == 0 ||
        height == 0 || width > maxWidth || height > maxHeight) {
        unlink(landing.c_str());
        why = "the picture is larger than " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
        return {};
    }
    return folder + CSewingAssetDownloader::kLandingName;
}

CSewingAssetDownloader::CSewingAssetDownloader(CTrn2Sewing* owner, LxPXTDatabase* store) : fOwner(owner), fStore(store)
{
}

CSewingAssetDownloader::~CSewingAssetDownloader() = default;

// Four views times six bodies give 24 names, all bodies of view 1 first, and the thumbnail makes
// 25. The place in this list is also the staging index, and IsRecordOf compares whole lists, so
// the order matters.
std::vector<std::string> CSewingAssetDownloader::DressFileNames(const DownloadRecord& r)
{
    std::vector<std::string> names;
    for (const char* view : {"1", "2", "3", "4"})
        for (const std::string* body : {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6})
            names.push_back(*body + view);
    // A thumbnail value shorter than its extension is taken whole.
    names.push_back(r.ThumFile.size() >= 4 ? r.ThumFile.substr(0, r.ThumFile.size() - 4) : r.ThumFile);
    return names;
}

std::string CSewingAssetDownloader::DressRef(const DownloadRecord& record)
{
    // Four characters at most: a Body1 of D12 gives D121, and D1234 gives D123.
    return (record.Body1 + "1").substr(0, 4);
}

bool CSewingAssetDownloader::HasOwnRow(CTrn2VdkDbase& game, const std::string& ref, const std::string& thumb,
                                       bool& othersRow)
{
    // Every garment row of that name, whatever its layer: the pictures of a dress are named
    // after it, and so are a garment's.
    LxDBCursor rows(&game, "SELECT RefThumb, Texture, IDDolLayer FROM T_DolRef WHERE Ref = ?", 1, {VdbValue(ref)});
    othersRow = false;
    bool own = false;
    for (bool more = rows.First(); more; more = rows.Next()) {
        std::string rowThumb, texture;
        int32_t layer = 0;
        rows.GetString(rowThumb, "RefThumb");
        rows.GetString(texture, "Texture");
        rows.GetLong(&layer, "IDDolLayer");
        // A row is the dress's own only when layer, thumbnail and texture all match; one differing
        // row of that name sets othersRow and makes the result false, even beside an own row.
        if (layer == kDressLayer && rowThumb == thumb && texture == "1111")
            own = true;
        else
            othersRow = true;
    }
    return own && !othersRow;
}

bool CSewingAssetDownloader::IsChildPictureName(const std::string& name)
{
    // The child's number, then P (model), P_Email, OF<n> (outfit), P<n> (portrait) or
    // S<n>50, S<n>75, S<n>100, S<n>T (the portrait's other sizes).
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    if (digits == 0)
        return false;
    const std::string_view rest = std::string_view(name).substr(digits);
    // The exact forms come first, because P_Email would otherwise enter the P branch and fail its
    // digits test.
    if (rest == "P" || rest == "P_Email")
        return true;
    if (rest.starts_with("OF"))
        return AllDigits(rest.substr(2));
    if (rest.starts_with("P"))
        return AllDigits(rest.substr(1));
    if (!rest.starts_with("S"))
        return false;
    const std::string_view size = rest.substr(1);
    if (size.ends_with("T"))
        return AllDigits(size.substr(0, size.size() - 1));
    // The portrait number must remain in front of the size: 12S475 leaves 4 and matches, 12S75
    // leaves nothing and does not.
    for (std::string_view end : {"50", "75", "100"})
        if (size.size() > end.size() && size.ends_with(end) && AllDigits(size.substr(0, size.size() - end.size())))
            return true;
    return false;
}

bool CSewingAssetDownloader::MayTake(const DownloadRecord& record, CTrn2VdkDbase& game, PexaDataBase* pictures,
                                     DressClaims* claims, std::string& why)
{
    return MayTake(DressFileNames(record), DressRef(record), record.PreviewFile, game, pictures, claims, why);
}

bool CSewingAssetDownloader::IsClaimRowOf(const DownloadRecord& row, const std::string& previewFile,
                                          const std::vector<std::string>& names)
{
    return row.Downloaded && IsRecordOf(row, previewFile, names);
}

bool CSewingAssetDownloader::IsRecordOf(const DownloadRecord& row, const std::string& previewFile,
                                        const std::vector<std::string>& names)
{
    // A preview name alone identifies the record; without one, the row must lack it too and list
    // the same 25 names in the same order.
    if (!previewFile.empty())
        return row.PreviewFile == previewFile;
    return row.PreviewFile.empty() && DressFileNames(row) == names;
}

std::set<std::string> CSewingAssetDownloader::OwnNames(CTrn2VdkDbase& game, const std::string& previewFile,
                                                       const std::vector<std::string>& names)
{
    std::vector<DownloadRecord> rows;
    game.GetDownloads(rows);
    std::set<std::string> own, others;
    for (const DownloadRecord& row : rows) {
        // A row not marked downloaded neither grants names to this dress nor takes them away as
        // another's.
        if (!row.Downloaded)
            continue;
        const std::vector<std::string> listed = DressFileNames(row);
        (IsClaimRowOf(row, previewFile, names) ? own : others).insert(listed.begin(), listed.end());
    }
    // A name that another dress's record lists too is not this dress's alone.
    for (const std::string& name : others)
        own.erase(name);
    return own;
}

// claims is filled at the very end, after all checks have passed, so a refused dress reserves
// nothing against the ones checked after it. A null claims skips the comparison within the
// download, a null pictures the one with stored pictures.
bool CSewingAssetDownloader::MayTake(const std::vector<std::string>& names, const std::string& ref,
                                     const std::string& previewFile, CTrn2VdkDbase& game, PexaDataBase* pictures,
                                     DressClaims* claims, std::string& why)
{
    if (names.size() != size_t(kFilesPerDress)) {
        why = "a dress has 25 pictures";
        return false;
    }
    // An unnamed picture cannot be stored under its name.
    for (const std::string& name : names)
        if (name.empty()) {
            why = "a picture name is empty";
            return false;
        }
    // front() needs a non-empty name, which the loop above guarantees.
    for (const std::string& name : names)
        if (name.front() == CStagedPictures::StagingName("").front()) {
            why = "the name " + name + " is a staging name";
            return false;
        }
    for (const std::string& name : names)
        if (IsChildPictureName(name)) {
            why = "the name " + name + " belongs to a child's pictures";
            return false;
        }
    if (claims) {
        if (claims->refs.count(ref)) {
            why = "another dress of this download is called " + ref;
            return false;
        }
        for (const std::string& name : names)
            if (claims->names.count(name)) {
                why = "another dress of this download has a picture called " + name;
                return false;
            }
    }
    bool othersRow = false;
    // The thumbnail is the last name. Only othersRow matters here: a garment row of the dress's
    // own does not stop it.
    HasOwnRow(game, ref, names.back(), othersRow);
    if (othersRow) {
        why = "another dress is called " + ref;
        return false;
    }
    // A stored picture may be replaced only when the dress's own record lists it (and no other
    // dress's does): the pictures it stored itself. Every other name must be free.
    if (pictures) {
        const std::set<std::string> own = OwnNames(game, previewFile, names);
        for (const std::string& name : names)
            if (!own.count(name) && pictures->ChunkExistsByName(kPexaCanvasClassID, name)) {
                why = "the game has a picture called " + name;
                return false;
            }
    }
    if (claims) {
        claims->refs.insert(ref);
        claims->names.insert(names.begin(), names.end());
    }
    return true;
}

void CSewingAssetDownloader::Enqueue(DownloadRecord record, int32_t dressIndex)
{
    DownloadQueueEntry entry;
    entry.pending = DressFileNames(record);
    // The staging gets the same list in the same order, so the index FetchAndStore works out means
    // the same picture there.
    entry.staged = std::make_unique<CStagedPictures>(fStore ? fStore->GetDatabase(0) : nullptr, entry.pending);
    entry.dressIndex = dressIndex;
    fPending.push_back(std::move(entry));
    fTotal += kFilesPerDress;
}

int32_t CSewingAssetDownloader::PendingFileCount() const
{
    int32_t count = 0;
    for (const DownloadQueueEntry& e : fPending)
        count += int32_t(e.pending.size());
    return count;
}

std::vector<std::string> CSewingAssetDownloader::GetDownloadedNames(int32_t finishedIndex) const
{
    if (finishedIndex < 0 || size_t(finishedIndex) >= fFinished.size())
        return {};
    return fFinished[size_t(finishedIndex)].downloaded;
}

void CSewingAssetDownloader::Clear()
{
    fPending.clear();
    fFinished.clear();
    fTotal = 0;
}

// finishedIndex is the position in fFinished, not the dressIndex given to Enqueue; the two can
// differ, for example once a dress has failed.
bool CSewingAssetDownloader::KeepFinished(int32_t finishedIndex, std::string& why)
{
    if (finishedIndex < 0 || size_t(finishedIndex) >= fFinished.size() || !fFinished[size_t(finishedIndex)].staged) {
        why = "the dress was not downloaded";
        return false;
    }
    return fFinished[size_t(finishedIndex)].staged->Keep(why);
}

void CSewingAssetDownloader::DropFinished(int32_t finishedIndex)
{
    if (finishedIndex >= 0 && size_t(finishedIndex) < fFinished.size() && fFinished[size_t(finishedIndex)].staged)
        fFinished[size_t(finishedIndex)].staged->Drop();
}

void CSewingAssetDownloader::Abandon(DownloadQueueEntry& entry, const std::string& why)
{
    std::fprintf(stderr, "sewing room: dress %d not downloaded: %s\n", entry.dressIndex, why.c_str());
    if (entry.staged)
        entry.staged->Drop();
    // Emptying pending makes DownloadStep treat the entry as done, and failed then keeps it out of
    // fFinished.
    entry.downloaded.clear();
    entry.pending.clear();
    entry.failed = true;
}

bool CSewingAssetDownloader::FetchAndStore(DownloadQueueEntry& entry, const std::string& name, bool thumbnail,
                                           std::string& why)
{
    const CStagedPictures::Bound bound{thumbnail ? kThumbWidth : kLayerWidth, thumbnail ? kThumbHeight : kLayerHeight};
    std::string landed = Trn2LandPicture(*fClient, name + ".png", bound.width, bound.height, 2, why);
    if (landed.empty())
        return false;
    // The name has already left pending, so with 24 still waiting the index is 0, and with none
    // waiting it is 24, the thumbnail.
    const size_t index = size_t(kFilesPerDress) - 1 - entry.pending.size();
    if (!entry.staged || !entry.staged->Stage(index, landed, bound, true, false, why)) {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(landed, 0, 0));
        if (file.Exists())
            file.Delete();
        why = "the picture does not read";
        return false;
    }
    return true;
}

void CSewingAssetDownloader::DownloadStep()
{
    if (!fClient)
        fClient = std::make_unique<CCmnInternet>();
    if (fPending.empty())
        return;
    DownloadQueueEntry& entry = fPending.front();
    if (!entry.pending.empty()) {
        // Copied, because the erase below destroys the element.
        const std::string name = entry.pending.front();
        // Must be read before the erase: one name left means the thumbnail, which has its own size
        // limits.
        const bool thumbnail = entry.pending.size() == 1;
        entry.pending.erase(entry.pending.begin());
        std::string why;
        entry.lastFileDownloaded = FetchAndStore(entry, name, thumbnail, why);
        if (entry.lastFileDownloaded) {
            entry.downloaded.push_back(name);
        } else {
            Trn2DebugLine("Cannot download file : " + name + ".png\n");
            Abandon(entry, name + ".png: " + why);
            if (fClient->TimedOut()) {
                // A shop that stopped answering would cost a time-out a transfer: the download
                // ends here, and the dresses not yet finished are left like failed ones.
                for (size_t i = 1; i < fPending.size(); ++i)
                    Abandon(fPending[i], "the shop stopped answering");
                // entry refers to the front element, so it dangles after this and the function
                // must return without touching it.
                fPending.clear();
                return;
            }
        }
    }
    if (!entry.pending.empty())
        return;
    // MarkDownloaded takes the index before the entry is moved away; what pop_front removes is
    // then a moved-from shell, or a failed entry.
    if (!entry.failed && fOwner)
        fOwner->MarkDownloaded(entry.dressIndex);
    if (!entry.failed)
        fFinished.push_back(std::move(entry));
    fPending.pop_front();
}

int32_t CSewingAssetDownloader::DownloadFor(uint32_t budgetMs)
{
    const DWORD start = GetTickCount();
    int32_t taken = 0;
    // At least one step runs even with a budget of 0. The unsigned subtraction stays right when
    // the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    do {
        const int32_t before = PendingFileCount();
        DownloadStep();
        // Counts the names that left the queue, fetched or given up: a dress failing on its first
        // picture takes all 25, so the sum can still reach fTotal.
        taken += before - PendingFileCount();
    } while (!fPending.empty() && GetTickCount() - start < budgetMs);
    return taken;
}
