/*
 * Turns a canvas into power-of-two texel tiles for one render target and keeps them current.
 * Obtain is the way in: it reuses a matching implementation from the canvas's list or constructs a
 * new one, which builds its tiles at once. Build chooses the texel format, then an exact or
 * stretched single tile, or hands over to BuildTiles. A canvas change only sets mChanged; the next
 * Obtain refills the existing tiles, which relies on the canvas size and texel format being those
 * of the first build.
 */
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"

#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"

#include <algorithm>
#include <cstring>

namespace {

// Index of the highest set bit (0 for 0).
int32_t HighestBit(uint32_t v)
{
    // The shift comes before the test, so 0 and 1 both give 0; 200 gives 7, since 128 is the
    // largest power of two in it.
    int32_t bit = 0;
    while (v >>= 1)
        ++bit;
    return bit;
}

// Canvas bytes R, G, B, A become the word 0xAARRGGBB.
void ExchangeRedBlue(uint8_t* texels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        uint32_t t;
        std::memcpy(&t, texels + size_t(i) * 4, 4);
        // On a little-endian machine bytes 11 22 33 44 load as 0x44332211; the swap and shift give
        // 0x00112233, and the kept alpha makes it 0x44112233.
        t = (t & 0xFF000000u) | (__builtin_bswap32(t) >> 8);
        std::memcpy(texels + size_t(i) * 4, &t, 4);
    }
}

