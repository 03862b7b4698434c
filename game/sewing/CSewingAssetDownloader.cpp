#include "game/sewing/CSewingAssetDownloader.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/web/CCmnInternet.h"
#include "platform/win32/Kernel32Paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr int32_t kDressLayer = 3;
const char kGameDatabase[] = "Data\\General\\LxData.vdb";

uint32_t BigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

void Trn2DebugLine(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

bool Trn2PngFileSize(const std::string& posixPath, uint32_t& width, uint32_t& height)
{
    std::ifstream in(posixPath, std::ios::binary);
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    width = BigEndian(head + 16);
    height = BigEndian(head + 20);
    return true;
}

std::string CSewingAssetDownloader::DressesFolder()
{
    return LxLocationTable::MakePath("Data\\General\\Dresses\\", kLxAppFolder);
}

std::string Trn2LandPicture(CCmnInternet& client, const std::string& remoteFile, uint32_t maxWidth, uint32_t maxHeight,
                            int tries, std::string& why)
{
    const std::string folder = CSewingAssetDownloader::DressesFolder();
    std::string posixFolder;
    if (!Kernel32MapPath(folder.c_str(), posixFolder)) {
        why = "the dresses folder cannot be reached";
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(posixFolder, ec);
    const std::string landing = (std::filesystem::path(posixFolder) / CSewingAssetDownloader::kLandingName).string();
    bool arrived = false;
    for (int i = 0; i < tries && !arrived; ++i)
        arrived = client.DownloadFile(remoteFile, landing);
    if (!arrived) {
        why = "it could not be downloaded";
        return {};
    }
    uint32_t width = 0, height = 0;
    if (!Trn2PngFileSize(landing, width, height) || width == 0 || height == 0 || width > maxWidth ||
        height > maxHeight) {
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

std::vector<std::string> CSewingAssetDownloader::DressFileNames(const DownloadRecord& r)
{
    std::vector<std::string> names;
    for (const char* view : {"1", "2", "3", "4"})
        for (const std::string* body : {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6})
            names.push_back(*body + view);
    names.push_back(r.ThumFile.size() >= 4 ? r.ThumFile.substr(0, r.ThumFile.size() - 4) : std::string());
    return names;
}

std::string CSewingAssetDownloader::DressRef(const DownloadRecord& record)
{
    return (record.Body1 + "1").substr(0, 4);
}

bool CSewingAssetDownloader::HasOwnRow(CTrn2VdkDbase& game, const std::string& ref, const std::string& thumb,
                                       bool& othersRow)
{
    LxDBCursor rows(&game, "SELECT RefThumb, Texture FROM T_DolRef WHERE Ref = ? AND IDDolLayer = ?", 1,
                    {VdbValue(ref), VdbValue(kDressLayer)});
    othersRow = false;
    bool own = false;
    for (bool more = rows.First(); more; more = rows.Next()) {
        std::string rowThumb, texture;
        rows.GetString(rowThumb, "RefThumb");
        rows.GetString(texture, "Texture");
        if (rowThumb == thumb && texture == "1111")
            own = true;
        else
            othersRow = true;
    }
    return own && !othersRow;
}

bool CSewingAssetDownloader::MayTake(const DownloadRecord& record, CTrn2VdkDbase& game, PexaDataBase* pictures,
                                     std::string& why)
{
    const std::vector<std::string> names = DressFileNames(record);
    bool othersRow = false;
    const bool own = HasOwnRow(game, DressRef(record), names.back(), othersRow);
    if (othersRow) {
        why = "another dress is called " + DressRef(record);
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty body or thumbnail name gives a name of one digit or none.
        if (names[i].size() <= (i + 1 < names.size() ? 1u : 0u)) {
            why = "a picture name is missing";
            return false;
        }
        if (!own && pictures && pictures->ChunkExistsByName(kPexaCanvasClassID, names[i])) {
            why = "the game has a picture called " + names[i];
            return false;
        }
    }
    return true;
}

void CSewingAssetDownloader::Enqueue(DownloadRecord record, int32_t dressIndex)
{
    DownloadQueueEntry entry;
    entry.pending = DressFileNames(record);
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

void CSewingAssetDownloader::DeletePictures(const std::vector<std::string>& names)
{
    PexaDataBase* pictures = fStore ? fStore->GetDatabase(0) : nullptr;
    if (!pictures)
        return;
    for (const std::string& name : names)
        CTrn2Database::DeleteCanvas(pictures, name);
}

void CSewingAssetDownloader::DropFinished(int32_t finishedIndex)
{
    if (finishedIndex >= 0 && size_t(finishedIndex) < fFinished.size())
        DeletePictures(fFinished[size_t(finishedIndex)].downloaded);
}

void CSewingAssetDownloader::Abandon(DownloadQueueEntry& entry, const std::string& why)
{
    std::fprintf(stderr, "sewing room: dress %d not downloaded: %s\n", entry.dressIndex, why.c_str());
    DeletePictures(entry.downloaded);
    entry.downloaded.clear();
    entry.pending.clear();
    entry.failed = true;
}

bool CSewingAssetDownloader::FetchAndStore(const std::string& name, bool thumbnail, std::string& why)
{
    std::string landed = Trn2LandPicture(*fClient, name + ".png", thumbnail ? kThumbWidth : kLayerWidth,
                                         thumbnail ? kThumbHeight : kLayerHeight, 2, why);
    if (landed.empty())
        return false;
    PexaDataBase* pictures = fStore ? fStore->GetDatabase(0) : nullptr;
    if (!CTrn2Database::LoadPngCanvas(name, landed, pictures, true, false)) {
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
        const std::string name = entry.pending.front();
        const bool thumbnail = entry.pending.size() == 1;
        entry.pending.erase(entry.pending.begin());
        std::string why;
        entry.lastFileDownloaded = FetchAndStore(name, thumbnail, why);
        if (entry.lastFileDownloaded) {
            entry.downloaded.push_back(name);
        } else {
            Trn2DebugLine("Cannot download file : " + name + ".png\n");
            Abandon(entry, name + ".png: " + why);
        }
    }
    if (!entry.pending.empty())
        return;
    if (!entry.failed && fOwner)
        fOwner->MarkDownloaded(entry.dressIndex);
    if (!entry.failed)
        fFinished.push_back(std::move(entry));
    fPending.pop_front();
}
