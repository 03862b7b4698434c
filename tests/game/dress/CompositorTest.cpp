#include "DressFixture.h"

#include "engine/Core/PexaError.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "game/dress/LxDolCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace {

class Compositor : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kernel32Test::SetDriveRoot('Q', folder.Path());
        std::filesystem::create_directories(folder.Path() + "/dol");
    }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    DolDrawEntry Entry(int32_t layer, const std::string& key, LxPXTDatabase* list, int16_t index = 0,
                       PexaDataBase* extra = nullptr, DolRGB tint = {})
    {
        DolDrawEntry e;
        e.layer = layer;
        e.Name = "layer" + std::to_string(layer);
        e.key = key;
        e.layerList = list;
        e.entryIndex = index;
        e.extraDatabase = extra;
        e.tint = tint;
        return e;
    }

    TempFolder folder;
    LxDolCompositor compositor;
};

TEST_F(Compositor, EmptyListGivesTransparentGrey)
{
    PexaCanvas target;
    target.SetSize(4, 3, nullptr);
    DolDrawList list;
    compositor.Compose(&target, list, false);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(&target, x, y), (Pixel{204, 204, 204, 0}));
    EXPECT_EQ(LxDolCompositor::GetAlphaAt(nullptr, 0, 0), 0);
    EXPECT_EQ(LxDolCompositor::GetAlphaAt(&target, 4, 0), 0);
    EXPECT_EQ(LxDolCompositor::GetAlphaAt(&target, 0, -1), 0);
}

TEST_F(Compositor, TintPixelCases)
{
    struct Case {
        Pixel in;
        DolRGB tint;
        Pixel out;
    };
    const Case cases[] = {
        {{10, 128, 250, 77}, {0, 0, 0}, {10, 128, 250, 77}},         // no tint
        {{10, 128, 250, 77}, {255, 255, 255}, {10, 128, 250, 77}},   // a tint of 255 keeps the channel
        {{255, 255, 255, 255}, {200, 40, 90}, {200, 40, 90, 255}},   // white takes the tint
        {{0, 0, 0, 255}, {200, 40, 90}, {0, 0, 0, 255}},             // black stays black
        {{128, 100, 255, 9}, {200, 200, 1}, {73, 45, 1, 9}},         // c + t - 255, never below 0
        {{128, 20, 255, 9}, {0, 200, 0}, {0, 0, 0, 9}},              // one channel set: still a tint
    };
    for (const Case& c : cases) {
        Pixel p = c.in;
        LxDolCompositor::TintPixel(p.data(), c.tint);
        EXPECT_EQ(p, c.out);
    }
}

TEST_F(Compositor, BlendCasesOverTheBackground)
{
    // Column 0 half red, column 1 opaque blue, column 2 transparent, column 3 two halves.
    PexaCanvas half, opaque, target;
    FillCanvas(&half, 4, 1, [](int32_t x, int32_t) { return x == 2 ? Pixel{0, 0, 0, 0} : Pixel{255, 0, 0, 128}; });
    FillCanvas(&opaque, 2, 1, [](int32_t x, int32_t) { return x == 1 ? Pixel{0, 0, 255, 255} : Pixel{0, 0, 0, 0}; });
    DolDrawList none;
    target.SetSize(4, 1, nullptr);
    compositor.Compose(&target, none, false);
    compositor.BlendLayer(&half, &target, {});
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{229, 101, 101, 128}));
    compositor.BlendLayer(&opaque, &target, {});
    EXPECT_EQ(PixelAt(&target, 1, 0), (Pixel{0, 0, 255, 255}));  // replaces, alpha included
    EXPECT_EQ(PixelAt(&target, 2, 0), (Pixel{204, 204, 204, 0}));
    compositor.BlendLayer(&half, &target, {});
    EXPECT_EQ(PixelAt(&target, 3, 0), (Pixel{242, 50, 50, 255}));  // 128 + 128 stops at 255
    EXPECT_EQ(PixelAt(&target, 1, 0), (Pixel{128, 0, 127, 255}));

    // A tinted layer: white under (90, 180, 30) at alpha 255 and at alpha 51.
    PexaCanvas white;
    FillCanvas(&white, 2, 1, [](int32_t x, int32_t) { return Pixel{255, 255, 255, uint8_t(x ? 51 : 255)}; });
    compositor.Compose(&target, none, false);
    compositor.BlendLayer(&white, &target, {90, 180, 30});
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{90, 180, 30, 255}));
    EXPECT_EQ(PixelAt(&target, 1, 0), (Pixel{(90 * 51 + 204 * 204) / 255, (180 * 51 + 204 * 204) / 255,
                                             (30 * 51 + 204 * 204) / 255, 51}));
    // The tinted picture keeps its own pixels.
    EXPECT_EQ(PixelAt(&white, 0, 0), (Pixel{255, 255, 255, 255}));
}

