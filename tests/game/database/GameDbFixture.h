// A game database and a face database made by the test: every table the game uses, and helpers
// to put rows in and read them back.
#pragma once

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/support/VdbRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using Row = VdbRows::Row;

// Builds a field list grouped by type: longs first, then strings, then booleans, each group in the
// order given. Columns therefore do not keep an interleaved order, and a table without some type
// passes an empty list.
inline std::vector<VdbFieldDef> Columns(std::initializer_list<const char*> longs, std::initializer_list<const char*> strings,
                                        std::initializer_list<const char*> bools)
{
    std::vector<VdbFieldDef> out;
    for (const char* n : longs)
        out.push_back({n, VdbType::Long});
    for (const char* n : strings)
        out.push_back({n, VdbType::String});
    for (const char* n : bools)
        out.push_back({n, VdbType::Boolean});
    return out;
}

inline std::vector<VdbFieldDef> OutfitColumns()
{
    std::vector<VdbFieldDef> out = Columns({"IDOutfit", "IDUser"}, {"RefThumb", "DresseFrameCount"}, {});
    // Each of the 13 names yields three string columns, such as Top, TopColor and TopTexture: 39
    // in all, after the 4 columns above. The spellings are part of the schema; HearRing and Sleeve
    // are singular here but plural in T_DolLayer.
    for (const char* g : {"Top", "Skirt", "Gloves", "Belt", "HearRing", "Sleeve", "NeckLace", "Bracelet", "Accessory", "Wig",
                          "Wing", "Effect", "Dresse"})
        for (const char* suffix : {"", "Color", "Texture"})
            out.push_back({std::string(g) + suffix, VdbType::String});
    return out;
}

inline const std::vector<std::pair<std::string, std::vector<VdbFieldDef>>>& GameSchema()
{
    // Built on the first call and shared by all tests after that, so it is handed out as const. A
    // table added here appears in the game database of every test using the fixture; T_Faces is
    // missing because it goes into the separate face file.
    static const std::vector<std::pair<std::string, std::vector<VdbFieldDef>>> schema = {
        {"T_Sessions", Columns({"IDUser"}, {"PrevModule"}, {"Internet", "NewUser"})},
        {"T_Ressources", Columns({}, {"Name", "String"}, {})},
        {"T_Users", Columns({"IDUser", "IDPrincess", "IDOutfit"},
                            {"RefImage", "SnowGlobe", "Body", "BodyColor", "Hair", "HairColor", "Eyes", "EyesColor", "Face"},
                            {"Generated"})},
        {"T_Outfits", OutfitColumns()},
        {"T_Portraits", Columns({"IDPortrait", "IDUser"}, {"RefImage", "RefImageSS", "RefThumb"}, {})},
        {"T_Items", Columns({"IDItem", "IDDolParam", "IDPrincess", "IDDolRef", "Special"},
                            {"RefItem", "RefPouch", "QTWorlds", "QTHint"}, {})},
        {"T_Collections", Columns({"IDUser", "IDItem"}, {}, {"InPouch", "WarnSTCollect"})},
        {"T_Princess", Columns({"IDPrincess"}, {"Name", "Prefix"}, {})},
        {"T_DolLayer", Columns({"IDDolLayer", "Type", "ZFront", "ZLeft", "ZBack", "ZRight"},
                               {"Name", "DefaultRef", "Body", "Head", "Wing", "Dresse", "Top", "Skirt", "Gloves", "Belt",
                                "HearRings", "Sleeves", "NeckLace", "Bracelet", "Accessory", "Wig", "Hair", "Effect",
                                "Undefined"},
                               {})},
        {"T_DolRef", Columns({"IDDolRef", "IDDolLayer", "IDDolParam"},
                             {"Ref", "RefThumb", "RefSupport", "Texture", "FrameCount"}, {"IsNew", "Default", "InPreview"})},
        {"T_DolTexture", Columns({"IDDolTexture"}, {"RefThumb", "Ref"}, {"Coloriable", "InPreview", "Default"})},
        {"T_DolColor", Columns({"IDDolColor", "R", "G", "B"}, {"RefThumb", "Ref"}, {"InPreview", "Default"})},
        {"T_StarColor", Columns({"IDStarColor", "R", "G", "B"}, {}, {})},
        {"T_StarSticker", Columns({"IDStarTypeSticker", "IDPrincess"}, {"szStickerName"}, {})},
        {"T_StarCollages", Columns({"IDCollage", "IDUser", "EventType", "PosX", "PosY", "PosZ", "PercentSize", "SprID",
                                    "ulColorToChange", "ulColorAfter"},
                                   {"SprName"}, {})},
        {"T_Downloads", Columns({}, {"Body1", "Body2", "Body3", "Body4", "Body5", "Body6", "PreviewFile", "ThumFile"},
                                {"Downloaded", "Imported", "WarnSTDownload"})},
    };
    return schema;
}

