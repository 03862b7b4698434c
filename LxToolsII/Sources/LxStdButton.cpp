/*
 * Paints a push button, check box or radio button into the element's own surface and keeps that
 * picture in step with the two-state button logic. Pointer reactions, picks and tracked pick
 * results change mPressed; fDrawn records which state was last painted, and a difference between
 * the two leads to RepaintNow. Draw takes its size from GetSize, which works from the font and the
 * label as long as there is no picture or fixed size. The check box and radio glyphs are shared by
 * all buttons.
 */
#include "LxToolsII/Sources/LxStdButton.h"

#include "LxToolsII/Sources/LxFont.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaWorld.h"

#include <cmath>

namespace {

// The four glyphs, painted once: check box 14 x 14 unchecked and checked, radio button
// 13 x 13 unselected and selected.
struct Glyphs {
    PexaCanvas box, checkedBox, radio, selectedRadio;
};

// Stores the colour as four bytes in the order red, green, blue, alpha, with red in the top byte
// of rgba. The caller keeps x and y inside the canvas, as nothing is tested here.
void Put(uint8_t* pixels, int32_t width, int32_t x, int32_t y, uint32_t rgba)
{
    uint8_t* p = pixels + (y * width + x) * 4;
    p[0] = uint8_t(rgba >> 24);
    p[1] = uint8_t(rgba >> 16);
    p[2] = uint8_t(rgba >> 8);
    p[3] = uint8_t(rgba);
}

void PaintBox(PexaCanvas& canvas, bool checked)
{
    canvas.SetSize(14, 14, nullptr);
    canvas.Lock(2);
    uint8_t* p = canvas.GetPixels();
    for (int32_t y = 0; y < 14; ++y) {
        for (int32_t x = 0; x < 14; ++x) {
            // The first matching test wins: dark outline, white top and left edge, grey bottom and
            // right edge, then the mark. The mark is two diagonals crossing between 3 and 10, for
            // example (3,3) and (3,10).
            uint32_t c = checked ? 0x9B9B9BFFu : 0xCECECEFFu;
            if (x == 0 || y == 0 || x == 13 || y == 13)
                c = 0x292929FFu;
            else if (x == 1 || y == 1)
                c = 0xFFFFFFFFu;
            else if (x == 12 || y == 12)
                c = 0x6B6B6BFFu;
            else if (checked && x >= 3 && x <= 10 && (x == y || x == 13 - y))
                c = 0x000000FFu;
            Put(p, 14, x, y, c);
        }
    }
    canvas.Unlock();
}

void PaintRadio(PexaCanvas& canvas, bool selected)
{
    canvas.SetSize(13, 13, nullptr);
    canvas.Lock(2);
    uint8_t* p = canvas.GetPixels();
    for (int32_t y = 0; y < 13; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            // Distance from the centre pixel (6,6). Later tests paint over earlier ones, which
            // leaves a ring between 5.0 and 6.4, dark at the upper left and white at the lower
            // right. Corner (0,0) lies at about 8.5 and stays transparent.
            const double dx = x - 6.0, dy = y - 6.0, r = std::sqrt(dx * dx + dy * dy);
            uint32_t c = 0;  // transparent corners
            if (r <= 6.4)
                c = (dx + dy < 0) ? 0x6B6B6BFFu : 0xFFFFFFFFu;
            if (r <= 5.0)
                c = 0xCECECEFFu;
            if (selected && r <= 2.0)
                c = 0xFFFFFFFFu;
            Put(p, 13, x, y, c);
        }
    }
    canvas.Unlock();
}

Glyphs& GetGlyphs()
{
    // The initialiser runs on the first call only. The glyphs are never deleted, so they stay
    // valid for buttons destroyed late in the program's exit.
    static Glyphs* glyphs = [] {
        auto* g = new Glyphs;
        PaintBox(g->box, false);
        PaintBox(g->checkedBox, true);
        PaintRadio(g->radio, false);
        PaintRadio(g->selectedRadio, true);
        return g;
    }();
    return *glyphs;
}

}  // namespace

LxStdButton::LxStdButton()
{
    fKind = kLxElementStdButton;
    fAutoRedraw = kLxAutoRedraw;
    // Paints the shared glyphs when the first button is made, not in the middle of a Draw.
    GetGlyphs();
}

LxStdButton::~LxStdButton() = default;

void LxStdButton::SetLabel(const std::string& label)
{
    fLabel = label;
    Redraw();
}

void LxStdButton::GetSize(float& width, float& height)
{
    if (IsFixedSize() || !IsSurfaceEmpty()) {
        LxSurfaceElement::GetSize(width, height);
        return;
    }
    width = height = 0.0f;
    if (!fFont)
        return;
    int32_t cellWidth = 0, h = 0, rowStep = 0;
    fFont->GetMetrics(cellWidth, h, rowStep);
    const int32_t t = fFont->TextWidth(fLabel.c_str());
    const int32_t space = fFont->GetSpaceWidth();
    switch (fStyle) {
    case kLxCheckBox:
        width = float(space + t + 14);
        height = float(h >= 12 ? h + 2 : 14);
        break;
    case kLxRadioButton:
        width = float(space + t + 13);
        height = float(h >= 11 ? h + 2 : 13);
        break;
    default:
        // With a label 40 wide and a font 10 high, a push button without fixed sizes is 64 x 17.
        width = float(fFixedWidth ? fFixedWidth : t + 24);
        height = float(fFixedHeight ? fFixedHeight : h + 7);
        break;
    }
}

