/*
 * Builds pipeline textures from small canvases and checks how the canvas is cut or stretched into
 * tiles, which texel format is chosen and what each texel holds. Each test makes a renderer chain,
 * a canvas with a known pixel pattern and a texture tied to both. The texture is not deleted by
 * the tests, because it goes when its canvas is resized or its target is destroyed. Two helpers
 * read tile memory through the tile's own pitch shift, so the content tests check that addressing
 * too.
 */
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"

#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One canvas size with the layout expected of it. The columns and rows, like the two fractions,
// are compared for tiled layouts only, while the tile sizes are compared in each case.
struct LayoutCase {
    int32_t width, height, flags;
    uint32_t mode;
    int32_t columns, rows;
    std::vector<std::pair<int32_t, int32_t>> tileSizes;  // row-major
    float lastColumnFraction, lastRowFraction;           // checked for tiled layouts only
};

TEST(PipelineTexture, LayoutOfCanvasSizes)
{
    // A tiled side is cut into a full tile and a remainder held in a power-of-two tile, and the
    // fraction is the used part of that last tile. 100 is 64 + 36, and 36 / 64 = 0.5625; 300 is
    // 256 + 44, and 44 / 64 = 0.6875. A single tile rounds up instead, 20 to 32, but 300 gives 256
    // and not 512.
    const std::vector<LayoutCase> cases = {
        {64, 32, kPexaTextureSingleFlags, kPexaTextureExact, 1, 1, {{64, 32}}, 0, 0},
        {64, 32, kPexaTextureTiledFlags, kPexaTextureExact, 1, 1, {{64, 32}}, 0, 0},
        {100, 50, kPexaTextureSingleFlags, kPexaTextureStretched, 1, 1, {{128, 64}}, 0, 0},
        {300, 20, kPexaTextureSingleFlags, kPexaTextureStretched, 1, 1, {{256, 32}}, 0, 0},
        {100, 50, kPexaTextureTiledFlags, kPexaTextureTiled, 2, 2, {{64, 32}, {64, 32}, {64, 32}, {64, 32}}, 0.5625f,
         0.5625f},
        {300, 20, kPexaTextureTiledFlags, kPexaTextureTiled, 2, 2, {{256, 16}, {64, 16}, {256, 4}, {64, 4}}, 0.6875f,
         1.0f},
        {3, 5, kPexaTextureTiledFlags, kPexaTextureTiled, 2, 2, {{2, 4}, {1, 4}, {2, 1}, {1, 1}}, 1.0f, 1.0f},
        // 512 wide: the full tiles are 256, and no column is partial.
        {512, 3, kPexaTextureTiledFlags, kPexaTextureTiled, 2, 2, {{256, 2}, {256, 2}, {256, 1}, {256, 1}}, 0.9999f,
         1.0f},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags);
        SoftwareChain chain;
        auto canvas = MakeCanvas(c.width, c.height);
        auto* texture = new PexaPipelineTexture(chain.target, canvas.get(), c.flags);
        EXPECT_EQ(texture->GetMode(), c.mode);
        EXPECT_EQ(texture->GetTileCount(), int32_t(c.tileSizes.size()));
        // Stops this case before the loop below would ask for tiles that do not exist.
        ASSERT_EQ(texture->GetTileCount(), int32_t(c.tileSizes.size()));
        for (size_t i = 0; i < c.tileSizes.size(); ++i) {
            const PexaPipelineTile* tile = texture->GetTile(int32_t(i));
            EXPECT_EQ(tile->Width(), c.tileSizes[i].first) << "tile " << i;
            EXPECT_EQ(tile->Height(), c.tileSizes[i].second) << "tile " << i;
            // Sizes are powers of two, so size minus one works as a wrap mask: for a width of 64
            // the mask is 63, and column 70 & 63 is column 6.
            EXPECT_EQ(tile->uMask, c.tileSizes[i].first - 1);
            EXPECT_EQ(tile->vMask, c.tileSizes[i].second - 1);
            // The row length is kept as a shift and not as a byte count. At four bytes a texel, a
            // tile 64 wide has rows of 256 bytes and a shift of 8.
            EXPECT_EQ(1 << tile->pitchShift, c.tileSizes[i].first * 4);
        }
        if (c.mode == kPexaTextureTiled) {
            EXPECT_EQ(texture->GetColumns(), c.columns);
            EXPECT_EQ(texture->GetRows(), c.rows);
            EXPECT_FLOAT_EQ(texture->GetLastColumnFraction(), c.lastColumnFraction);
            EXPECT_FLOAT_EQ(texture->GetLastRowFraction(), c.lastRowFraction);
            EXPECT_EQ(texture->GetTileWidth(), float(c.tileSizes[0].first));
            EXPECT_EQ(texture->GetTileHeight(), float(c.tileSizes[0].second));
            EXPECT_EQ(1 << texture->GetTileWidthShift(), c.tileSizes[0].first);
            EXPECT_EQ(texture->GetTileWidthMask(), c.tileSizes[0].first - 1);
        }
        // The canvas owns it: a new size deletes it.
        EXPECT_EQ(canvas->CountImplementations(), 1);
        // Resizing frees the texture, so the pointer must not be used after this. The target's
        // count is checked as well, because the texture has to unlink itself from both sides.
        canvas->SetSize(1, 1, nullptr);
        EXPECT_EQ(canvas->CountImplementations(), 0);
        EXPECT_EQ(chain.target->CountImplementations(), 0);
    }
}

