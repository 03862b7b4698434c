/*
 * Holds a picture of four bytes per pixel in a moveable memory block, draws on it, and loads,
 * stores and exports it. The pixel pointer is valid only between Lock and Unlock, so the drawing
 * methods take scoped locks and then hand the raw pixels to the PexaPixel functions. SetSize and
 * Clear replace the block and drop the engine implementations made from it, while ReleasePixels
 * gives up only the memory and leaves the next outermost Lock to bring a block back. Reading
 * accepts the native chunk or passes the stream to a converter; the exporters build a whole file
 * in memory and write it in one go.
 */
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include "engine/Compression/PexaCRC32.h"
#include "engine/Compression/PexaCompress.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter.h"
#include "engine/Graphics/Core/PexaPixel.h"
#include "engine/Stream/PexaStream.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kPxc2Tag = PexaFourCC("pxc2");
constexpr int32_t kChunkVersion = 1;
constexpr int32_t kObjectOverhead = 116;
constexpr uint16_t kDefaultLevel = 6;

// Bytes of a width x height block, or -1 when it does not fit in a signed 32-bit size.
int64_t BlockBytes(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return -1;
    // The product is taken in 64 bits so that it cannot overflow. The limit is 536870911 pixels:
    // 32768 x 16384 is one more and gives -1.
    const int64_t pixels = int64_t(width) * int64_t(height);
    return pixels > std::numeric_limits<int32_t>::max() / 4 ? -1 : pixels * 4;
}

void ReadExactly(PexaStream& stream, void* buffer, int32_t length)
{
    // A short read throws, so callers never go on with a partly filled buffer. A length of 0 does
    // not touch the stream.
    if (length > 0 && stream.Read(buffer, length) != length)
        PEXA_THROW(kPexaErrOutOfRange);
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Appends one PNG chunk: length, type, data, CRC-32 of type and data.
void PutPNGChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, uint32_t length)
{
    PutBE32(out, length);
    // Kept as an offset, not a pointer, because the inserts below may move the vector's storage.
    size_t typeAt = out.size();
    // Only the four letters are stored, not the string's closing zero.
    out.insert(out.end(), type, type + 4);
    if (length)
        out.insert(out.end(), data, data + length);
    PutBE32(out, PexaCRC32(out.data() + typeAt, int32_t(length + 4)));
}

// Holds a pixel lock for the length of a scope.
class PixelLock {
public:
    PixelLock(PexaCanvas* canvas, uint16_t mode) : fCanvas(canvas) { fCanvas->Lock(mode); }
    // Destructors are noexcept by default, and an error thrown by Unlock would then end the
    // program; this lets it reach the caller.
    ~PixelLock() noexcept(false) { fCanvas->Unlock(); }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

private:
    PexaCanvas* fCanvas;
};

PexaCanvas* RequireSource(PexaCanvas* source)
{
    // Called before a lock is built on the source, since PixelLock dereferences the pointer at
    // once.
    if (!source)
        PEXA_THROW(kPexaErrNullPointer);
    return source;
}

}  // namespace

PexaCanvas::PexaCanvas() : fBlock(0)
{
    fLevel = kDefaultLevel;
}

PexaCanvas::~PexaCanvas()
{
    try {
        // Saving has to come before Clear, which throws the pixels away. The two steps have
        // separate handlers so that a failed save still lets Clear run.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    try {
        Clear();
    } catch (const PexaError&) {
    }
}

PexaDBObject* PexaCanvas::Create()
{
    return new PexaCanvas;
}

uint32_t PexaCanvas::GetClassID() const
{
    return kPexaCanvasClassID;
}

int32_t PexaCanvas::GetMemorySize() const
{
    // Summed in 64 bits and capped at the end, so a large canvas reports the largest int32_t
    // instead of a negative size. The cast is there because GetSize is called on a non-const
    // block. Released pixels are not counted, as the block is then empty.
    int64_t total = int64_t(const_cast<PexaWinMoveableMem&>(fBlock).GetSize()) + kObjectOverhead;
    for (PexaEngineImplementation* impl : GetImplementations())
        total += impl->GetMemorySize();
    return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(total);
}

int32_t PexaCanvas::GetMemorySize()
{
    // The cast selects the const overload; without it this method would call itself for ever.
    return static_cast<const PexaCanvas*>(this)->GetMemorySize();
}

