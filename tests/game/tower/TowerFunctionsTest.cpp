// The tower's shared functions: princess keys, the disabled-click filter, copying an element
// by its class, and the printed page.
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxStdButton.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/tower/CTowerViewPortraitBk.h"
#include "game/tower/TowerFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <typeinfo>

namespace {

TEST(TowerFunctions, PrincessKeyPutsTheCodeInPlaceOfEveryDoubleQuestionMark)
{
    struct Case {
        const char* code;
        const char* key;
        const char* expected;
    } cases[] = {
        {"NY", "STOW_??STOW_AMB", "STOW_NYSTOW_AMB"},
        {"NY", "STOW_STUCK_SFX", "STOW_STUCK_SFX"},
        {"VR", "??_??", "VR_VR"},
        {"KS", "STOW_?X?_VOF", "STOW_?X?_VOF"},
        {"", "STOW_??OUTFIT1_VOF", "STOW_OUTFIT1_VOF"},
    };
    for (const Case& c : cases) {
        TowerPrincess().code = c.code;
        EXPECT_EQ(PrincessKey(c.key), c.expected) << c.key;
        std::string inPlace = c.key;
        PrincessKeyInPlace(inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
    TowerPrincess().code.clear();
}

// A button of a class of its own, derived from the toolkit's.
struct RoundButton : LxButton {};

TEST(TowerFunctions, OnlyClicksOnDisabledToolkitButtonsAreDropped)
{
    LxButton plain;
    RoundButton round;
    LxImage image;
    EXPECT_FALSE(IsDisabledButtonClick(LxMsgClick, &plain));
    plain.SetDisabled(true);
    round.SetDisabled(true);
    EXPECT_TRUE(IsDisabledButtonClick(LxMsgClick, &plain));
    EXPECT_FALSE(IsDisabledButtonClick(LxMsgMouseEnter, &plain));  // only clicks
    EXPECT_FALSE(IsDisabledButtonClick(LxMsgClick, &round));        // a derived class is passed on
    EXPECT_FALSE(IsDisabledButtonClick(LxMsgClick, &image));
    EXPECT_FALSE(IsDisabledButtonClick(LxMsgClick, nullptr));       // a click without element
}

TEST(TowerFunctions, ElementsAreCopiedByTheirOwnClassOnly)
{
    LxDBInterface builder;  // no screen database: the copies find no rows
    LxSprite* out = reinterpret_cast<LxSprite*>(1);
    EXPECT_FALSE(CreateElementOfClass(out, typeid(LxStdButton), builder, "STOW_X", -1));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(CreateElementOfClass(out, typeid(RoundButton), builder, "STOW_X", -1));
    EXPECT_EQ(out, nullptr);
    // The copy of a class of the toolkit is made (and filled) as the wardrobe's lifted picture
    // shows in the play tests.
}

PexaCanvas* Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    auto* c = new PexaCanvas;
    c->SetSize(w, h, nullptr);
    c->Lock(2);
    for (int32_t i = 0; i < w * h; ++i) {
        uint8_t* p = c->GetPixels() + i * 4;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    c->Unlock();
    return c;
}

std::array<uint8_t, 4> At(PexaCanvas* c, int32_t x, int32_t y)
{
    c->Lock(1);
    const uint8_t* p = c->GetPixels() + (size_t(y) * c->GetWidth() + x) * 4;
    std::array<uint8_t, 4> v{p[0], p[1], p[2], p[3]};
    c->Unlock();
    return v;
}

TEST(TowerFunctions, ThePrintedPageCentresThePortraitOnItsFrameOrOnWhite)
{
    std::unique_ptr<PexaCanvas> portrait(Solid(240, 390, 200, 40, 90));
    std::unique_ptr<PexaCanvas> frame(Solid(400, 600, 10, 120, 10));
    std::unique_ptr<PexaCanvas> page(CTowerViewPortraitBk::MakePrintPage(frame.get(), portrait.get()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetWidth(), 400);
    EXPECT_EQ(page->GetHeight(), 600);
    EXPECT_EQ(At(page.get(), 5, 5), (std::array<uint8_t, 4>{10, 120, 10, 255}));         // the frame
    EXPECT_EQ(At(page.get(), 45, 300), (std::array<uint8_t, 4>{10, 120, 10, 255}));       // left of the portrait
    EXPECT_EQ(At(page.get(), 200, 300), (std::array<uint8_t, 4>{200, 40, 90, 255}));      // its middle
    EXPECT_EQ(At(page.get(), 55, 60), (std::array<uint8_t, 4>{200, 40, 90, 255}));        // inside, near (50, 56)

    // Without its frame picture the portrait is printed on a white page of its own size.
    std::unique_ptr<PexaCanvas> plain(CTowerViewPortraitBk::MakePrintPage(nullptr, portrait.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetWidth(), 300);
    EXPECT_EQ(plain->GetHeight(), 487);
    EXPECT_EQ(At(plain.get(), 150, 240), (std::array<uint8_t, 4>{200, 40, 90, 255}));
    // Without the portrait there is nothing to print.
    EXPECT_EQ(CTowerViewPortraitBk::MakePrintPage(frame.get(), nullptr), nullptr);
}

}  // namespace
