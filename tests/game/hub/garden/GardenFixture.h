// The garden played through the module loop on its own sample data (globals, shell, game
// database and garden descriptions), headless: the game folder is drive G:, the application
// folder, and its desktop G:\Desktop\. Each test starts from the built game database with the
// rows it adds; the modules the garden switches to are recorders that end at once.
#pragma once

#include "tests/support/LxScreenHarness.h"
#include "tests/support/SoundClockPump.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/World/PexaWorld.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every voice the voice channel takes up, in order (a change of sound between passes).
class GardenVoiceLog : public PexaPeriodical {
public:
    void DoPeriodical() override
    {
        PexaSoundChannel* channel = CGenVoiceOver::GetVoiceChannel();
        PexaSound* sound = channel ? channel->GetSound() : nullptr;
        const std::string name = sound && sound->GetChunk() ? sound->GetChunk()->name : std::string();
        if (name != fLast && !name.empty())
            voices.push_back(name);
        fLast = name;
    }
    std::vector<std::string> voices;

private:
    std::string fLast;
};

using GardenSoundPump = SoundClockPump;

// A module the garden switches to: it records its name and ends at once.
class GardenTargetModule : public LxModule {
public:
    explicit GardenTargetModule(const char* name)
    {
        sRan.push_back(name);
        fQuit = true;
    }
    static inline std::vector<std::string> sRan;
};

class GardenTest : public LxScreenHarness {
protected:
    static void SetUpTestSuite()
    {
        game = new TempFolder;
        SampleDataBuilder::BuildModules({SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("shell"),
                                         SampleDataBuilder::ModuleFile("database"), SampleDataBuilder::ModuleFile("garden")},
                                        game->Path());
        for (const char* file : kKept)
            std::filesystem::copy_file(GamePath(file), GamePath(file) + ".built");
        LxVDKDatabase::StartKit();
    }
    static void TearDownTestSuite()
    {
        LxVDKDatabase::StopKit();
        delete game;
    }
    static std::string GamePath(const std::string& relative) { return game->Path() + "/" + relative; }