void PexaCanvas::SetSize(int32_t width, int32_t height, PexaCanvas* source)
{
    // Both checks come before Clear, so a refused size leaves the old picture untouched.
    if (width < 0 || height < 0)
        PEXA_THROW(kPexaErrInvalidParameter);
    int64_t bytes = BlockBytes(width, height);
    if (bytes < 0)
        PEXA_THROW(kPexaErrOutOfMemory);
    Clear();
    // A block shrunk to nothing and grown again comes back zero-filled: the new pixels are
    // cleared whether or not a source is drawn over them.
    fBlock.SetSize(int32_t(bytes));
    fWidth = width;
    fHeight = height;
    if (source) {
        // The whole source is stretched over the whole new canvas, whatever their proportions. It
        // is drawn after the new width and height are stored, because the drawing call reads them.
        const PexaRect whole{0, 0, source->GetWidth(), source->GetHeight()};
        DrawPartStretched(source, whole, PexaRect{0, 0, width, height}, kPexaBlendOne, kPexaBlendZero,
                          kPexaChannelMaskAll);
    }
}

// Empties the canvas but keeps the texture format, the filter settings and the compression level.
// Resetting the released flag matters too: otherwise the next Lock would try to bring back pixels
// that were dropped for good.
void PexaCanvas::Clear()
{
    DeleteAllImplementations();
    fBlock.SetSize(0);
    fWidth = 0;
    fHeight = 0;
    fPixels = nullptr;
    fPixelsReleased = false;
}

// Frees the memory but keeps width and height, from which Lock works out the size of the new
// block. That block comes back zero-filled, so the old picture is gone. Unlike Clear, this leaves
// the engine implementations in place.
void PexaCanvas::ReleasePixels()
{
    fBlock.SetSize(0);
    fPixelsReleased = true;
}

void PexaCanvas::SetTextureFormat(uint32_t format)
{
    // Setting the same format again returns early, so it does not cost the existing
    // implementations.
    if (format == fTextureFormat)
        return;
    fTextureFormat = format;
    DeleteAllImplementations();
}

// Locks nest, and only the first one maps the block and sets fPixels; inner locks just raise the
// count. If the pixels were released, their block is allocated again here, so each user of Lock
// finds a block of the full size.
int32_t PexaCanvas::Lock(uint16_t mode)
{
    int32_t count = PexaEngineImplementationMaster::Lock(mode);
    if (count == 1) {
        try {
            if (fPixelsReleased) {
                fBlock.SetSize(int32_t(BlockBytes(fWidth, fHeight)));
                // Cleared only after the allocation succeeded, so a failed Lock can be tried again
                // later.
                fPixelsReleased = false;
            }
        } catch (...) {
            // Takes back the count just gained. The base version is called because
            // PexaCanvas::Unlock would also unlock the memory block, which has not been locked
            // yet.
            PexaImplementationBase::Unlock();
            throw;
        }
        fPixels = static_cast<uint8_t*>(fBlock.Lock());
    }
    return count;
}

int32_t PexaCanvas::Unlock()
{
    int32_t count = PexaEngineImplementationMaster::Unlock();
    // Only the outermost Unlock lets the block go. It may then move in memory, so a copy of
    // fPixels must not be kept past this point.
    if (count == 0) {
        fPixels = nullptr;
        fBlock.Unlock();
    }
    return count;
}

uint32_t PexaCanvas::PackColor(const PexaRGBColor& colour)
{
    // The high byte of each channel is kept and the low one dropped: 0x80FF becomes 0x80.
    return PexaPackPixel(uint8_t(colour.red >> 8), uint8_t(colour.green >> 8), uint8_t(colour.blue >> 8),
                         uint8_t(colour.alpha >> 8));
}

// ---------------------------------------------------------------------------------------------
// Drawing surface
// ---------------------------------------------------------------------------------------------

void PexaCanvas::DrawWhole(PexaCanvas* source, int32_t x, int32_t y, int32_t srcFactor, int32_t dstFactor,
                           uint32_t mask)
{
    RequireSource(source);
    // Both locks must be held before the call below reads the fPixels members, which are null
    // while unlocked. They are let go in reverse order at the end of the scope, also when drawing
    // throws. A canvas drawn onto itself simply nests the two locks.
    PixelLock from(source, kPexaLockRead);
    PixelLock to(this, kPexaLockWrite);
    PexaPixelDrawCanvas(source->fPixels, source->fWidth, source->fHeight, fPixels, fWidth, fHeight, x, y,
                        srcFactor, dstFactor, mask);
}

