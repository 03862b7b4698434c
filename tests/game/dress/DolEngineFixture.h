// A game database with the dress tables and a signed-in user, and the sixteen layer files
// holding small pictures for the keys that user's model draws.
#pragma once

#include "DressFixture.h"
#include "tests/game/database/GameDbFixture.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "game/dress/CTrn2DolEngine.h"

#include <filesystem>
#include <string>
#include <vector>

// Prepares everything a dress engine needs to start: a temporary game database with a signed-in
// user, colours and textures, and layer files with pictures whose keys match that user's look.
// SetUp fills all tables except T_DolLayer, so a test can first alter the rows from StandardLayers
// and then pass them to InsertLayers. The layer rows and the layer files must both be in place
// before a CTrn2DolEngine is built, because its constructor reads them.
class DolEngineTest : public GameDbTest {
protected:
    // The four Z values are the layer's slots in the draw order of each view. A value must be
    // below the number of rows, so 17 rows allow 0 to 16; the engine throws on 17.
    struct LayerRow {
        int32_t id;
        const char* name;
        int32_t type;
        const char* defaultRef;
        int32_t zFront, zLeft, zBack, zRight;
        std::string mask;  // one character per layer 0 to 16
    };

    static std::vector<LayerRow> StandardLayers()
    {
        const char* names[] = {"Body", "Head", "Wing", "Dresse", "Top", "Skirt", "Gloves", "Belt", "HearRings",
                               "Sleeves", "NeckLace", "Bracelet", "Accessory", "Wig", "Hair", "Effect", "Undefined"};
        std::vector<LayerRow> rows;
        for (int32_t i = 0; i <= 16; ++i) {
            const bool look = i == 0 || i == 1 || i == 14 || i == 16;
            std::string mask(17, '1');
            // A dress excludes the top and the skirt, so its mask becomes 11110011111111111.
            if (i == kDolDresse)
                mask[kDolTop] = mask[kDolSkirt] = '0';
            // Front and sides draw in index order; the back draws the hair under the head.
            int32_t back = i == kDolHair ? 1 : (i == kDolHead ? 14 : i);
            // Hair and head swap slots at the back, so each view still has every slot from 0 to 16
            // claimed once. A default such as "T0,1000" holds the ref T0 and the texture 1000.
            rows.push_back({i, names[i], look ? 1 : 2, i == kDolTop ? "T0,1000" : (i == kDolSkirt ? "S0,1000" : ""), i, i, back, i,
                            mask});
        }
        return rows;
    }

    // Rows are stored in the order given, which lets a test insert them shuffled. Each mask needs
    // at least 17 characters, since the loop reads indexes 0 to 16.
    void InsertLayers(const std::vector<LayerRow>& rows)
    {
        // Same order as the layer numbers, so mask character j lands in the column of layer j.
        const char* columns[] = {"Body", "Head", "Wing", "Dresse", "Top", "Skirt", "Gloves", "Belt", "HearRings",
                                 "Sleeves", "NeckLace", "Bracelet", "Accessory", "Wig", "Hair", "Effect", "Undefined"};
        std::vector<Row> out;
        for (const LayerRow& r : rows) {
            Row row = {{"IDDolLayer", r.id}, {"Name", r.name}, {"Type", r.type}, {"DefaultRef", r.defaultRef},
                       {"ZFront", r.zFront}, {"ZLeft", r.zLeft}, {"ZBack", r.zBack}, {"ZRight", r.zRight}};
            for (size_t j = 0; j < 17; ++j)
                row.push_back({columns[j], std::string(1, r.mask[j])});
            out.push_back(row);
        }
        Insert("T_DolLayer", out);
    }

