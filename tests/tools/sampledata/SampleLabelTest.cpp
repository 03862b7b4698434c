// Pictures a child can read: a label stands clear of the shape it names, the crown sits in the
// middle of its picture with an outline as thin as asked, the credits' words stand out from
// what they are written on, and the mirror's eye patch shows the room it lies on.
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDescriptionReader.h"
#include "tools/sampledata/lib/SamplePainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Painted {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::array<int, 4> At(int32_t x, int32_t y) const
    {
        const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

std::map<std::string, SamplePicture> PicturesOf(const SampleDataSet& set)
{
    std::map<std::string, SamplePicture> pictures;
    for (const SampleResourceFile& file : set.resources)
        for (const SamplePicture& picture : file.pictures)
            pictures[picture.name] = picture;
    return pictures;
}

Painted Paint(const SamplePicture& picture)
{
    return {picture.width, picture.height, SamplePainter::Paint(picture)};
}

Painted PaintDescribed(const std::string& keys)
{
    SampleDataSet set;
    SampleDescriptionReader::ReadText("[[resources]]\nfile = 'Data\\Test\\LabelGI.pxt'\n[[resources.picture]]\nname = \"P\"\n" + keys,
                                      "label.toml", set);
    return Paint(PicturesOf(set).at("P"));
}

double Luminance(const SampleColour& c)
{
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// Rows that hold the label's black type (the shapes below are white and red).
std::vector<int32_t> InkRows(const Painted& p)
{
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const auto c = p.At(x, y);
            if (c[3] > 128 && c[0] < 90 && c[1] < 90 && c[2] < 90) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

// A labelled thing (a button of a shape, a crown, a thumbnail) carries its name clear of the
// shape. The shapes are filled from white at the top to green at the bottom with a red outline,
// so a row of type that crosses a shape shows green, or red beyond the two edges of a plate.
TEST(SampleLabel, ALabelStandsClearOfTheShapeItNames)
{
    const char* const cases[] = {
        "shape = \"diamond\"\nsize = [100, 64]\nlabel = \"Go!\"\nlabel_size = 14\n",
        "shape = \"diamond\"\nsize = [70, 60]\nlabel = \"Done!\"\nlabel_size = 11\n",
        "shape = \"crown\"\nsize = [100, 70]\nlabel = \"Nerys\"\nlabel_size = 13\n",
        "shape = \"crown\"\nsize = [56, 40]\nlabel = \"Virra\"\nlabel_size = 10\nlabel_at = \"below\"\n",
        "shape = \"rounded\"\nsize = [110, 110]\nlabel = \"SKIRT 1\"\n",
        "shape = \"ellipse\"\nsize = [150, 110]\nlabel = \"ENCHANTED WORLD\"\n",
        // Things under 60 pixels tall: a treasure, a creature, a rock, star and diamond buttons.
        "shape = \"star\"\nsize = [56, 50]\nlabel = \"Clear\"\nlabel_size = 8\n",
        "shape = \"diamond\"\nsize = [60, 40]\nlabel = \"Garden\"\n",
        "shape = \"ellipse\"\nsize = [90, 46]\nlabel = \"rocks\"\nlabel_size = 11\n",
        "shape = \"ellipse\"\nsize = [90, 46]\nlabel = \"rocks\"\nlabel_size = 11\nlabel_at = \"above\"\n",
        "shape = \"ellipse\"\nsize = [64, 48]\nlabel = \"tropicfish\"\n",
        "shape = \"crown\"\nsize = [56, 56]\nlabel = \"bubblebead\"\n",
        "shape = \"rounded\"\nsize = [110, 230]\nlabel = \"TOWER\"\nlabel_at = \"below\"\n",
    };
    for (const char* keys : cases) {
        const Painted p = PaintDescribed(std::string(keys) +
                                         "fill = \"#ffffff\"\nfill2 = \"#00ff00\"\noutline = \"#ff0000\"\nlabel_colour = \"#000000\"\n");
        const std::vector<int32_t> ink = InkRows(p);
        ASSERT_FALSE(ink.empty()) << keys;
        for (int32_t y : ink) {
            int32_t green = 0, red = 0;
            for (int32_t x = 0; x < p.width; ++x) {
                const auto c = p.At(x, y);
                green += c[3] > 128 && c[1] > c[0] + 40;
                red += c[3] > 128 && c[0] > 150 && c[1] < 100 && c[2] < 100;
            }
            EXPECT_EQ(green, 0) << "row " << y << " of type crosses the shape:\n" << keys;
            EXPECT_LE(red, 4) << "row " << y << " of type crosses the outline:\n" << keys;
        }
    }

    // Backgrounds and pages keep their label near the bottom edge, on the picture.
    const Painted page = PaintDescribed("shape = \"rect\"\nsize = [640, 480]\nfill = \"#ffffff\"\noutline_width = 0\nlabel = \"room\"\nlabel_colour = \"#000000\"\n");
    const std::vector<int32_t> ink = InkRows(page);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.front(), 440);
    EXPECT_EQ(page.At(320, 470)[3], 255);
}

// The things of the screens that a play-through found with their names written across them
// carry them on a plate, and each keeps an opaque pixel at its middle, where a click lands.
// Buttons whose label is their face, signs on controls and backgrounds keep them on the picture.
TEST(SampleLabel, ShippedThingsCarryTheirNamesBelowThem)
{
    std::map<std::string, std::map<std::string, SamplePicture>> modules;
    auto picture = [&](const std::string& module, const std::string& name) -> const SamplePicture* {
        if (!modules.count(module)) {
            SampleDataSet set;
            SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile(module), set);
            modules[module] = PicturesOf(set);
        }
        auto it = modules[module].find(name);
        return it == modules[module].end() ? nullptr : &it->second;
    };
    const std::pair<const char*, const char*> onPlate[] = {
        {"garden", "MAIN_STOWERZONE_IMG"},      {"garden", "MAIN_NYROCHES_IMG"},
        {"garden", "MAIN_VRROCKS_IMG"},         {"tower", "GLOB_DRAGONFLY1_IMG"},
        {"starstory", "GLOB_DRAGONFLY_UP_IMG"}, {"starstory", "STAR_CLEARPAGE1_IMG"},
        {"mirror", "GLOB_DRAGONFLY_UP_IMG"},    {"worlds", "EWNY_SANDDOLLAR_IMG"},
        {"worlds", "EWNY_BUBBLEBEAD_IMG"},      {"worlds", "EWNY_BUBBLEBEAD_FIND1_IMG"},
        {"worlds", "EWNY_CORALCOMB_IMG"},       {"worlds", "EWKS_BANGLE_FIND2_IMG"},
        {"worlds", "EWNY_SANDDOLLAR_GET1_IMG"}, {"worlds", "EWNY_TROPICFISH1_IMG"},
        {"worlds", "EW_EXIT_UP_IMG"},
    };
    for (const auto& [module, name] : onPlate) {
        const SamplePicture* thing = picture(module, name);
        ASSERT_NE(thing, nullptr) << module << " " << name;
        EXPECT_GT(SamplePainter::PlateHeight(*thing), 0) << module << " " << name << ": its label is written across it";
        const Painted p = Paint(*thing);
        if (thing->shape != "arrow") {
            EXPECT_EQ(p.At(p.width / 2, p.height / 2)[3], 255) << module << " " << name << ": a click on its middle finds nothing";
        }
    }
    const std::pair<const char*, const char*> onPicture[] = {
        {"garden", "MAIN_NYGARDEN_BKG"}, {"starstory", "STAR_UNDO_UP_IMG"}, {"signin", "SIGN_OBJECT01_UP_IMG"}};
    for (const auto& [module, name] : onPicture) {
        const SamplePicture* thing = picture(module, name);
        ASSERT_NE(thing, nullptr) << module << " " << name;
        EXPECT_EQ(SamplePainter::PlateHeight(*thing), 0) << module << " " << name;
    }
}

// The crown stands in the middle of a picture wider than it is tall (the credits' last page, a
// princess's button), and its outline is as wide in pixels as asked at any size.
TEST(SampleLabel, TheCrownIsCentredWithItsOutlineInPixels)
{
    for (const char* size : {"[640, 480]", "[100, 70]", "[56, 40]"}) {
        const Painted p = PaintDescribed(std::string("shape = \"crown\"\nsize = ") + size +
                                         "\nfill = \"#ffff00\"\noutline = \"#0000ff\"\noutline_width = 3\nlabel = false\n");
        int32_t left = p.width, right = -1;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                if (p.At(x, y)[3] > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << size;
        EXPECT_LE(std::abs(left - (p.width - 1 - right)), 1) << size << ": from " << left << " to " << right;
        // Along the middle row, the blue of the outline from the left edge to the yellow inside.
        int32_t blue = 0;
        for (int32_t x = left; x < p.width && p.At(x, p.height / 2)[0] < 128; ++x)
            blue += p.At(x, p.height / 2)[2] > 128;
        EXPECT_GE(blue, 2) << size;
        EXPECT_LE(blue, 4) << size;
    }
}

// Words given a colour of their own stand out from the fill they are written on; "The End"
// is light on the crown of the last page.
TEST(SampleLabel, CreditsWordsStandOutFromTheirShape)
{
    SampleDataSet set;
    SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile("credits"), set);
    size_t pages = 0;
    for (const auto& [name, picture] : PicturesOf(set)) {
        if (!picture.showLabel || !picture.hasLabelColour)
            continue;
        EXPECT_GT(std::abs(Luminance(picture.labelColour) - Luminance(picture.fill)), 0.3) << name;
        ++pages;
    }
    EXPECT_GE(pages, 12u);
}

// Every letter of a credits page stands on its shape's fill, a few pixels inside the outline:
// no name runs over the outline or off the shape onto the page around it.
TEST(SampleLabel, CreditsNamesSitInsideTheirShapes)
{
    SampleDataSet set;
    SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile("credits"), set);
    constexpr int32_t kMargin = 8;
    size_t pages = 0;
    for (const auto& [name, picture] : PicturesOf(set)) {
        if (!picture.showLabel || picture.label.empty())
            continue;
        ++pages;
        SamplePicture bare = picture;
        bare.showLabel = false;
        const Painted page = Paint(picture), shape = Paint(bare);
        const std::array<int, 3> fill = {int(picture.fill.r * 255 + 0.5), int(picture.fill.g * 255 + 0.5),
                                         int(picture.fill.b * 255 + 0.5)};
        auto onFill = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= shape.width || y >= shape.height)
                return false;
            const auto c = shape.At(x, y);
            return c[3] == 255 && std::abs(c[0] - fill[0]) <= 8 && std::abs(c[1] - fill[1]) <= 8 && std::abs(c[2] - fill[2]) <= 8;
        };
        int32_t off = 0, firstX = -1, firstY = -1;
        for (int32_t y = 0; y < page.height; ++y)
            for (int32_t x = 0; x < page.width; ++x) {
                if (page.At(x, y) == shape.At(x, y))
                    continue;
                bool inside = true;
                for (int32_t dy = -kMargin; dy <= kMargin && inside; ++dy)
                    for (int32_t dx = -kMargin; dx <= kMargin && inside; ++dx)
                        inside = onFill(x + dx, y + dy);
                if (!inside && off++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_EQ(off, 0) << name << ": " << off << " pixels of its words are off its shape, the first at " << firstX << ","
                          << firstY;
    }
    EXPECT_GE(pages, 12u);
}

// The eye panel lays each princess's patch over her room (at screen rows 387 to 422, columns
// 224 to 287): it shows the room's own colours there, not a box.
TEST(SampleLabel, TheEyePatchShowsTheRoomItLiesOn)
{
    SampleDataSet set;
    SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile("mirror"), set);
    const std::map<std::string, SamplePicture> pictures = PicturesOf(set);
    for (const char* code : {"NY", "VR", "KS"}) {
        const Painted room = Paint(pictures.at(std::string("CHWK_") + code + "MIRROR_BKG"));
        const Painted patch = Paint(pictures.at(std::string("CHWK_EYESPATCH") + code + "_IMG"));
        ASSERT_EQ(patch.width, 64);
        ASSERT_EQ(patch.height, 36);
        int worst = 0;
        for (int32_t y = 0; y < patch.height; ++y)
            for (int32_t x = 0; x < patch.width; ++x) {
                const auto a = patch.At(x, y);
                const auto b = room.At(224 + x, 387 + y);
                EXPECT_EQ(a[3], 255) << code;
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(a[i] - b[i]));
            }
        EXPECT_LE(worst, 2) << code << ": the patch differs from the room under it";
    }
}

}  // namespace
