// A copy of the build's game folder (TRN2_GAME_DATA) as the game's start-up finds it: drive G:
// is the copy, and the application folder and the search path are G:\. Also the small readers
// the sample data's tests share.
#pragma once

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#ifndef TRN2_GAME_DATA
#error "TRN2_GAME_DATA names the build's game folder"
#endif

class SampleGameFolder : public ::testing::Test {
protected:
    // `prefix` begins the name of the copy's temporary folder.
    explicit SampleGameFolder(std::string prefix) : fPrefix(std::move(prefix)) {}

    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        ASSERT_TRUE(fs::is_directory(TRN2_GAME_DATA)) << TRN2_GAME_DATA << " (build the sampledata target)";
        // A copy, so that nothing the readers do can touch the build's data.
        static int counter = 0;
        folder = fs::temp_directory_path() / (fPrefix + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(TRN2_GAME_DATA)) {
            const fs::path target = folder / fs::relative(e.path(), TRN2_GAME_DATA);
            if (e.is_directory())
                fs::create_directories(target);
            else if ((e.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
                fs::copy_file(e.path(), target);
        }
        Kernel32Test::SetDriveRoot('G', folder.string());
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        auto search = std::make_unique<LxSearchPath>();
        search->AddLocation(LxFileLocation("G:\\"));  // as the game's start-up makes it
        LxLocationTable::Replace(kLxSearchPath, std::move(search));
    }
    void TearDown() override
    {
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;

private:
    std::string fPrefix;
};

// Opens a resource file into a module's list of them, as the game opens it; one that does not
// open fails the test.
inline void OpenResourceFile(LxPXTDatabase& list, const std::string& file)
{
    if (list.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget) < 0)
        ADD_FAILURE() << "the resource file " << file << " does not open";
}
template <class Files> void OpenResourceFiles(LxPXTDatabase& list, const Files& files)
{
    for (const char* file : files)
        OpenResourceFile(list, file);
}

// The picture from the first of a list's resource files that holds it, locked once more; none
// when none does.
inline PexaCanvas* FirstCanvas(LxPXTDatabase& list, const std::string& picture)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
        if (auto* c = static_cast<PexaCanvas*>(list.FindByName(kPexaCanvasClassID, picture, int16_t(i))))
            return c;
    return nullptr;
}

inline std::string Text(LxDBCursor& c, const char* field)
{
    std::string s;
    c.GetString(s, field);
    return s;
}

inline int32_t Long(LxDBCursor& c, const char* field)
{
    int32_t v = 0;
    c.GetLong(&v, field);
    return v;
}
