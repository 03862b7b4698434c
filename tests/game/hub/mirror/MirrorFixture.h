// The mirror on the sample data, headless: the game database and dress model, the mirror's files
// and the face-photo screen, from the data set the build made, in a game folder of each test's
// own on drive G: (the search path), with a signed-in user seeded by the test. The player's hands come from
// the screen harness; buttons are clicked at their centres.
#pragma once

#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/mirror/CMirror.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace mirror_test {

namespace fs = std::filesystem;

inline fs::path Scratch(const std::string& what)
{
    return fs::temp_directory_path() / ("trn2_mirror_" + what + "_" + std::to_string(::getpid()));
}

// The sample data set the build made (the sampledata target).
inline fs::path BuiltData()
{
    return fs::path(TRN2_GAME_DATA);
}

// A game folder of the mirror's own: the files a test may write (the game and face
// databases, the shared pictures, every screen database) are copied, the others linked.
inline void MakeGameFolder(const fs::path& to)
{
    fs::remove_all(to);
    for (const char* part : {"Data/General", "Data/Dol", "Data/PrincessMirror", "Data/Main", "Data/UserFaces"}) {
        const fs::path from = BuiltData() / part;
        fs::create_directories(to / part);
        for (const auto& entry : fs::directory_iterator(from)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path target = to / part / entry.path().filename();
            const bool written = std::string(part) == "Data/General" || entry.path().extension() == ".vdb";
            if (written)
                fs::copy_file(entry.path(), target);
            else
                fs::create_hard_link(entry.path(), target);
        }
    }
}

constexpr const char kGame[] = "G:\\Data\\General\\LxData.vdb";
constexpr const char kFaces[] = "G:\\Data\\General\\Faces.vdb";

struct Look {
    std::string body, bodyColour, hair, hairColour, eyes, eyesColour, face;
};

class MirrorTest : public LxScreenHarness {
protected:
    void SetUp() override
    {
        LxScreenHarness::SetUp();
        User32Test::ClearMessageBoxCalls();
        folder = Scratch("game");
        MakeGameFolder(folder);
        Kernel32Test::SetDriveRoot('G', folder.string());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        LxVDKDatabase::StopKit();
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
        fs::remove_all(folder);
    }

    static void Sql(const char* file, const std::string& sql, const VdbParams& params = {})
    {
        VdbDatabase db;
        db.Open(file);
        db.Execute(sql, params);
    }
    // The signed-in user 3 with a princess, a look and the flag of a confirmed look.
    static void SeedUser(int32_t princess, const Look& look, bool generated, const std::string& previous)
    {
        Sql(kGame, "DELETE FROM T_Sessions");
        Sql(kGame, "DELETE FROM T_Users");
        Sql(kGame, "INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (3, ?, 0, 0)", {VdbValue(previous)});
        Sql(kGame,
            "INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit, RefImage, SnowGlobe, Body, BodyColor, Hair, HairColor, Eyes, "
            "EyesColor, Face, Generated) VALUES (3, ?, 0, '', 'SIGN_SNOWGLOBE03', ?, ?, ?, ?, ?, ?, ?, ?)",
            {VdbValue(princess), VdbValue(look.body), VdbValue(look.bodyColour), VdbValue(look.hair),
             VdbValue(look.hairColour), VdbValue(look.eyes), VdbValue(look.eyesColour), VdbValue(look.face),
             VdbValue(generated)});
    }
    // Whether the voice channel plays that sound of the mirror's files.
    bool PlaysVoice(CMirror& mirror, const std::string& name)
    {
        auto* sound = mirror.Resources().FindByName(kPexaSoundClassID, name, -1);
        if (!sound)
            return false;
        const bool plays = app->GetSoundEngine()->GetHeldSound(12) == sound;
        sound->Unlock();
        return plays;
    }
    static UserRecord StoredUser()
    {
        CTrn2Database db(kGame, kLxFullPath);
        UserRecord user;
        EXPECT_TRUE(db.GetCurrentUser(user));
        return user;
    }

    // The element's centre in scene coordinates (the screens' dialogs stand at the origin).
    static std::pair<int, int> Centre(const LxSprite* element)
    {
        float w = 0, h = 0;
        const_cast<LxSprite*>(element)->GetSize(w, h);
        const PexaVector3 p = element->GetPosition();
        const PexaVector3 parent = element->GetParent() ? element->GetParent()->GetPosition() : PexaVector3(0, 0, 0);
        return {int(parent.x + p.x + w / 2), int(parent.y + p.y + h / 2)};
    }
    void Click(const LxSprite* element)
    {
        ASSERT_NE(element, nullptr);
        const auto [x, y] = Centre(element);
        ClickAt(x, y);
    }
    // Passes until the condition holds, at most `limit` of them.
    template <class F> bool PassUntil(F&& done, int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            Pass();
        }
        return done();
    }

    fs::path folder;
};

inline const Look kComplete{"B3,S", "1930", "H4", "2040", "E2", "2300", ""};

}  // namespace mirror_test
