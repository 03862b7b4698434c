// What a child sees when a world opens: the three scenes as the sample data lays them out,
// with the panel (the way back to the garden and the pouch) over them, the scene where it
// starts. A thing's name is on a plate under it; nothing drawn later covers a pixel of
// that plate.
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDescriptionReader.h"
#include "tools/sampledata/lib/SamplePainter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Painted {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t Alpha(int32_t x, int32_t y) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

// A shown element: its picture, the screen point of its lower-left corner and its name.
struct Shown {
    std::string element;
    const SamplePicture* picture = nullptr;
    int32_t left = 0, bottom = 0;
};

class WorldLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* module : {"worlds", "globals"})
            SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile(module), set);
        for (const SampleResourceFile& file : set.resources)
            for (const SamplePicture& picture : file.pictures)
                pictures.emplace(picture.name, &picture);
        for (const SampleDatabaseFile& file : set.databases)
            for (const SampleScreen& screen : file.screens)
                screens.emplace(screen.name, &screen);
    }

    // The elements of a screen as it first shows, in drawing order, the screen's centre at the
    // screen's.
    std::vector<Shown> ShownOf(const std::string& name)
    {
        std::vector<Shown> shown;
        const auto screen = screens.find(name);
        if (screen == screens.end()) {
            ADD_FAILURE() << "no screen " << name;
            return shown;
        }
        for (const SampleElement& e : screen->second->elements) {
            std::string image;
            int32_t dx = 0, dy = 0;
            if (e.kind == SampleElementKind::Image) {
                image = e.name;
            } else if (e.kind == SampleElementKind::Button) {
                image = e.up;
            } else if (e.kind == SampleElementKind::Animation && !e.frames.empty()) {
                image = e.frames.front().image;
                dx = e.frames.front().offsetX;
                dy = e.frames.front().offsetY;
            } else {
                continue;
            }
            const auto picture = pictures.find(image);
            if (picture == pictures.end()) {
                ADD_FAILURE() << name << ": the element " << e.name << " shows " << image << ", which no description paints";
                continue;
            }
            shown.push_back({e.name, picture->second, e.x + dx, e.y + dy});
        }
        return shown;
    }

    const Painted& Paint(const SamplePicture* picture)
    {
        auto it = painted.find(picture);
        if (it == painted.end())
            it = painted.emplace(picture, Painted{picture->width, picture->height, SamplePainter::Paint(*picture)}).first;
        return it->second;
    }

    SampleDataSet set;
    std::map<std::string, const SamplePicture*> pictures;
    std::map<std::string, const SampleScreen*> screens;
    std::map<const SamplePicture*, Painted> painted;
};

TEST_F(WorldLayout, NothingCoversTheNameOfAThingWhenAWorldOpens)
{
    const std::vector<Shown> panel = ShownOf("EW_NAVIG");
    ASSERT_FALSE(panel.empty());
    for (const char* scene : {"EWNY", "EWVR", "EWKS"}) {
        SCOPED_TRACE(scene);
        std::vector<Shown> all = ShownOf(scene);
        ASSERT_GT(all.size(), 20u);
        all.insert(all.end(), panel.begin(), panel.end());
        int32_t plates = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const Shown& thing = all[i];
            const double plate = SamplePainter::PlateHeight(*thing.picture);
            if (plate <= 0)
                continue;
            ++plates;
            const Painted& p = Paint(thing.picture);
            const bool above = thing.picture->labelAt == "above";
            const int32_t firstRow = above ? 0 : p.height - int32_t(plate), lastRow = above ? int32_t(plate) : p.height;
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Shown& over = all[j];
                const Painted& q = Paint(over.picture);
                int32_t covered = 0;
                for (int32_t y = firstRow; y < lastRow; ++y)
                    for (int32_t x = 0; x < p.width; ++x) {
                        if (p.Alpha(x, y) == 0)
                            continue;
                        // Screen y grows upwards; picture rows go down from the top.
                        const int32_t sx = thing.left + x, sy = thing.bottom + (p.height - 1 - y);
                        const int32_t qx = sx - over.left, qy = q.height - 1 - (sy - over.bottom);
                        if (qx >= 0 && qy >= 0 && qx < q.width && qy < q.height && q.Alpha(qx, qy) != 0)
                            ++covered;
                    }
                EXPECT_EQ(covered, 0) << over.element << " covers " << covered << " pixels of the name of " << thing.element;
            }
        }
        EXPECT_GT(plates, 10) << "the scene's things carry their names on plates";
    }
}

}  // namespace
