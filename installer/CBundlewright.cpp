#include "installer/CBundlewright.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/database/CTrn2RunLock.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CStagedPictures.h"
#include "platform/win32/Kernel32Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

constexpr int32_t kDressLayer = 3;
// What another program holding the picture file makes its open answer.
constexpr int32_t kSharingViolation = 32;
const char kGameOpenText[] = "The game is open. Please close the game first, then start the installer again: the new "
                             "dresses are kept and will be added then.";
const char kInstallerRunsText[] = "The installer is running already. Please wait until it is done: the new dresses are "
                                  "kept and will be added then.";

// Replaces the first "%d" or "%s" of a text from the database; a text without one gets the
// value after a space.
std::string Fill(const std::string& format, const std::string& value)
{
    for (const char* mark : {"%d", "%s"}) {
        const size_t at = format.find(mark);
        if (at != std::string::npos)
            return format.substr(0, at) + value + format.substr(at + 2);
    }
    return format.empty() ? value : format + " " + value;
}

// What stopped the run, in a parent's words: the disk is full, or which of the game's files
// could not be used and why. The installer's own errors already say it so.
std::string PlainReason(const PexaError& e)
{
    const std::string pictures = "the game's picture file LxData.pxt";
    const std::string database = "the game's database LxData.vdb";
    // A damaged file of the game is mended only by installing the game again, as the game says
    // it; the package waits meanwhile.
    const std::string damaged = " is damaged, so the game must be installed again. Once that is done, start the "
                                "installer again";
    const std::string& message = e.message;
    if (message.starts_with("VDK Database error") || message.starts_with("Enable to open VDK Database")) {
        // The kit's own numbers: busy 5, locked 6, read-only 8, damaged 11 and 26, full 13, a
        // change the database refuses 19.
        const int32_t kit = e.osError & 0xff;
        if (kit == 13 || message.find("disk is full") != std::string::npos)
            return "the disk is full";
        if (message.starts_with("Enable to open")) {
            if (kit == 11 || kit == 26)
                return database + damaged;
            // A file this account may not use says whose it is and what must be done, as the
            // game says it.
            std::string file;
            Kernel32MapPath(LxLocationTable::MakePath("Data\\General\\LxData.vdb", kLxSearchPath).c_str(), file);
            const std::string rights = CTrn2RunLock::RightsKeepOut(file, R_OK | W_OK, "read and change it");
            return database + " cannot be opened" + (rights.empty() ? "" : ": " + rights);
        }
        switch (kit) {
        case 5:
        case 6:
            return database + " is in use";
        case 8:
        case 19:
            return database + " cannot be written";
        case 11:
        case 26:
            return database + damaged;
        default:
            return database + " cannot be read or written";
        }
    }
    if (e.osError == ENOSPC || e.osError == EDQUOT)
        return "the disk is full";
    if (!message.empty() && !message.starts_with("Enable to open PXT Database"))
        return message;
    // Every other error is the picture file's.
    switch (e.osError) {
    case EACCES:
    case EPERM:
    case EROFS:
        return pictures + " cannot be written";
    case ENOENT:
        return pictures + " is missing";
    default:
        break;
    }
    switch (e.code) {
    case kPexaErrOutOfMemory:
        return "the computer has not enough memory free";
    case kPexaErrBadFormat:
    case kPexaErrBadFormattedStream:
    case kPexaErrCantFindFormattedStreamHeader:
    case kPexaErrFormattedStreamAccessFault:
        return pictures + damaged;
    case kPexaErrCantOpen:
        return pictures + " cannot be opened";
    default:
        return pictures + " cannot be read or written";
    }
}

// The error as the engine gives it, for the log.
std::string TechnicalText(const PexaError& e)
{
    std::string text = e.message.empty() ? std::string(e.Text()) : e.message;
    if (e.osError != 0 && e.message.empty())
        text += " (" + std::to_string(e.osError) + ")";
    return text;
}

}  // namespace