// Ties the canvas's read lock to a scope, so early returns and exceptions during a build still
// unlock it. The destructor is noexcept(false) so that an exception from Unlock can reach the
// caller instead of ending the program.
class ReadLock {
public:
    explicit ReadLock(PexaCanvas* canvas) : mCanvas(canvas) { mCanvas->Lock(kPexaLockRead); }
    ~ReadLock() noexcept(false) { mCanvas->Unlock(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    PexaCanvas* mCanvas;
};

int16_t DisplayDepthOf(PexaRenderTarget* target)
{
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    PexaVideoEngine* video = renderer ? renderer->GetVideoEngine() : nullptr;
    const PexaVideoMode* mode = video ? video->GetCurrentVideoMode() : nullptr;
    // A missing renderer, video engine or mode counts as 16 bits, as does a depth other than 32.
    return (mode && mode->depth == 32) ? 32 : 16;
}

}  // namespace

PexaPipelineTexture::PexaPipelineTexture(PexaRenderTarget* target, PexaCanvas* canvas, int32_t buildFlags)
    : PexaCanvasImplementation(target, canvas)
{
    mKind = 0;
    mKey = 0;
    // Must be set before Build, which passes it to TexelFormatFor.
    mDisplayDepth = DisplayDepthOf(target);
    Build(true, buildFlags);
    mChanged = false;
}

PexaPipelineTexture::~PexaPipelineTexture() = default;

int32_t PexaPipelineTexture::GetMemorySize()
{
    return 0;
}

void PexaPipelineTexture::MasterChanged()
{
    // Only a flag, so several changes between two uses cost a single rebuild.
    mChanged = true;
}

PexaCanvas* PexaPipelineTexture::GetCanvas() const
{
    return static_cast<PexaCanvas*>(GetMaster());
}

int32_t PexaPipelineTexture::TexelFormatFor(uint32_t h, int32_t displayDepth)
{
    if (h == 0 || h == 0xFFFFFFFFu)
        return kPexaTexel32;
    // All ones has already returned, so exactly three words match here: 0xCFFFFFFF, 0xDFFFFFFF and
    // 0xEFFFFFFF. They alone depend on the display depth; other words are decided by their low
    // three bits.
    if ((h & 0xEFFFFFFFu) == 0xEFFFFFFFu || (h & 0xDFFFFFFFu) == 0xDFFFFFFFu || (h & 0xCFFFFFFFu) == 0xCFFFFFFFu)
        return displayDepth == 16 ? kPexaTexel1555 : kPexaTexel32;
    return (h & 7) != 0 ? kPexaTexel1555 : kPexaTexel32;
}

int32_t PexaPipelineTexture::PaddedSize(int32_t s)
{
    s = std::min(s, 256);
    if (s <= 0)
        return 0;
    // 200 gives 128, which differs and doubles to 256; 64 stays 64. The clamp above turns 300 into
    // 256, so a side over 256 never equals its padded size and cannot be laid out as exact.
    int32_t p = 1 << HighestBit(static_cast<uint32_t>(s));
    if (p != s)
        p *= 2;
    return std::min(p, 256);
}

void PexaPipelineTexture::CreateTile(PexaPipelineTile& tile, int32_t w, int32_t h)
{
    const bool is1555 = mTexelFormat == kPexaTexel1555;
    const size_t bytes = size_t(w) * size_t(h) * (is1555 ? 2 : 4);
    // Cleared, so that the texels a last-column or last-row tile holds beyond the canvas are
    // transparent black rather than whatever the allocator left.
    tile.texels.reset(new uint8_t[std::max<size_t>(bytes, 1)]());
    // Width is a power of two, so a row's byte size is too and a shift can replace a
    // multiplication: 64 texels of 2 bytes make 128 bytes, shift 7.
    tile.pitchShift = HighestBit(static_cast<uint32_t>(w) * (is1555 ? 2u : 4u));
    // For width 64 this is 0xFFFF >> 10, which is 63. Width 0 or 1 gives mask 0.
    tile.uMask = static_cast<uint16_t>(0xFFFFu >> (16 - HighestBit(static_cast<uint32_t>(w))));
    tile.vMask = static_cast<uint16_t>(0xFFFFu >> (16 - HighestBit(static_cast<uint32_t>(h))));
    tile.width = static_cast<float>(w);
    tile.height = static_cast<float>(h);
    tile.is1555 = is1555 ? 1 : 0;
}

void PexaPipelineTexture::StoreTexels(PexaPipelineTile& tile, const uint8_t* pixels)
{
    const int32_t count = tile.Width() * tile.Height();
    // A 32-bit tile is left untouched here; Build and BuildTiles draw into such tiles directly and
    // then exchange red and blue.
    if (tile.is1555)
        PexaPixelTo1555(pixels, reinterpret_cast<uint16_t*>(tile.texels.get()), count);
}

void PexaPipelineTexture::Build(bool allocate, int32_t buildFlags)
{
    PexaCanvas* canvas = GetCanvas();
    const int32_t cw = canvas->GetWidth();
    const int32_t ch = canvas->GetHeight();
    // Has to precede CreateTile, which sizes the texels by mTexelFormat.
    mTexelFormat = TexelFormatFor(canvas->GetTextureFormat(), mDisplayDepth);
    const int32_t pw = PaddedSize(cw);
    const int32_t ph = PaddedSize(ch);
    const bool is1555 = mTexelFormat == kPexaTexel1555;

    if (cw == pw && ch == ph) {
        mKind = kPexaTextureExact;
        ReadLock lock(canvas);
        if (allocate) {
            mTiles.clear();
            mTiles.resize(1);
            mTileCount = 1;
            CreateTile(mTiles[0], pw, ph);
        }
        PexaPipelineTile& tile = mTiles[0];
        const uint8_t* pixels = canvas->GetPixels();
        // Without pixels the tile keeps what it had: zeros after a first build, the old texels on
        // a rebuild.
        if (cw > 0 && ch > 0 && pixels) {
            if (is1555) {
                PexaPixelTo1555(pixels, reinterpret_cast<uint16_t*>(tile.texels.get()), cw * ch);
            } else {
                // Factors one and zero replace the destination, so a rebuild does not mix with the
                // old texels. They are in canvas order until the exchange below.
                PexaPixelDrawCanvas(pixels, cw, ch, tile.texels.get(), pw, ph, 0, 0, kPexaBlendOne, kPexaBlendZero,
                                    kPexaChannelMaskAll);
                ExchangeRedBlue(tile.texels.get(), pw * ph);
            }
        }
        return;
    }

    if ((buildFlags & kPexaTextureAllowTiles) != 0) {
        BuildTiles(canvas, cw, ch, allocate, pw, ph);
        return;
    }

    mKind = kPexaTextureStretched;
    ReadLock lock(canvas);
    if (allocate) {
        mTiles.clear();
        mTiles.resize(1);
        mTileCount = 1;
        CreateTile(mTiles[0], pw, ph);
    }
    PexaPipelineTile& tile = mTiles[0];
    const uint8_t* pixels = canvas->GetPixels();
    if (!pixels || cw <= 0 || ch <= 0)
        return;
    const PexaRect src{0, 0, cw, ch};
    const PexaRect dst{0, 0, pw, ph};
    if (is1555) {
        // The stretch writes 4 bytes per pixel while a 1-5-5-5 tile holds 2 per texel, so it goes
        // through a scratch image.
        std::vector<uint8_t> scratch(size_t(pw) * size_t(ph) * 4);
        PexaPixelDrawStretched(pixels, cw, ch, scratch.data(), pw, ph, src, dst, kPexaBlendOne, kPexaBlendZero,
                               kPexaChannelMaskAll);
        StoreTexels(tile, scratch.data());
    } else {
        PexaPixelDrawStretched(pixels, cw, ch, tile.texels.get(), pw, ph, src, dst, kPexaBlendOne, kPexaBlendZero,
                               kPexaChannelMaskAll);
        ExchangeRedBlue(tile.texels.get(), pw * ph);
    }
}

void PexaPipelineTexture::BuildTiles(PexaCanvas* canvas, int32_t cw, int32_t ch, bool allocate, int32_t pw,
                                     int32_t ph)
{
    mKind = kPexaTextureTiled;
    // Takes the largest power of two that fits the side, up to 256: 200 pads to 256 and gives 128,
    // while 600 pads to 256 and keeps it.
    const int32_t tw = pw > cw ? pw / 2 : pw;
    const int32_t th = ph > ch ? ph / 2 : ph;
    mTileWidthShift = HighestBit(static_cast<uint32_t>(tw));
    mTileHeightShift = HighestBit(static_cast<uint32_t>(th));
    mTileWidthMask = tw - 1;
    mTileHeightMask = th - 1;
    mTileWidth = static_cast<float>(tw);
    mTileHeight = static_cast<float>(th);

    // A width of 200 with 128-wide tiles leaves 72, so there are two columns, the last padded to
    // 128 and filled to 72 / 128 = 0.5625. A width of 600 leaves 88 after two 256-wide tiles, so
    // its third column is 128 wide.
    const int32_t remW = cw & (tw - 1);
    const int32_t remH = ch & (th - 1);
    mColumns = (cw >> mTileWidthShift) + (remW != 0 ? 1 : 0);
    mRows = (ch >> mTileHeightShift) + (remH != 0 ? 1 : 0);
    const int32_t lastW = remW != 0 ? PaddedSize(remW) : tw;
    const int32_t lastH = remH != 0 ? PaddedSize(remH) : th;
    // The part of the last column's tile that the canvas covers, held just under 1 when the tile
    // is full.
    mLastColumnFraction = remW == 0 ? 0.9999f : static_cast<float>(remW) / static_cast<float>(lastW);
    mLastRowFraction = remH == 0 ? 0.9999f : static_cast<float>(remH) / static_cast<float>(lastH);
    if (allocate) {
        mTileCount = mColumns * mRows;
        mTiles.clear();
        mTiles.resize(static_cast<size_t>(mTileCount));
    }

    const bool is1555 = mTexelFormat == kPexaTexel1555;
    ReadLock lock(canvas);
    const uint8_t* pixels = canvas->GetPixels();
    std::vector<uint8_t> scratch;
    for (int32_t r = 0; r < mRows; ++r) {
        const int32_t h = (r == mRows - 1) ? lastH : th;
        for (int32_t c = 0; c < mColumns; ++c) {
            const int32_t w = (c == mColumns - 1) ? lastW : tw;
            PexaPipelineTile& tile = mTiles[size_t(r) * size_t(mColumns) + size_t(c)];
            if (allocate)
                CreateTile(tile, w, h);
            if (!pixels)
                continue;
            // In the last column or row this may reach past the canvas: for width 200 the second
            // tile asks for 128 to 256.
            const PexaRect src{c * tw, r * th, c * tw + w, r * th + h};
            if (is1555) {
                // Zeroed for each tile because the buffer is reused, so texels beyond the canvas
                // do not keep the previous tile's pixels.
                scratch.assign(size_t(w) * size_t(h) * 4, 0);
                PexaPixelDrawRect(pixels, cw, ch, scratch.data(), w, h, src, 0, 0, kPexaBlendOne, kPexaBlendZero,
                                  kPexaChannelMaskAll);
                StoreTexels(tile, scratch.data());
            } else {
                PexaPixelDrawRect(pixels, cw, ch, tile.texels.get(), w, h, src, 0, 0, kPexaBlendOne, kPexaBlendZero,
                                  kPexaChannelMaskAll);
                ExchangeRedBlue(tile.texels.get(), w * h);
            }
        }
    }
}

PexaPipelineTexture* PexaPipelineTexture::Obtain(PexaRenderTarget* target, PexaCanvas* canvas, uint32_t mask,
                                                 int32_t buildFlags)
{
    PexaPipelineTexture* texture = nullptr;
    for (PexaEngineImplementation* implementation : canvas->GetImplementations()) {
        if (implementation->GetEngine() != target || implementation->GetKey() != 0 ||
            (implementation->GetKind() & mask) == 0)
            continue;
        // Another implementation class may share the kind bits, so the cast decides and the search
        // goes on when it fails.
        texture = dynamic_cast<PexaPipelineTexture*>(implementation);
        if (texture)
            break;
    }
    if (!texture)
        return new PexaPipelineTexture(target, canvas, buildFlags);
    if (texture->mChanged) {
        // The kind word doubles as build flags: tiled is 2, the allow-tiles bit, while stretched
        // (1) and exact (4) leave that bit clear, so the layout is kept.
        texture->Build(false, static_cast<int32_t>(texture->mKind));
        // Cleared only after Build returns, so a build that throws is tried again at the next use.
        texture->mChanged = false;
    }
    return texture;
}
