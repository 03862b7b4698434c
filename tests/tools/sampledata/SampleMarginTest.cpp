// A picture's margin: the pixels it names stay clear, and the shape and its label are drawn in
// what is left just as a picture of that size draws them.
#include "tools/sampledata/lib/SampleDescription.h"
#include "tools/sampledata/lib/SamplePainter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Paints a small labelled ellipse once without a margin as the reference, then repaints a fresh
// copy of it under each set of margins. The two RGBA buffers are compared byte for byte after
// shifting by the left and top margins, with pixels outside the shifted area counted separately.
TEST(SampleMargin, TheMarginStaysClearAndTheDrawingMovesInWhole)
{
    SamplePicture bare;
    bare.name = "ROCK_IMG";
    bare.shape = "ellipse";
    bare.width = 60;
    bare.height = 50;
    bare.fill = {0.7, 0.7, 0.7, 1};
    bare.label = "rock";
    bare.labelAt = "above";
    // The second set differs on all four sides, so swapped sides would show up as a shifted
    // drawing.
    const struct {
        int32_t left, top, right, bottom;
    } margins[] = {{0, 0, 0, 12}, {5, 3, 7, 0}, {2, 2, 2, 2}};
    const std::vector<uint8_t> alone = SamplePainter::Paint(bare);
    for (const auto& m : margins) {
        SamplePicture framed = bare;
        // The picture grows by its margins so that 60 by 50 stays free for drawing: 5, 3, 7, 0
        // gives 72 by 53.
        framed.width = bare.width + m.left + m.right;
        framed.height = bare.height + m.top + m.bottom;
        framed.marginLeft = m.left;
        framed.marginTop = m.top;
        framed.marginRight = m.right;
        framed.marginBottom = m.bottom;
        SCOPED_TRACE(::testing::Message() << "margin " << m.left << ", " << m.top << ", " << m.right << ", " << m.bottom);
        EXPECT_EQ(SamplePainter::PlateHeight(framed), SamplePainter::PlateHeight(bare));
        const std::vector<uint8_t> pixels = SamplePainter::Paint(framed);
        int32_t differ = 0, inMargin = 0;
        for (int32_t y = 0; y < framed.height; ++y)
            for (int32_t x = 0; x < framed.width; ++x) {
                const uint8_t* p = &pixels[(size_t(y) * size_t(framed.width) + size_t(x)) * 4];
                // With left 5, column 5 maps to 0, while columns 4 and 65 map to -1 and 60, both
                // in the margin.
                const int32_t bx = x - m.left, by = y - m.top;
                if (bx < 0 || by < 0 || bx >= bare.width || by >= bare.height) {
                    // Only alpha counts here; colour bytes under zero alpha are ignored.
                    inMargin += p[3] != 0;
                    continue;
                }
                const uint8_t* q = &alone[(size_t(by) * size_t(bare.width) + size_t(bx)) * 4];
                for (int k = 0; k < 4; ++k)
                    differ += p[k] != q[k];
            }
        EXPECT_EQ(inMargin, 0) << "pixels drawn in the margin";
        EXPECT_EQ(differ, 0) << "the drawing inside the margin is not the picture's own";
    }
}

}  // namespace
