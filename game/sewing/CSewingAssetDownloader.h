// The download of the dresses the player asked for, one file a main-loop pass (DownloadStep;
// DownloadFor takes as many as fit in a time): each dress is a queue entry with the names of its
// 25 pictures (six bodies in four numbered views, then the thumbnail). A picture lands in the
// dresses folder under a name of our own, is checked and staged in the shared picture store at
// once, and its file goes. A dress finishes only when all 25 pictures arrived and were staged; a
// picture that fails twice, is too large or does not read ends its dress there, and its staged
// pictures are taken out again. A transfer that runs into its time-out ends the whole download:
// no transfer is started after it (not even the second try), and every dress not finished is
// given up as a failed one is, so a shop that stops answering holds the room up for one
// time-out, not one a picture. The staged pictures take their names, and reach the disk in one
// commit, only when the dress is registered, so a failed update leaves the dress that was there
// before whole.
//
// The names a dress may take (the same for the installer): none of the form the game gives a
// child's pictures, none that two dresses of one download share, and no stored picture unless
// the dress's own download record lists it: a dress whose record says it was downloaded (the
// record is written before its pictures are kept) owns the pictures that record names, and a
// later download or installation of it, also one that completes an interrupted one, may
// replace exactly those. Every other name must be free.
#pragma once

#include "game/database/Trn2Records.h"
#include "game/sewing/CStagedPictures.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCmnInternet;
class CTrn2Sewing;
class CTrn2VdkDbase;
class LxPXTDatabase;
class PexaDataBase;

struct DownloadQueueEntry {
    std::vector<std::string> pending;     // names still to fetch, in download order
    std::vector<std::string> downloaded;  // names fetched and staged
    std::unique_ptr<CStagedPictures> staged;  // the dress's pictures until it is registered
    int32_t dressIndex = 0;               // the preview's index
    bool lastFileDownloaded = false;
    bool failed = false;                  // a picture did not arrive: nothing of the dress is kept
};

// The picture names and dress names that the dresses of one download or installation took.
struct DressClaims {
    std::set<std::string> names;
    std::set<std::string> refs;
};

class CSewingAssetDownloader {
public:
    static constexpr int32_t kFilesPerDress = 25;
    // The largest pictures taken: a layer picture may not exceed the dressed model, a
    // thumbnail not half of it.
    static constexpr uint32_t kLayerWidth = 240, kLayerHeight = 390;
    static constexpr uint32_t kThumbWidth = 120, kThumbHeight = 195;
    // The time a main-loop pass gives the download: most of a display refresh (1/60 s), the
    // rest left to the frame that shows the progress.
    static constexpr uint32_t kPassBudgetMs = 12;
    // The file every picture lands in, inside the dresses folder.
    static constexpr const char* kLandingName = "sewing-landing.png";

    // owner: told when a dress has all its pictures (may be none in tests); store: entry 0
    // holds the shared pictures.
    CSewingAssetDownloader(CTrn2Sewing* owner, LxPXTDatabase* store);
    virtual ~CSewingAssetDownloader();
    CSewingAssetDownloader(const CSewingAssetDownloader&) = delete;
    CSewingAssetDownloader& operator=(const CSewingAssetDownloader&) = delete;

    // The 25 names of a dress in download order: Body1 to Body6 with "1", then with "2", "3"
    // and "4", then the thumbnail's name without its 4-character extension (a shorter value
    // whole).
    static std::vector<std::string> DressFileNames(const DownloadRecord& record);
    // The name of the dress row the dress gets: the first four characters of its first picture.
    static std::string DressRef(const DownloadRecord& record);
    // Whether the dress may be downloaded or installed under these 25 names (the rules above);
    // previewFile identifies its download record (empty for the installer's dresses, whose
    // record is then the one that lists the same names); claims (may be null) holds what
    // dresses queued before took, and takes this dress's names when it may.
    static bool MayTake(const std::vector<std::string>& names, const std::string& ref, const std::string& previewFile,
                        CTrn2VdkDbase& game, PexaDataBase* pictures, DressClaims* claims, std::string& why);
    static bool MayTake(const DownloadRecord& record, CTrn2VdkDbase& game, PexaDataBase* pictures, DressClaims* claims,
                        std::string& why);
    // Whether the dress row of that name is this dress's own; othersRow tells whether a garment
    // row of something else, of any layer, has the name.
    static bool HasOwnRow(CTrn2VdkDbase& game, const std::string& ref, const std::string& thumb, bool& othersRow);
    // Whether a download record is the claim of that dress: it says the dress was downloaded and
    // is the dress's (the same preview, or for a dress without one the same 25 names).
    static bool IsClaimRowOf(const DownloadRecord& row, const std::string& previewFile,
                             const std::vector<std::string>& names);
    // Whether a download record is that dress's, whatever it says: the same preview, or for a
    // dress without one the same 25 names (the rows CTrn2VdkDbase::UpdateDownload replaces).
    static bool IsRecordOf(const DownloadRecord& row, const std::string& previewFile,
                           const std::vector<std::string>& names);
    // The stored names the dress owns: those its claim records list and no other claim lists.
    static std::set<std::string> OwnNames(CTrn2VdkDbase& game, const std::string& previewFile,
                                          const std::vector<std::string>& names);
    // Whether a name has the form the game gives a child's pictures (models, outfits, portraits).
    static bool IsChildPictureName(const std::string& name);

    void Enqueue(DownloadRecord record, int32_t dressIndex);
    // Fetches the next file of the first pending dress.
    void DownloadStep();
    // Fetches files one after another: the first at once, each next one only while less than
    // budgetMs of the tick clock have passed since the call. A transfer ends by its own
    // deadline, so a call lasts at most about the budget and one transfer. Returns how many
    // queued files it dealt with (fetched, or given up with their dress).
    int32_t DownloadFor(uint32_t budgetMs);
    int32_t PendingFileCount() const;
    bool IsQueueEmpty() const { return fPending.empty(); }
    int32_t FinishedCount() const { return int32_t(fFinished.size()); }
    const DownloadQueueEntry& Finished(int32_t index) const { return fFinished[size_t(index)]; }
    std::vector<std::string> GetDownloadedNames(int32_t finishedIndex) const;
    // Gives the staged pictures of a finished dress their names (before its row is written).
    bool KeepFinished(int32_t finishedIndex, std::string& why);
    // Takes the staged pictures of a finished dress out again (a dress that cannot register).
    void DropFinished(int32_t finishedIndex);
    void Clear();
    int32_t Total() const { return fTotal; }

    // The dresses folder (Windows form, ending in '\').
    static std::string DressesFolder();

private:
    bool FetchAndStore(DownloadQueueEntry& entry, const std::string& name, bool thumbnail, std::string& why);
    void Abandon(DownloadQueueEntry& entry, const std::string& why);

    CTrn2Sewing* fOwner;
    LxPXTDatabase* fStore;
    std::unique_ptr<CCmnInternet> fClient;
    int32_t fTotal = 0;
    std::deque<DownloadQueueEntry> fPending;
    std::vector<DownloadQueueEntry> fFinished;
};

// Lands one picture from the server: fetched (a second try after a failure, but none after a
// time-out: the client tells it) into the landing file of the folder, and kept only when it is a
// PNG within the bounds. The landing file is
// gone on failure. Returns the landing file's Windows path, or an empty text.
std::string Trn2LandPicture(CCmnInternet& client, const std::string& remoteFile, uint32_t maxWidth, uint32_t maxHeight,
                            int tries, std::string& why);
// A line for the debugger (standard error here).
void Trn2DebugLine(const std::string& text);