// The database kit runs for a whole suite, while both database files are made anew for each test.
// A derived fixture that overrides SetUp or TearDown has to call these as well, or it has no files
// or leaves the drive mapping behind.
class GameDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LxVDKDatabase::StartKit();
        // Each suite built on this fixture runs this function, but the location table outlives the
        // suites. The flag keeps the drive from being added to the search path again, while the
        // kit is started each time because each suite stops it at its end.
        static bool registered = false;
        if (!registered) {
            auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
            search->AddLocation(LxFileLocation("G:\\"));
            registered = true;
        }
    }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void SetUp() override
    {
        // Has to come before the databases are created, since their paths start with G: and only
        // this mapping leads them into the temporary folder.
        Kernel32Test::SetDriveRoot('G', folder.Path());
        // Writing a small file brings the folder for both databases into being. It is lower case
        // here and capitalised in the paths, so the lookup must not depend on case.
        folder.Write("data/general/.keep");
        {
            // The inner block destroys the maker before the next database is made and before the
            // test opens the file itself.
            VdbDatabase maker;
            maker.Create(kGame);
            for (const auto& [name, fields] : GameSchema())
                maker.CreateTable(name, fields);
        }
        {
            VdbDatabase maker;
            maker.Create(kFaces);
            maker.CreateTable("T_Faces", Columns({"IDFace", "Indexed"},
                                                 {"Export9Left", "Export9Front", "Export9Right", "Export6Left",
                                                  "Export6Front", "Export6Right", "ExportThumbail"},
                                                 {"Imported"}));
        }
    }
    // Runs before the folder member is destroyed, so the drive never points at a folder that is
    // already gone.
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // Adds rows to a table of a database file; returns the record id of the last.
    static int64_t Insert(const char* file, const std::string& table, const std::vector<Row>& rows)
    {
        return VdbRows::Insert(file, table, rows);
    }
    // Without a file name the rows go to the game database; rows for T_Faces need the form above
    // with kFaces.
    static int64_t Insert(const std::string& table, const std::vector<Row>& rows) { return Insert(kGame, table, rows); }

    // The named columns of every row of a query, each row as "a|b|c" (no value reads as empty).
    static std::vector<std::string> Dump(const char* file, const std::string& sql, std::initializer_list<const char*> columns)
    {
        return VdbRows::Dump(file, sql, columns);
    }
    // The same shortcut for reading: the query runs on the game database.
    static std::vector<std::string> Dump(const std::string& sql, std::initializer_list<const char*> columns)
    {
        return Dump(kGame, sql, columns);
    }

    static constexpr const char* kGame = "G:\\Data\\General\\LxData.vdb";
    static constexpr const char* kFaces = "G:\\Data\\General\\Faces.vdb";
    static constexpr const char* kGameName = "Data\\General\\LxData.vdb";
    // A new fixture object is made for each test, and with it a new folder, so rows from one test
    // are not seen by the next.
    TempFolder folder;
};
