// The sign-in screen's snow globes: a globe made from a shelf treasure shows that treasure, in
// its colour and with its number, placed (checked) or at the next start, and stands on no pad.
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDescriptionReader.h"
#include "tools/sampledata/lib/SamplePainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string& LabelOf(const SamplePicture& picture)
{
    return picture.label.empty() ? picture.name : picture.label;
}

TEST(SampleSnowGlobe, AGlobeShowsTheTreasureItWasMadeFrom)
{
    SampleDataSet set;
    SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile("signin"), set);
    std::map<std::string, SamplePicture> pictures;
    for (const SampleResourceFile& file : set.resources)
        for (const SamplePicture& picture : file.pictures)
            pictures[picture.name] = picture;

    std::set<std::vector<uint8_t>> looks;
    for (int k = 1; k <= 12; ++k) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", k);
        const SamplePicture& treasure = pictures.at(std::string("SIGN_OBJECT") + digits + "_UP_IMG");
        for (const char* state : {"_UP_IMG", "_DWN_IMG"}) {
            const std::string name = std::string("SIGN_SNOWGLOBE") + digits + state;
            ASSERT_TRUE(pictures.count(name)) << name;
            const SamplePicture& globe = pictures.at(name);
            EXPECT_EQ(LabelOf(globe), treasure.label) << name << " carries another number than its treasure";
            const std::vector<uint8_t> pixels = SamplePainter::Paint(globe);
            auto at = [&](int32_t x, int32_t y) { return pixels.data() + (size_t(y) * size_t(globe.width) + size_t(x)) * 4; };
            // The middle of the glass shows the treasure's own colour (the globe is drawn
            // inside the picture's margin).
            const int32_t cx = globe.marginLeft + (globe.width - globe.marginLeft - globe.marginRight) / 2;
            const int32_t cy = globe.marginTop +
                               int32_t((globe.height - globe.marginTop - globe.marginBottom - SamplePainter::PlateHeight(globe)) / 2);
            const uint8_t* middle = at(cx, cy);
            const double want[3] = {treasure.fill.r, treasure.fill.g, treasure.fill.b};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(middle[i], std::round(want[i] * 255), 2) << name << ": not the treasure's colour in the glass";
            // No square pad behind the globe.
            EXPECT_EQ(at(0, 0)[3], 0) << name;
            EXPECT_EQ(at(globe.width - 1, 0)[3], 0) << name;
            if (std::string(state) == "_UP_IMG")
                looks.insert(pixels);
        }
    }
    EXPECT_EQ(looks.size(), 12u) << "two children's globes look alike";
}

}  // namespace
