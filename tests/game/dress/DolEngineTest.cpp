#include "DolEngineFixture.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/database/CTrn2Database.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>

namespace {

constexpr Pixel kSkin{250, 200, 170, 255}, kBlue{40, 80, 200, 255}, kBrown{120, 60, 20, 255};
constexpr Pixel kClear{204, 204, 204, 0};

class DolEngine : public DolEngineTest {
protected:
    void SetUp() override
    {
        DolEngineTest::SetUp();
        WriteStandardPictures();
    }
};

TEST_F(DolEngine, ReadsTheTablesInLayerOrder)
{
    // Rows stored out of order come back in layer order, masks with them.
    std::vector<LayerRow> rows = StandardLayers();
    std::reverse(rows.begin(), rows.end());
    InsertLayers(rows);
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    ASSERT_EQ(engine.Masks().size(), 17u);
    EXPECT_EQ(engine.Masks()[kDolDresse], "11110011111111111");
    EXPECT_EQ(engine.Masks()[kDolTop], std::string(17, '1'));
    EXPECT_EQ(engine.DrawOrders()[kDolFront], (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(engine.DrawOrders()[kDolBack][1], kDolHair);
    EXPECT_EQ(engine.DrawOrders()[kDolBack][14], kDolHead);
    EXPECT_EQ(engine.Layer(kDolTop).Name, "Top");
    EXPECT_EQ(engine.Layer(kDolSkirt).DefaultRef, "S0,1000");
    EXPECT_EQ(engine.Layer(kDolWing).Type, 2);
    // Textures of both kinds, colours that are defaults only.
    EXPECT_EQ(engine.Textures().size(), 3u);
    EXPECT_FALSE(engine.Textures()["1111"]);
    EXPECT_EQ(engine.Colours().count("hidden"), 0u);
    EXPECT_EQ(engine.Colours()["rose"].green, 80);
    // The user's look, the default top and skirt of a complete look, the start parameters.
    EXPECT_EQ(engine.GetValue(kDolBody, 0), "B1,S");
    EXPECT_EQ(engine.GetColour(kDolHead), "blue");
    EXPECT_EQ(engine.GetRef(kDolTop), "T0");
    EXPECT_EQ(engine.GetRef(kDolSkirt), "S0");
    EXPECT_EQ(engine.GetColour(kDolTop), "");  // the colour parameter was not set yet
    EXPECT_EQ(engine.GetValue(kDolNoLayer, 5), "1000");
    EXPECT_EQ(engine.GetValue(kDolNoLayer, 6), "D");
    EXPECT_EQ(engine.GetLayerList()->GetCount(), 16u);
}

TEST_F(DolEngine, ZValuesOutsideTheSlotsAreRefused)
{
    std::vector<LayerRow> rows = StandardLayers();
    rows[5].zLeft = 17;  // 17 rows: slots 0 to 16
    InsertLayers(rows);
    CTrn2Database game(kGameName, kLxSearchPath);
    try {
        CTrn2DolEngine engine(game);
        FAIL() << "a Z value out of range went through";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOutOfRange);
    }
}

TEST_F(DolEngine, AmissingLayerFileFailsTheEngine)
{
    InsertLayers(StandardLayers());
    std::filesystem::remove(folder.Path() + "/data/dol/DolBelt.pxt");
    CTrn2Database game(kGameName, kLxSearchPath);
    EXPECT_THROW(CTrn2DolEngine engine(game), PexaError);
}

TEST_F(DolEngine, DrawsTheModelAndFindsItsLayers)
{
    InsertLayers(StandardLayers());
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    engine.SetRef(kDolTop, "");  // emptied: the complete look takes its default again
    EXPECT_EQ(engine.GetRef(kDolTop), "T0");
    PexaCanvas canvas;
    EXPECT_TRUE(engine.DrawModel(&canvas, kDolFull, kDolFront, nullptr));
    EXPECT_EQ(canvas.GetWidth() * 1000 + canvas.GetHeight(), 240390);
    EXPECT_EQ(PixelAt(&canvas, 0, 0), kSkin);
    EXPECT_EQ(PixelAt(&canvas, 10, 5), kBlue);
    EXPECT_EQ(PixelAt(&canvas, 10, 1), kBrown);
    EXPECT_EQ(PixelAt(&canvas, 10, 15), Pixel(kWhite));  // the default top, untinted
    EXPECT_EQ(PixelAt(&canvas, 10, 25), Pixel(kWhite));
    EXPECT_EQ(PixelAt(&canvas, 30, 5), kClear);

    struct Hit {
        int32_t x, y, layer;
    };
    for (const Hit& h : {Hit{0, 0, kDolBody}, Hit{10, 5, kDolHead}, Hit{10, 1, kDolHair}, Hit{10, 15, kDolTop},
                         Hit{10, 25, kDolSkirt}, Hit{30, 5, kDolNoLayer}, Hit{240, 0, kDolNoLayer},
                         Hit{-1, 0, kDolNoLayer}, Hit{0, 390, kDolNoLayer}, Hit{239, 389, kDolNoLayer}})
        EXPECT_EQ(engine.LayerAt(kDolFront, h.x, h.y, &canvas, nullptr), h.layer) << h.x << "," << h.y;

    // The back draws the hair under the head.
    engine.DrawModel(&canvas, kDolFull, kDolBack, nullptr);
    EXPECT_EQ(PixelAt(&canvas, 10, 1), kBlue);
    EXPECT_EQ(PixelAt(&canvas, 10, 15), kSkin);  // no back picture of the top

    // With a face the head is drawn from the face's picture, found in the head file.
    engine.SetRef(kDolFace, "F9");
    engine.SetColour(kDolFace, "x");
    engine.DrawModel(&canvas, kDolFull, kDolFront, nullptr);
    EXPECT_EQ(PixelAt(&canvas, 10, 5), Pixel(kFace));
    EXPECT_EQ(PixelAt(&canvas, 8, 5), kSkin);  // the face picture only, no head picture under it
    EXPECT_EQ(engine.LayerAt(kDolFront, 10, 5, &canvas, nullptr), kDolFace);
}

TEST_F(DolEngine, AslotNoLayerClaimsDrawsTheBodyAgain)
{
    std::vector<LayerRow> rows = StandardLayers();
    rows.push_back({17, "none", 0, "", 0, 0, 0, 0, std::string(17, '1')});  // 18 rows: slot 17 is the body's
    InsertLayers(rows);
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    ASSERT_EQ(engine.DrawOrders()[kDolFront].size(), 18u);
    EXPECT_EQ(engine.DrawOrders()[kDolFront][17], kDolBody);
    PexaCanvas canvas;
    engine.DrawModel(&canvas, kDolFull, kDolFront, nullptr);
    EXPECT_EQ(PixelAt(&canvas, 10, 5), kSkin);  // the second body covers the head
    EXPECT_EQ(engine.LayerAt(kDolFront, 10, 5, &canvas, nullptr), kDolBody);
}

TEST_F(DolEngine, OutfitsGoOnAndComeOff)
{
    InsertLayers(StandardLayers());
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    engine.SetColour(kDolTop, "rose");
    engine.SetColour(kDolBelt, "rose");

    OutfitRecord outfit;
    outfit.IDOutfit = 12;
    outfit.RefThumb = "keep";
    outfit.Top.Ref = "T7,1000";  // empty colour: the top keeps its own
    outfit.Belt.Ref = "L1";
    outfit.Belt.Texture = "1002";  // empty colour: the belt's is emptied
    outfit.Wing.Ref = "G2,1111";
    engine.SetOutfit(outfit);
    EXPECT_EQ(engine.GetColour(kDolTop), "1000");  // the colour SetRef gave it stays
    EXPECT_EQ(engine.GetColour(kDolBelt), "");
    EXPECT_EQ(engine.GetTexture(kDolWing), "1111");

    OutfitRecord out;
    out.IDOutfit = 99;
    out.RefThumb = "mine";
    engine.GetOutfit(out);
    EXPECT_EQ(out.IDOutfit, 99);
    EXPECT_EQ(out.RefThumb, "mine");
    EXPECT_EQ(out.Top.Ref, "T7");
    EXPECT_EQ(out.Belt.Ref, "L1");
    EXPECT_EQ(out.Belt.Texture, "1002");
    EXPECT_EQ(out.Wing.Ref, "G2");
    EXPECT_EQ(out.Skirt.Ref, "S0");  // the default came back
    EXPECT_EQ(out.Dresse.FrameCount, "1");

    // A dress takes the top and the skirt off and stays alone.
    OutfitRecord dressed;
    dressed.Dresse.Ref = "D3,1000";
    dressed.Dresse.FrameCount = "3";
    engine.SetOutfit(dressed);
    engine.GetOutfit(out);
    EXPECT_EQ(out.Dresse.Ref, "D3");
    EXPECT_EQ(out.Dresse.FrameCount, "3");
    EXPECT_EQ(out.Top.Ref, "");
    EXPECT_EQ(out.Skirt.Ref, "");
    EXPECT_EQ(out.Belt.Ref, "");

    // Look values round trip too.
    DolLayerValue look[4];
    engine.GetLook(look);
    EXPECT_EQ(look[0].Ref + look[0].Colour + look[1].Ref + look[2].Colour, "B1,SskinH1blue");
}

TEST_F(DolEngine, WhichGarmentsTakeColourAndTexture)
{
    InsertLayers(StandardLayers());
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    for (int32_t layer = 0; layer <= 17; ++layer)
        engine.Layer(layer).Texture = "1000";
    const std::string colour = "00101110010010000";   // layers 2, 4, 5, 6, 9, 12
    const std::string texture = "00001100010000000";  // layers 4, 5, 9
    for (int32_t layer = 0; layer <= 16; ++layer) {
        EXPECT_EQ(engine.CanColour(layer), colour[size_t(layer)] == '1') << layer;
        EXPECT_EQ(engine.CanTexture(layer), texture[size_t(layer)] == '1') << layer;
    }
    engine.Layer(kDolTop).Texture = "1111";
    EXPECT_FALSE(engine.CanColour(kDolTop));
    EXPECT_FALSE(engine.CanTexture(kDolTop));
    EXPECT_FALSE(engine.CanColour(kDolNoLayer));
}

TEST_F(DolEngine, ModelsAndOutfitThumbnailsAreSavedWithTheirPictures)
{
    InsertLayers(StandardLayers());
    LxPXTDatabase pictures;
    pictures.Create("G:\\Data\\General\\LxData.pxt", true);
    PexaDataBase* db = pictures.GetDatabase(0);

    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    engine.SetRef(kDolHair, "H2");
    // Without a database: the rows only. A user without a worn outfit gets a new one.
    game.SaveUserModel(&engine, nullptr, true, true);
    EXPECT_EQ(Dump("SELECT * FROM T_Users", {"IDUser", "RefImage", "Hair", "IDOutfit"}),
              std::vector<std::string>{"4|4P|H2|1"});
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits", {"IDOutfit", "IDUser", "RefThumb", "Top", "Skirt"}),
              std::vector<std::string>{"1|4|4OF1|T0|S0"});
    EXPECT_FALSE(db->ChunkExistsByName(kPexaCanvasClassID, "4P"));
    EXPECT_EQ(game.CurrentUser().WornOutfit.IDOutfit, 1);

    // With a database: the reduced model picture and the full-size e-mail copy on white.
    engine.SetRef(kDolHair, "H1");
    game.SaveUserModel(&engine, db, true, true);
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits", {"IDOutfit"}), std::vector<std::string>{"1"});  // updated in place
    auto* model = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, "4P"));
    EXPECT_EQ(model->GetWidth() * 1000 + model->GetHeight(), 155253);
    model->PexaDBObject::Unlock();
    auto* email = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, "4P_Email"));
    EXPECT_EQ(email->GetWidth() * 1000 + email->GetHeight(), 240390);
    EXPECT_EQ(PixelAt(email, 200, 300), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(email, 0, 0), kSkin);
    email->PexaDBObject::Unlock();

    // An outfit thumbnail: the outfit's garments on the fixed body, reduced.
    OutfitRecord outfit;
    engine.SetRef(kDolTop, "T7,1000");
    engine.GetOutfit(outfit);
    game.SaveOutfit(outfit, db, &engine);
    EXPECT_EQ(outfit.RefThumb, "4OF2");
    auto* thumb = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, "4OF2"));
    EXPECT_EQ(thumb->GetWidth() * 1000 + thumb->GetHeight(), 115187);
    EXPECT_GT(PixelAt(thumb, 5, 7)[3], 0);  // the top, near its corner
    EXPECT_EQ(PixelAt(thumb, 100, 150)[3], 0);
    thumb->PexaDBObject::Unlock();
}