CBundlewright::CBundlewright()
    : fKeyNames{"thumbn", "body01", "body02", "body03", "body04", "body05", "body06"}
{
    fResources = std::make_unique<LxPXTDatabase>();
    fDressesFolder = LxLocationTable::MakePath("DATA\\General\\Dresses\\", kLxAppFolder);
    fList = std::make_unique<CAssetListFile>(fDressesFolder);

    CTrn2RunLock runLock(CTrn2RunLock::Program::kInstaller);
    std::unique_ptr<CTrn2Database> game;
    try {
        switch (runLock.TryTake()) {
        case CTrn2RunLock::Result::kHeld:
            // The game (or another installer) is running: nothing is opened, the package waits.
            fStatus = kRefused;
            if (runLock.Holder() == CTrn2RunLock::Program::kInstaller) {
                std::fprintf(stderr, "installer: another installer is running\n");
                Say(kInstallerRunsText);
            } else {
                std::fprintf(stderr, "installer: the game is running\n");
                Say(kGameOpenText);
            }
            break;
        case CTrn2RunLock::Result::kFailed:
            // Without the lock nothing is written: the game could start meanwhile.
            fStatus = kNotAllInstalled;
            std::fprintf(stderr, "installer: %s\n", runLock.Problem().c_str());
            Say("The dresses could not be added, and nothing was changed: " + runLock.Problem() +
                ". The new dresses stay in the dresses folder.");
            break;
        case CTrn2RunLock::Result::kTaken:
            fResources->Open("Data\\General\\lxdata.pxt", kLxAppFolder, true, false, 2, 5000000);
            game = std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLxSearchPath);
            Install(*game);
            break;
        }
    } catch (const PexaError& e) {
        // A picture file, game database or list that cannot be opened or written: the dress
        // being installed is not registered, and it, the list and the pictures not yet added
        // stay for another run. What was added before the error is in the game, and said so,
        // and so is every dress the stop left out.
        fStatus = kNotAllInstalled;
        const std::string reason = PlainReason(e);
        std::fprintf(stderr, "installer: %s\n", TechnicalText(e).c_str());
        if (e.osError == kSharingViolation && fAdded.empty() && fUpdated.empty()) {
            // The game has its pictures open: nothing was touched, the package waits.
            fStatus = kRefused;
            Say(SafeTextOr(game.get(), "UpdateGameOpen", kGameOpenText));
        } else {
            Say(Report(game.get(), &reason));
        }
    }
    // Every file is let go of before the message waits for its answer: the game may start
    // while the box is still open.
    game.reset();
    try {
        fResources.reset();
    } catch (const PexaError& e) {
        std::fprintf(stderr, "installer: %s\n", e.message.c_str());
    }
    runLock.Release();
    LxSysAlert alert;
    alert.Show(fMessage, kAlertStyle, true);
}

CBundlewright::~CBundlewright() = default;

std::string CBundlewright::Text(CTrn2Database& game, const char* key)
{
    std::string text;
    game.GetRessource(key, text);
    return text;
}

std::string CBundlewright::TextOr(CTrn2Database& game, const char* key, const char* fallback)
{
    const std::string text = Text(game, key);
    return text.empty() ? fallback : text;
}

std::string CBundlewright::SafeTextOr(CTrn2Database* game, const char* key, const char* fallback)
{
    if (game)
        try {
            return TextOr(*game, key, fallback);
        } catch (const PexaError&) {
        }
    return fallback;
}

void CBundlewright::Say(const std::string& text)
{
    fMessage = text;
}

namespace {

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& s : names)
        list += (list.empty() ? "" : ", ") + s;
    return list;
}

}  // namespace

