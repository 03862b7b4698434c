// The drawing stand-in: DIB sections in memory contexts, copies between pixel formats,
// DIBs drawn from memory, and the display's caps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/Gdi32.h"
#include "platform/win32/User32_test.h"

namespace {

// The three masks lie directly behind the 40-byte header, where a BI_BITFIELDS reader looks for
// them, so a pointer to this struct can be cast to BITMAPINFO, which alone has too little room for
// them.
struct Info {
    BITMAPINFOHEADER h;
    DWORD masks[3];
};

// A negative h makes the rows top-down: the first row in memory is then the top one.
Info MakeInfo(LONG w, LONG h, WORD bpp, DWORD r, DWORD g, DWORD b) {
    return Info{{40, w, h, 1, bpp, BI_BITFIELDS, 0, 0, 0, 0, 0}, {r, g, b}};
}

// The bits belong to the bitmap, so pointers taken from them hold only while the Dib lives.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    explicit Dib(const Info& info) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) old = SelectObject(dc, bitmap);
    }
    // The old object goes back first, because a bitmap still selected into a context cannot be
    // deleted.
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(Gdi32, DibSectionReportsItsLayoutAndStaysWhileSelected) {
    // 637 pixels of 2 bytes make 1274, which padding rounds up to 1276.
    Dib d(MakeInfo(637, -3, 16, 0x7C00, 0x3E0, 0x1F));
    ASSERT_NE(d.bitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(d.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 637);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmWidthBytes, 1276);  // rows padded to 4 bytes
    EXPECT_EQ(bm.bmBitsPixel, 16);
    EXPECT_EQ(bm.bmBits, d.bits);
    EXPECT_EQ(GetObjectA(d.bitmap, 8, &bm), 0);
    EXPECT_FALSE(DeleteObject(d.bitmap));  // selected into a context
    // A memory context answers with the depth and width of its selected bitmap.
    EXPECT_EQ(GetDeviceCaps(d.dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(d.dc, HORZRES), 637);

    // In order: no width, an unsupported depth, an empty green mask, a red mask reaching past bit
    // 15, and 2^34 bytes of pixels.
    const std::vector<Info> bad = {MakeInfo(0, 4, 16, 0x7C00, 0x3E0, 0x1F), MakeInfo(4, 4, 8, 0xE0, 0x1C, 0x3),
                                   MakeInfo(4, 4, 16, 0x7C00, 0, 0x1F), MakeInfo(4, 4, 16, 0x7C000, 0x3E0, 0x1F),
                                   MakeInfo(1 << 20, 1 << 12, 32, 0xFF0000, 0xFF00, 0xFF)};
    for (const Info& i : bad) {
        // Starts non-null, so the check below proves that a failed call clears it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&i), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(Gdi32, BlitsConvertBetweenFormatsAndClip) {
    Dib wide(MakeInfo(4, -1, 32, 0xFF0000, 0xFF00, 0xFF));
    Dib narrow(MakeInfo(4, -2, 16, 0xF800, 0x7E0, 0x1F));  // 5-6-5
    const uint32_t src[4] = {0xFF0000, 0x00FF00, 0x123456, 0xFFFFFF};
    std::memcpy(wide.bits, src, sizeof src);
    // Copy to (1, 1), overhanging the right edge: three pixels land.
    ASSERT_TRUE(BitBlt(narrow.dc, 1, 1, 4, 1, wide.dc, 0, 0, SRCCOPY));
    const auto* px = static_cast<const uint16_t*>(narrow.bits);
    // A narrow row is 4 pixels without padding, so px[4] is (0, 1), just left of the copy.
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[4], 0);
    EXPECT_EQ(px[5], 0xF800);
    EXPECT_EQ(px[6], 0x07E0);
    // The parts are 2, 13 and 10, giving 0x11AA.
    EXPECT_EQ(px[7], (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3));
    // And back: 5-6-5 widens by repeating high bits.
    ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 3, 1, narrow.dc, 1, 1, SRCCOPY));
    const auto* w = static_cast<const uint32_t*>(wide.bits);
    EXPECT_EQ(w[0], 0xFF0000u);
    EXPECT_EQ(w[1], 0x00FF00u);
    // Widening gives 0x10, 0x34 and 0x52; only blue gains a repeated bit.
    EXPECT_EQ(w[2], (0x10u | 0x10 >> 5) << 16 | (0x34u | 0x34 >> 6) << 8 | (0x50u | 0x50 >> 5));
    EXPECT_FALSE(BitBlt(wide.dc, 0, 0, 1, 1, narrow.dc, 0, 0, 0x00EE0086));  // only copies
}

TEST(Gdi32, StretchDIBitsReadsBottomUpRowsAndScales) {
    Dib dest(MakeInfo(4, -4, 32, 0xFF0000, 0xFF00, 0xFF));
    // 2 x 2 bottom-up 32-bit: the first row in memory is the bottom one.
    const uint32_t src[4] = {0x000001, 0x000002, 0x000003, 0x000004};
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // The result counts source rows, 2, not the 4 rows drawn.
    EXPECT_EQ(StretchDIBits(dest.dc, 0, 0, 4, 4, 0, 0, 2, 2, src, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    const auto* d = static_cast<const uint32_t*>(dest.bits);
    // The memory row {1, 2} fills the lower two rows, with each pixel doubled both ways.
    const uint32_t want[16] = {3, 3, 4, 4, 3, 3, 4, 4, 1, 1, 2, 2, 1, 1, 2, 2};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], want[i]) << i;
}

TEST(Gdi32, DisplayContextAnswersTheDesktopsSizeAndDepth) {
    User32Test::UseHeadlessVideo();
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_GT(GetDeviceCaps(display, HORZRES), 0);
    EXPECT_GT(GetDeviceCaps(display, VERTRES), 0);
    EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 32);
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_EQ(CreateDCA("PRINTER", nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
