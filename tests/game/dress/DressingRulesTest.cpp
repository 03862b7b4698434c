/*
 * Checks how LxDolDressingRules lets references, colours, textures and masks act on one another,
 * and which picture key each layer gets for a mode and a view. The fixture fills the rule object
 * by hand, so no engine or database takes part. Tests put items on through the setters, where
 * order matters because one setter may clear or fill other layers, and then read the result
 * through the getters or BuildAllKeys. Expected keys are mostly kept as tables of patterns that
 * CheckTable runs through the four views.
 */
#include "game/dress/LxDolDressingRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A rule object laid out as the engine lays it out: seventeen layers with their index and
// type, masks that take nothing off, a coloriable and a plain texture, the start parameters.
class Rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int32_t i = 0; i <= 16; ++i) {
            DolLayerValue& v = rules.Layer(i);
            v.layer = i;
            v.Type = (i == kDolBody || i == kDolHead || i == kDolHair || i == kDolFace) ? 1 : 2;
            // One character for each of the layers 0 to 16: '1' leaves the layer at that position
            // alone, '0' clears it when the owner of the mask is put on.
            rules.Masks().push_back(std::string(17, '1'));
        }
        // A default has the same form as SetRef's value. TD names a texture and SD does not, so
        // both forms are covered.
        rules.Layer(kDolTop).DefaultRef = "TD,1000";
        rules.Layer(kDolSkirt).DefaultRef = "SD";
        // True is a texture that takes a colour, false one that refuses it.
        rules.Textures()["1000"] = true;
        rules.Textures()["1111"] = false;
        rules.Colours()["1910"] = {250, 200, 180};
        // These values belong to no single layer: ValueKindsAndCounts sets kind 6 through one
        // layer and reads it through another.
        rules.SetValue(kDolNoLayer, 3, "1");
        rules.SetValue(kDolNoLayer, 4, "1");
        rules.SetValue(kDolNoLayer, 5, "1000");
        rules.SetValue(kDolNoLayer, 6, "D");
    }

    // Body, hair and head are what IsLookComplete asks for, each with a colour. The colours come
    // after all the references, so the look is still incomplete while SetRef runs here and no
    // default garment is put on yet.
    void PutLookOn(bool withColours)
    {
        rules.SetRef(kDolBody, "B1,S");
        rules.SetRef(kDolHair, "H3");
        rules.SetRef(kDolHead, "E2");
        if (withColours) {
            rules.SetColour(kDolBody, "1910");
            rules.SetColour(kDolHair, "2010");
            rules.SetColour(kDolHead, "2100");
        }
    }

    std::string Key(int32_t layer, int32_t mode, int32_t view)
    {
        // Builds the keys of all layers again, not just the one asked for. A call can therefore
        // affect a later one, as the face key under kDolLookDefaults shows.
        return rules.BuildAllKeys(mode, view)[layer].key;
    }

    LxDolDressingRules rules;
};

// One row per layer family and mode; "#" stands for the view number, and every row is checked
// in all four views.
struct KeyCase {
    int32_t layer;
    int32_t mode;
    const char* pattern;
};

// For view 3, "body_D_1910_B1_1_#" becomes "body_D_1910_B1_1_3". An empty pattern stays empty, so
// such a row demands that the layer has no key in any view.
std::string ForView(const char* pattern, int32_t view)
{
    std::string out;
    for (const char* p = pattern; *p; ++p)
        out += *p == '#' ? std::to_string(view) : std::string(1, *p);
    return out;
}

// Uses EXPECT, so that one wrong row does not hide the others; the message names the layer, mode
// and view.
void CheckTable(LxDolDressingRules& rules, const std::vector<KeyCase>& table, const char* what)
{
    for (const KeyCase& c : table)
        for (int32_t view = 1; view <= 4; ++view)
            EXPECT_EQ(rules.BuildAllKeys(c.mode, view)[c.layer].key, ForView(c.pattern, view))
                << what << ": layer " << c.layer << " mode " << c.mode << " view " << view;
}