// The worn outfit's row names no picture, and only the user's row makes it the worn one: when
// the model's pictures cannot be kept, neither row is written, so the wardrobe (which lists the
// user's outfits other than the worn one) never shows an outfit without its picture.
TEST_F(DolEngine, AModelWhosePicturesCannotBeKeptWritesNeitherTheOutfitNorTheUserRow)
{
    InsertLayers(StandardLayers());
    LxPXTDatabase pictures;
    pictures.Create("G:\\Data\\General\\LxData.pxt", true);
    PexaDataBase* db = pictures.GetDatabase(0);
    CTrn2Database game(kGameName, kLxSearchPath);
    CTrn2DolEngine engine(game);
    engine.SetRef(kDolHair, "H2");
    const std::vector<std::string> users = Dump("SELECT * FROM T_Users", {"IDUser", "Hair", "IDOutfit"});
    const std::vector<std::string> outfits = Dump("SELECT * FROM T_Outfits", {"IDOutfit"});

    Kernel32Test::FailFileSyncs(true);
    EXPECT_THROW(game.SaveUserModel(&engine, db, true, true), PexaError);
    Kernel32Test::FailFileSyncs(false);
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits", {"IDOutfit"}), outfits);
    EXPECT_EQ(Dump("SELECT * FROM T_Users", {"IDUser", "Hair", "IDOutfit"}), users);
    EXPECT_EQ(game.CurrentUser().WornOutfit.IDOutfit, 0);

    // The same save on a disk that keeps it: both rows, the outfit worn.
    game.SaveUserModel(&engine, db, true, true);
    EXPECT_EQ(Dump("SELECT * FROM T_Users", {"IDUser", "Hair", "IDOutfit"}), std::vector<std::string>{"4|H2|1"});
    EXPECT_EQ(Dump("SELECT * FROM T_Outfits", {"IDOutfit", "RefThumb"}), std::vector<std::string>{"1|4OF1"});
    std::vector<OutfitRecord> listed;
    game.GetUserOutfits(listed);
    EXPECT_TRUE(listed.empty()) << "the worn outfit is not among the saved ones";
}

}  // namespace