TEST(PipelineTexture, TexelFormatFromTextureFormatAndDisplay)
{
    struct Case {
        uint32_t format;
        int16_t depth;
        int32_t texel;
    };
    // 0xEFFFFFFF is the one format tried at both depths, and it follows the display: 1555 at 16
    // bits and 32-bit texels at 32. Formats 4 and 5 give 1555 even on a 32-bit display.
    const Case cases[] = {
        {0, 16, kPexaTexel32},          {0xFFFFFFFFu, 16, kPexaTexel32}, {0xEFFFFFFFu, 16, kPexaTexel1555},
        {0xEFFFFFFFu, 32, kPexaTexel32}, {0xCFFFFFFFu, 16, kPexaTexel1555}, {5, 32, kPexaTexel1555},
        {8, 16, kPexaTexel32},          {4, 32, kPexaTexel1555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " depth " << std::dec << c.depth);
        SoftwareChain chain(c.depth);
        auto canvas = MakeCanvas(2, 2);
        // Has to come before the texture is made, since the texel format read below is settled by
        // the constructor.
        canvas->SetTextureFormat(c.format);
        auto* texture = new PexaPipelineTexture(chain.target, canvas.get(), kPexaTextureSingleFlags);
        EXPECT_EQ(texture->GetDisplayDepth(), c.depth == 32 ? 32 : 16);
        EXPECT_EQ(texture->GetTexelFormat(), c.texel);
        const PexaPipelineTile* tile = texture->GetTile(0);
        EXPECT_EQ(tile->is1555, c.texel == kPexaTexel1555 ? 1 : 0);
        // The canvas is two pixels wide, so a row takes 2 * 2 = 4 bytes in 1555 and 2 * 4 = 8
        // bytes in the 32-bit format.
        EXPECT_EQ(1 << tile->pitchShift, c.texel == kPexaTexel1555 ? 4 : 8);
    }
}

// Joins the column offset and the row offset with OR. This equals addition as long as c is below
// the tile width, because the pitch is a power of two and the two parts share no bits. memcpy
// reads the texel without any assumption about alignment.
uint32_t Texel32(const PexaPipelineTile* tile, int32_t c, int32_t r)
{
    uint32_t t;
    std::memcpy(&t, tile->texels.get() + (size_t(c) * 4 | (size_t(r) << tile->pitchShift)), 4);
    return t;
}

