/*
 * Checks an offscreen buffer held in a DIB: padded width, colour packing, clipping, nested locks
 * and the copy into a window. Each buffer is built on a plain video engine that counts it until it
 * is destroyed, so the engine is declared first and outlives it. Pixels are read between Lock and
 * Unlock, because GetPixels gives null without a lock, while Fill is called unlocked. Format 0 has
 * 16-bit pixels with five bits per colour, format 1 has 32-bit pixels.
 */
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Os/MSWindows/Graphics/Core/PexaWinOffscreenBuffer.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Copies two or four bytes into the low end of a zeroed word, which on a little-endian machine
// leaves the upper half 0 for 16-bit pixels. memcpy avoids any alignment or aliasing trouble.
uint32_t Read(const uint8_t* row, int32_t x, int32_t bytesPerPixel)
{
    uint32_t v = 0;
    std::memcpy(&v, row + x * bytesPerPixel, static_cast<size_t>(bytesPerPixel));
    return v;
}

}  // namespace

// The cases fit rows rounded up to 8 bytes: 637 pixels of 2 bytes become 640, 637 pixels of 4
// bytes become 638, and a single one becomes 2.
TEST(PexaWinOffscreenBuffer, DibWidthIsRoundedAndFillKeepsToTheBufferWidth)
{
    const struct {
        int32_t format, width, dibWidth;
        uint32_t white;
    } cases[] = {
        {0, 637, 640, 0x7FFF},
        {0, 640, 640, 0x7FFF},
        {1, 637, 638, 0x00FFFFFF},
        {1, 1, 2, 0x00FFFFFF},
    };
    PexaVideoEngine engine(kPexaEngineWindows, nullptr);
    for (const auto& c : cases) {
        PexaWinOffscreenBuffer buffer(&engine, c.width, 3, c.format);
        const int32_t bpp = c.format == 0 ? 2 : 4;
        EXPECT_EQ(buffer.GetBitmap().bmWidth, c.dibWidth);
        EXPECT_EQ(buffer.GetBitmap().bmHeight, 3);
        EXPECT_EQ(buffer.GetBitmap().bmBitsPixel, bpp * 8);
        EXPECT_EQ(buffer.GetWidth(), c.width);
        EXPECT_EQ(engine.CountOffscreenBuffers(), 1);

        // Values other than null and 0 go in, to prove that GetPixels overwrites both when the
        // buffer is not locked.
        uint8_t* bits = reinterpret_cast<uint8_t*>(1);
        int32_t pitch = -1;
        buffer.GetPixels(bits, pitch);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(pitch, 0);

        buffer.Fill(PexaRGBColor{65535, 65535, 65535, 0}, nullptr);
        EXPECT_EQ(buffer.GetLockCount(), 0);
        buffer.Lock();
        buffer.GetPixels(bits, pitch);
        ASSERT_NE(bits, nullptr);
        EXPECT_GE(pitch, c.dibWidth * bpp);
        // The padding columns are read too and must stay 0; in the first case these are columns
        // 637 to 639.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < c.dibWidth; ++x)
                ASSERT_EQ(Read(bits + y * pitch, x, bpp), x < c.width ? c.white : 0u) << x << "," << y;
        buffer.Unlock();
    }
    EXPECT_EQ(engine.CountOffscreenBuffers(), 0);
}

