// The sewing room as a child plays it: the shop on a web server of this computer offers one
// dress; the child skips the welcome, asks for the dress, watches the bar fill, flies back with
// the dragonfly, and the dress is then one the dressing engine puts on. And the dress installer,
// started while the game runs, changes nothing.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/dress/CTrn2DolEngine.h"
#include "game/sewing/CSewingAsset.h"
#include "game/sewing/CSewingVO.h"
#include "game/sewing/CTrn2Sewing.h"
#include "tests/game/web/LoopbackServer.h"

#include <SDL2/SDL_keycode.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#ifndef TRN2_INSTALLER_PATH
#error "TRN2_INSTALLER_PATH names the installer program"
#endif

namespace {

class SewingPlay : public PlayTest {
protected:
    SewingPlay() { StartAt("Sewing"); }

    static CTrn2Sewing* Room()
    {
        return dynamic_cast<CTrn2Sewing*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
    }

    // The shop serves the sample dress shop of the game folder, its list cut to the first dress.
    // Each of the dress's pictures takes 12 ms of the game's clock to arrive, as a transfer takes
    // time: a whole pass's time for the room (CSewingAssetDownloader::kPassBudgetMs), so the bar
    // fills by one picture a pass.
    void OpenShop()
    {
        ASSERT_GT(server.Port(), 0) << "the sample data's shop address, port " << kSampleShopPort << ", is taken";
        CutTheShopToItsFirstDress();
        ASSERT_TRUE(server.Server().set_mount_point("/DressShop", (folder / "DressShop").string()));
        server.Server().set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
            if (request.path.find("_1111_") != std::string::npos || request.path.ends_with("_thumb.png"))
                Trn2Test::AdvanceTickCount(CSewingAssetDownloader::kPassBudgetMs);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    LoopbackServer server{kSampleShopPort};
};

TEST_F(SewingPlay, TheChildDownloadsADressAndTheDressingEngineWearsIt)
{
    OpenShop();
    script.WaitForModule("Sewing", 2000)
        .WaitUntil("the preview is in", [] { return Room() && !Room()->IsFetchingPreviews(); }, 5000)
        .Do([] { ASSERT_EQ(Room()->PreviewCount(), 1); })
        .Wait(200)
        .CheckFrame("the shop's dress")
        .Key(SDLK_SPACE)
        .WaitUntil("the welcome is skipped", [] { return !Room()->Voice()->IsSkippable(); }, 1000)
        .Click(320, 78)  // the download button
        .Wait(100)
        .Do([] { EXPECT_TRUE(Room()->IsDownloading()); })
        .CheckFrame("the bar fills")
        .WaitUntil("the dress is home", [] { return !Room()->IsDownloading(); }, 10000)
        .Do([] { EXPECT_TRUE(Room()->Preview(0)->Record().Imported); })
        .Wait(200)
        .CheckFrame("downloaded")
        .Click(570, 368)  // the dragonfly
        .WaitForModuleToEnd("Sewing", 20000);
    if (IsBuilt("Garden"))
        script.WaitForModule("Garden", 3000).CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun().front(), "Sewing");
    ASSERT_EQ(Alerts().size(), 1u) << "only the question before the download";
    EXPECT_EQ(Alerts()[0].text.rfind("New dresses will now be copied", 0), 0u);

    // The dressing engine offers the dress and draws it from the pictures that came.
    auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
    if (search->GetCount() == 0)
        search->AddLocation(LxFileLocation("G:\\"));
    WithDatabase([&](CTrn2Database& db) {
        std::vector<DolRefRecord> refs;
        db.GetDolRefs(refs, kDolDresse, 0);
        const DolRefRecord* dress = nullptr;
        for (const DolRefRecord& r : refs)
            if (r.RefThumb == "SH01_thumb")
                dress = &r;
        ASSERT_NE(dress, nullptr) << "the dress is a garment of the dress layer";
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        PexaDataBase* pictures = store.GetDatabase(0);
        ASSERT_NE(pictures, nullptr);
        CTrn2DolEngine engine(db);
        engine.SetRef(kDolBody, "B1,S");  // the sample look's body
        engine.SetRef(kDolDresse, dress->Ref);
        engine.BuildAllKeys(kDolFull, 1);
        const std::string key = engine.Layer(kDolDresse).key;
        EXPECT_EQ(key, "SH01_1_1111_B1_1_1");
        PexaDBObject* front = pictures->ChunkExistsByName(kPexaCanvasClassID, key) ? pictures->GetOrCreateByName(kPexaCanvasClassID, key) : nullptr;
        ASSERT_NE(front, nullptr) << key;
        front->Unlock();
        auto dressPoints = [&](PexaDataBase* extra) {
            PexaCanvas model;
            engine.DrawModel(&model, kDolFull, 1, extra);
            int32_t points = 0;
            for (int32_t y = 0; y < 390; y += 10)
                for (int32_t x = 0; x < 240; x += 10)
                    points += engine.LayerAt(1, x, y, &model, extra) == kDolDresse;
            return points;
        };
        EXPECT_GT(dressPoints(pictures), 50) << "the dress shows over the model";
        EXPECT_EQ(dressPoints(nullptr), 0) << "its pictures are the downloaded ones";
    });
}

// The installer started by a parent while the game shows a screen that holds none of the
// dress files (the opening): it meets the running game, says so and changes nothing.
class InstallerPlay : public PlayTest {
protected:
    InstallerPlay() { StartAt("Opening"); }

    // Runs the installer from the game folder, as a parent would; what its message said.
    std::string RunInstaller()
    {
        const std::filesystem::path program = folder / "BundlewrightDebug";
        std::filesystem::copy_file(TRN2_INSTALLER_PATH, program, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        const std::filesystem::path log = folder / "installer.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        waitpid(pid, &status, 0);
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int status = -1;  // the installer's wait status
};

TEST_F(InstallerPlay, TheInstallerMeetsTheRunningGameAndChangesNothing)
{
    const std::filesystem::path dresses = folder / "Data" / "General" / "Dresses";
    std::filesystem::create_directories(dresses);
    for (const auto& entry : std::filesystem::directory_iterator(folder / "DressPackage"))
        std::filesystem::copy_file(entry.path(), dresses / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    std::string said;
    script.WaitForModule("Opening", 2000).Do([&] { said = RunInstaller(); }).CloseWindow();
    Play();
    EXPECT_NE(said.find("The game is open."), std::string::npos) << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "a refusal is no success";
    EXPECT_TRUE(std::filesystem::exists(dresses / "assets.txt"));
    EXPECT_TRUE(std::filesystem::exists(dresses / "RS01_thumb.png"));
    WithDatabase([](CTrn2Database& db) {
        std::vector<DolRefRecord> refs;
        db.GetDolRefs(refs, kDolDresse, 0);
        for (const DolRefRecord& r : refs)
            EXPECT_NE(r.Ref, "RS01") << "nothing of the package is registered";
    });
}

}  // namespace