// Same addressing as Texel32, with two bytes a texel.
uint16_t Texel16(const PexaPipelineTile* tile, int32_t c, int32_t r)
{
    uint16_t t;
    std::memcpy(&t, tile->texels.get() + (size_t(c) * 2 | (size_t(r) << tile->pitchShift)), 2);
    return t;
}

// Tiles of a 3 x 5 canvas hold exactly the canvas's pixels, each at its place, in both texel
// formats; what lies beyond the canvas edge is left clear.
TEST(PipelineTexture, TilesOfAnOddCanvasHoldItsPixels)
{
    // Format 0 leads to 32-bit texels and format 5 to 1555, so the same pixels are checked in
    // both.
    for (uint32_t format : {0u, 5u}) {
        SCOPED_TRACE(format);
        SoftwareChain chain;
        auto canvas = MakeCanvas(3, 5, 0x80);
        canvas->SetTextureFormat(format);
        canvas->Lock(kPexaLockWrite);
        canvas->GetPixels()[(1 * 3 + 2) * 4 + 3] = 0;  // pixel (2, 1) transparent
        canvas->Unlock();
        auto* texture = new PexaPipelineTexture(chain.target, canvas.get(), kPexaTextureTiledFlags);
        ASSERT_EQ(texture->GetTileCount(), 4);
        const int32_t tw = 2, th = 4;
        for (int32_t t = 0; t < 4; ++t) {
            const PexaPipelineTile* tile = texture->GetTile(t);
            // Tiles are numbered row by row in a grid of two columns. Tile 3 is at column 1, row
            // 1, so it starts at canvas pixel (2, 4).
            const int32_t x0 = (t % 2) * tw, y0 = (t / 2) * th;
            for (int32_t r = 0; r < tile->Height(); ++r)
                for (int32_t c = 0; c < tile->Width(); ++c) {
                    const int32_t x = x0 + c, y = y0 + r;
                    uint32_t want32 = 0;
                    uint16_t want16 = 0;
                    if (x < 3 && y < 5) {
                        const uint8_t red = uint8_t(x * 16 + 1), green = uint8_t(y * 16 + 2), blue = uint8_t(x + y);
                        const uint8_t alpha = (x == 2 && y == 1) ? 0 : 0x80;
                        want32 = (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
                        // 1555 keeps the upper five bits of each channel, and any alpha other than
                        // 0 sets bit 15, so 0x80 counts as opaque. Pixel (2, 0) has red 33, which
                        // gives 4, while green 2 and blue 2 both give 0; the texel is 0x8000 | (4
                        // << 10) = 0x9000.
                        want16 = uint16_t((alpha ? 0x8000 : 0) | ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
                    }
                    if (format == 0)
                        EXPECT_EQ(Texel32(tile, c, r), want32) << "x " << x << " y " << y;
                    else
                        EXPECT_EQ(Texel16(tile, c, r), want16) << "x " << x << " y " << y;
                }
        }
    }
}

TEST(PipelineTexture, RedPixelInBothTexelFormats)
{
    for (uint32_t format : {0u, 5u}) {
        SoftwareChain chain;
        PexaCanvas canvas;
        canvas.SetSize(1, 1, nullptr);
        canvas.SetTextureFormat(format);
        canvas.Lock(kPexaLockWrite);
        // Canvas bytes run R, G, B, A, while texels hold red above green and blue. Pure red
        // exposes a swap with blue at once: it must give 0xFFFF0000, or 0xFC00 in 1555, which is
        // bit 15 plus 31 << 10.
        const uint8_t red[4] = {255, 0, 0, 255};
        std::memcpy(canvas.GetPixels(), red, 4);
        canvas.Unlock();
        auto* texture = new PexaPipelineTexture(chain.target, &canvas, kPexaTextureSingleFlags);
        ASSERT_EQ(texture->GetMode(), kPexaTextureExact);
        if (format == 0)
            EXPECT_EQ(Texel32(texture->GetTile(0), 0, 0), 0xFFFF0000u);
        else
            EXPECT_EQ(Texel16(texture->GetTile(0), 0, 0), 0xFC00u);
    }
}

TEST(PipelineTexture, StretchedCanvasIsResampledIntoOneTile)
{
    SoftwareChain chain;
    // Width 3 is not a power of two, so the row is stretched to 4. Canvas pixel 0 is (1, 2, 0) and
    // pixel 2 is (33, 2, 2), which under alpha 255 become the two values expected at the ends.
    auto canvas = MakeCanvas(3, 1);
    auto* texture = new PexaPipelineTexture(chain.target, canvas.get(), kPexaTextureSingleFlags);
    ASSERT_EQ(texture->GetMode(), kPexaTextureStretched);
    const PexaPipelineTile* tile = texture->GetTile(0);
    ASSERT_EQ(tile->Width(), 4);
    // Nearest neighbour: the first and last texels are the first and last canvas pixels.
    EXPECT_EQ(Texel32(tile, 0, 0), 0xFF010200u);
    EXPECT_EQ(Texel32(tile, 3, 0), 0xFF210202u);
}

// A pixel changed under a write lock marks the texture; the next use rebuilds the same tiles
// in place, and a texture of the other layout is kept apart.
TEST(PipelineTexture, ChangedCanvasIsRebuiltInPlace)
{
    SoftwareChain chain;
    auto canvas = MakeCanvas(3, 5);
    PexaPipelineTexture* tiled =
        PexaPipelineTexture::Obtain(chain.target, canvas.get(), kPexaTextureTiledMask, kPexaTextureTiledFlags);
    // Remembered to show later that the rebuild writes into the same memory, so that tile pointers
    // taken before a change stay valid.
    const uint8_t* texels = tiled->GetTile(0)->texels.get();
    EXPECT_FALSE(tiled->IsChanged());
    EXPECT_EQ(PexaPipelineTexture::Obtain(chain.target, canvas.get(), kPexaTextureTiledMask, kPexaTextureTiledFlags),
              tiled);

    // A read lock must not mark the texture, or each reader of the canvas would force a rebuild at
    // the next use.
    canvas->Lock(kPexaLockRead);
    canvas->Unlock();
    EXPECT_FALSE(tiled->IsChanged());
    canvas->Lock(kPexaLockWrite);
    canvas->GetPixels()[0] = 0x77;
    canvas->Unlock();
    EXPECT_TRUE(tiled->IsChanged());

    // Obtain returns the same object and, because it was marked, refreshes its tiles and clears
    // the mark on the way.
    EXPECT_EQ(PexaPipelineTexture::Obtain(chain.target, canvas.get(), kPexaTextureTiledMask, kPexaTextureTiledFlags),
              tiled);
    EXPECT_FALSE(tiled->IsChanged());
    EXPECT_EQ(tiled->GetTile(0)->texels.get(), texels);
    // Byte 0 of the canvas pixel is red, which sits in bits 16 to 23 of the texel. The mask leaves
    // the other channels out of the comparison.
    EXPECT_EQ(Texel32(tiled->GetTile(0), 0, 0) & 0x00FF0000u, 0x00770000u);

    // The flags ask for a single tile, which the tiled texture cannot serve, so a second texture
    // joins the first on the same canvas. A 3 x 5 canvas has to be stretched for it.
    PexaPipelineTexture* single =
        PexaPipelineTexture::Obtain(chain.target, canvas.get(), kPexaTextureSingleMask, kPexaTextureSingleFlags);
    EXPECT_NE(single, tiled);
    EXPECT_EQ(single->GetMode(), kPexaTextureStretched);
    EXPECT_EQ(canvas->CountImplementations(), 2);

    // The target going takes its textures with it.
    delete chain.renderer;
    // The chain's destructor deletes this pointer as well. Setting it to null turns that second
    // delete into a no-op.
    chain.renderer = nullptr;
    EXPECT_EQ(canvas->CountImplementations(), 0);
}

}  // namespace