    void SetUp() override
    {
        namespace fs = std::filesystem;
        for (const char* file : kKept)
            fs::copy_file(GamePath(file) + ".built", GamePath(file), fs::copy_options::overwrite_existing);
        fs::remove_all(GamePath("Desktop"));
        fs::create_directories(GamePath("Desktop"));
        fs::remove_all(GamePath("Princess Pictures"));
        Kernel32Test::SetDriveRoot('G', game->Path());
        LxScreenHarness::SetUp();
        auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
        if (search->GetCount() == 0)
            search->AddLocation(LxFileLocation("G:\\"));
        LxLocationTable::Replace(kLxDesktopFolder, std::make_unique<LxFileLocation>("G:\\Desktop\\"));
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        ASSERT_GE(app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, false, true, 1,
                                                    5000000),
                  0);
        User32Test::ClearMessageBoxCalls();
        CGardenDlg::s_firstVisit.clear();
        GardenTargetModule::sRan.clear();
        sGarden = nullptr;
        app->RegisterModule(&MakeGarden, "Garden");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("Transition"); }, "Transition");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("Tower"); }, "Tower");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("StarStory"); }, "StarStory");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("Mirror"); }, "Mirror");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("Worlds"); }, "Worlds");
        app->RegisterModule(+[]() -> LxModule* { return new GardenTargetModule("Credits"); }, "Credits");
        pump = std::make_unique<GardenSoundPump>();
        voices = std::make_unique<GardenVoiceLog>();
    }
    void TearDown() override
    {
        voices.reset();
        pump.reset();
        LxScreenHarness::TearDown();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        Kernel32Test::ClearDriveRoots();
    }

    static LxModule* MakeGarden()
    {
        sGarden = nullptr;
        sGarden = new CGarden;
        return sGarden;
    }
    // Runs the garden (and whatever it switches to) until no module is pending.
    void RunGarden()
    {
        app->GoToModule("Garden");
        app->Run();
        sGarden = nullptr;
    }

    // The session's user with her princess and the name of her model's picture.
    void SignIn(int32_t idUser, int32_t princess, const std::string& refImage = "", bool internet = false)
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DELETE FROM T_Sessions");
        db.Execute("INSERT INTO T_Sessions (IDUser, PrevModule, Internet, NewUser) VALUES (?, 'SignIn', ?, 0)",
                   {VdbValue(idUser), VdbValue(internet)});
        db.Execute("INSERT INTO T_Users (IDUser, IDPrincess, IDOutfit, RefImage, SnowGlobe, Generated) "
                   "VALUES (?, ?, 0, ?, 'SIGN_SNOWGLOBE01', 1)",
                   {VdbValue(idUser), VdbValue(princess), VdbValue(refImage)});
    }
    // A picture of w x h pixels of one colour, stored under that name in LxData.pxt.
    static void StorePicture(const std::string& name, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b)
    {
        LxPXTDatabase list;
        ASSERT_GE(list.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, 5000000), 0);
        PexaDataBase* db = list.GetDatabase(0);
        PexaCanvas* canvas = CTrn2Database::GetCanvas(name, db);
        canvas->SetSize(w, h, nullptr);
        canvas->Lock(2);
        for (int32_t i = 0; i < w * h; ++i) {
            uint8_t* p = canvas->GetPixels() + i * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
        canvas->Unlock();
        CTrn2Database::StoreCanvas(canvas, db, true);
    }
    // A field of the first row a query of the game database gives.
    static const VdbValue FirstValue(const std::string& sql, const std::string& field)
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        VdbCursor c(db, sql, 0);
        if (!c.First() || !c.FieldByName(field))
            return VdbValue();
        return c.FieldByName(field)->Value();
    }

    // Script steps: passes until the condition holds (at most `limit` passes).
    void WaitFor(std::function<bool()> condition, int limit = 4000)
    {
        auto count = std::make_shared<int>(0);
        Script().Add([condition, count, limit] {
            if (++*count > limit) {
                ADD_FAILURE() << "waited " << limit << " passes";
                return true;
            }
            return condition();
        });
    }
    void Wait(uint32_t ms)
    {
        auto end = std::make_shared<uint32_t>(0);
        Script().Add([end, ms] {
            if (*end == 0)
                *end = PexaGetMilliseconds() + ms;
            return int32_t(PexaGetMilliseconds() - *end) >= 0;
        });
    }
    // One more pass.
    void Settle() { Script().Then([] {}); }
    // A player's click: the pointer rests on the place a moment first. (A hover that shows an
    // animation state runs a pass of its own, which takes a script step.)
    void ClickOn(const int* place)
    {
        ScriptMoveTo(place[0], place[1]);
        Settle();
        Settle();
        ScriptClickAt(place[0], place[1]);
    }
    // Skips the greeting with the space key and waits for the screen to take the pointer.
    void SkipGreeting()
    {
        WaitFor([] { return Dialog() != nullptr; });
        Script().Then([this] { User32Test::TypeKey(Hwnd(), ' '); });
        WaitFor([] { return Dialog()->IsStarted(); });
    }
    // The alerts open in front of the screen.
    int OpenAlerts() const
    {
        int n = 0;
        for (PexaElement* e : app->GetWorld()->GetChildren())
            n += dynamic_cast<LxDlgAlert*>(e) != nullptr;
        return n;
    }
    static CGardenDlg* Dialog() { return sGarden ? sGarden->GetDialog() : nullptr; }
    // The names of the sounds the effects group holds now.
    std::vector<std::string> Effects() const
    {
        std::vector<std::string> names;
        LxSoundEngine* sound = app->GetSoundEngine();
        for (int32_t channel : sound->GetGroup(kLxSoundEffects))
            if (PexaSound* s = sound->GetHeldSound(channel); s && s->GetChunk())
                names.push_back(s->GetChunk()->name);
        return names;
    }
    // The looping sounds the ambience group holds now (two while they cross-fade).
    std::vector<std::string> Ambience() const
    {
        LxSoundEngine* sound = app->GetSoundEngine();
        std::vector<std::string> names;
        for (int32_t channel : sound->GetGroup(kLxSoundAmbience))
            if (PexaSound* s = sound->GetHeldSound(channel); s && s->GetChunk() && sound->IsChannelLooping(channel))
                names.push_back(s->GetChunk()->name);
        return names;
    }

    static constexpr const char* kKept[] = {"Data/General/LxData.vdb", "Data/General/LxData.pxt", "Data/Main/MainGI.vdb"};
    static inline TempFolder* game = nullptr;
    static inline CGarden* sGarden = nullptr;
    std::unique_ptr<GardenSoundPump> pump;
    std::unique_ptr<GardenVoiceLog> voices;
};