TEST_F(Rules, KeysOfAlookWithGarmentsInEveryModeAndView)
{
    PutLookOn(true);
    // The look is complete by now, so these SetRef calls also run the default rule: SD ends up on
    // the skirt layer though no line here puts it there.
    rules.SetRef(kDolTop, "T7,1000");
    rules.SetRef(kDolWing, "G2,1000");
    rules.SetRef(kDolDresse, "");
    rules.SetRef(kDolEffect, "F5");
    // A garment's key contains the body's reference, as in T7_1_1000_B1_1_2 for view 2, so another
    // body means another picture. The outfit mode has D0910 in that place and leaves the wing out,
    // and kDolLookDefaults gives the garments no key. The effect's key has no view part and is the
    // same from all sides.
    CheckTable(rules,
               {
                   {kDolBody, kDolFull, "body_D_1910_B1_1_#"},
                   {kDolBody, kDolLook, "body_D_1910_B1_1_#"},
                   {kDolBody, kDolOutfit, "body_D_1910_B1_1_#"},
                   {kDolBody, kDolLookDefaults, "body_2D_1910_B1_1_#"},
                   {kDolHead, kDolFull, "head_D_1910_S_E2_2100_1_#"},
                   {kDolHead, kDolLook, "head_D_1910_S_E2_2100_1_#"},
                   {kDolHead, kDolOutfit, "head_D_1910_S_E2_2100_1_#"},
                   {kDolHead, kDolLookDefaults, "head_2D_x_S_E2_2100_1_#"},
                   {kDolHair, kDolFull, "hair_D_H3_S_2010_1_#"},
                   {kDolHair, kDolLook, "hair_D_H3_S_2010_1_#"},
                   {kDolHair, kDolOutfit, "hair_D_H3_S_2010_1_#"},
                   {kDolHair, kDolLookDefaults, "hair_2D_H3_S_2010_1_#"},
                   {kDolTop, kDolFull, "T7_1_1000_B1_1_#"},
                   {kDolTop, kDolLook, "T7_1_1000_B1_1_#"},
                   {kDolTop, kDolOutfit, "T7_1_1000_D0910_1_#"},
                   {kDolTop, kDolLookDefaults, ""},
                   {kDolWing, kDolFull, "G2_1_1000_B1_1_#"},
                   {kDolWing, kDolLook, "G2_1_1000_B1_1_#"},
                   {kDolWing, kDolOutfit, ""},
                   {kDolWing, kDolLookDefaults, ""},
                   {kDolEffect, kDolFull, "effect_F5"},
                   {kDolEffect, kDolLook, ""},
                   {kDolEffect, kDolOutfit, ""},
                   {kDolEffect, kDolLookDefaults, ""},
                   {kDolWig, kDolFull, ""},
                   {kDolFace, kDolFull, ""},
                   {kDolBelt, kDolFull, ""},
               },
               "look");
    // The default skirt was put on directly: no frame, so its key has an empty frame part.
    EXPECT_EQ(Key(kDolSkirt, kDolFull, 1), "");
    EXPECT_EQ(rules.GetRef(kDolSkirt), "SD");
    EXPECT_EQ(rules.GetTexture(kDolSkirt), "");
}