void CBundlewright::Install(CTrn2Database& game)
{
    // A new list that a stopped rewrite left is never read: the list is the one beside it.
    fList->DropLeftoverRewrite();
    // What a run set aside and did not remove goes back first: a stop left it there, or its
    // name was taken.
    fList->PutBackSetAside();
    if (!fList->ReadAssetList()) {
        if (fList->Unreadable()) {
            fStatus = kNotAllInstalled;
            std::string text = Fill(TextOr(game, "UpdateUnreadable", "The list of new dresses (%s) could not be read. It is "
                                                                     "kept as it is."),
                                    CAssetListFile::kFileName);
            if (!fList->NotAFile().empty())
                text += "\n" + Fill(TextOr(game, "UpdateListWhy", "What is wrong: %s."),
                                     fList->ListPath() + " is not a file (" + fList->NotAFile() + ")");
            else if (fList->MayNotRead())
                text += "\n" + Fill(TextOr(game, "UpdateListWhy", "What is wrong: %s."),
                                     fList->ListPath() + " may not be read by this account");
            else if (fList->LeadsOut())
                text += "\n" + Fill(TextOr(game, "UpdateListWhy", "What is wrong: %s."),
                                     "the dresses folder " + fList->FolderPath() + " leads out of the game's folder");
            Say(text);
        } else if (const int32_t pictures = fList->PicturesInFolder(CSewingAssetDownloader::kLandingName); pictures > 0) {
            // Pictures without their list: nothing names them, so nothing is added, and they stay.
            fStatus = kNotAllInstalled;
            Say(Fill(TextOr(game, "UpdateNoList",
                            "The list of new dresses (%s) is missing, so no list names the pictures in the dresses folder "
                            "and none of them was added. They stay there."),
                     CAssetListFile::kFileName));
        } else {
            Say(Text(game, "UpdateNULL"));
        }
        return;
    }
    fList->StripCarriageReturns();
    fList->ParseAssetRecords();
    fList->BuildImageList();
    if (fList->NamesNothing() && fList->PicturesInFolder(CSewingAssetDownloader::kLandingName) > 0) {
        // Pictures that no list names: nothing is added, and the list and the pictures stay as
        // they are for the parent to see.
        fStatus = kNotAllInstalled;
        Say(Fill(TextOr(game, "UpdateListEmpty",
                        "The list of new dresses (%s) names no dress, so no list names the pictures in the dresses "
                        "folder and none of them was added. They stay there, and so does the list."),
                 CAssetListFile::kFileName));
        return;
    }

    // Pictures that no section of this list names (another package's, whose list was replaced)
    // are not added; they stay, and the message says so.
    fUnnamed = fList->PicturesInFolder(CSewingAssetDownloader::kLandingName);

    PexaDataBase* pictures = fResources->GetDatabase(0);
    if (!pictures)
        PEXA_THROW(kPexaErrCantOpen);
    // Pictures an installation killed half-way left under their staging names.
    CStagedPictures::DropLeftovers(pictures);
    const std::vector<std::string>& names = fList->ImageNames();
    const auto& records = fList->Records();
    DressClaims claims;
    fStates.assign(records.size(), DressState::kWaiting);
    for (size_t i = 0; i < records.size(); ++i) {
        DownloadRecord& record = *records[i];
        const std::vector<std::string> own(names.begin() + long(i * CAssetListFile::kNamesPerRecord),
                                           names.begin() + long((i + 1) * CAssetListFile::kNamesPerRecord));
        const std::string dress = fList->DressTitle(i);
        std::string why;
        bool filesLeft = false, rowIn = false;
        Trn2InstallOutcome outcome = Trn2InstallOutcome::kSkipped;
        if (!MissingLine(i, own, why)) {
            try {
                outcome = Trn2InstallDress(fDressesFolder, record, own, game, pictures, claims, why, &filesLeft, &rowIn);
            } catch (const PexaError&) {
                // A stop after the dress's row went in: it is in the wardrobe, and its own record
                // has the next run finish it.
                if (rowIn) {
                    fStates[i] = DressState::kUnfinished;
                    fUnfinished.push_back(dress);
                }
                throw;
            }
        }
        switch (outcome) {
        case Trn2InstallOutcome::kAdded:
            fAdded.push_back(dress);
            fStates[i] = DressState::kIn;
            break;
        case Trn2InstallOutcome::kUpdated:
            fUpdated.push_back(dress);
            fStates[i] = DressState::kIn;
            break;
        case Trn2InstallOutcome::kAlreadyThere:
            fAlready.push_back(dress);
            fStates[i] = DressState::kIn;
            break;
        case Trn2InstallOutcome::kSkipped:
            std::fprintf(stderr, "installer: %s skipped: %s\n", dress.c_str(), why.c_str());
            fSkipped.push_back(dress + " (" + why + ")");
            fStates[i] = DressState::kSkipped;
            break;
        }
        if (fStates[i] == DressState::kIn && filesLeft) {
            // In the game, but some of its files are still in the dresses folder: its section
            // stays, and the next run finds it in the game and removes them.
            fStates[i] = DressState::kInFilesLeft;
            fFilesLeft.push_back(dress);
        }
    }
    for (size_t r = 0; r < fList->RejectedTitles().size(); ++r) {
        const std::string& title = fList->RejectedTitles()[r];
        const char* why = fList->RejectedTooLong()[r] ? "its picture names are too long for file names"
                                                      : "its picture names are not plain file names";
        std::fprintf(stderr, "installer: %s skipped: %s\n", title.c_str(), why);
        fSkipped.push_back(title + " (" + why + ")");
    }
    if (!fSkipped.empty() || !fList->Unread().empty() || !fFilesLeft.empty() || fUnnamed > 0 || fList->ListWaits())
        fStatus = kNotAllInstalled;
    // What was installed leaves the list; what was not, and what was not read, stays for the
    // next run.
    std::vector<bool> done(records.size(), false);
    for (size_t i = 0; i < records.size(); ++i)
        done[i] = fStates[i] == DressState::kIn;
    fList->KeepUndone(done);
    if (fList->AnotherListKept())
        fStatus = kNotAllInstalled;
    Say(Report(&game));
}