TEST_F(Compositor, PicturesOfAnySizeAreClippedToTheTarget)
{
    PexaCanvas big, small, target;
    FillCanvas(&big, 9, 7, [](int32_t x, int32_t y) { return Pixel{uint8_t(x), uint8_t(y), 1, 255}; });
    FillCanvas(&small, 2, 2, Solid({7, 7, 7, 255}));
    target.SetSize(5, 4, nullptr);
    DolDrawList none;
    compositor.Compose(&target, none, false);
    compositor.BlendLayer(&big, &target, {});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(&target, x, y), (Pixel{uint8_t(x), uint8_t(y), 1, 255}));
    compositor.BlendLayer(&small, &target, {});
    EXPECT_EQ(PixelAt(&target, 1, 1), (Pixel{7, 7, 7, 255}));
    EXPECT_EQ(PixelAt(&target, 2, 1), (Pixel{2, 1, 1, 255}));
    EXPECT_EQ(PixelAt(&target, 0, 2), (Pixel{0, 2, 1, 255}));
}

TEST_F(Compositor, ComposesFromTheFilesAndTheExtraDatabaseAndFindsLayers)
{
    // Two layer files: a body box and a top box over it; the extra database holds its own top
    // and a picture that the layer files do not have at all.
    WritePictures("Q:\\Dol\\Body.pxt", {{"body", 6, 6, Box(0, 0, 6, 6, {255, 255, 255, 255})}});
    WritePictures("Q:\\Dol\\Top.pxt", {{"top", 6, 6, Box(2, 0, 4, 6, {255, 255, 255, 255})},
                                      {"big", 40, 40, Box(0, 0, 40, 1, {9, 9, 9, 255})}});
    WritePictures("Q:\\Extra.pxt", {{"top", 6, 6, Box(3, 0, 4, 6, {1, 2, 3, 255})},
                                    {"download", 3, 3, Box(0, 0, 1, 1, {4, 4, 4, 255})}});
    LxPXTDatabase files;
    ASSERT_EQ(files.Open("Q:\\Dol\\Body.pxt", kLxFullPath, true, false, 1, kLxPXTBudget), 0);
    ASSERT_EQ(files.Open("Q:\\Dol\\Top.pxt", kLxFullPath, true, false, 1, kLxPXTBudget), 1);
    LxPXTDatabase extraList;
    extraList.Open("Q:\\Extra.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    PexaDataBase* extra = extraList.GetDatabase(0);

    PexaCanvas target;
    target.SetSize(6, 6, nullptr);
    DolDrawList list = {Entry(0, "body", &files, 0, extra, {100, 150, 200}), Entry(7, "", &files, 1),
                        Entry(5, "missing", &files, 1), Entry(4, "top", &files, 1)};
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{100, 150, 200, 255}));
    EXPECT_EQ(PixelAt(&target, 2, 3), (Pixel{255, 255, 255, 255}));
    for (const DolDrawEntry& e : list)
        EXPECT_EQ(e.picture, nullptr);
    // The pictures went back to their files' cache as they were: nothing stays loaded, and a
    // second compose of the model draws it the same.
    EXPECT_EQ(files.GetDatabase(0)->GetMemoryUsed(), 0u);
    EXPECT_EQ(files.GetDatabase(1)->GetMemoryUsed(), 0u);
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{100, 150, 200, 255}));
    EXPECT_EQ(PixelAt(&target, 2, 3), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(files.GetDatabase(0)->GetMemoryUsed(), 0u);

    EXPECT_EQ(compositor.FindLayerAt(list, 2, 3, &target), &list[3]);
    EXPECT_EQ(compositor.FindLayerAt(list, 0, 3, &target), &list[0]);  // the missing picture does not end the search

    // With the extra database on the top entry its own picture wins, for drawing and hit test.
    list[3].extraDatabase = extra;
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 2, 3), (Pixel{100, 150, 200, 255}));
    EXPECT_EQ(PixelAt(&target, 3, 3), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(compositor.FindLayerAt(list, 2, 3, &target), &list[0]);
    EXPECT_EQ(compositor.FindLayerAt(list, 3, 3, &target), &list[3]);
    EXPECT_EQ(extra->GetMemoryUsed(), 0u);

    // A picture larger than the model and one found only in the extra database.
    DolDrawList more = {Entry(0, "body", &files), Entry(4, "big", &files, 1), Entry(3, "download", nullptr, 0, extra)};
    compositor.Compose(&target, more, false);
    EXPECT_EQ(PixelAt(&target, 5, 0), (Pixel{9, 9, 9, 255}));
    EXPECT_EQ(compositor.FindLayerAt(more, 5, 0, &target), &more[1]);
    EXPECT_EQ(compositor.FindLayerAt(more, 5, 5, &target), &more[0]);  // outside the small picture
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{4, 4, 4, 255}));
    EXPECT_EQ(compositor.FindLayerAt(more, 0, 0, &target), &more[2]);  // found in the extra database only
    EXPECT_EQ(compositor.FindLayerAt(more, 1, 1, &target), &more[0]);  // transparent in the download
    EXPECT_EQ(compositor.FindLayerAt(more, 39, 39, &target), nullptr);  // outside the model
}