TEST(PexaWinOffscreenBuffer, FillPacksTheHighBitsOfTheColourIntoAClippedRectangle)
{
    PexaVideoEngine engine(kPexaEngineWindows, nullptr);
    // Low bits are cut off, not rounded. For five bits each value is shifted right by 11: 0x8421
    // gives 0x10, 0xF0F0 gives 0x1E and 0x0FFF gives 1. For 32 bits the high bytes 84, F0 and 0F
    // remain. The fourth value shows up in neither result.
    const PexaRGBColor colour{0x8421, 0xF0F0, 0x0FFF, 0x1234};
    const struct {
        int32_t format;
        uint32_t want;
    } cases[] = {
        {0, (0x10u << 10) | (0x1Eu << 5) | 0x01u},
        {1, 0x84F00Fu},
    };
    for (const auto& c : cases) {
        PexaWinOffscreenBuffer buffer(&engine, 9, 6, c.format);
        const int32_t bpp = c.format == 0 ? 2 : 4;
        const PexaRect rect{-2, 3, 3, 40};  // clipped to {0, 3, 3, 6}
        buffer.Fill(colour, &rect);
        const PexaRect odd{5, 0, 8, 1};  // starts on an odd pixel
        buffer.Fill(colour, &odd);
        buffer.Lock();
        uint8_t* bits;
        int32_t pitch;
        buffer.GetPixels(bits, pitch);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                // Right and bottom edges are exclusive: columns 0 to 2 of rows 3 to 5, and columns
                // 5 to 7 of row 0.
                bool inside = (x < 3 && y >= 3) || (y == 0 && x >= 5 && x < 8);
                ASSERT_EQ(Read(bits + y * pitch, x, bpp), inside ? c.want : 0u) << x << "," << y;
            }
        buffer.Unlock();
    }
}

TEST(PexaWinOffscreenBuffer, LocksNestAndDeletionIsBroadcast)
{
    PexaVideoEngine engine(kPexaEngineWindows, nullptr);
    auto buffer = std::make_unique<PexaWinOffscreenBuffer>(&engine, 4, 4, 1);
    buffer->Lock();
    buffer->Lock();
    buffer->Unlock();
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    // Two locks and one unlock leave the count at 1, so the pixels are still available.
    buffer->GetPixels(bits, pitch);
    EXPECT_NE(bits, nullptr);
    buffer->Unlock();
    buffer->Unlock();  // unbalanced: stays unlocked, and a later lock still works
    EXPECT_EQ(buffer->GetLockCount(), 0);
    buffer->Lock();
    buffer->GetPixels(bits, pitch);
    EXPECT_NE(bits, nullptr);
    buffer->Unlock();

    struct Gone : PexaListener {
        int count = 0;
        void ListenToMessage(PexaMessageID id, void* data) override
        {
            count += id == PexaMsgOffscreenBufferGone && data == nullptr;
        }
    } gone;
    buffer->AddListener(&gone);
    // The listener is still registered here, since the destructor itself sends the message, with
    // null data.
    buffer.reset();
    EXPECT_EQ(gone.count, 1);
    EXPECT_EQ(engine.CountOffscreenBuffers(), 0);
}

namespace {

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

TEST(PexaWinOffscreenBuffer, DrawToCopiesTheWholeDibIntoTheWindow)
{
    User32Test::UseHeadlessVideo();
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "OffscreenTest";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "OffscreenTest", "t", WS_POPUP | WS_VISIBLE, 0, 0, 16, 8, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    PexaVideoEngine engine(kPexaEngineWindows, nullptr);
    PexaWinOffscreenBuffer buffer(&engine, 5, 3, 1);  // DIB 6 x 3
    buffer.Fill(PexaRGBColor{0xFF00, 0x8000, 0x1000, 0}, nullptr);
    // DIB column x lands at window column x + 2 and row y at y + 1, so the 6 x 3 copy covers
    // columns 2 to 7 of rows 1 to 3. Pixel (6, 3) is the last filled one; (8, 3) and (2, 4) lie
    // just outside.
    buffer.DrawTo(hwnd, 2, 1);

    User32Test::Frame frame = User32Test::ShownFrame(hwnd);
    ASSERT_GT(frame.serial, 0u);
    EXPECT_EQ(frame.Pixel(2, 1), 0x00FF8010u);
    EXPECT_EQ(frame.Pixel(6, 3), 0x00FF8010u);
    EXPECT_EQ(frame.Pixel(7, 3), 0u);  // column 5 of the DIB is copied too, unfilled
    EXPECT_NE(frame.Pixel(8, 3), 0x00FF8010u);
    EXPECT_NE(frame.Pixel(2, 4), 0x00FF8010u);
    DestroyWindow(hwnd);
}
