// Where an element of the running game is drawn in the frame shown, and how a chosen colour
// swatch looks there: its middle in the colour it gives, and round that colour a ring, dark,
// light and dark again from its edge inwards, which tells it from the others on any colour and
// any ground.
#pragma once

#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/World/PexaCanvasElement.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// A box of frame pixels (origin top left, right and bottom outside it).
struct Drawn {
    int left = 0, top = 0, right = 0, bottom = 0;
    int MiddleX() const { return (left + right) / 2; }
    int MiddleY() const { return (top + bottom) / 2; }
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Meets(const Drawn& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    std::string Describe() const
    {
        return "(" + std::to_string(left) + ", " + std::to_string(top) + ")-(" + std::to_string(right) + ", " +
               std::to_string(bottom) + ")";
    }
};

// The box of the element's picture on the 640 x 480 frame.
inline Drawn DrawnAt(PexaCanvasElement& element)
{
    float w = 0, h = 0;
    element.GetSize(w, h);
    PexaMatrix m;
    element.GetWorldMatrix(m, nullptr);
    float x = element.GetOffsetX(), y = element.GetOffsetY(), z = element.GetDepth(), q = 1;
    m.Transform(x, y, z, q);
    const int left = int(std::lround(x)) + 320, bottom = 240 - int(std::lround(y));
    return {left, bottom - int(std::lround(h)), left + int(std::lround(w)), bottom};
}

// A frame pixel as 0xRRGGBB (the low bits a 16-bit frame lacks left 0).
inline uint32_t FrameRgb(const User32Test::Frame& frame, int x, int y)
{
    const uint32_t p = frame.Pixel(x, y);
    if (frame.bpp == 32)
        return p & 0xffffff;
    return (((p >> 10) & 31) << 19) | (((p >> 5) & 31) << 11) | ((p & 31) << 3);
}

// A colour as the frame holds it.
inline uint32_t AsInFrame(const User32Test::Frame& frame, uint32_t rgb)
{
    return frame.bpp == 32 ? rgb & 0xffffff : rgb & 0xf8f8f8;
}

inline std::string Hex(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", unsigned(rgb & 0xffffff));
    return text;
}

// The swatch drawn at `at` shows `rgb` in the middle of its shape (the middle of the longest
// run of that colour down its middle column, a fifth of its height at least: a label's plate
// may lie under the shape) and, on
// the row through it, a ring on the way in from its left edge to where that colour starts (and
// lasts to the middle): a dark pixel, a light one further in, a dark one further in still.
inline ::testing::AssertionResult DrawnChosen(const User32Test::Frame& frame, const Drawn& at, uint32_t rgb)
{
    const uint32_t want = AsInFrame(frame, rgb);
    int best = 0, y = at.MiddleY();
    for (int top = at.top; top < at.bottom;) {
        int end = top;
        while (end < at.bottom && FrameRgb(frame, at.MiddleX(), end) == want)
            ++end;
        if (end - top > best)
            best = end - top, y = (top + end) / 2;
        top = end > top ? end : top + 1;
    }
    if (best < (at.bottom - at.top) / 5)
        return ::testing::AssertionFailure() << "the swatch " << at.Describe() << " shows "
                                             << Hex(FrameRgb(frame, at.MiddleX(), at.MiddleY()))
                                             << " in its middle, and nowhere the " << Hex(want) << " it gives";
    auto luma = [](uint32_t c) { return 0.2126 * (c >> 16) + 0.7152 * ((c >> 8) & 255) + 0.0722 * (c & 255); };
    int fill = at.MiddleX();
    while (fill > at.left && FrameRgb(frame, fill - 1, y) == want)
        --fill;
    int step = 0;  // 0: no dark yet; 1: dark; 2: dark, then light; 3: the ring
    std::string row;
    for (int x = at.left; x < fill && step < 3; ++x) {
        const uint32_t c = FrameRgb(frame, x, y);
        row += " " + Hex(c);
        const double l = luma(c);
        if ((step == 0 || step == 2) && l < 64)
            ++step;
        else if (step == 1 && l > 192)
            ++step;
    }
    if (step < 3)
        return ::testing::AssertionFailure() << "the swatch " << at.Describe()
                                             << " has no dark, light and dark ring before its colour:" << row;
    return ::testing::AssertionSuccess();
}