TEST_F(Compositor, TransparentPointAnswersNoneWithoutLoading)
{
    // The list's only file does not exist: any picture lookup would throw.
    LxPXTDatabase absent;
    absent.Open("Q:\\Dol\\Absent.pxt", kLxFullPath, false, false, 1, kLxPXTBudget);
    DolDrawList list = {Entry(0, "body", &absent)};
    PexaCanvas composed;
    FillCanvas(&composed, 3, 3, Box(1, 1, 2, 2, {5, 5, 5, 255}));
    EXPECT_EQ(compositor.FindLayerAt(list, 0, 0, &composed), nullptr);
    EXPECT_EQ(compositor.FindLayerAt(list, 7, 7, &composed), nullptr);
    EXPECT_THROW(compositor.FindLayerAt(list, 1, 1, &composed), PexaError);
}

TEST_F(Compositor, APictureHeldElsewhereStaysLoaded)
{
    WritePictures("Q:\\Dol\\Body.pxt", {{"body", 2, 2, Solid({1, 1, 1, 255})}});
    LxPXTDatabase files;
    files.Open("Q:\\Dol\\Body.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    PexaDBObject* held = files.FindByName(kPexaCanvasClassID, "body", 0);
    ASSERT_NE(held, nullptr);
    PexaCanvas target;
    target.SetSize(2, 2, nullptr);
    DolDrawList list = {Entry(0, "body", &files)};
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 1, 1), (Pixel{1, 1, 1, 255}));
    EXPECT_EQ(held->GetLockCount(), 1);
    EXPECT_TRUE(files.GetDatabase(0)->IsLoaded(kPexaCanvasClassID, held->GetChunk()->id));
    EXPECT_EQ(PixelAt(static_cast<PexaCanvas*>(held), 0, 0), (Pixel{1, 1, 1, 255}));

    // Changed in memory (as the face photo screen changes a loaded picture): the loaded
    // object is the picture, not the bytes still stored in the file.
    auto* canvas = static_cast<PexaCanvas*>(held);
    canvas->Lock(2);
    const uint8_t changed[4] = {200, 100, 50, 255};
    std::copy_n(changed, 4, canvas->GetPixels() + 4);  // pixel (1, 0)
    canvas->Unlock();
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 1, 0), (Pixel{200, 100, 50, 255}));
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{1, 1, 1, 255}));
    held->Unlock();
}

// The one layer picture the compositor keeps takes each picture's own size: a picture as wide
// as the one before and less high is drawn whole, with nothing of the taller one below it,
// and the taller one after it whole again.
TEST_F(Compositor, ALayerPictureOfTheSameWidthAndAnotherHeightIsComposedWhole)
{
    WritePictures("Q:\\Dol\\Sizes.pxt", {{"tall", 4, 6, Solid({9, 9, 9, 255})},
                                         {"short", 4, 3, Box(0, 0, 4, 3, {50, 60, 70, 255})}});
    LxPXTDatabase files;
    files.Open("Q:\\Dol\\Sizes.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    PexaCanvas target;
    target.SetSize(4, 6, nullptr);
    for (const char* key : {"tall", "short", "tall"}) {
        SCOPED_TRACE(key);
        DolDrawList list = {Entry(0, key, &files)};
        compositor.Compose(&target, list, false);
        const bool tall = std::string(key) == "tall";
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const Pixel expected = tall ? Pixel{9, 9, 9, 255} : (y < 3 ? Pixel{50, 60, 70, 255} : Pixel{204, 204, 204, 0});
                EXPECT_EQ(PixelAt(&target, x, y), expected) << x << "," << y;
            }
        EXPECT_EQ(compositor.GetHeldBytes(), size_t(4 * (tall ? 6 : 3) * 4));
    }
}