TEST_F(Rules, KeysUnderAwigAndWithAface)
{
    // The look has to go on before the face, because setting a head reference or head colour takes
    // the face off.
    PutLookOn(true);
    rules.SetRef(kDolWig, "W4,1000");
    rules.SetRef(kDolFace, "F9");
    rules.SetColour(kDolFace, "x");
    // The wig takes the hair's key away in the full and the outfit mode, though it has a key of
    // its own only in the full one. The face does the same to the head in every mode but
    // kDolLookDefaults.
    CheckTable(rules,
               {
                   {kDolWig, kDolFull, "W4_1_1000_B1_1_#"},
                   {kDolWig, kDolLook, ""},
                   {kDolWig, kDolOutfit, ""},
                   {kDolWig, kDolLookDefaults, ""},
                   {kDolHair, kDolFull, ""},
                   {kDolHair, kDolOutfit, ""},
                   {kDolHair, kDolLook, "hair_D_H3_S_2010_1_#"},
                   {kDolHair, kDolLookDefaults, "hair_2D_H3_S_2010_1_#"},
                   {kDolHead, kDolFull, ""},
                   {kDolHead, kDolLook, ""},
                   {kDolHead, kDolOutfit, ""},
                   {kDolHead, kDolLookDefaults, "head_2D_x_S_E2_2100_1_#"},
               },
               "wig and face");
    // The face is its own picture from the front and the sides, and the head's from the back.
    for (int32_t mode : {kDolFull, kDolLook, kDolOutfit}) {
        EXPECT_EQ(Key(kDolFace, mode, 1), "head_D_x_S_F9_x_1_1");
        EXPECT_EQ(Key(kDolFace, mode, 2), "head_D_x_S_F9_x_1_2");
        // View 3 is the back. The face layer then carries the key the head would have had, so the
        // head's picture is still found although the head layer itself has no key.
        EXPECT_EQ(Key(kDolFace, mode, 3), "head_D_1910_S_E2_2100_1_3");
        EXPECT_EQ(Key(kDolFace, mode, 4), "head_D_x_S_F9_x_1_4");
    }
    // The bare look keeps the face key of the last other drawing.
    Key(kDolFace, kDolFull, 2);
    // View 4 is asked for, but the key still ends in the 2 of the call before: this mode does not
    // build the face key again, so the order of the two calls matters.
    EXPECT_EQ(Key(kDolFace, kDolLookDefaults, 4), "head_D_x_S_F9_x_1_2");
}

TEST_F(Rules, BareLookKeysTakeDefaultColourCodes)
{
    PutLookOn(false);
    // No colour has been set, so 1910, 2010 and 2100 come from the rules themselves. They stand in
    // for missing colours in this mode only; in the other modes listed a layer without a colour
    // has no key.
    CheckTable(rules,
               {
                   {kDolBody, kDolLookDefaults, "body_2D_1910_B1_1_#"},
                   {kDolHead, kDolLookDefaults, "head_2D_x_S_E2_2100_1_#"},
                   {kDolHair, kDolLookDefaults, "hair_2D_H3_S_2010_1_#"},
                   {kDolBody, kDolFull, ""},
                   {kDolHead, kDolFull, ""},
                   {kDolHair, kDolFull, ""},
                   {kDolHair, kDolLook, ""},
               },
               "bare look");
    // Without a body the head and hair have no key in any mode.
    rules.SetRef(kDolBody, "");
    for (int32_t mode : {kDolFull, kDolLookDefaults}) {
        EXPECT_EQ(Key(kDolHead, kDolFull, 1), "");
        EXPECT_EQ(Key(kDolHair, mode, 1), "");
    }
}

TEST_F(Rules, AheadTakesTheFaceOff)
{
    rules.SetRef(kDolFace, "F9");
    rules.SetColour(kDolFace, "x");
    rules.SetRef(kDolHead, "E2");
    EXPECT_EQ(rules.GetRef(kDolFace), "");
    EXPECT_EQ(rules.GetColour(kDolFace), "");
    // The texture is not cleared along with the reference and the colour.
    EXPECT_EQ(rules.GetTexture(kDolFace), "1000");

    rules.SetRef(kDolFace, "F9");
    rules.SetColour(kDolHead, "");  // an empty head colour leaves the face on
    EXPECT_EQ(rules.GetRef(kDolFace), "F9");
    rules.SetColour(kDolHead, "2100");
    EXPECT_EQ(rules.GetRef(kDolFace), "");

    rules.SetRef(kDolFace, "F9");
    rules.SetRef(kDolHead, "");  // taking the head off leaves the face on
    EXPECT_EQ(rules.GetRef(kDolFace), "F9");
}

TEST_F(Rules, BodyCarriesParameterSevenBothWays)
{
    rules.SetRef(kDolBody, "B1,S");
    EXPECT_EQ(rules.Layer(kDolBody).Ref, "B1");
    // The S after the comma cannot be read back as kind 7; it shows only when the body's reference
    // is read as a value, joined on again.
    EXPECT_EQ(rules.GetValue(kDolNoLayer, 7), "");
    EXPECT_EQ(rules.GetValue(kDolBody, kDolKindRef), "B1,S");
    rules.SetRef(kDolBody, "B2");  // one piece keeps the parameter
    EXPECT_EQ(rules.GetValue(kDolBody, kDolKindRef), "B2,S");
}

