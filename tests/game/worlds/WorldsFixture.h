// The worlds and the pouch on the sample data set, headless: the repository's descriptions of
// the game database, the globals, the worlds, the main screens and the pouch built once into a game folder that is drive G:, with a
// fresh game database and screen database for every test, a signed-in user of the princess
// the test asks for, and the movie player started.
#pragma once

#include "tests/support/LxScreenHarness.h"
#include "tests/support/VdbRows.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "game/worlds/CCollectableItem.h"
#include "game/worlds/CWorldAnimAmb.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "game/worlds/CWorldsPanelDlg.h"
#include "engine/World/PexaWorld.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace worlds_test {

namespace fs = std::filesystem;

inline fs::path BuiltFolderPath()
{
    return fs::temp_directory_path() / ("trn2_worlds_" + std::to_string(::getpid()));
}

// The built data, made once per test program; the two databases the tests change are kept
// aside and put back before every test.
inline const fs::path& BuiltFolder()
{
    static const fs::path folder = [] {
        fs::path f = BuiltFolderPath();
        fs::remove_all(f);
        fs::create_directories(f);
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("globals"),
                                         SampleDataBuilder::ModuleFile("worlds"), SampleDataBuilder::ModuleFile("main"),
                                         SampleDataBuilder::ModuleFile("pouch")},
                                        f.string());
        fs::copy_file(f / "Data/General/LxData.vdb", f / "LxData.vdb.pristine");
        fs::copy_file(f / "Data/EnchantedWorld/EnchantedWorldGI.vdb", f / "EnchantedWorldGI.vdb.pristine");
        std::atexit([] { fs::remove_all(BuiltFolderPath()); });
        return f;
    }();
    return folder;
}

using Row = VdbRows::Row;

class WorldsTest : public LxScreenHarness {
protected:
    static constexpr const char* kGame = "G:\\Data\\General\\LxData.vdb";
    static constexpr const char* kScreens = "G:\\Data\\EnchantedWorld\\EnchantedWorldGI.vdb";

    void SetUp() override
    {
        LxScreenHarness::SetUp();
        const fs::path& folder = BuiltFolder();
        fs::copy_file(folder / "LxData.vdb.pristine", folder / "Data/General/LxData.vdb", fs::copy_options::overwrite_existing);
        fs::copy_file(folder / "EnchantedWorldGI.vdb.pristine", folder / "Data/EnchantedWorld/EnchantedWorldGI.vdb",
                      fs::copy_options::overwrite_existing);
        Kernel32Test::SetDriveRoot('G', folder.string());
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
        LxVDKDatabase::StartKit();
        ASSERT_TRUE(LxStartQuickTime());
        app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        Execute(kGame, "DELETE FROM T_Princess");
        Insert(kGame, "T_Princess", {{{"IDPrincess", 0}, {"Name", "Nerys"}, {"Prefix", "NY"}},
                                     {{"IDPrincess", 1}, {"Name", "Virra"}, {"Prefix", "VR"}},
                                     {{"IDPrincess", 2}, {"Name", "Kessaly"}, {"Prefix", "KS"}}});
    }
    void TearDown() override
    {
        worlds.reset();
        app->GetWorld()->DeleteChildren();
        app->GetResourceDatabases()->CloseAll(true);
        LxStopQuickTime();
        LxVDKDatabase::StopKit();
        LxScreenHarness::TearDown();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
    }

    // User 1 of the princess signed in, coming from prevModule.
    void SignIn(int32_t princess, const std::string& prevModule)
    {
        Execute(kGame, "DELETE FROM T_Sessions");
        Execute(kGame, "DELETE FROM T_Users");
        Insert(kGame, "T_Sessions", {{{"IDUser", 1}, {"PrevModule", prevModule}, {"Internet", false}, {"NewUser", false}}});
        Insert(kGame, "T_Users", {{{"IDUser", 1}, {"IDPrincess", princess}, {"IDOutfit", 0}}});
    }
    // The user's T_Collections rows for these items (found earlier).
    void Collected(const std::vector<int32_t>& ids, bool inPouch = true)
    {
        for (int32_t id : ids)
            Insert(kGame, "T_Collections", {{{"IDUser", 1}, {"IDItem", id}, {"InPouch", inPouch}, {"WarnSTCollect", false}}});
    }
    // The module, made as the module loop makes it, and its first pass.
    void Enter(int32_t princess, const std::string& prevModule)
    {
        SignIn(princess, prevModule);
        worlds.reset(static_cast<CWorlds*>(CWorlds::Create()));
        Pass();
    }
    void Leave()
    {
        worlds.reset();
    }

    CWorldsMainDlg* Scene() const { return worlds->Scene(); }
    CWorldsPanelDlg* Panel() const { return worlds->Panel(); }
    CCollectableItem* Item(int32_t id) const
    {
        auto it = Scene()->Items().find(id);
        return it == Scene()->Items().end() ? nullptr : it->second;
    }
    bool MouseOff() const { return app->GetMouseEvents()->IsDisabled(); }

    // A click on the item's sprite as the pointer reports it to the scene.
    void Click(LxSprite* sprite) { sprite->BroadcastMessage(LxMsgClick, static_cast<LxSprite*>(sprite)); }
    void ClickItem(int32_t id) { Click(Item(id)->GetSprite()); }
    // Passes until the item's found sequence is over (at most a minute of the clock).
    void FinishFind(int32_t id)
    {
        for (int i = 0; i < 600 && Item(id)->IsFoundSequenceRunning(); ++i)
            Pass(100);
    }
    void SpaceBar()
    {
        TypeKey(0x20);
    }
    // Ids of the items that are findable now (sequence 1 and pickable).
    std::vector<int32_t> Findable() const
    {
        std::vector<int32_t> ids;
        for (const auto& [id, item] : Scene()->Items())
            if (LxAnimation* s = item->GetSprite(); s && s->GetSequenceIndex() == 1 && (s->GetFlags() & 0x10) == 0)
                ids.push_back(id);
        return ids;
    }

    static void Execute(const char* file, const std::string& sql, const VdbParams& params = {})
    {
        VdbDatabase db;
        db.Open(file);
        db.Execute(sql, params);
    }
    static void Insert(const char* file, const std::string& table, const std::vector<Row>& rows)
    {
        VdbRows::Insert(file, table, rows);
    }
    // The named columns of every row of a query, each row as "a|b|c".
    static std::vector<std::string> Dump(const char* file, const std::string& sql, std::initializer_list<const char*> columns)
    {
        return VdbRows::Dump(file, sql, columns);
    }

    std::unique_ptr<CWorlds> worlds;
};

// Nerys's items: 2001-2016 normal, 2017-2020 special 1 to 4.
constexpr int32_t kFirstNormal = 2001;
constexpr int32_t kFirstSpecial = 2017;

}  // namespace worlds_test
