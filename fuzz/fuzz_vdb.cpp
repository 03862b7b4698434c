// Opens arbitrary bytes as the game database file (and as the face database beside it) and reads
// them through every getter of the game database object. A damaged or hostile file may only end
// in a PexaError: any other exception, a crash or a leak is a finding.
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "game/database/CTrn2VdkDbase.h"
#include "platform/win32/Kernel32_test.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts what the rules are told, so that every value is read.
struct Rules {
    size_t total = 0;
    void SetValue(int32_t layer, int32_t kind, const std::string& value) { total += size_t(layer + kind) + value.size(); }
};

// A folder of its own for the run, as drive G with Data\General under it.
const std::string& Folder()
{
    static const std::string folder = [] {
        const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(shm) + "/trn2-fuzz-vdb-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::string general = pattern + "/Data/General";
        if (std::system(("mkdir -p '" + general + "'").c_str()) != 0)
            std::abort();
        Kernel32Test::SetDriveRoot('G', pattern);
        auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
        search->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
        return pattern;
    }();
    return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void ReadEverything(CTrn2VdkDbase& db)
{
    std::vector<FaceRecord> faces;
    db.GetFaces(faces);
    FaceRecord face;
    face.IDFace = faces.empty() ? 1 : faces.front().IDFace;
    db.GetFace(face);
    std::vector<StarColorRecord> colors;
    db.GetStarColors(colors);
    std::vector<std::string> texts;
    for (int32_t kind = 1; kind <= 3; ++kind)
        db.GetStarStickers(texts, kind);
    db.GetDolLayerMasks(texts);
    std::vector<DolLayerValue> layers;
    db.GetDolLayers(layers);
    std::vector<DownloadRecord> downloads;
    db.GetDownloads(downloads);
    Rules rules;
    db.LoadLookIntoRules(rules, true, true);
    std::vector<DolColorRecord> dolColors;
    db.GetDefaultDolColors(dolColors);
    std::vector<DolTextureRecord> textures;
    db.GetDolTextures(textures, true);
    db.GetDolTextures(textures, false);
    std::vector<PrincessRecord> princesses;
    db.GetPrincesses(princesses);
    std::vector<StarCollageRecord> collages;
    db.GetStarCollages(collages);
    std::vector<DolRefRecord> refs;
    for (int32_t layer : {0, 4, 16})
        db.GetDolRefs(refs, layer, 0);
    std::string value;
    db.GetRessource("CDNamePC", value);
    std::vector<OutfitRecord> outfits;
    db.GetUserOutfits(outfits);
    std::vector<PortraitRecord> portraits;
    db.GetUserPortraits(portraits);
    std::vector<ItemRecord> items;
    db.GetItems(items, -1);
    db.GetItems(items, 1);
    std::vector<UserRecord> users;
    db.GetUsers(users);
    OutfitRecord outfit;
    db.GetCurrentOutfit(outfit);
    PrincessRecord princess;
    db.GetCurrentPrincess(princess);
    SessionRecord session;
    db.GetSession(session);
    UserRecord user;
    db.GetCurrentUser(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string& folder = Folder();
    // Nothing of an earlier run may remain: a journal or a log beside a file would be read with it.
    for (const char* file : {"LxData.vdb", "Faces.vdb"})
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            ::unlink((folder + "/Data/General/" + file + suffix).c_str());
    // The same bytes serve as both files: a game database that also holds T_Faces reads its faces.
    if (!WriteFile(folder + "/Data/General/LxData.vdb", data, size) ||
        !WriteFile(folder + "/Data/General/Faces.vdb", data, size))
        std::abort();
    try {
        CTrn2VdkDbase db("Data\\General\\LxData.vdb", kLxSearchPath);
        ReadEverything(db);
    } catch (const PexaError&) {
        // A file that is no game database, or a table or column of another shape.
    }
    return 0;
}