TEST_F(Rules, FramesAndFrameCounts)
{
    // A garment put on an untouched layer starts at frame 1. A frame set later outlives a change
    // of garment: D2 is still at 3, so a caller who wants frame 1 again has to set it.
    rules.SetRef(kDolDresse, "D1,1000");
    EXPECT_EQ(rules.GetFrame(kDolDresse), "1");
    rules.SetValue(kDolDresse, kDolKindFrame, "3");
    rules.SetRef(kDolDresse, "D2,1000");
    EXPECT_EQ(rules.GetFrame(kDolDresse), "3");

    rules.SetFrameCount(kDolDresse, "3");
    EXPECT_EQ(rules.GetFrameCount(kDolDresse), "3");
    // The dress keeps its count, but on the belt a 5 ends as 1, in the stored field as well as
    // through the getter.
    rules.SetFrameCount(kDolBelt, "5");
    EXPECT_EQ(rules.GetFrameCount(kDolBelt), "1");
    EXPECT_EQ(rules.Layer(kDolBelt).FrameCount, "1");
}

TEST_F(Rules, CompleteLookWearsTopAndSkirtUnlessAdressIsWorn)
{
    rules.SetRef(kDolBody, "B1");
    rules.SetColour(kDolBody, "1910");
    rules.SetRef(kDolHair, "H3");
    rules.SetColour(kDolHair, "2010");
    EXPECT_EQ(rules.GetRef(kDolTop), "");  // not complete yet
    rules.SetRef(kDolHead, "E2");
    EXPECT_EQ(rules.GetRef(kDolTop), "");  // the head has no colour: still not complete
    rules.SetColour(kDolHead, "2100");
    EXPECT_EQ(rules.GetRef(kDolTop), "");  // a colour does not run the default rule
    // Even an empty value makes SetRef run the default rule, so taking the top off a complete look
    // puts TD on, and the skirt's SD with it.
    rules.SetRef(kDolTop, "");
    EXPECT_EQ(rules.GetRef(kDolTop), "TD");
    // The part after the comma in "TD,1000" goes into both the colour and the texture.
    EXPECT_EQ(rules.GetColour(kDolTop), "1000");
    EXPECT_EQ(rules.GetTexture(kDolTop), "1000");
    EXPECT_EQ(rules.GetRef(kDolSkirt), "SD");
    EXPECT_EQ(rules.GetTexture(kDolSkirt), "");

    // A dress that masks the top and the skirt: they stay off.
    std::string mask(17, '1');
    mask[kDolTop] = mask[kDolSkirt] = '0';
    // Masks are indexed by the layer being put on, and their characters by the layers they clear.
    rules.Masks()[kDolDresse] = mask;
    rules.SetRef(kDolDresse, "D1,1000");
    EXPECT_EQ(rules.GetRef(kDolTop), "");
    // A mask removes the reference but leaves the texture behind, so an empty reference, not an
    // empty texture, tells that a layer is bare.
    EXPECT_EQ(rules.GetTexture(kDolTop), "1000");
    rules.SetRef(kDolTop, "");
    EXPECT_EQ(rules.GetRef(kDolTop), "");
    // Only the dress counts; body, hair and head are worn but are not garments.
    EXPECT_EQ(rules.CountGarments(), 1);
}

TEST_F(Rules, MasksClearTheMarkedLayersIncludingItself)
{
    rules.SetRef(kDolBelt, "L1,1000");
    rules.SetRef(kDolGloves, "G1,1000");
    std::string mask(17, '1');
    mask[kDolBelt] = '0';
    mask[kDolSleeves] = '0';
    mask.resize(10);  // a short mask reaches only its own characters
    rules.Masks()[kDolSleeves] = mask;
    rules.SetRef(kDolSleeves, "V1,1000");
    EXPECT_EQ(rules.GetRef(kDolBelt), "");
    EXPECT_EQ(rules.GetRef(kDolGloves), "G1");
    EXPECT_EQ(rules.GetRef(kDolSleeves), "V1");  // cleared by its own mask, then put on

    rules.SetRef(kDolSleeves, "");  // an empty value applies no mask
    // The belt is worn again so that the next empty SetRef on the sleeves, whose mask still marks
    // it, has something it could wrongly clear.
    rules.SetRef(kDolBelt, "L1,1000");
    rules.SetRef(kDolSleeves, "");
    EXPECT_EQ(rules.GetRef(kDolBelt), "L1");

    rules.SetRef(40, "Z,1000");  // beyond the mask list: no mask, no error
    // A layer number past the seventeen is stored and split at the comma like any other.
    EXPECT_EQ(rules.GetRef(40), "Z");
}

