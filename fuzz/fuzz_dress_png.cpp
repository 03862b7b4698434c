// A face picture or downloaded dress picture made outside the game: arbitrary bytes as the PNG
// file that LoadPngCanvas (with and without transparent white borders) and ImportFace take
// into the picture database. A file that does not read whole must store nothing; one that does
// is stored at its own size and reads back from the database.
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Pictures larger than this are left out: a header may claim any size, and the fuzzer's memory
// limit is not what is being tested.
constexpr uint32_t kMaxSide = 512;

struct World {
    std::string root;
    LxPXTDatabase pictures;
    PexaDataBase* db = nullptr;
    CTrn2Database game;

    World()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trn2-fuzz-dress-XXXXXX").string();
        root = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        std::filesystem::create_directories(root + "/Data/UserFaces");
        std::filesystem::create_directories(root + "/Data/General");
        Kernel32Test::SetDriveRoot('F', root);
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("F:\\"));
        LxVDKDatabase::StartKit();
        {
            VdbDatabase maker;
            maker.Create("F:\\Data\\General\\Faces.vdb");
            maker.CreateTable("T_Faces", {{"IDFace", VdbType::Long}, {"Imported", VdbType::Boolean}});
        }
        pictures.Create("F:\\Data\\General\\LxData.pxt", true);
        db = pictures.GetDatabase(0);
    }
    ~World()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The stored canvas of that name: its size, or -1 when there is none.
int64_t StoredSize(PexaDataBase* db, const std::string& name)
{
    if (!db->ChunkExistsByName(kPexaCanvasClassID, name))
        return -1;
    auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
    const int64_t size = int64_t(canvas->GetWidth()) * 100000 + canvas->GetHeight();
    if (canvas->GetWidth() > 0 && canvas->GetHeight() > 0) {
        canvas->Lock(1);
        volatile uint8_t last = canvas->GetPixels()[size_t(canvas->GetWidth()) * size_t(canvas->GetHeight()) * 4 - 1];
        (void)last;
        canvas->Unlock();
    }
    canvas->PexaDBObject::Unlock();
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 24 && (Big32(data + 16) > kMaxSide || Big32(data + 20) > kMaxSide))
        return 0;
    World& w = TheWorld();
    {
        std::ofstream out(w.root + "/Data/UserFaces/fz.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::string path = "F:\\Data\\UserFaces\\fz.png";
    try {
        for (bool white : {false, true}) {
            CTrn2Database::DeleteCanvas(w.db, "fz");
            const bool stored = CTrn2Database::LoadPngCanvas("fz", path, w.db, false, white);
            const int64_t got = StoredSize(w.db, "fz");
            if (stored != (got >= 0))
                std::abort();  // stored but not there, or a failed read left a canvas
        }
        CTrn2Database::DeleteCanvas(w.db, "fz");
        FaceRecord face;
        face.IDFace = 1;
        for (std::string* name : {&face.Export9Left, &face.Export9Front, &face.Export9Right, &face.Export6Left,
                                  &face.Export6Front, &face.Export6Right, &face.ExportThumbail})
            *name = "fz";
        const bool stored = StoredSize(w.db, "fz") >= 0;
        w.game.ImportFace(face, w.pictures);
        if (face.Imported != (StoredSize(w.db, "fz") >= 0) || stored)
            std::abort();  // marked imported without its pictures, or the other way round
        CTrn2Database::DeleteCanvas(w.db, "fz");
    } catch (const PexaError&) {
        std::abort();  // a bad picture must not make the store fail
    }
    return 0;
}
