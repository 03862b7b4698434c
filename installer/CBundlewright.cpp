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
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CStagedPictures.h"

#include <cstdio>

namespace {

constexpr int32_t kDressLayer = 3;
// What another program holding the picture file makes its open answer.
constexpr int32_t kSharingViolation = 32;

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

    std::unique_ptr<CTrn2Database> game;
    try {
        fResources->Open("Data\\General\\lxdata.pxt", kLxAppFolder, true, false, 2, 5000000);
        game = std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLxSearchPath);
        Install(*game);
    } catch (const PexaError& e) {
        // A picture file or game database that cannot be opened or written: nothing of the
        // dress being installed was registered, and the list and its pictures stay for
        // another run.
        std::string reason = e.message.empty() ? std::string(e.Text()) : e.message;
        std::fprintf(stderr, "installer: %s\n", reason.c_str());
        if (e.osError == kSharingViolation) {
            // The game has its pictures open: nothing was touched, the package waits.
            std::string text = "The game is open. Please close the game first, then start the installer "
                               "again: the new dresses are kept and will be added then.";
            if (game) {
                try {
                    const std::string stored = Text(*game, "UpdateGameOpen");
                    if (!stored.empty())
                        text = stored;
                } catch (const PexaError&) {
                }
            }
            Say(text);
            return;
        }
        std::string text = "The dresses could not be installed: %s";
        if (game) {
            try {
                const std::string stored = Text(*game, "UpdateError");
                if (!stored.empty())
                    text = stored;
            } catch (const PexaError&) {
            }
        }
        Say(Fill(text, reason));
    }
}

CBundlewright::~CBundlewright() = default;

std::string CBundlewright::Text(CTrn2Database& game, const char* key)
{
    std::string text;
    game.GetRessource(key, text);
    return text;
}

void CBundlewright::Say(const std::string& text)
{
    fMessage = text;
    LxSysAlert alert;
    alert.Show(text, kAlertStyle, true);
}

void CBundlewright::Install(CTrn2Database& game)
{
    const std::string done = Text(game, "UpdateOK");
    const std::string nothing = Text(game, "UpdateNULL");
    if (!fList->ReadAssetList()) {
        Say(nothing);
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
    for (size_t i = 0; i < records.size(); ++i) {
        DownloadRecord& record = *records[i];
        const std::vector<std::string> own(names.begin() + long(i * CAssetListFile::kNamesPerRecord),
                                           names.begin() + long((i + 1) * CAssetListFile::kNamesPerRecord));
        std::string why;
        if (InstallDress(record, own, game, pictures, claims, why)) {
            ++fInstalled;
        } else {
            const std::string dress = record.Body1.empty() ? CAssetListFile::ThumbnailName(record.ThumFile) : record.Body1;
            std::fprintf(stderr, "installer: %s skipped: %s\n", dress.c_str(), why.c_str());
            fSkipped.push_back(dress + " (" + why + ")");
        }
    }
    for (int32_t i = 0; i < fList->RejectedRecords(); ++i) {
        std::fprintf(stderr, "installer: a dress whose picture names are not plain file names was skipped\n");
        fSkipped.push_back("a dress with names that are not plain file names");
    }
    // Every dress of the list has been installed or named as skipped.
    fList->DeleteAssetList();

    std::string text = done;
    std::string count = Text(game, "UpdateCount");
    text += (text.empty() ? "" : "\n") + Fill(count.empty() ? "Dresses installed: %d" : count, std::to_string(fInstalled));
    if (!fSkipped.empty()) {
        std::string list;
        for (const std::string& s : fSkipped)
            list += (list.empty() ? "" : ", ") + s;
        const std::string skipped = Text(game, "UpdateSkipped");
        text += "\n" + Fill(skipped.empty() ? "Not installed: %s" : skipped, list);
    }
    Say(text);
}

bool CBundlewright::InstallDress(DownloadRecord& record, const std::vector<std::string>& names, CTrn2Database& game,
                                 PexaDataBase* pictures, DressClaims& claims, std::string& why)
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

    // The names a dress may take are those the sewing room lets a download take: its own, none
    // of a child's, another dress's, another garment's or another dress of this list's.
    for (const std::string& name : names)
        if (name.empty()) {
            why = "a picture name is empty";
            return false;
        }
    if (!CSewingAssetDownloader::MayTake(names, ref.Ref, game, pictures, &claims, why))
        return false;
    // All pictures staged first, none deleted yet; a picture that is missing, too large or does
    // not read whole stops the dress, and what was staged of it goes again.
    CStagedPictures staged(pictures, names);
    for (size_t i = 0; i < names.size(); ++i) {
        const bool thumbnail = i + 1 == names.size();
        const CStagedPictures::Bound bound{
            thumbnail ? CSewingAssetDownloader::kThumbWidth : CSewingAssetDownloader::kLayerWidth,
            thumbnail ? CSewingAssetDownloader::kThumbHeight : CSewingAssetDownloader::kLayerHeight};
        std::string problem;
        if (!staged.Stage(i, fDressesFolder + names[i] + ".png", bound, false, false, problem)) {
            why = "the picture " + names[i] + ".png " + problem;
            return false;
        }
    }
    // The pictures reach the picture file under their names before the rows that name them.
    if (!staged.Keep(why))
        return false;
    game.SaveDolRef(ref);
    record.Downloaded = true;
    record.Imported = true;
    game.SaveDownload(record);
    // Kept and registered: the pictures may go.
    for (const std::string& name : names) {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(fDressesFolder + name + ".png", 0, 0));
        try {
            file.Delete();
        } catch (const PexaError&) {
            std::fprintf(stderr, "installer: %s.png could not be deleted\n", name.c_str());
        }
    }
    return true;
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