void PexaCanvas::DrawStretched(PexaCanvas* source, const PexaRect& dstRect, int32_t srcFactor, int32_t dstFactor,
                               uint32_t mask)
{
    RequireSource(source);
    PixelLock from(source, kPexaLockRead);
    PixelLock to(this, kPexaLockWrite);
    PexaPixelDrawStretchedWhole(source->fPixels, source->fWidth, source->fHeight, fPixels, fWidth, fHeight,
                                dstRect, srcFactor, dstFactor, mask);
}

void PexaCanvas::DrawPartStretched(PexaCanvas* source, const PexaRect& srcRect, const PexaRect& dstRect,
                                   int32_t srcFactor, int32_t dstFactor, uint32_t mask)
{
    RequireSource(source);
    PixelLock from(source, kPexaLockRead);
    PixelLock to(this, kPexaLockWrite);
    // The source rectangle is scaled to the destination rectangle; SetSize uses this route to fill
    // a new canvas.
    PexaPixelDrawStretched(source->fPixels, source->fWidth, source->fHeight, fPixels, fWidth, fHeight, srcRect,
                           dstRect, srcFactor, dstFactor, mask);
}

void PexaCanvas::DrawPart(PexaCanvas* source, const PexaRect& srcRect, int32_t x, int32_t y, int32_t srcFactor,
                          int32_t dstFactor, uint32_t mask)
{
    RequireSource(source);
    PixelLock from(source, kPexaLockRead);
    PixelLock to(this, kPexaLockWrite);
    PexaPixelDrawRect(source->fPixels, source->fWidth, source->fHeight, fPixels, fWidth, fHeight, srcRect, x, y,
                      srcFactor, dstFactor, mask);
}

void PexaCanvas::FillRect(const PexaRGBColor& colour, const PexaRect* rect, int32_t srcFactor, int32_t dstFactor,
                          uint32_t mask)
{
    PixelLock to(this, kPexaLockWrite);
    PexaPixelFillRect(PackColor(colour), fPixels, fWidth, fHeight, rect, srcFactor, dstFactor, mask);
}

void PexaCanvas::SetAlpha(uint32_t alpha, const PexaRect* rect)
{
    PixelLock to(this, kPexaLockWrite);
    PexaPixelSetAlpha(alpha, fPixels, fWidth, fHeight, rect);
}

// ---------------------------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------------------------

void PexaCanvas::DrawLine(const PexaRGBColor& colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t srcFactor, int32_t dstFactor)
{
    PixelLock to(this, kPexaLockWrite);
    // The line function is given the row width but not the height, so this rectangle is what tells
    // it where the pixels end. A canvas without pixels is left before any drawing.
    const PexaRect clip{0, 0, fWidth, fHeight};
    if (clip.IsEmpty())
        return;
    PexaPixelDrawLine(fPixels, fWidth, x1, y1, x2, y2, PackColor(colour), &clip, srcFactor, dstFactor);
}

void PexaCanvas::FrameRect(const PexaRGBColor& colour, const PexaRect& rect, int32_t srcFactor, int32_t dstFactor)
{
    // The right and bottom edges of a rectangle lie just outside it, so the last column and row
    // are one less: for 0, 0, 10, 5 the frame runs along x = 9 and y = 4.
    const int32_t r = rect.right - 1;
    const int32_t b = rect.bottom - 1;
    DrawLine(colour, rect.left, rect.top, r, rect.top, srcFactor, dstFactor);
    DrawLine(colour, r, rect.top, r, b, srcFactor, dstFactor);
    DrawLine(colour, r, b, rect.left, b, srcFactor, dstFactor);
    DrawLine(colour, rect.left, b, rect.left, rect.top, srcFactor, dstFactor);
}

void PexaCanvas::DrawBevel(const PexaRect& rect, bool inverted, const PexaRGBColor& first,
                           const PexaRGBColor& second, int32_t srcFactor, int32_t dstFactor)
{
    // The left and top edges take a, the right and bottom edges c. Swapping the two colours is all
    // that inverting does, which turns a raised look into a sunken one.
    const PexaRGBColor& a = inverted ? second : first;
    const PexaRGBColor& c = inverted ? first : second;
    const int32_t r = rect.right - 1;
    const int32_t b = rect.bottom - 1;
    DrawLine(a, rect.left, b, rect.left, rect.top, srcFactor, dstFactor);
    DrawLine(a, rect.left, rect.top, r, rect.top, srcFactor, dstFactor);
    DrawLine(c, r, rect.top, r, b, srcFactor, dstFactor);
    DrawLine(c, r, b, rect.left, b, srcFactor, dstFactor);
}

