// A hub screen on the sample data: the modules' data built once per test program into a
// scratch folder, copied for every test (the screens write the game database), made drive G:,
// the application folder and the whole search path; the screen harness's headless
// application with the global ambience open in its list.
#pragma once

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "game/database/CTrn2Database.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/LxScreenHarness.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class HubScreenFixture : public LxScreenHarness {
protected:
    // The modules a test program builds (besides the globals, the shell's and the database).
    static std::vector<std::string>& Modules()
    {
        static std::vector<std::string> modules;
        return modules;
    }
    static std::filesystem::path Built()
    {
        static const std::filesystem::path folder = [] {
            namespace fs = std::filesystem;
            const fs::path f = fs::temp_directory_path() / ("trn2_hub_" + std::to_string(::getpid()));
            fs::remove_all(f);
            fs::create_directories(f);
            std::vector<std::string> files = {SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("shell"),
                                              SampleDataBuilder::ModuleFile("database")};
            for (const std::string& m : Modules())
                files.push_back(SampleDataBuilder::ModuleFile(m));
            SampleDataBuilder::BuildModules(files, f.string());
            std::atexit([] {
                std::error_code ec;
                fs::remove_all(fs::temp_directory_path() / ("trn2_hub_" + std::to_string(::getpid())), ec);
            });
            return f;
        }();
        return folder;
    }

    void SetUp() override
    {
        LxScreenHarness::SetUp();
        std::filesystem::copy(Built(), folder.Path(), std::filesystem::copy_options::recursive);
        Kernel32Test::SetDriveRoot('G', folder.Path());
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
        LxVDKDatabase::StartKit();
        app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, false, true, 1, kLxPXTBudget);
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        LxVDKDatabase::StopKit();
        Kernel32Test::ClearDriveRoots();
    }

    // A game-database object on the test's folder, as a screen opens it.
    static std::unique_ptr<CTrn2Database> Database()
    {
        return std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLxSearchPath);
    }
    static std::vector<UserRecord> Users()
    {
        std::vector<UserRecord> users;
        Database()->GetUsers(users);
        return users;
    }
    static SessionRecord Session()
    {
        SessionRecord s;
        Database()->GetSession(s);
        return s;
    }
    static void SetSession(CTrn2Database& db, SessionRecord session) { db.SaveSession(session); }
    // A user row as the game writes it.
    static void AddUser(int32_t id, const std::string& globe, int32_t princess = -1, bool generated = false)
    {
        UserRecord u;
        u.IDUser = id;
        u.IDPrincess = princess;
        u.SnowGlobe = globe;
        u.Generated = generated;
        u.WornOutfit.IDOutfit = -1;
        Database()->SaveUserRow(u);
    }

    TempFolder folder;
};