bool CBundlewright::MissingLine(size_t record, const std::vector<std::string>& names, std::string& why) const
{
    const DownloadRecord& r = *fList->Records()[record];
    for (const auto& key : CAssetListFile::ListKeys()) {
        if (!(r.*key.field).empty())
            continue;
        // The pictures the empty value makes: the thumbnail's, or the four of a body.
        const std::string k = key.key;
        std::vector<std::string> made;
        if (k == "thumbn")
            made.push_back(names.back());
        else
            for (size_t frame = 0; frame < 4; ++frame)
                made.push_back(names[frame * 6 + size_t(k.back() - '1')]);
        const bool missing = std::any_of(made.begin(), made.end(), [&](const std::string& name) {
            PexaWinFileStream file;
            file.SetPath(PexaWinFilePath(fDressesFolder + name + ".png", 0, 0));
            return !file.Exists();
        });
        if (missing) {
            if (fList->HasKeyLine(record, k))
                why = "its " + k + " line names no picture";
            else if (fList->HasKeyLineAfterEnd(record, k))
                why = "the list stops at an empty line inside it, before its " + k + " line";
            else
                why = "its list has no " + k + " line";
            return true;
        }
    }
    return false;
}

std::string CBundlewright::Report(CTrn2Database* game, const std::string* stopped)
{
    // The dresses a stop left out: neither in the game nor skipped for a reason of their own.
    std::vector<std::string> leftOut;
    if (stopped)
        for (size_t i = 0; i < fList->Records().size(); ++i)
            if (i >= fStates.size() || fStates[i] == DressState::kWaiting)
                leftOut.push_back(fList->DressTitle(i));
    const bool in = !fAdded.empty() || !fUpdated.empty();
    // Pictures that no list names are counted only when the list was read to its end, no other
    // list came in its place and every list that waits was read: what was not read of them, or
    // the list kept, may name any of them.
    std::string unnamed;
    if (fUnnamed > 0 && fList->Unread().empty() && !fList->AnotherListKept() && fList->WaitingListsRead())
        unnamed = Fill(SafeTextOr(game, "UpdateUnnamed", "Pictures in the dresses folder that no list names: %d. "
                                                         "None of them was added; they stay there."),
                       std::to_string(fUnnamed));
    else if (fUnnamed > 0)
        unnamed = SafeTextOr(game, "UpdatePicturesStay",
                             "The pictures in the dresses folder that were not added stay there with the list.");
    if (stopped && !in && fAlready.empty() && fSkipped.empty() && fUnfinished.empty()) {
        // Nothing went in before the error.
        std::string text = Fill(SafeTextOr(game, "UpdateError",
                                           "The dresses could not be added: %s. They stay in the dresses folder for "
                                           "the next run."),
                                *stopped);
        if (!leftOut.empty())
            text += "\n" + Fill(SafeTextOr(game, "UpdateLeftOut", "These dresses were not added: %s"), JoinNames(leftOut));
        if (!unnamed.empty())
            text += "\n" + unnamed;
        return text;
    }
    // Every dress given went in: none skipped or left out by a stop, what was not read of the
    // list holds no dress, and no list waits with what was not installed of it.
    const bool everyDress = fSkipped.empty() && leftOut.empty() && !fList->UnreadHoldsADress() && !fList->ListWaits();
    std::string text = !in         ? SafeTextOr(game, "UpdateNoneAdded", "No new dresses were added.")
                       : everyDress ? SafeTextOr(game, "UpdateOK", "")
                                    : SafeTextOr(game, "UpdateNotAll", "Some of the new dresses are in the game now, "
                                                                       "but not all of them could be added.");
    // Appended piece by piece: a separator joined to a temporary first makes a copy the
    // optimiser cannot bound.
    auto line = [&text](const std::string& more) {
        if (!text.empty())
            text += '\n';
        text += more;
    };
    std::string added = Fill(SafeTextOr(game, "UpdateCount", "Dresses added: %d"), std::to_string(fAdded.size()));
    if (!fAdded.empty())
        added += " (" + JoinNames(fAdded) + ")";
    line(added);
    if (!fUpdated.empty())
        line(Fill(SafeTextOr(game, "UpdateUpdated", "These dresses were updated: %s"), JoinNames(fUpdated)));
    if (!fAlready.empty())
        line(Fill(SafeTextOr(game, "UpdateAlready", "Already in the game: %s"), JoinNames(fAlready)));
    if (!fSkipped.empty())
        line(Fill(SafeTextOr(game, "UpdateSkipped", "Not installed: %s"), JoinNames(fSkipped)));
    if (!fList->Unread().empty()) {
        if (fList->Records().empty() && fList->RejectedRecords() == 0)
            line(Fill(SafeTextOr(game, "UpdateListUnread", "The list of new dresses (%s) could not be read: it does not "
                                                           "begin with a dress. It is kept as it is."),
                      CAssetListFile::kFileName));
        else
            line(Fill(SafeTextOr(game, "UpdateListPart", "Only part of the list of new dresses (%s) was read: it stops "
                                                         "at an empty line. The rest is kept for the next run."),
                      CAssetListFile::kFileName));
    }
    if (fList->AnotherListKept())
        line(Fill(fList->RewriteKept()
                      ? SafeTextOr(game, "UpdateListBothKept",
                                   "Another list of new dresses (%s) was put in the dresses folder while the installer "
                                   "ran. It is kept as it is, and so is what was not installed of the list read before "
                                   "it: both stay in the dresses folder for the next runs.")
                      : SafeTextOr(game, "UpdateListKept",
                                   "Another list of new dresses (%s) was put in the dresses folder while the installer "
                                   "ran. It is kept as it is for the next run."),
                  CAssetListFile::kFileName));
    if (fList->ListWaits())
        line(Fill(SafeTextOr(game, "UpdateListWaits", "What was not installed of an earlier list of new dresses (%s) "
                                                      "waits in the dresses folder for the next run."),
                  CAssetListFile::kFileName));
    if (stopped)
        line(Fill(SafeTextOr(game, "UpdateStopped", "Then the installer had to stop: %s"), *stopped));
    if (!fUnfinished.empty())
        line(Fill(SafeTextOr(game, "UpdateUnfinished", "These dresses are in the game, but the installer could not finish "
                                                       "them: %s. It finishes them on the next run."),
                  JoinNames(fUnfinished)));
    if (!leftOut.empty())
        line(Fill(SafeTextOr(game, "UpdateLeftOut", "These dresses were not added: %s"), JoinNames(leftOut)));
    // Said once, whether a dress was skipped, left out by the stop, or both.
    if (!fSkipped.empty() || !leftOut.empty())
        line(SafeTextOr(game, "UpdateKept", "What was not installed stays in the dresses folder for the next run."));
    if (!fFilesLeft.empty())
        line(Fill(SafeTextOr(game, "UpdateFilesLeft", "These dresses are in the game, but some of their files could not "
                                                      "be removed from the dresses folder: %s. They are still there and "
                                                      "go on the next run."),
                  JoinNames(fFilesLeft)));
    else if (stopped && everyDress && fUnfinished.empty())
        line(SafeTextOr(game, "UpdateAllIn", "Every dress of the list is in the game. The files still in the dresses "
                                             "folder go on the next run."));
    if (!unnamed.empty())
        line(unnamed);
    return text;
}

