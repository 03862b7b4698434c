// The sewing room as a child plays it: the shop on a web server of this computer offers one
// dress; the child skips the welcome, asks for the dress, watches the bar fill, flies back with
// the dragonfly, and the dress is then one the dressing engine puts on.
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

}  // namespace
