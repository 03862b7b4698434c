#include "DressFixture.h"

#include "engine/Core/PexaError.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "game/dress/LxDolCompositor.h"

#include <gtest/gtest.h>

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
    // The decoded pictures stay for the next compose of the model (the missing one is not
    // kept), and go back to their files' cache as they were once let go of.
    EXPECT_EQ(compositor.CountKeptPictures(), 2);
    EXPECT_GT(files.GetDatabase(0)->GetMemoryUsed(), 0u);
    EXPECT_GT(files.GetDatabase(1)->GetMemoryUsed(), 0u);
    compositor.Compose(&target, list, false);
    EXPECT_EQ(compositor.CountKeptPictures(), 2);
    EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{100, 150, 200, 255}));
    compositor.ReleaseKeptPictures();
    EXPECT_EQ(files.GetDatabase(0)->GetMemoryUsed(), 0u);
    EXPECT_EQ(files.GetDatabase(1)->GetMemoryUsed(), 0u);

    EXPECT_EQ(compositor.FindLayerAt(list, 2, 3, &target), &list[3]);
    EXPECT_EQ(compositor.FindLayerAt(list, 0, 3, &target), &list[0]);  // the missing picture does not end the search

    // With the extra database on the top entry its own picture wins, for drawing and hit test.
    list[3].extraDatabase = extra;
    compositor.Compose(&target, list, false);
    EXPECT_EQ(PixelAt(&target, 2, 3), (Pixel{100, 150, 200, 255}));
    EXPECT_EQ(PixelAt(&target, 3, 3), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(compositor.FindLayerAt(list, 2, 3, &target), &list[0]);
    EXPECT_EQ(compositor.FindLayerAt(list, 3, 3, &target), &list[3]);
    compositor.ReleaseKeptPictures();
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
    EXPECT_EQ(held->GetLockCount(), 2);  // the compositor keeps it too
    compositor.ReleaseKeptPictures();
    EXPECT_EQ(held->GetLockCount(), 1);
    EXPECT_TRUE(files.GetDatabase(0)->IsLoaded(kPexaCanvasClassID, held->GetChunk()->id));
    EXPECT_EQ(PixelAt(static_cast<PexaCanvas*>(held), 0, 0), (Pixel{1, 1, 1, 255}));
    held->Unlock();
}

TEST_F(Compositor, KeepsAtMostItsBoundOfPicturesTheLeastRecentlyUsedGoingFirst)
{
    const int32_t count = int32_t(LxDolCompositor::kKeptPictures) + 2;
    std::vector<TestPicture> pictures;
    for (int32_t i = 0; i < count; ++i)
        pictures.push_back({"p" + std::to_string(i), 1, 1, Solid({uint8_t(i), 0, 0, 255})});
    WritePictures("Q:\\Dol\\Many.pxt", pictures);
    {
        LxPXTDatabase files;
        files.Open("Q:\\Dol\\Many.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
        PexaCanvas target;
        target.SetSize(1, 1, nullptr);
        DolDrawList all;  // p0 .. p47: as many as are kept
        for (int32_t i = 0; i < count - 2; ++i)
            all.push_back(Entry(0, "p" + std::to_string(i), &files));
        compositor.Compose(&target, all, false);
        DolDrawList first = {Entry(0, "p0", &files)};
        compositor.Compose(&target, first, false);  // p0 used again: p1 and p2 are now the oldest
        DolDrawList last = {Entry(0, "p" + std::to_string(count - 2), &files), Entry(0, "p" + std::to_string(count - 1), &files)};
        compositor.Compose(&target, last, false);
        EXPECT_EQ(compositor.CountKeptPictures(), int32_t(LxDolCompositor::kKeptPictures));
        EXPECT_EQ(PixelAt(&target, 0, 0), (Pixel{uint8_t(count - 1), 0, 0, 255}));
        // A kept picture is found locked by the compositor as well; p1 and p2 were let go of.
        const std::pair<const char*, int32_t> expected[] = {{"p0", 2}, {"p1", 1}, {"p2", 1}, {"p3", 2}};
        for (auto [key, locks] : expected) {
            PexaDBObject* picture = files.FindByName(kPexaCanvasClassID, key, 0);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->GetLockCount(), locks) << key;
            picture->PexaDBObject::Unlock();
        }
    }
    // The files closed under the kept pictures: each lives on until the compositor lets go.
    EXPECT_EQ(compositor.CountKeptPictures(), int32_t(LxDolCompositor::kKeptPictures));
    compositor.ReleaseKeptPictures();
    EXPECT_EQ(compositor.CountKeptPictures(), 0);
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