namespace {

// Whether a picture file (open, read from its start) holds the picture the game has under that
// name: the same size (read from its header first) and the same pixels.
bool FileIsStored(int fd, const std::string& name, PexaDataBase* pictures)
{
    uint32_t width = 0, height = 0;
    if (!CStagedPictures::PngSize(fd, width, height) || !pictures->ChunkExistsByName(kPexaCanvasClassID, name))
        return false;
    PexaDBObject* object = pictures->GetOrCreateByName(kPexaCanvasClassID, name);
    if (!object)
        return false;
    auto* stored = static_cast<PexaCanvas*>(object);
    bool same = uint32_t(stored->GetWidth()) == width && uint32_t(stored->GetHeight()) == height;
    if (same) {
        PexaCanvas file;
        PexaCanvas* target = &file;
        LxFileTypePng png;
        same = png.ReadDescriptor(fd, &target) == kLxPngOK && file.GetWidth() == stored->GetWidth() &&
               file.GetHeight() == stored->GetHeight();
        if (same) {
            stored->Lock(1);
            file.Lock(1);
            const size_t bytes = size_t(file.GetWidth()) * size_t(file.GetHeight()) * 4;
            same = stored->GetPixels() && file.GetPixels() &&
                   std::equal(file.GetPixels(), file.GetPixels() + bytes, stored->GetPixels());
            file.Unlock();
            stored->Unlock();
        }
    }
    stored->PexaDBObject::Unlock();
    pictures->Unload(stored, true);
    return same;
}

// The package's picture files, open from their check to the end of the dress (-1: missing), and
// what each showed before it was read.
struct PictureFiles {
    std::vector<int> fds;
    std::vector<CAssetListFile::Seen> seen;
    explicit PictureFiles(size_t count) : fds(count, -1), seen(count) {}
    ~PictureFiles()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;
};

std::function<void(const std::string&)> gPictureChecked;

}  // namespace