TEST_F(Rules, TexturesThatRefuseColour)
{
    rules.SetRef(kDolTop, "T7,1111");
    EXPECT_EQ(rules.GetTexture(kDolTop), "1111");
    EXPECT_EQ(rules.GetColour(kDolTop), "");  // the texture took SetRef's colour off again
    // Whichever is set last wins: the refusing texture removed the colour above, and now the
    // colour replaces that texture with 1000.
    rules.SetColour(kDolTop, "1910");
    EXPECT_EQ(rules.GetColour(kDolTop), "1910");
    EXPECT_EQ(rules.GetTexture(kDolTop), "1000");  // the old texture was dropped first

    rules.SetTexture(kDolSkirt, "unknown");  // not in the table: no effect
    rules.SetColour(kDolSkirt, "1910");
    EXPECT_EQ(rules.GetColour(kDolSkirt), "1910");
    // Given the colour the layer already has, CheckColour clears it and leaves the texture as it
    // is.
    rules.CheckColour(kDolSkirt, "1910");
    EXPECT_EQ(rules.GetColour(kDolSkirt), "");
    EXPECT_EQ(rules.GetTexture(kDolSkirt), "unknown");
}

TEST_F(Rules, ValueKindsAndCounts)
{
    // Kinds 7 and 9 are dropped for a garment: nothing can be read back and the reference is
    // untouched.
    rules.SetValue(kDolTop, 7, "nothing");
    rules.SetValue(kDolTop, 9, "nothing");
    EXPECT_EQ(rules.GetValue(kDolTop, 7), "");
    EXPECT_EQ(rules.GetRef(kDolTop), "");
    rules.SetValue(kDolTop, 6, "Q");
    EXPECT_EQ(rules.GetValue(kDolBelt, 6), "Q");
    // Texture 1000 takes a colour, so setting the colour afterwards leaves both in place.
    rules.SetValue(kDolTop, kDolKindTexture, "1000");
    rules.SetValue(kDolTop, kDolKindColour, "1910");
    EXPECT_EQ(rules.GetValue(kDolTop, kDolKindTexture), "1000");
    EXPECT_EQ(rules.GetValue(kDolTop, kDolKindColour), "1910");

    // There is one item more than there are commas, so empty parts are kept: "a,,b," has three
    // commas and gives four items, and empty text gives one empty item.
    EXPECT_EQ(LxDolDressingRules::SplitList(""), std::vector<std::string>{""});
    EXPECT_EQ(LxDolDressingRules::SplitList("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(LxDolDressingRules::SplitList("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));

    const std::string worn = "r";
    // Writing to Layer directly goes round SetRef's masks and defaults, so the counts depend on
    // these references alone. Layers 2 to 13 and 15 make thirteen garments; 0, 1, 14 and 16 are
    // filled too and must not raise the count.
    for (int32_t layer : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15})
        rules.Layer(layer).Ref = worn;
    for (int32_t layer : {0, 1, 14, 16})
        rules.Layer(layer).Ref = worn;
    EXPECT_EQ(rules.CountGarments(), 13);
    EXPECT_FALSE(rules.IsLookComplete());
    // References alone did not complete the look. It also needs a colour on each of these three,
    // and losing the hair's is enough to undo it.
    for (int32_t layer : {0, 1, 14})
        rules.Layer(layer).Colour = "c";
    EXPECT_TRUE(rules.IsLookComplete());
    rules.Layer(kDolHair).Colour.clear();
    EXPECT_FALSE(rules.IsLookComplete());
}

}  // namespace
