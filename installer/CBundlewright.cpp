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

    CTrn2RunLock runLock;
    std::unique_ptr<CTrn2Database> game;
    try {
        if (!runLock.TryTake()) {
            // The game is running: nothing is opened, the package waits.
            std::fprintf(stderr, "installer: the game is running\n");
            Say(kGameOpenText);
        } else {
            fResources->Open("Data\\General\\lxdata.pxt", kLxAppFolder, true, false, 2, 5000000);
            game = std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLxSearchPath);
            Install(*game);
        }
    } catch (const PexaError& e) {
        // A picture file or game database that cannot be opened or written: nothing of the
        // dress being installed was registered, and the list and its pictures stay for
        // another run.
        std::string reason = e.message.empty() ? std::string(e.Text()) : e.message;
        std::fprintf(stderr, "installer: %s\n", reason.c_str());
        // The stored text of a message, or ours when the game database cannot give it.
        auto storedTextOr = [&](const char* key, const char* fallback) {
            if (game)
                try {
                    return TextOr(*game, key, fallback);
                } catch (const PexaError&) {
                }
            return std::string(fallback);
        };
        if (e.osError == kSharingViolation) {
            // The game has its pictures open: nothing was touched, the package waits.
            Say(storedTextOr("UpdateGameOpen", kGameOpenText));
        } else {
            Say(Fill(storedTextOr("UpdateError", "The dresses could not be installed: %s"), reason));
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
        if (fList->Unreadable())
            Say(Fill(TextOr(game, "UpdateUnreadable", "The list of new dresses (%s) could not be read. It is kept as it is."),
                     CAssetListFile::kFileName));
        else
            Say(Text(game, "UpdateNULL"));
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
        const std::string dress = record.Body1.empty() ? CAssetListFile::ThumbnailName(record.ThumFile) : record.Body1;
        std::string why;
        switch (Trn2InstallDress(fDressesFolder, record, own, game, pictures, claims, why)) {
        case Trn2InstallOutcome::kAdded:
            ++fInstalled;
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
    // What was installed leaves the list; what was not, and what was not read, stays for the
    // next run.
    fList->KeepUndone(done);

    std::string text = fInstalled > 0 ? Text(game, "UpdateOK") : TextOr(game, "UpdateNoneAdded", "No new dresses were added.");
    // Appended piece by piece: a separator joined to a temporary first makes a copy the
    // optimiser cannot bound.
    auto line = [&text](const std::string& more) {
        if (!text.empty())
            text += '\n';
        text += more;
    };
    line(Fill(TextOr(game, "UpdateCount", "Dresses added: %d"), std::to_string(fInstalled)));
    if (!fAlready.empty())
        line(Fill(TextOr(game, "UpdateAlready", "Already in the game: %s"), JoinNames(fAlready)));
    if (!fSkipped.empty())
        line(Fill(TextOr(game, "UpdateSkipped", "Not installed: %s"), JoinNames(fSkipped)));
    if (!fList->Unread().empty()) {
        if (records.empty() && fList->RejectedRecords() == 0)
            line(Fill(TextOr(game, "UpdateListUnread", "The list of new dresses (%s) could not be read: it does not "
                                                       "begin with a dress. It is kept as it is."),
                      CAssetListFile::kFileName));
        else
            line(Fill(TextOr(game, "UpdateListPart", "Only part of the list of new dresses (%s) was read: it stops at "
                                                     "an empty line. The rest is kept for the next run."),
                      CAssetListFile::kFileName));
    }
    if (!fSkipped.empty())
        line(TextOr(game, "UpdateKept", "What was not installed stays in the dresses folder for the next run."));
    Say(text);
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

    // A dress whose row and pictures are all in the game is there already: nothing of it is
    // replaced (its pictures may be another's by now). Only its own record, when a stop left it
    // unfinished, is finished; any other record stays, for it may be the claim of a dress that
    // a stopped run left to complete.
    bool othersRow = false;
    if (pictures && CSewingAssetDownloader::HasOwnRow(game, ref.Ref, ref.RefThumb, othersRow) &&
        std::all_of(names.begin(), names.end(),
                    [&](const std::string& n) { return pictures->ChunkExistsByName(kPexaCanvasClassID, n); })) {
        claims.refs.insert(ref.Ref);
        claims.names.insert(names.begin(), names.end());
        std::vector<DownloadRecord> rows;
        game.GetDownloads(rows);
        for (DownloadRecord& row : rows)
            if (CSewingAssetDownloader::IsClaimRowOf(row, record.PreviewFile, names) && !row.Imported) {
                row.Imported = true;
                game.SaveDownload(row);
                break;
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
    std::vector<DownloadRecord> rows;
    game.GetDownloads(rows);
    const auto earlier = std::find_if(rows.begin(), rows.end(),
                                      [&](const DownloadRecord& r) { return r.PreviewFile == record.PreviewFile; });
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
    return Trn2InstallOutcome::kAdded;
}

void InstallerMain()
{
    LxVDKDatabase::StartKit();
    auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
    search->AddLocation(LxFileLocation(LxLocationTable::MakePath("", kLxAppFolder)));
    auto* installer = new CBundlewright();
    LxVDKDatabase::StopKit();
    delete installer;
}