void Trn2SetPictureCheckedHook(std::function<void(const std::string& path)> hook)
{
    gPictureChecked = std::move(hook);
}

Trn2InstallOutcome Trn2InstallDress(const std::string& dressesFolder, DownloadRecord& record,
                                    const std::vector<std::string>& names, CTrn2Database& game, PexaDataBase* pictures,
                                    DressClaims& claims, std::string& why, bool* filesLeft, bool* rowWritten)
{
    DolRefRecord ref;
    ref.IDDolRef = 0;
    ref.IDDolLayer = kDressLayer;
    ref.IDDolParam = 0;
    ref.FrameCount = "1";
    ref.RefThumb = CAssetListFile::ThumbnailName(record.ThumFile);
    ref.Ref = record.Body1.substr(0, 4);
    ref.Default = true;
    ref.Texture = "1111";

    auto fileOf = [&](const std::string& name) { return dressesFolder + name + ".png"; };
    PictureFiles files(names.size());
    // Only the files read go: what was put in the place of one meanwhile (another package's
    // picture, say), or written over one since it was checked, is kept as it is, never read.
    auto consume = [&] {
        bool all = true;
        for (size_t i = 0; i < names.size(); ++i) {
            if (files.fds[i] < 0)
                continue;
            if (CAssetListFile::RemoveFileRead(fileOf(names[i]), files.fds[i], files.seen[i]) ==
                CAssetListFile::Removal::kFailed) {
                all = false;
                std::fprintf(stderr, "installer: %s.png could not be deleted\n", names[i].c_str());
            }
        }
        if (filesLeft)
            *filesLeft = !all;
    };

    // Every file of the package must be a plain file this account may read before any is read:
    // a named pipe in a picture's place would hold the reading up for ever, and a link would
    // have a file read that is not the package's. Each is then read only from the descriptor
    // that was checked, never opened by name again: what is put in its place meanwhile is
    // neither waited on nor read. A file that is not there stays missing for this dress.
    for (size_t i = 0; i < names.size(); ++i) {
        std::string notAFile;
        files.fds[i] = CAssetListFile::OpenPlainFile(fileOf(names[i]), notAFile, &files.seen[i]);
        if (!notAFile.empty() || (files.fds[i] < 0 && errno == EACCES)) {
            why = "the picture " + names[i] + ".png " +
                  (notAFile.empty() ? "may not be read by this account" : "is not a file (" + notAFile + ")");
            return Trn2InstallOutcome::kSkipped;
        }
        if (gPictureChecked)
            gPictureChecked(fileOf(names[i]));
    }

    std::vector<DownloadRecord> rows;
    game.GetDownloads(rows);
    // A dress the sewing room downloaded is known by its preview's name: that record is this
    // dress's when it lists the same 25 pictures and no record without a preview does. It is
    // kept, under its preview's name, as the dress's own.
    if (record.PreviewFile.empty() && std::none_of(rows.begin(), rows.end(), [&](const DownloadRecord& r) {
            return CSewingAssetDownloader::IsRecordOf(r, "", names);
        })) {
        const auto downloaded = std::find_if(rows.begin(), rows.end(), [&](const DownloadRecord& r) {
            return r.Downloaded && !r.PreviewFile.empty() && CSewingAssetDownloader::DressFileNames(r) == names;
        });
        if (downloaded != rows.end()) {
            record.PreviewFile = downloaded->PreviewFile;
            record.WarnSTDownload = downloaded->WarnSTDownload;
        }
    }

    // A dress whose row and pictures are all in the game is there already when nothing of its
    // package is left to add (a run that installed it could not rewrite the list), when no
    // record of its own says which pictures are its and each file of its package is the
    // picture the game has (none is replaced: they may be another's by now; a changed package
    // of such a dress is refused), or when its own record is finished and only part of its
    // package is left, each file of it the picture the game has (a run stopped while it
    // deleted the package, or one that could not delete it all). Only its own record, when a
    // stop left it unfinished, is finished. Otherwise a dress with its own record is updated
    // below: the package's pictures replace those its record names, and its one row is
    // written again.
    bool othersRow = false;
    const bool ownRow = pictures && CSewingAssetDownloader::HasOwnRow(game, ref.Ref, ref.RefThumb, othersRow);
    const auto claim = std::find_if(rows.begin(), rows.end(), [&](const DownloadRecord& r) {
        return CSewingAssetDownloader::IsClaimRowOf(r, record.PreviewFile, names);
    });
    if (ownRow && std::all_of(names.begin(), names.end(),
                              [&](const std::string& n) { return pictures->ChunkExistsByName(kPexaCanvasClassID, n); })) {
        const size_t left = size_t(std::count_if(files.fds.begin(), files.fds.end(), [](int fd) { return fd >= 0; }));
        auto packageIsStored = [&] {
            for (size_t i = 0; i < names.size(); ++i)
                if (files.fds[i] >= 0 && !FileIsStored(files.fds[i], names[i], pictures))
                    return false;
            return true;
        };
        const bool restOfInstalled =
            claim != rows.end() && claim->Imported && left > 0 && left < names.size() && packageIsStored();
        // Without a record nothing says these pictures are this dress's: only a package that
        // holds exactly the pictures the game has is this dress, in the game already.
        const bool unclaimedAndStored = claim == rows.end() && left > 0 && packageIsStored();
        if (left == 0 || unclaimedAndStored || restOfInstalled) {
            claims.refs.insert(ref.Ref);
            claims.names.insert(names.begin(), names.end());
            if (claim != rows.end() && !claim->Imported) {
                DownloadRecord finished = *claim;
                finished.Imported = true;
                game.SaveDownload(finished);
            }
            consume();
            return Trn2InstallOutcome::kAlreadyThere;
        }
        if (claim == rows.end()) {
            why = "its pictures' names belong to a dress already in the game, which no record says is this one";
            return Trn2InstallOutcome::kSkipped;
        }
    }
    // The names a dress may take are those the sewing room lets a download take.
    if (!CSewingAssetDownloader::MayTake(names, ref.Ref, record.PreviewFile, game, pictures, &claims, why))
        return Trn2InstallOutcome::kSkipped;
    // All pictures staged first, none deleted yet; a picture that is missing, too large or does
    // not read whole stops the dress, and what was staged of it goes again.
    CStagedPictures staged(pictures, names);
    for (size_t i = 0; i < names.size(); ++i) {
        const bool thumbnail = i + 1 == names.size();
        const CStagedPictures::Bound bound{
            thumbnail ? CSewingAssetDownloader::kThumbWidth : CSewingAssetDownloader::kLayerWidth,
            thumbnail ? CSewingAssetDownloader::kThumbHeight : CSewingAssetDownloader::kLayerHeight};
        std::string problem;
        if (!staged.Stage(i, files.fds[i], bound, false, problem)) {
            why = "the picture " + names[i] + ".png " + problem;
            return Trn2InstallOutcome::kSkipped;
        }
    }
    // The dress's record comes before its pictures: it names them as the dress's, so a run
    // stopped after the pictures were kept leaves them to this dress, and the next run
    // completes it. The record it replaces comes back when the pictures cannot be kept.
    // The earlier record of this dress (the one the write replaces), whatever it says.
    const auto earlier = std::find_if(rows.begin(), rows.end(), [&](const DownloadRecord& r) {
        return CSewingAssetDownloader::IsRecordOf(r, record.PreviewFile, names);
    });
    record.Downloaded = true;
    record.Imported = false;
    game.SaveDownload(record);
    if (!staged.Keep(why)) {
        staged.Drop();
        if (earlier != rows.end()) {
            DownloadRecord back = *earlier;
            game.SaveDownload(back);
        } else {
            game.DeleteDownloadRows(record);
        }
        record.Downloaded = false;
        return Trn2InstallOutcome::kSkipped;
    }
    game.SaveDolRef(ref);
    if (rowWritten)
        *rowWritten = true;
    record.Imported = true;
    game.SaveDownload(record);
    // Kept and registered: the pictures may go.
    consume();
    return ownRow ? Trn2InstallOutcome::kUpdated : Trn2InstallOutcome::kAdded;
}

int InstallerMain()
{
    LxVDKDatabase::StartKit();
    auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
    search->AddLocation(LxFileLocation(LxLocationTable::MakePath("", kLxAppFolder)));
    auto* installer = new CBundlewright();
    LxVDKDatabase::StopKit();
    const int status = installer->ExitStatus();
    delete installer;
    return status;
}
