/*
 * Copies a canvas's pixels into DirectDraw texture surfaces for one Direct3D target. Obtain looks
 * for a matching texture on the canvas and refills it if it is marked changed, or else constructs
 * one, which picks a pixel format by enumerating the device's formats and then runs Build. Build
 * settles on one surface or a grid of tiles and has Fill prepare 32-bit pixels in system memory,
 * wrap them in a short-lived surface and pass that to Upload for conversion. The pixel format must
 * be chosen before a texture is created, and pixel memory must outlive the surface wrapped around
 * it. DirectDraw failures leave these steps as PexaError exceptions.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXCanvas.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"
#include "platform/win32/Gdi32.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

const char kSource[] = "Os\\MSWindows\\DirectX\\PexaDXCanvas";

[[noreturn]] void Fail(int32_t code, HRESULT hr, int line)
{
    throw PexaError(code, static_cast<int32_t>(hr), kSource, line, "");
}

// Ties the unlock to scope exit, so a PexaError thrown while the pixels are in use still unlocks
// the canvas. The canvas pointer must not be null.
struct CanvasLock {
    CanvasLock(PexaCanvas* c, uint16_t mode) : canvas(c) { canvas->Lock(mode); }
    ~CanvasLock() { canvas->Unlock(); }
    PexaCanvas* canvas;
};

// Rounds down: 256 and 300 both give 8, and values below 2 give 0. The limit of 30 keeps the shift
// inside a signed 32-bit integer.
int32_t Log2(int32_t v)
{
    int32_t n = 0;
    while (n < 30 && (1 << (n + 1)) <= v)
        ++n;
    return n;
}

// Rounds up, leaving powers of two as they are: 44 gives 64 and 64 gives 64. Values below 2 give
// 1, and the result stops growing at 1 << 30 so that the shift cannot overflow.
int32_t NextPowerOfTwo(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

int Bits(DWORD mask)
{
    return std::popcount(mask);
}

// Which of the six texture formats a pixel format is (0 for none of them).
uint32_t Classify(const DDPIXELFORMAT& pf)
{
    // The alpha mask counts only when the flag declares it. Formats are told apart by the number
    // of bits per channel, not by where the masks lie.
    const int a = (pf.dwFlags & DDPF_ALPHAPIXELS) ? Bits(pf.dwRGBAlphaBitMask) : 0;
    const int r = Bits(pf.dwRBitMask), g = Bits(pf.dwGBitMask), b = Bits(pf.dwBBitMask);
    if (pf.dwRGBBitCount == 32 && r == 8 && g == 8 && b == 8) {
        if (a == 8)
            return kPexaDXFormatA8R8G8B8;
        // A 32-bit format whose alpha is neither 8 bits nor absent belongs to no known class.
        return a == 0 ? uint32_t(kPexaDXFormatX8R8G8B8) : 0u;
    }
    if (pf.dwRGBBitCount == 16) {
        if (r == 5 && g == 6 && b == 5 && a == 0)
            return kPexaDXFormatR5G6B5;
        if (r == 5 && g == 5 && b == 5) {
            if (a == 1)
                return kPexaDXFormatA1R5G5B5;
            return a == 0 ? uint32_t(kPexaDXFormatX1R5G5B5) : 0u;
        }
        if (r == 4 && g == 4 && b == 4 && a == 4)
            return kPexaDXFormatA4R4G4B4;
    }
    return 0;
}

// A 32-bit blue, green, red, alpha surface over memory the caller keeps.
IDirectDrawSurface7* Wrap(IDirectDraw7* directDraw, uint8_t* pixels, int32_t width, int32_t height, int32_t pitchTexels,
                          int line)
{
    // DirectDraw is given the caller's memory instead of allocating its own, so the pixels must
    // stay put until the returned surface is released. The caller owns that one reference.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = 0x180f;  // caps, height, width, pitch, pixel format, surface memory
    d.dwWidth = static_cast<DWORD>(width);
    d.dwHeight = static_cast<DWORD>(height);
    // The pitch arrives in texels and DirectDraw wants bytes, at 4 bytes a texel.
    d.lPitch = pitchTexels * 4;
    d.lpSurface = pixels;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    d.ddpfPixelFormat.dwRGBBitCount = 32;
    d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    d.ddpfPixelFormat.dwGBitMask = 0xFF00;
    d.ddpfPixelFormat.dwBBitMask = 0xFF;
    d.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* surface = nullptr;
    // A missing DirectDraw object is turned into an error code, so it takes the same throwing path
    // as a failed creation.
    const HRESULT hr = directDraw ? directDraw->CreateSurface(&d, &surface, nullptr) : DDERR_INVALIDOBJECT;
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, line);
    return surface;
}

void SwapRedBlue(uint8_t* p, size_t texels)
{
    // Bytes 0 and 2 of each 4-byte texel trade places while green and alpha stay. A second run
    // over the same pixels would undo the first.
    for (size_t i = 0; i < texels; ++i, p += 4)
        std::swap(p[0], p[2]);
}

// Halves each side above 1: neighbours averaged per channel, rounded down, first across then
// down.
void Halve(PexaDXCanvas::Image& image)
{
    int32_t w = image.width, h = image.height;
    if (w > 1) {
        // An odd width loses its last column: 5 texels become 2, made from columns 0 to 3. A width
        // of 1 skips this step, so an 8x2 image goes to 4x1, 2x1 and then 1x1.
        const int32_t nw = w / 2;
        std::vector<uint8_t> out(static_cast<size_t>(nw) * h * 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c)
                    out[(static_cast<size_t>(y) * nw + x) * 4 + c] = static_cast<uint8_t>(
                        (image.pixels[(static_cast<size_t>(y) * image.pitch + 2 * x) * 4 + c] +
                         image.pixels[(static_cast<size_t>(y) * image.pitch + 2 * x + 1) * 4 + c]) / 2);
        // The vertical step below reads the narrowed rows, so pixels, width and pitch have to
        // change together before it starts.
        image.pixels.swap(out);
        image.width = w = nw;
        image.pitch = nw;
    }
    if (h > 1) {
        const int32_t nh = h / 2;
        std::vector<uint8_t> out(static_cast<size_t>(w) * nh * 4);
        for (int32_t y = 0; y < nh; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(
                        (image.pixels[(static_cast<size_t>(2 * y) * image.pitch + x) * 4 + c] +
                         image.pixels[(static_cast<size_t>(2 * y + 1) * image.pitch + x) * 4 + c]) / 2);
        image.pixels.swap(out);
        image.height = nh;
        image.pitch = w;
    }
}

}  // namespace

PexaDXCanvas::PexaDXCanvas(PexaDXRenderTarget* target, PexaCanvas* canvas, int32_t modes)
    : PexaCanvasImplementation(target, canvas), mTarget(target)
{
    // Nothing has been created yet at this point, so a throw from here needs no cleanup, unlike
    // one from Build.
    ChooseFormat();
    try {
        Build(true, modes);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so surfaces made
        // before the failure are released here.
        ReleaseSurfaces();
        throw;
    }
    mChanged = false;
}

PexaDXCanvas::~PexaDXCanvas()
{
    ReleaseSurfaces();
}

// Null entries are skipped because a tile grid can be left half built when creating a tile throws.
// Pointers are cleared as they are released, so a second call finds nothing to do.
void PexaDXCanvas::ReleaseSurfaces()
{
    for (IDirectDrawSurface7*& tile : mTiles)
        if (tile) {
            tile->Release();
            tile = nullptr;
        }
    mTiles.clear();
    if (mSurface) {
        mSurface->Release();
        mSurface = nullptr;
    }
}

PexaCanvas* PexaDXCanvas::GetCanvas() const
{
    return static_cast<PexaCanvas*>(GetMaster());
}

// Only sets the mark. The pixels are copied later, when Obtain next picks this texture, so several
// writes to the canvas in between cost one refill.
void PexaDXCanvas::MasterChanged()
{
    mChanged = true;
}

// Read from the canvas at each call, not remembered. CreateTexture uses it to request the mip
// chain and Fill to walk it, so both need the same answer for a given surface.
bool PexaDXCanvas::Mipmapped() const
{
    return GetCanvas()->GetTextureFilterMode() > 1;
}

// Four special words pick one format by display depth: 0xDFFFFFFF gives 0x10 (A8R8G8B8) above 16
// bits and 0x20 (A4R4G4B4) otherwise. Other words are returned unchanged and read as a set of
// format bits.
uint32_t PexaDXCanvas::WantedFormats(uint32_t h, int32_t d)
{
    switch (h) {
    case 0xFFFFFFFFu: return kPexaDXFormatA8R8G8B8;
    case 0xEFFFFFFFu: return d > 16 ? kPexaDXFormatX8R8G8B8 : kPexaDXFormatR5G6B5;
    case 0xCFFFFFFFu: return d > 16 ? kPexaDXFormatA8R8G8B8 : kPexaDXFormatA1R5G5B5;
    case 0xDFFFFFFFu: return d > 16 ? kPexaDXFormatA8R8G8B8 : kPexaDXFormatA4R4G4B4;
    default: return h;
    }
}

// Called by Direct3D once per texture format, with the pass number and results kept in the object
// passed as context. take accepts a format and ends the enumeration, keep remembers a fallback and
// replaces an earlier one, and keepIfNone remembers a format only while there is no fallback yet.
// Formats that are not plain RGB of at least 16 bits are skipped in every pass.
HRESULT PexaDXCanvas::FormatCallback(DDPIXELFORMAT* pf, LPVOID context)
{
    auto* self = static_cast<PexaDXCanvas*>(context);
    if (!pf || (pf->dwFlags & DDPF_RGB) == 0 || (pf->dwFlags & 0xE0000) != 0 || (pf->dwFlags & DDPF_FOURCC) != 0 ||
        pf->dwFourCC != 0 || pf->dwRGBBitCount < 16)
        return DDENUMRET_OK;
    const uint32_t kind = Classify(*pf);
    auto take = [&] {
        self->mPixelFormat = *pf;
        self->mTaken = true;
        return DDENUMRET_CANCEL;
    };
    auto keep = [&] {
        self->mPixelFormat = *pf;
        self->mKept = true;
    };
    auto keepIfNone = [&] {
        if (!self->mKept)
            keep();
    };
    if (self->mKeptIfNone)  // the pass ends at the format after the one kept
        return DDENUMRET_CANCEL;
    const uint32_t wanted = self->mWanted;
    static const uint32_t order[] = {0x10, 0x20, 8, 4, 2, 1};
    switch (self->mPass) {
    // Pass 0 wants an exact match. One format is examined per call, so with several wanted bits
    // the device's enumeration order decides, not the order table.
    case 0:
        for (uint32_t bit : order)
            if ((wanted & bit) && kind == bit)
                return take();
        break;
    // Pass 1 looks for close substitutes. With A4R4G4B4 wanted, A8R8G8B8 is taken at once, while
    // X8R8G8B8 is kept in case nothing better turns up.
    case 1:
        for (uint32_t bit : order) {
            if ((wanted & bit) == 0)
                continue;
            switch (bit) {
            // A wanted A8R8G8B8 has no substitute in this pass, so the enumeration stops with
            // nothing kept and ChooseFormat moves on to pass 2.
            case 0x10:
                self->mKept = false;
                return DDENUMRET_CANCEL;
            case 0x20:
                if (kind == kPexaDXFormatA8R8G8B8) return take();
                if (kind == kPexaDXFormatX8R8G8B8) keep();
                break;
            case 8:
                if (kind == kPexaDXFormatA8R8G8B8) return take();
                break;
            case 4:
                if (kind == kPexaDXFormatA8R8G8B8) return take();
                if (kind == kPexaDXFormatA4R4G4B4) keep();
                else if (kind == kPexaDXFormatX8R8G8B8) keepIfNone();
                break;
            case 2:
            case 1:
                if (kind == (bit == 2 ? kPexaDXFormatX1R5G5B5 : kPexaDXFormatR5G6B5)) return take();
                if (kind == kPexaDXFormatX8R8G8B8) keep();
                else if (kind == kPexaDXFormatA8R8G8B8 || kind == kPexaDXFormatA4R4G4B4) keepIfNone();
                break;
            }
        }
        break;
    // Pass 2 settles for a 16-bit format where possible. Through keepIfNone, several cases hold on
    // to the first usable format of whatever kind.
    case 2:
        for (uint32_t bit : order) {
            if ((wanted & bit) == 0)
                continue;
            switch (bit) {
            case 0x10:
                if (kind == kPexaDXFormatA4R4G4B4) return take();
                if (kind == kPexaDXFormatA1R5G5B5) keep();
                else keepIfNone();
                if (self->mKept)
                    self->mKeptIfNone = true;
                break;
            case 0x20:
                if (kind == kPexaDXFormatA1R5G5B5) return take();
                if (kind == kPexaDXFormatR5G6B5) keep();
                else keepIfNone();
                break;
            case 8:
            case 4:
                if (kind == kPexaDXFormatR5G6B5) return take();
                if (kind == kPexaDXFormatX1R5G5B5) keep();
                else keepIfNone();
                break;
            case 2:
                if (kind == kPexaDXFormatX1R5G5B5) return take();
                break;
            case 1:
                return DDENUMRET_CANCEL;
            }
        }
        break;
    // The last pass takes the first format that got through the checks at the top. A wanted set of
    // 0 ends up here, since the earlier passes then match nothing.
    default:
        return take();
    }
    return DDENUMRET_OK;
}

void PexaDXCanvas::ChooseFormat()
{
    std::memset(&mPixelFormat, 0, sizeof mPixelFormat);
    mWanted = WantedFormats(GetCanvas()->GetTextureFormat(), mTarget->GetDisplayDepth());
    IDirect3DDevice7* device = mTarget->GetDevice();
    // Passes grow more lenient, and the first one that takes or keeps a format wins. The result
    // flags are reset before each enumeration because the callback reads them. Without a device
    // the loop does not run and the error below is raised.
    for (mPass = 0; device && mPass < 4; ++mPass) {
        mTaken = mKept = mKeptIfNone = false;
        device->EnumTextureFormats(FormatCallback, this);
        if (mTaken || mKept)
            return;
    }
    Fail(53, 0, 768);  // no texture format available
}

IDirectDrawSurface7* PexaDXCanvas::CreateTexture(int32_t width, int32_t height, int line)
{
    // The larger side is used for both, so 64x16 becomes 64x64 on such a device.
    if (mTarget->IsSquareTexturesOnly() && width != height)
        width = height = std::max(width, height);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
    d.dwWidth = static_cast<DWORD>(width);
    d.dwHeight = static_cast<DWORD>(height);
    d.ddpfPixelFormat = mPixelFormat;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    // No level count is given, so DirectDraw makes the whole chain down to 1x1, which is as far as
    // Fill walks.
    if (Mipmapped())
        d.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    // With a hardware renderer, texture management places the surface in video memory as needed.
    // Otherwise the texture itself lives in system memory.
    if (mTarget->GetDXRenderer() && mTarget->GetDXRenderer()->IsHardware())
        d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    else
        d.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* surface = nullptr;
    IDirectDraw7* directDraw = mTarget->GetDirectDraw();
    const HRESULT hr = directDraw ? directDraw->CreateSurface(&d, &surface, nullptr) : DDERR_INVALIDOBJECT;
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, line);
    return surface;
}

// Without mip levels, a temporary canvas of the texture's size is drawn and uploaded once. With
// them, the top level is drawn into an Image that is then halved and uploaded level by level. The
// canvas itself is not altered, because the red and blue swap works on these copies.
void PexaDXCanvas::Fill(IDirectDrawSurface7* texture, const PexaRect& part, int32_t width, int32_t height, bool stretch,
                        int mipLine)
{
    PexaCanvas* canvas = GetCanvas();
    IDirectDraw7* directDraw = mTarget->GetDirectDraw();
    HRESULT hr = DD_OK;
    if (!Mipmapped()) {
        PexaCanvas temporary;
        if (stretch) {
            temporary.SetSize(width, height, canvas);
        } else {
            temporary.SetSize(width, height, nullptr);
            temporary.DrawPart(canvas, part, 0, 0, 1, 0, kPexaChannelMaskAll);
        }
        // The wrapper points at the pixels: they stay locked while it lives.
        CanvasLock lock(&temporary, kPexaLockRead);
        IDirectDrawSurface7* wrapper = SurfaceFromCanvas(directDraw, &temporary);
        hr = Upload(wrapper, texture);
        // The wrapper goes first, then the lock, then the temporary canvas that owns the pixels.
        // Another order would leave the surface pointing at memory that is unlocked or gone.
        wrapper->Release();
    } else {
        Image image;
        image.width = image.pitch = width;
        image.height = height;
        // Starts as transparent black, which remains if the canvas has no pixels.
        image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        {
            CanvasLock lock(canvas, kPexaLockRead);
            if (canvas->GetPixels())
                PexaPixelDrawStretched(canvas->GetPixels(), canvas->GetWidth(), canvas->GetHeight(), image.pixels.data(),
                                       width, height, part, PexaRect{0, 0, width, height}, 1, 0, kPexaChannelMaskAll);
        }
        SwapRedBlue(image.pixels.data(), image.pixels.size() / 4);
        IDirectDrawSurface7* level = texture;
        // The extra reference lets the loop release each level the same way, the top one included,
        // without using up the caller's reference. GetAttachedSurface adds a reference of its own
        // to the next level.
        level->AddRef();
        while (level) {
            IDirectDrawSurface7* wrapper = SurfaceFromImage(directDraw, image);
            hr = Upload(wrapper, level);
            wrapper->Release();
            if (FAILED(hr) || (image.width == 1 && image.height == 1)) {
                level->Release();
                break;
            }
            // The wrapper over the old pixels is already released here, which matters because
            // halving replaces the pixel buffer.
            Halve(image);
            DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
            IDirectDrawSurface7* next = nullptr;
            const HRESULT got = level->GetAttachedSurface(&caps, &next);
            level->Release();
            if (FAILED(got))
                Fail(kPexaErrOSError, got, mipLine);
            level = next;
        }
    }
    // A texture that could not be filled is an error, not an empty texture.
    if (FAILED(hr))
        Fail(kPexaErrOSError, hr, __LINE__);
}

// ClampTextureSize turns the canvas size into one the target accepts. If that changes nothing, or
// tiles are not allowed, one surface holds the whole canvas. With create false the surfaces must
// already exist, and just their contents are replaced.
void PexaDXCanvas::Build(bool create, int32_t modes)
{
    PexaCanvas* canvas = GetCanvas();
    CanvasLock lock(canvas, kPexaLockRead);
    const int32_t cw = canvas->GetWidth(), ch = canvas->GetHeight();
    int32_t w = cw, h = ch;
    mTarget->ClampTextureSize(w, h);
    if ((w == cw && h == ch) || (modes & kPexaTextureAllowTiles) == 0) {
        mKind = (w == cw && h == ch) ? kPexaTextureExact : kPexaTextureStretched;
        mTileCount = mColumns = mRows = 1;
        mTileWidth = static_cast<float>(w);
        mTileHeight = static_cast<float>(h);
        mLastColumnFraction = mLastRowFraction = 0.9999f;
        if (create)
            mSurface = CreateTexture(w, h, 466);
        Fill(mSurface, PexaRect{0, 0, cw, ch}, w, h, true, 501);
        return;
    }
    BuildTiles(create, cw, ch, w, h);
    mKind = kPexaTextureTiled;
}

// Expects padded sizes that are powers of two, since positions are split with shifts and masks.
// For a 300x200 canvas padded to 512x256, tiles are 256x128, giving 2 columns and 2 rows. The last
// column holds 44 texels in a 64-wide tile (fraction 0.6875) and the last row 72 in a 128-high one
// (0.5625).
void PexaDXCanvas::BuildTiles(bool create, int32_t cw, int32_t ch, int32_t pw, int32_t ph)
{
    // Padding beyond the canvas means one full-size tile would be partly empty, so the tile side
    // is halved. A canvas at least as large as the padded side keeps it whole.
    const int32_t tw = cw < pw ? pw / 2 : pw;
    const int32_t th = ch < ph ? ph / 2 : ph;
    mWidthShift = Log2(tw);
    mHeightShift = Log2(th);
    mWidthMask = tw - 1;
    mHeightMask = th - 1;
    mTileWidth = static_cast<float>(tw);
    mTileHeight = static_cast<float>(th);
    mColumns = (cw >> mWidthShift) + ((cw & mWidthMask) != 0 ? 1 : 0);
    mRows = (ch >> mHeightShift) + ((ch & mHeightMask) != 0 ? 1 : 0);
    mTileCount = mColumns * mRows;
    if (create)
        mTiles.assign(static_cast<size_t>(mTileCount), nullptr);
    const int32_t rw = cw & mWidthMask, rh = ch & mHeightMask;
    const int32_t qw = rw != 0 ? NextPowerOfTwo(rw) : tw;
    const int32_t qh = rh != 0 ? NextPowerOfTwo(rh) : th;
    mLastColumnFraction = rw == 0 ? 0.9999f : static_cast<float>(rw) / static_cast<float>(qw);
    mLastRowFraction = rh == 0 ? 0.9999f : static_cast<float>(rh) / static_cast<float>(qh);
    for (int32_t row = 0; row < mRows; ++row)
        for (int32_t column = 0; column < mColumns; ++column) {
            int32_t w = column == mColumns - 1 && rw != 0 ? qw : tw;
            int32_t h = row == mRows - 1 && rh != 0 ? qh : th;
            if (mTarget->IsSquareTexturesOnly() && w != h)
                w = h = std::max(w, h);
            // Stored through a reference as soon as it is created, so ReleaseSurfaces can find it
            // if a later tile fails.
            IDirectDrawSurface7*& tile = mTiles[static_cast<size_t>(row * mColumns + column)];
            if (create)
                tile = CreateTexture(w, h, 646);
            // The rectangle covers the full tile, so in the last column it can pass the canvas
            // edge: 256 to 320 on a canvas 300 wide.
            const PexaRect part{column * tw, row * th, column * tw + w, row * th + h};
            Fill(tile, part, w, h, false, 687);
        }
}

// The write lock here covers the byte swap and ends on return, while the surface goes on pointing
// at the pixels. The caller therefore needs its own lock on the canvas for as long as it keeps the
// surface, as Fill does.
IDirectDrawSurface7* PexaDXCanvas::SurfaceFromCanvas(IDirectDraw7* directDraw, PexaCanvas* canvas)
{
    CanvasLock lock(canvas, kPexaLockWrite);
    uint8_t* pixels = canvas->GetPixels();
    SwapRedBlue(pixels, static_cast<size_t>(canvas->GetWidth()) * canvas->GetHeight());
    return Wrap(directDraw, pixels, canvas->GetWidth(), canvas->GetHeight(), canvas->GetWidth(), 401);
}

// The surface borrows the image's buffer, so it must be released before the image is halved or
// destroyed. The bytes must already be in blue, green, red, alpha order.
IDirectDrawSurface7* PexaDXCanvas::SurfaceFromImage(IDirectDraw7* directDraw, Image& image)
{
    return Wrap(directDraw, image.pixels.data(), image.width, image.height, image.pitch, 331);
}

HRESULT PexaDXCanvas::Upload(IDirectDrawSurface7* source, IDirectDrawSurface7* texture)
{
    DDSURFACEDESC2 td{};
    td.dwSize = sizeof td;
    HRESULT hr = texture->GetSurfaceDesc(&td);
    if (FAILED(hr))
        return hr;
    // On this branch GDI does the copy and the format conversion through device contexts. Both
    // contexts are given back on each way out once they have been obtained.
    if ((td.dwFlags & 1) == 0) {
        HDC src = nullptr, dst = nullptr;
        if (FAILED(hr = source->GetDC(&src)))
            return hr;
        if (FAILED(hr = texture->GetDC(&dst))) {
            source->ReleaseDC(src);
            return hr;
        }
        BitBlt(dst, 0, 0, static_cast<int>(td.dwWidth), static_cast<int>(td.dwHeight), src, 0, 0, SRCCOPY);
        texture->ReleaseDC(dst);
        source->ReleaseDC(src);
        return DD_OK;
    }
    const DDPIXELFORMAT& pf = td.ddpfPixelFormat;
    const int a = (pf.dwFlags & DDPF_ALPHAPIXELS) ? Bits(pf.dwRGBAlphaBitMask) : 0;
    const int r = Bits(pf.dwRBitMask), g = Bits(pf.dwGBitMask), b = Bits(pf.dwBBitMask);
    // These two layouts are packed by hand below. Other formats go through DirectDraw's own Blt.
    const bool four = a == 4 && r == 4 && g == 4 && b == 4;
    const bool one = a == 1 && r == 5 && g == 5 && b == 5;
    if (!four && !one)
        return texture->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr);
    DDSURFACEDESC2 sd{}, dd{};
    sd.dwSize = dd.dwSize = sizeof(DDSURFACEDESC2);
    if (FAILED(hr = source->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return hr;
    if (FAILED(hr = texture->Lock(nullptr, &dd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
        source->Unlock(nullptr);
        return hr;
    }
    // The surfaces may differ in size, so only the area they share is copied. Rows are reached
    // through each surface's pitch in bytes, which can be larger than the row's texels.
    const DWORD rows = std::min(sd.dwHeight, dd.dwHeight), columns = std::min(sd.dwWidth, dd.dwWidth);
    for (DWORD y = 0; y < rows; ++y) {
        const auto* in = static_cast<const uint8_t*>(sd.lpSurface) + static_cast<size_t>(y) * sd.lPitch;
        auto* out = static_cast<uint8_t*>(dd.lpSurface) + static_cast<size_t>(y) * dd.lPitch;
        for (DWORD x = 0; x < columns; ++x) {
            uint32_t t;
            std::memcpy(&t, in + x * 4, 4);
            // Each channel keeps its top bits, without rounding. Texel 0x80FF4020 (alpha, red,
            // green, blue) packs to 0x8F42 in the 4-bit layout and to 0xFD04 in the 5-bit one,
            // where alpha becomes 1 from 0x80 upwards.
            const uint16_t p = four ? static_cast<uint16_t>(((t >> 16) & 0xF000) | ((t >> 12) & 0xF00) | ((t >> 8) & 0xF0) |
                                                            ((t >> 4) & 0xF))
                                    : static_cast<uint16_t>(((t >> 6) & 0x3E0) | ((t >> 3) & 0x1F) | ((t >> 16) & 0x8000) |
                                                            ((t >> 9) & 0x7C00));
            std::memcpy(out + x * 2, &p, 2);
        }
    }
    texture->Unlock(nullptr);
    source->Unlock(nullptr);
    return DD_OK;
}

PexaDXCanvas* PexaDXCanvas::Obtain(PexaDXRenderTarget* target, PexaCanvas* canvas, uint32_t mask, int32_t modes)
{
    PexaDXCanvas* texture = nullptr;
    for (PexaEngineImplementation* implementation : canvas->GetImplementations()) {
        // A canvas can carry implementations for several engines and kinds, so the target, the key
        // and the kind must all fit before the type is checked.
        if (implementation->GetEngine() != target || implementation->GetKey() != 0 ||
            (implementation->GetKind() & mask) == 0)
            continue;
        texture = dynamic_cast<PexaDXCanvas*>(implementation);
        if (texture)
            break;
    }
    if (!texture)
        return new PexaDXCanvas(target, canvas, modes);
    if (texture->mChanged) {
        texture->Build(false, static_cast<int32_t>(texture->mKind));
        // Cleared after the refill, so if Build throws the mark stays and the next Obtain tries
        // again.
        texture->mChanged = false;
    }
    return texture;
}
