// The sample model from the generated sample data: every choice's pictures are where its keys
// lead, and the sample look composed in each of the four views equals its golden picture.
#include "DressFixture.h"
#include "tests/game/database/GameDbFixture.h"

#include "LxToolsII/Sources/LxFileTypePng.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolEngine.h"
#include "tools/sampledata/lib/SampleDolls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Generates the sample data into one temporary folder, shows it to the engine as drive G: and adds
// the rows of a signed-in user. The tests share that folder, but each opens its own database and
// engine on it.
class SampleModel : public ::testing::Test {
protected:
    // The builder runs once for the suite: it draws a few hundred pictures.
    static void SetUpTestSuite()
    {
        LxVDKDatabase::StartKit();
        auto* search = static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
        // Lets the tests open "Data\\General\\LxData.vdb" by its relative name through
        // kLxSearchPath.
        search->AddLocation(LxFileLocation("G:\\"));
        folder = new TempFolder;
        SampleDolls::Build(SampleDolls::DescriptionFile(), folder->Path());
        // Has to come before the block below, which opens the database by its G: path.
        Kernel32Test::SetDriveRoot('G', folder->Path());
        // The rest of the game database the engine reads: the signed-in user in the sample look.
        {
            // The inner scope ends db before VdbRows::Insert goes to the same file by its path.
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            // rfind from position 0 matches only at the start of a name, so tables beginning with
            // T_Dol are not created here.
            for (const auto& [name, fields] : GameSchema())
                if (name.rfind("T_Dol", 0) != 0)
                    db.CreateTable(name, fields);
        }
        const char* game = "G:\\Data\\General\\LxData.vdb";
        // The rows hang together by their numbers: the session names user 1, and that user names
        // outfit 1.
        VdbRows::Insert(game, "T_Sessions", {{{"IDUser", 1}}});
        VdbRows::Insert(game, "T_Users", {{{"IDUser", 1}, {"IDOutfit", 1}, {"Body", "B1,S"}, {"BodyColor", "1910"},
                                           {"Hair", "H1"}, {"HairColor", "2010"}, {"Eyes", "E1"}, {"EyesColor", "2100"}}});
        VdbRows::Insert(game, "T_Outfits", {{{"IDOutfit", 1}, {"IDUser", 1}, {"Top", "T1"}, {"TopColor", "3001"},
                                             {"TopTexture", "1000"}, {"Skirt", "S1"}, {"SkirtColor", "3002"},
                                             {"SkirtTexture", "1000"}, {"Wing", "G1"}, {"WingColor", "3004"},
                                             {"WingTexture", "1000"}, {"Belt", "L1"}, {"BeltColor", "3003"},
                                             {"BeltTexture", "1000"}, {"NeckLace", "N1"}, {"NeckLaceTexture", "1000"},
                                             {"HearRing", "R2"}, {"HearRingTexture", "1000"}, {"Bracelet", "K1"},
                                             {"BraceletTexture", "1000"}, {"Accessory", "A1"}, {"AccessoryColor", "3004"},
                                             {"AccessoryTexture", "1000"}, {"Effect", "F1"}, {"DresseFrameCount", "1"}}});
    }
    // The drive letters are cleared before the folder is deleted, so that G: never leads to a
    // folder that is gone.
    static void TearDownTestSuite()
    {
        Kernel32Test::ClearDriveRoots();
        delete folder;
        folder = nullptr;
        LxVDKDatabase::StopKit();
    }

    // Maps both drives before each test: G: to the shared folder and T: to the folder of the
    // golden pictures.
    void SetUp() override
    {
        Kernel32Test::SetDriveRoot('G', folder->Path());
        Kernel32Test::SetDriveRoot('T', TRN2_TEST_DATA);
    }

    // Owned by the suite: made in SetUpTestSuite, deleted and set back to null in
    // TearDownTestSuite.
    static inline TempFolder* folder = nullptr;
};

TEST_F(SampleModel, EveryLayerHasTwoChoicesAndTheirPicturesAreInItsFile)
{
    CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
    CTrn2DolEngine engine(game);
    for (int32_t layer = 0; layer <= 15; ++layer) {
        if (layer == kDolFace)
            continue;
        std::vector<DolRefRecord> refs;
        game.GetDolRefs(refs, layer, 0);
        ASSERT_GE(refs.size(), 2u) << layer;
        // Each reference worn alone over the sample look draws its own picture in every view.
        for (const DolRefRecord& ref : refs) {
            // A new engine for each reference starts again from the sample look, so nothing put on
            // or masked by the reference before is left over.
            CTrn2DolEngine model(game);
            model.SetRef(layer, ref.Ref);
            for (int32_t view = 1; view <= 4; ++view) {
                model.BuildAllKeys(kDolFull, view);
                const std::string key = model.Layer(layer).key;
                if (key.empty())
                    continue;  // hair under the wig
                // The search is limited to the layer's own database, so the same key in another
                // layer's file would not do.
                PexaDBObject* picture = engine.GetLayerList()->FindByName(kPexaCanvasClassID, key, int16_t(layer));
                // EXPECT lets the loop go on to report every missing picture, which is why the
                // pointer is tested again before Unlock gives up the hold taken by FindByName.
                EXPECT_NE(picture, nullptr) << key;
                if (picture)
                    picture->Unlock();
            }
        }
    }
    std::vector<DolTextureRecord> textures;
    game.GetDolTextures(textures, true);
    game.GetDolTextures(textures, false);
    EXPECT_EQ(textures.size(), 2u);
    EXPECT_EQ(engine.Colours().size(), 4u);
}

// The golden pictures are written with TRN2_WRITE_GOLDEN=1 in the environment.
TEST_F(SampleModel, TheSampleLookInFourViewsMatchesItsGoldenPictures)
{
    CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
    CTrn2DolEngine engine(game);
    // Only the presence of the variable counts; any value, even 0, turns writing on.
    const bool write = std::getenv("TRN2_WRITE_GOLDEN") != nullptr;
    LxFileTypePng png;
    for (int32_t view = 1; view <= 4; ++view) {
        PexaCanvas model;
        engine.DrawModel(&model, kDolFull, view, nullptr);
        const std::string golden = "T:\\sample_look_view" + std::to_string(view) + ".png";
        // The file just written is read back and compared below, so a writing run checks the PNG
        // round trip and not the drawing.
        if (write) {
            ASSERT_EQ(png.Write(&model, golden), kLxPngOK);
        }
        PexaCanvas expected;
        // Read takes the address of a canvas pointer, so this one hands it the local canvas, which
        // is then examined as expected.
        PexaCanvas* into = &expected;
        ASSERT_EQ(png.Read(golden, &into), kLxPngOK) << golden;
        // Packs both sizes into one number: 240 * 1000 + 390. It is an ASSERT because the loop
        // below would read past the pixels of a smaller picture.
        ASSERT_EQ(expected.GetWidth() * 1000 + expected.GetHeight(), 240390);
        // Differences are counted and reported once for each view, instead of up to 93600 separate
        // failures. PixelAt compares four bytes, so a change in the fourth one alone counts too.
        int32_t differing = 0;
        for (int32_t y = 0; y < 390; ++y)
            for (int32_t x = 0; x < 240; ++x)
                if (PixelAt(&model, x, y) != PixelAt(&expected, x, y))
                    ++differing;
        EXPECT_EQ(differing, 0) << "view " << view;
    }
}

}  // namespace