void LxStdButton::Draw()
{
    if (!fFont) {
        // SetFont does not ask for a redraw, so a button without a font keeps asking and is
        // painted once it has one.
        fDrawn = kLxNotDrawn;
        Redraw();
        return;
    }
    fDrawn = mPressed ? kLxDrawnPressed : kLxDrawnReleased;
    int32_t cellWidth = 0, fontHeight = 0, rowStep = 0;
    fFont->GetMetrics(cellWidth, fontHeight, rowStep);
    const int32_t t = fFont->TextWidth(fLabel.c_str());
    float fw = 0.0f, fh = 0.0f;
    GetSize(fw, fh);
    const int32_t w = static_cast<int32_t>(fw), h = static_cast<int32_t>(fh);
    if (w <= 0 || h <= 0)
        return;
    Glyphs& glyphs = GetGlyphs();
    if (fStyle == kLxPushButton) {
        // The frame and the bevelled face cover the whole rectangle. The other two styles leave
        // transparent pixels around glyph and label and so need alpha blending.
        SetBlendFactors(1, 0);
        fSurface.SetSize(w, h, nullptr);
        fSurface.FrameRect(PexaRGBColor{0, 0, 0, 0xFFFF}, PexaRect{0, 0, w, h}, 1, 0);
        const PexaFloatColor& face = mPressed ? pressedFaceColour : faceColour;
        fSurface.DrawBevelBox(PexaRect{1, 1, w - 1, h - 1}, mPressed, lightColour, textColour, face, 1, 0);
        LxDrawText(&fSurface, fLabel, w / 2 - t / 2, h / 2 - fontHeight / 2, fFont, 6, 7);
    } else {
        const bool box = fStyle == kLxCheckBox;
        SetBlendFactors(6, 7);
        fSurface.SetSize(w, h, nullptr);  // cleared to raw 0: transparent
        PexaCanvas& glyph = box ? (mPressed ? glyphs.checkedBox : glyphs.box)
                                : (mPressed ? glyphs.selectedRadio : glyphs.radio);
        // Centres the glyph by half its height: in a button 20 high the box starts at 3 and the
        // radio glyph at 4. The label starts two pixels right of the glyph.
        fSurface.DrawWhole(&glyph, 0, h / 2 - (box ? 7 : 6), 6, 7, 0xFFFFFFFFu);
        LxDrawText(&fSurface, fLabel, box ? 16 : 15, h / 2 - fontHeight / 2, fFont, 6, 7);
    }
}

void LxStdButton::RepaintNow()
{
    Redraw();
    Draw();
}

void LxStdButton::MouseDown()
{
    // Compares with the painted state, so a button not drawn yet is painted too. The base call
    // comes last: listeners to its broadcast find the button already pressed.
    if (fDrawn != kLxDrawnPressed) {
        mPressed = true;
        RepaintNow();
    }
    LxSurfaceElement::MouseDown();
}

void LxStdButton::MouseUp()
{
    if (fDrawn != kLxDrawnReleased) {
        mPressed = false;
        RepaintNow();
    }
    LxSurfaceElement::MouseUp();
}

void LxStdButton::MouseLeave()
{
    mPressed = false;
    RepaintNow();
    LxSurfaceElement::MouseLeave();
}

void LxStdButton::Picked(PexaPickRecord* record, bool buttonDown)
{
    auto* world = dynamic_cast<PexaWorld*>(GetWorld());
    if (!world)
        return;
    // The class name is needed because the sprite base has a Click of its own.
    PexaAbstractButton::Click(record, buttonDown, world, this);
    const int32_t drawn = mPressed ? kLxDrawnPressed : kLxDrawnReleased;
    if (drawn != fDrawn)
        RepaintNow();
}

void LxStdButton::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != PexaMsgPickResult)
        return;
    auto* world = dynamic_cast<PexaWorld*>(GetWorld());
    const auto* record = static_cast<const PexaPickRecord*>(data);
    // A missing record counts as pointer elsewhere and button up, and Track still gets to know of
    // it.
    const bool over = record && record->kind == 1 && record->result.element == this;
    const bool down = record && (record->buttons & 1);
    Track(over, down, world, this);
    const int32_t drawn = mPressed ? kLxDrawnPressed : kLxDrawnReleased;
    if (drawn != fDrawn)
        RepaintNow();
}

void LxStdButton::SetOn()
{
    PexaAbstractButton::SetOn();
    Redraw();
}

void LxStdButton::SetOff()
{
    PexaAbstractButton::SetOff();
    Redraw();
}
