// Surface elements paint their own picture on demand: after Redraw, during the next render.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "engine/World/PexaWorld.h"

namespace {

// Paints a 20 x 20 square of its colour when asked to paint, and counts its paintings.
class Painted : public LxSurfaceElement {
public:
    void Draw() override
    {
        ++paintings;
        // A refused painting still counts, but the surface gets no picture; the empty-picture test
        // depends on both.
        if (!paints)
            return;
        fSurface.SetSize(20, 20, nullptr);
        fSurface.FillRect(colour, nullptr, 1, 0, 0xFFFFFFFFu);
    }
    int paintings = 0;
    bool paints = true;
    PexaRGBColor colour{0xFFFF, 0, 0};
};

class SurfaceElement : public LxScreenHarness {
protected:
    Painted* Add(int x, int y)
    {
        auto* e = new Painted;
        e->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        e->SetPosition(float(x), float(y), 0.0f);
        app->GetWorld()->AddElement(e);
        return e;
    }
};

}  // namespace

TEST_F(SurfaceElement, PaintsBeforeItsFirstRenderAndAfterRedraw)
{
    Painted* e = Add(0, 0);
    EXPECT_TRUE(e->IsSurfaceEmpty());
    Pass();
    EXPECT_EQ(e->paintings, 1);
    EXPECT_EQ(e->GetSurface().GetWidth(), 20);
    // Red goes in as 0xFFFF and comes back as 0xF8: the frame keeps the top five of a colour's
    // eight bits.
    EXPECT_EQ(Rgb(Frame(), 0, 0), 0xF80000u) << "the painted picture is on the screen";
    Passes(3);
    EXPECT_EQ(e->paintings, 1) << "a painted picture is kept";

    e->colour = PexaRGBColor{0, 0, 0xFFFF};
    // Redraw drops the picture at once but paints nothing itself; the counter moves only in the
    // pass that follows.
    e->Redraw();
    EXPECT_TRUE(e->IsSurfaceEmpty());
    EXPECT_TRUE(e->GetRedrawClock().stopped);
    Pass();
    EXPECT_EQ(e->paintings, 2) << "one painting for the next render";
    EXPECT_EQ(Rgb(Frame(), 0, 0), 0x0000F8u);
}

TEST_F(SurfaceElement, APaintingThatLeavesThePictureEmptyKeepsItOutOfSightAndReach)
{
    Painted* e = Add(0, 0);
    e->paints = false;
    MoveTo(0, 0);
    Pass();
    // The count is left open upwards, since an element whose picture stays empty may be asked to
    // paint again.
    EXPECT_GE(e->paintings, 1);
    EXPECT_EQ(Rgb(Frame(), 0, 0), 0u) << "nothing drawn";
    EXPECT_EQ(LxPointerState::Get().hovered, nullptr) << "nothing to pick";
    e->paints = true;
    e->Redraw();
    // The pointer is not moved again: one pass paints the picture, the next lets the resting
    // pointer find it.
    Pass();
    Pass();
    EXPECT_EQ(LxPointerState::Get().hovered, e);
}

TEST_F(SurfaceElement, AutoRedrawRepaintsAPictureOlderThanThePeriod)
{
    Painted* automatic = Add(-100, 0);
    automatic->SetAutoRedraw(kLxAutoRedraw);
    Painted* manual = Add(100, 0);
    Pass();
    ASSERT_EQ(automatic->paintings, 1);
    ASSERT_EQ(manual->paintings, 1);
    Pass(4000);
    EXPECT_EQ(automatic->paintings, 1) << "4000 ms since its last render is within the 5000 ms period";
    // The picture is now 9000 ms old and the previous pass lies 5000 ms back, so a repaint is due
    // by either measure.
    Pass(5000);
    EXPECT_EQ(automatic->paintings, 2);
    EXPECT_EQ(manual->paintings, 1) << "auto-redraw off: never repainted";
    // By the end 19000 ms have gone by for the manual element without a repaint.
    Pass(10000);
    EXPECT_EQ(manual->paintings, 1);
}