void PexaCanvas::DrawBevel(const PexaRect& rect, bool inverted, const PexaFloatColor& first,
                           const PexaFloatColor& second, int32_t srcFactor, int32_t dstFactor)
{
    DrawBevel(rect, inverted, first.ToRGB(), second.ToRGB(), srcFactor, dstFactor);
}

void PexaCanvas::DrawBevelBox(const PexaRect& rect, bool inverted, const PexaRGBColor& first,
                              const PexaRGBColor& second, const PexaRGBColor& fill, int32_t srcFactor,
                              int32_t dstFactor)
{
    DrawBevel(rect, inverted, first, second, srcFactor, dstFactor);
    // One pixel is taken off each side so that the fill stays clear of the bevel: 0, 0, 10, 5
    // gives 1, 1, 9, 4, which covers columns 1 to 8 and rows 1 to 3.
    const PexaRect inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    FillRect(fill, &inside, srcFactor, dstFactor, kPexaChannelMaskAll);
}

void PexaCanvas::DrawBevelBox(const PexaRect& rect, bool inverted, const PexaFloatColor& first,
                              const PexaFloatColor& second, const PexaFloatColor& fill, int32_t srcFactor,
                              int32_t dstFactor)
{
    DrawBevel(rect, inverted, first, second, srcFactor, dstFactor);
    const PexaRect inside{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    FillRect(fill.ToRGB(), &inside, srcFactor, dstFactor, kPexaChannelMaskAll);
}

// ---------------------------------------------------------------------------------------------
// 'Canv' chunk data
// ---------------------------------------------------------------------------------------------

void PexaCanvas::ReadClassData(PexaStream& stream)
{
    // The first four bytes decide the route. The native tag is followed by version, width, height,
    // pixels and, for versions other than 0, the texture settings; anything else is treated as a
    // foreign picture format.
    BeginRead(stream);
    uint32_t tag = 0;
    stream >> tag;
    if (tag == kPxc2Tag) {
        int32_t version = 0;
        int32_t width = 0;
        int32_t height = 0;
        stream >> version >> width >> height;
        if (width != 0 && height != 0) {
            // The pixels must all be there: a size is taken from the chunk only when its data
            // can fill it, so a damaged header never makes a block the data cannot back.
            if (width < 0 || height < 0)
                PEXA_THROW(kPexaErrBadFormat);
            int64_t bytes = BlockBytes(width, height);
            // Compares against the bytes left in the stream, not its whole size. The test for -1
            // catches dimensions whose block would be too large.
            if (bytes < 0 || bytes > int64_t(stream.GetSize()) - stream.GetPosition())
                PEXA_THROW(kPexaErrBadFormat);
            SetSize(width, height, nullptr);
            // Maps the memory block directly, without going through the canvas's own counted Lock,
            // so fPixels stays null here. The handler below has to unlock it by hand before
            // passing the error on.
            void* pixels = fBlock.Lock();
            try {
                ReadExactly(stream, pixels, int32_t(bytes));
            } catch (...) {
                fBlock.Unlock();
                throw;
            }
            fBlock.Unlock();
        } else {
            Clear();
        }
        // Version 0 chunks end after the pixels, so the canvas keeps the settings it already had.
        // The two filter values are read through 16-bit locals because that is their width in the
        // stream.
        if (version != 0) {
            uint16_t filterMode = 0;
            uint16_t magnification = 0;
            stream >> fTextureFormat >> filterMode >> magnification;
            fTextureFilterMode = filterMode;
            fMagnificationFilter = magnification;
        }
        return;
    }

    // Clearing first means that a stream no converter accepts leaves an empty canvas behind, not
    // the previous picture.
    Clear();
    // Steps back over the tag, so the converter sees the picture from its first byte.
    stream.Seek(-4, kPexaSeekCurrent);
    std::unique_ptr<PexaCanvasConverter> converter(PexaCanvasConverter::Create(stream, *this));
    if (!converter)
        PEXA_THROW(kPexaErrBadFormat);
    converter->Convert();
    fLevel = kDefaultLevel;
}

void PexaCanvas::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    // The order and widths must match ReadClassData. The version is not 0, so the reader expects
    // the three settings at the end.
    stream << kPxc2Tag << kChunkVersion << fWidth << fHeight;
    // The same test as in ReadClassData: when either dimension is 0, no pixel bytes are written
    // and none are expected.
    if (fWidth != 0 && fHeight != 0) {
        PixelLock from(this, kPexaLockRead);
        stream.Write(fPixels, int32_t(BlockBytes(fWidth, fHeight)));
    }
    stream << fTextureFormat << uint16_t(fTextureFilterMode) << uint16_t(fMagnificationFilter);
}

