#include "installer/CBundlewright.h"

#include "LxToolsII/Sources/LxDBCursor.h"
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

#include <algorithm>
#include <cstdio>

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
        // stay for another run. What was added before the error is in the game, and said so.
        fStatus = kNotAllInstalled;
        std::string reason = e.message.empty() ? std::string(e.Text()) : e.message;
        std::fprintf(stderr, "installer: %s\n", reason.c_str());
        if (e.osError == kSharingViolation && fAdded.empty() && fUpdated.empty()) {
            // The game has its pictures open: nothing was touched, the package waits.
            fStatus = kRefused;
            Say(SafeTextOr(game.get(), "UpdateGameOpen", kGameOpenText));
        } else if (fAdded.empty() && fUpdated.empty()) {
            Say(Fill(SafeTextOr(game.get(), "UpdateError", "The dresses could not be added: %s"), reason));
        } else {
            std::string text = Report(game.get());
            text += "\n" + Fill(SafeTextOr(game.get(), "UpdateStopped", "Then the installer had to stop: %s"), reason);
            if (fSkipped.empty())  // else the report says it already
                text += "\n" + SafeTextOr(game.get(), "UpdateKept", "What was not added stays in the dresses folder for the next run.");
            Say(text);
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
    if (!fList->ReadAssetList()) {
        if (fList->Unreadable()) {
            fStatus = kNotAllInstalled;
            Say(Fill(TextOr(game, "UpdateUnreadable", "The list of new dresses (%s) could not be read. It is kept as it is."),
                     CAssetListFile::kFileName));
        } else {
            Say(Text(game, "UpdateNULL"));
        }
        return;
    }
    fList->StripCarriageReturns();
    fList->ParseAssetRecords();
    fList->BuildImageList();

    PexaDataBase* pictures = fResources->GetDatabase(0);
    if (!pictures)
        PEXA_THROW(kPexaErrCantOpen);
    // Pictures an installation killed half-way left under their staging names.
    CStagedPictures::DropLeftovers(pictures);
    const std::vector<std::string>& names = fList->ImageNames();
    const auto& records = fList->Records();
    DressClaims claims;
    std::vector<bool> done(records.size(), false);
    for (size_t i = 0; i < records.size(); ++i) {
        DownloadRecord& record = *records[i];
        const std::vector<std::string> own(names.begin() + long(i * CAssetListFile::kNamesPerRecord),
                                           names.begin() + long((i + 1) * CAssetListFile::kNamesPerRecord));
        const std::string dress = fList->DressTitle(i);
        std::string why;
        switch (Trn2InstallDress(fDressesFolder, record, own, game, pictures, claims, why)) {
        case Trn2InstallOutcome::kAdded:
            fAdded.push_back(dress);
            done[i] = true;
            break;
        case Trn2InstallOutcome::kUpdated:
            fUpdated.push_back(dress);
            done[i] = true;
            break;
        case Trn2InstallOutcome::kAlreadyThere:
            fAlready.push_back(dress);
            done[i] = true;
            break;
        case Trn2InstallOutcome::kSkipped:
            std::fprintf(stderr, "installer: %s skipped: %s\n", dress.c_str(), why.c_str());
            fSkipped.push_back(dress + " (" + why + ")");
            break;
        }
    }
    for (int32_t i = 0; i < fList->RejectedRecords(); ++i) {
        std::fprintf(stderr, "installer: a dress whose picture names are not plain file names was skipped\n");
        fSkipped.push_back("a dress with names that are not plain file names");
    }
    if (!fSkipped.empty() || !fList->Unread().empty())
        fStatus = kNotAllInstalled;
    // What was installed leaves the list; what was not, and what was not read, stays for the
    // next run.
    fList->KeepUndone(done);
    Say(Report(&game));
}

std::string CBundlewright::Report(CTrn2Database* game)
{
    const bool in = !fAdded.empty() || !fUpdated.empty();
    std::string text = in ? SafeTextOr(game, "UpdateOK", "") : SafeTextOr(game, "UpdateNoneAdded", "No new dresses were added.");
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
    if (!fSkipped.empty())
        line(SafeTextOr(game, "UpdateKept", "What was not installed stays in the dresses folder for the next run."));
    return text;
}

Trn2InstallOutcome Trn2InstallDress(const std::string& dressesFolder, DownloadRecord& record,
                                    const std::vector<std::string>& names, CTrn2Database& game, PexaDataBase* pictures,
                                    DressClaims& claims, std::string& why)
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

    auto consume = [&] {
        for (const std::string& name : names) {
            PexaWinFileStream file;
            file.SetPath(PexaWinFilePath(dressesFolder + name + ".png", 0, 0));
            try {
                if (file.Exists())
                    file.Delete();
            } catch (const PexaError&) {
                std::fprintf(stderr, "installer: %s.png could not be deleted\n", name.c_str());
            }
        }
    };

    // A dress whose row and pictures are all in the game is there already when nothing of its
    // package is left to add (a run that installed it could not rewrite the list), or when no
    // record of its own says which pictures are its (then none is replaced: they may be
    // another's by now). Only its own record, when a stop left it unfinished, is finished.
    // Otherwise a dress with its own record is updated below: the package's pictures replace
    // those its record names, and its one row is written again.
    bool othersRow = false;
    const bool ownRow = pictures && CSewingAssetDownloader::HasOwnRow(game, ref.Ref, ref.RefThumb, othersRow);
    std::vector<DownloadRecord> rows;
    game.GetDownloads(rows);
    const auto claim = std::find_if(rows.begin(), rows.end(), [&](const DownloadRecord& r) {
        return CSewingAssetDownloader::IsClaimRowOf(r, record.PreviewFile, names);
    });
    const bool packageGone = std::none_of(names.begin(), names.end(), [&](const std::string& n) {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(dressesFolder + n + ".png", 0, 0));
        return file.Exists();
    });
    if (ownRow && (packageGone || claim == rows.end()) &&
        std::all_of(names.begin(), names.end(),
                    [&](const std::string& n) { return pictures->ChunkExistsByName(kPexaCanvasClassID, n); })) {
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
        if (!staged.Stage(i, dressesFolder + names[i] + ".png", bound, false, false, problem)) {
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
