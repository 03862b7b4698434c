// The sticker book on the sample data: the globals, database, shell and sticker-book modules
// built once into a scratch game folder, a user of the first princess (code NY) seeded into its
// game database (and a sticker of the tests' own, fixtures/partial.toml), and the headless game application of the screen harness. A test makes the
// module itself (MakeModule) and plays the board through its passes.
#pragma once

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/database/CTrn2Database.h"
#include "game/starstory/CStarControlPanel.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarObjImage.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/CTrn2StarStory.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/support/LxScreenHarness.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <SDL2/SDL_keycode.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace starstory_test {

// The data set, built once per build tree and set of descriptions and shared by the test
// processes of a run: the first one builds it under a lock (in a child process: the builder
// keeps its cairo faces to the end of its process, and a process that printed gives cairo's
// font caches back when it ends), the others wait for it.
inline std::filesystem::path BuiltData()
{
    namespace fs = std::filesystem;
    const std::vector<std::string> files = {SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("database"),
                                            SampleDataBuilder::ModuleFile("shell"), SampleDataBuilder::ModuleFile("starstory"),
                                            std::string(TRN2_TEST_DATA) + "/partial.toml"};
    std::string text;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path data = here / ("starstory-data-" + std::to_string(std::hash<std::string>{}(text)));
    const int lock = ::open((data.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    ::flock(lock, LOCK_EX);
    if (!fs::exists(data / "built")) {
        // Sets built from older descriptions go.
        for (const fs::directory_entry& e : fs::directory_iterator(here))
            if (e.is_directory() && e.path().filename().string().rfind("starstory-data-", 0) == 0 && e.path() != data)
                fs::remove_all(e.path());
        fs::remove_all(data);
        fs::create_directories(data);
        const pid_t child = ::fork();
        if (child == 0) {
            int status = 0;
            try {
                SampleDataBuilder::BuildModules(files, data.string());
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            std::ofstream(data / "built") << "built\n";
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    EXPECT_TRUE(fs::exists(data / "built")) << "the sample data could not be built";
    return data;
}

// This process's own copy of the data set (the tests write its game database).
inline std::filesystem::path GameFolder()
{
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        const fs::path f = fs::temp_directory_path() / ("trn2_starstory_" + std::to_string(::getpid()));
        fs::remove_all(f);
        fs::copy(BuiltData(), f, fs::copy_options::recursive);
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("trn2_starstory_" + std::to_string(::getpid())));
        });
        return f;
    }();
    return folder;
}

// Runs SQL on the game database of the scratch folder (drive G; the kit must be started).
inline void GameSql(const std::string& sql, const VdbParams& params = {})
{
    VdbDatabase db;
    try {
        db.Open("G:\\Data\\General\\LxData.vdb");  // drive G is the game folder
        db.Execute(sql, params);
    } catch (const VdbError& e) {
        ADD_FAILURE() << sql << ": " << e.Message();
    }
    db.Close();
}

}  // namespace starstory_test

class StarStoryTest : public LxScreenHarness {
protected:
    // The user and princess the tests play as; princess id 0 has code NY.
    static constexpr int32_t kUser = 7;

    void SetUp() override
    {
        const std::string game = starstory_test::GameFolder().string();
        Kernel32Test::SetDriveRoot('G', game);
        LxScreenHarness::SetUp();
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        ASSERT_TRUE(LxCursorManager::LoadCursors("G:\\"));
        ASSERT_TRUE(LxStartQuickTime());  // the print job's picture is an offscreen of it
        LxVDKDatabase::StartKit();
        using starstory_test::GameSql;
        GameSql("DELETE FROM T_Sessions");
        GameSql("DELETE FROM T_Users");
        GameSql("DELETE FROM T_Princess");
        GameSql("DELETE FROM T_StarCollages");
        GameSql("DELETE FROM T_Portraits");
        GameSql("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (?, 'Garden', 0, 0)", {VdbValue(kUser)});
        GameSql("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit) VALUES (?, 0, 0)", {VdbValue(kUser)});
        GameSql("INSERT INTO T_Princess (IDPrincess, Name, Prefix) VALUES (0, 'Nerys', 'NY'), (1, 'Virra', 'VR'), (2, 'Kessaly', 'KS')");
        CStarWindow::ForgetWelcome();
    }
    void TearDown() override
    {
        module.reset();
        LxVDKDatabase::StopKit();
        LxStopQuickTime();
        LxScreenHarness::TearDown();
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
    }

    // The module, its board built; with unlock, the welcome voice is skipped and the board free.
    CStarWindow* MakeModule(bool unlock = true)
    {
        module = std::make_unique<CTrn2StarStory>();
        CStarWindow* b = module->GetBoard();
        if (unlock) {
            TypeKey(SDLK_SPACE);
            Passes(2);
        }
        return b;
    }
    // Deletes the module, which saves the book.
    void Leave() { module.reset(); }

    std::vector<StarCollageRecord> StoredBook()
    {
        CTrn2Database db(CStarWindow::kGameDatabase, kLxSearchPath);
        std::vector<StarCollageRecord> rows;
        db.GetStarCollages(rows);
        return rows;
    }

    // A sticker of the sample data made as the page loader makes it, at a place and size.
    CStarObjImage* AddSticker(CStarWindow* b, const std::string& name, int32_t id, float x, float y, int32_t size = 75)
    {
        StarCollageRecord r;
        r.EventType = kStarEventImage;
        r.SprName = name;
        r.SprID = id;
        r.PosX = static_cast<int32_t>(x);
        r.PosY = static_cast<int32_t>(y);
        r.PosZ = -10 - 2 * id;
        r.PercentSize = size;
        const size_t before = b->GetObjects().size();
        b->CreateObject(r);
        if (b->GetObjects().size() == before)
            return nullptr;
        return static_cast<CStarObjImage*>(b->GetObjects().back());
    }

    // A pixel of a canvas as its little-endian word.
    static uint32_t PixelAt(PexaCanvas* canvas, int32_t x, int32_t y)
    {
        canvas->Lock(1);
        const uint32_t p = reinterpret_cast<const uint32_t*>(canvas->GetPixels())[y * canvas->GetWidth() + x];
        canvas->Unlock();
        return p;
    }

    std::unique_ptr<CTrn2StarStory> module;
};