// ---------------------------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------------------------

void PexaCanvas::ExportPNG(PexaStream& stream)
{
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> file(kSignature, kSignature + 8);

    uint8_t header[13];
    // PNG stores numbers with the high byte first: a width of 300 becomes 0, 0, 1, 44.
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(uint32_t(fWidth) >> (24 - 8 * i));
        header[4 + i] = uint8_t(uint32_t(fHeight) >> (24 - 8 * i));
    }
    header[8] = 8;   // bit depth
    header[9] = 6;   // RGBA
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, every row filter 0
    header[12] = 0;  // not interlaced
    PutPNGChunk(file, "IHDR", header, sizeof header);

    const int64_t rowBytes = int64_t(fWidth) * 4;
    // PNG puts a filter byte in front of each row, hence the extra 1: a 2 x 2 canvas takes (8 + 1)
    // * 2 = 18 bytes.
    const int64_t rawBytes = (rowBytes + 1) * fHeight;
    if (rawBytes > std::numeric_limits<int32_t>::max())
        PEXA_THROW(kPexaErrOutOfMemory);
    std::vector<uint8_t> raw(static_cast<size_t>(rawBytes));
    {
        // The inner scope holds the pixel lock only while the rows are copied, so the canvas is
        // unlocked during compression. The rows are copied unchanged, as the pixels already lie in
        // RGBA order.
        PixelLock from(this, kPexaLockRead);
        for (int32_t y = 0; y < fHeight; ++y) {
            uint8_t* row = raw.data() + size_t(y) * size_t(rowBytes + 1);
            row[0] = 0;
            std::memcpy(row + 1, fPixels + size_t(y) * size_t(rowBytes), size_t(rowBytes));
        }
    }
    // zlib's bound is the most a deflate of this many bytes can ever take.
    const uLong bound = compressBound(uLong(rawBytes));
    if (bound > uLong(std::numeric_limits<int32_t>::max()))
        PEXA_THROW(kPexaErrOutOfMemory);
    std::vector<uint8_t> packed(bound);
    // Goes in as the room available in the buffer and is used afterwards as the length of the IDAT
    // data.
    int32_t packedBytes = int32_t(bound);
    PexaCompress(raw.data(), int32_t(rawBytes), packed.data(), packedBytes, kDefaultLevel);
    raw = {};
    PutPNGChunk(file, "IDAT", packed.data(), uint32_t(packedBytes));
    PutPNGChunk(file, "IEND", nullptr, 0);
    stream.Write(file.data(), int32_t(file.size()));
}

void PexaCanvas::ExportBMP(PexaStream& stream)
{
    const int32_t w = fWidth;
    const int32_t h = fHeight;
    // BMP rows must be a multiple of 4 bytes long, and w * 3 + w % 4 always is: a width of 5 gives
    // 15 + 1 = 16, a width of 3 gives 9 + 3 = 12.
    const int32_t pad = w % 4;
    const int64_t row = int64_t(w) * 3 + pad;
    const int64_t image = row * h;
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels start right after
    // them.
    if (54 + image > std::numeric_limits<int32_t>::max())
        PEXA_THROW(kPexaErrOutOfMemory);
    // Zero-filled, so the header fields not set below and the padding at the end of each row need
    // no code of their own.
    std::vector<uint8_t> file(size_t(54 + image), 0);
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLE32(p + 2, uint32_t(54 + image));
    PutLE32(p + 10, 54);
    PutLE32(p + 14, 40);
    PutLE32(p + 18, uint32_t(w));
    PutLE32(p + 22, uint32_t(h));
    PutLE16(p + 26, 1);
    PutLE16(p + 28, 24);
    PutLE32(p + 34, uint32_t(image));
    // 96 dots per inch, in pixels per metre.
    PutLE32(p + 38, 3780);
    PutLE32(p + 42, 3780);
    if (w > 0 && h > 0) {
        PixelLock from(this, kPexaLockRead);
        for (int32_t y = 0; y < h; ++y) {
            // A BMP with a positive height is stored bottom row first, so file row 0 comes from
            // canvas row h - 1.
            const uint8_t* src = fPixels + size_t(h - 1 - y) * size_t(w) * 4;
            uint8_t* dst = p + 54 + size_t(y) * size_t(row);
            for (int32_t x = 0; x < w; ++x, src += 4, dst += 3) {
                // BMP wants blue, green, red, the reverse of the canvas order. Alpha has no place
                // in 24 bits and is dropped.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
    }
    stream.Write(file.data(), int32_t(file.size()));
}