    void SetUp() override
    {
        GameDbTest::SetUp();
        std::filesystem::create_directories(folder.Path() + "/data/dol");
        Insert("T_Sessions", {{{"IDUser", 4}}});
        // These values are part of the keys in WriteStandardPictures: body B1 with colour skin
        // gives body_D_skin_B1_1_1. Change both together.
        Insert("T_Users", {{{"IDUser", 4}, {"IDPrincess", 1}, {"Body", "B1,S"}, {"BodyColor", "skin"}, {"Hair", "H1"},
                            {"HairColor", "brown"}, {"Eyes", "E1"}, {"EyesColor", "blue"}}});
        // The engine keeps default colours only, so "hidden" must not appear among its colours.
        Insert("T_DolColor", {{{"IDDolColor", 1}, {"Ref", "skin"}, {"R", 250}, {"G", 200}, {"B", 170}, {"Default", true}},
                              {{"IDDolColor", 2}, {"Ref", "brown"}, {"R", 120}, {"G", 60}, {"B", 20}, {"Default", true}},
                              {{"IDDolColor", 3}, {"Ref", "blue"}, {"R", 40}, {"G", 80}, {"B", 200}, {"Default", true}},
                              {{"IDDolColor", 4}, {"Ref", "rose"}, {"R", 230}, {"G", 80}, {"B", 140}, {"Default", true}},
                              {{"IDDolColor", 5}, {"Ref", "hidden"}, {"R", 1}, {"G", 1}, {"B", 1}, {"Default", false}}});
        // Texture 1111 is not colourable, which lets tests check that a garment wearing it refuses
        // a colour.
        Insert("T_DolTexture", {{{"IDDolTexture", 300}, {"Ref", "1000"}, {"Coloriable", true}, {"Default", true}},
                                {{"IDDolTexture", 301}, {"Ref", "1111"}, {"Coloriable", false}, {"Default", true}},
                                {{"IDDolTexture", 302}, {"Ref", "1002"}, {"Coloriable", true}, {"Default", true}}});
    }

    // Layer files: entry i holds the pictures of layer i (the face's in the head file).
    void WriteLayerFiles(const std::vector<std::pair<int32_t, TestPicture>>& pictures)
    {
        // A file is written for every entry, even with no pictures, because the engine fails to
        // start when one is missing.
        for (int32_t entry = 0; entry < CTrn2DolEngine::kLayerFileCount; ++entry) {
            std::vector<TestPicture> mine;
            for (const auto& [layer, picture] : pictures)
                if ((layer == kDolFace ? kDolHead : layer) == entry)
                    mine.push_back(picture);
            WritePictures(std::string("G:\\") + CTrn2DolEngine::kLayerFiles[entry], mine);
        }
    }

    // The standard model's pictures at the front: white shapes the tint colours, 24 x 39; the
    // face picture "F9" (colour "x", no tint) is in the head file, where the game keeps faces.
    static constexpr Pixel kWhite{255, 255, 255, 255};
    static constexpr Pixel kFace{30, 160, 90, 255};  // a face photo keeps its own colours
    // The last number of a key is 1 for the front and 3 for the back; the dress's number before it
    // is the frame. Boxes exclude their right and bottom edges and overlap on purpose: hair covers
    // rows 0 to 2 of the head's 0 to 7, so (10, 1) shows which is drawn last. The face box starts
    // at x 9 and the head's at 8, so (8, 5) reveals whether a head is still drawn under a face.
    void WriteStandardPictures()
    {
        WriteLayerFiles({
            {kDolBody, {"body_D_skin_B1_1_1", 24, 39, Box(0, 0, 24, 39, kWhite)}},
            {kDolBody, {"body_D_skin_B1_1_3", 24, 39, Box(0, 0, 24, 39, kWhite)}},
            {kDolHead, {"head_D_skin_S_E1_blue_1_1", 24, 39, Box(8, 0, 16, 8, kWhite)}},
            {kDolHead, {"head_D_skin_S_E1_blue_1_3", 24, 39, Box(8, 0, 16, 8, kWhite)}},
            {kDolFace, {"head_D_x_S_F9_x_1_1", 24, 39, Box(9, 3, 15, 8, kFace)}},
            {kDolHair, {"hair_D_H1_S_brown_1_1", 24, 39, Box(8, 0, 16, 3, kWhite)}},
            {kDolHair, {"hair_D_H1_S_brown_1_3", 24, 39, Box(8, 0, 16, 3, kWhite)}},
            {kDolTop, {"T0_1_1000_B1_1_1", 24, 39, Box(4, 10, 20, 20, kWhite)}},
            {kDolSkirt, {"S0_1_1000_B1_1_1", 24, 39, Box(4, 20, 20, 30, kWhite)}},
            {kDolTop, {"T7_1_1000_D0910_1_1", 24, 39, Box(4, 10, 20, 20, kWhite)}},
            {kDolDresse, {"D3_1_1000_B1_1_1", 24, 39, Box(2, 10, 22, 34, Pixel{255, 255, 255, 255})}},
            {kDolDresse, {"D3_1_1000_B1_2_1", 24, 39, Box(2, 10, 22, 34, Pixel{128, 128, 128, 255})}},
            {kDolDresse, {"D3_1_1000_B1_3_1", 24, 39, Box(2, 10, 22, 34, Pixel{0, 0, 0, 255})}},
            {kDolBelt, {"L1_1_1002_B1_1_1", 24, 39, Box(4, 19, 20, 21, Pixel{9, 9, 9, 255})}},
        });
    }
};