// A model of many layers, composed again and again and hit-tested: between composes the
// compositor holds no more than one layer picture, and no layer stays loaded in its file.
TEST_F(Compositor, HoldsNoMoreThanTheTargetAndOneLayerPicture)
{
    constexpr int32_t kCount = 20, kSide = 8;
    std::vector<TestPicture> pictures;
    for (int32_t i = 0; i < kCount; ++i)
        pictures.push_back({std::string("p").append(std::to_string(i)), kSide, kSide, Box(0, 0, kSide, kCount - i, {uint8_t(10 + i), 0, 0, 255})});
    WritePictures("Q:\\Dol\\Many.pxt", pictures);
    LxPXTDatabase files;
    files.Open("Q:\\Dol\\Many.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    PexaDataBase* db = files.GetDatabase(0);
    const uint32_t before = PexaDataBase::GetTotalMemoryUsed();
    PexaCanvas target;
    target.SetSize(kSide, kSide, nullptr);
    DolDrawList all;
    for (int32_t i = 0; i < kCount; ++i)
        all.push_back(Entry(0, std::string("p").append(std::to_string(i)), &files));
    // Picture i covers the rows above kCount - i: the last one to cover a row shows there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        compositor.Compose(&target, all, false);
        EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{uint8_t(10 + kCount - 1), 0, 0, 255}));
        EXPECT_EQ(PixelAt(&target, 0, kSide - 1), (Pixel{uint8_t(10 + kCount - kSide), 0, 0, 255}));
        EXPECT_EQ(db->GetMemoryUsed(), 0u);
        EXPECT_EQ(PexaDataBase::GetTotalMemoryUsed(), before);
        EXPECT_LE(compositor.GetHeldBytes(), size_t(kSide) * kSide * 4);
        EXPECT_EQ(compositor.FindLayerAt(all, 0, 3, &target), &all[size_t(kCount - 4)]);
        EXPECT_EQ(db->GetMemoryUsed(), 0u);
        EXPECT_LE(compositor.GetHeldBytes(), size_t(kSide) * kSide * 4);
    }
    compositor.ReleaseKeptPictures();
    EXPECT_EQ(compositor.GetHeldBytes(), 0u);
}

TEST_F(Compositor, TextModeWritesNamesAndKeysWithTheDefaultFont)
{
    LxCApplication app;
    // Every glyph of the font is a solid 3 x 6 block in a cell 8 pixels high.
    auto* glyphs = new PexaCanvas;
    FillCanvas(glyphs, 4, 8 * 256, [](int32_t x, int32_t y) { return (x < 3 && y % 8 < 6) ? Pixel{0, 0, 0, 255} : Pixel{0, 0, 0, 0}; });
    ASSERT_NE(app.MakeFont(glyphs, "default", 8), nullptr);

    LxPXTDatabase absent;  // text mode loads no picture: a lookup here would throw
    absent.Open("Q:\\Dol\\Absent.pxt", kLxFullPath, false, false, 1, kLxPXTBudget);
    PexaCanvas target;
    target.SetSize(240, 390, nullptr);
    DolDrawList list = {Entry(0, "body_key", &absent), Entry(4, "", &absent), Entry(5, "skirt_key", &absent)};
    compositor.Compose(&target, list, true);
    const Pixel grey = PixelAt(&target, 200, 300);
    EXPECT_EQ(grey[0], grey[3]);
    EXPECT_TRUE(grey[0] == 127 || grey[0] == 128);
    // Entry 0: its name at row 10, its key at row 20; entry 1 has no key; entry 2 at 60 and 70.
    for (int32_t y : {10, 20, 60, 70})
        EXPECT_NE(PixelAt(&target, 1, y + 2), grey) << y;
    for (int32_t y : {35, 45})
        EXPECT_EQ(PixelAt(&target, 1, y + 2), grey) << y;
}

}  // namespace
