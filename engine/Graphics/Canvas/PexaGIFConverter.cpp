/*
 * Decodes the first image of a GIF stream straight into the locked pixels of a canvas. Convert
 * reads the headers and colour tables, sizes and fills the canvas, then runs Decode under a write
 * lock. Decode pulls codes from ReadCode, grows the string table and passes each code to Output,
 * which unwinds its string into PutPixel. The bit reader, the table and the output position are
 * members shared by these steps, and Decode resets them before the first code.
 */
#include "engine/Graphics/Canvas/PexaGIFConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaPixel.h"

namespace {

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr int32_t kMaxCodeWidth = 12;
// A minimum of 11 makes the first codes 12 bits wide, already the widest allowed, and leaves room
// in the table after its 2050 starting codes.
constexpr int32_t kMaxMinimumCodeSize = 11;

}  // namespace

PexaGIFConverter::PexaGIFConverter(PexaStream& stream, PexaCanvas& canvas) : PexaCanvasConverter(stream, canvas)
{
    for (PexaRGBColor& entry : fPalette)
        entry = PexaRGBColor{0, 0, 0, 65535};
}

uint16_t PexaGIFConverter::ReadLE16()
{
    uint8_t bytes[2];
    ReadBytes(bytes, 2);
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

// Overwrites only the first count entries, so a local table shorter than the global one leaves the
// later global colours in place. Multiplying by 257 spreads a byte over 16 bits: 255 becomes
// 65535. Each loaded entry becomes opaque.
void PexaGIFConverter::ReadColorTable(int32_t count)
{
    uint8_t triples[256 * 3];
    ReadBytes(triples, count * 3);
    for (int32_t i = 0; i < count; ++i)
        fPalette[i] = PexaRGBColor{uint16_t(triples[i * 3] * 257), uint16_t(triples[i * 3 + 1] * 257),
                                   uint16_t(triples[i * 3 + 2] * 257), 65535};
}

void PexaGIFConverter::Convert()
{
    fCanvas.Clear();

    // Header: the rest of the signature, the logical screen (its size plays no part), the
    // global table flags, the background index and the aspect byte. GIF fields are
    // little-endian, so they are assembled here byte by byte.
    uint8_t signatureTail[2];
    // Only two signature bytes remain, because the factory has already taken the first four.
    ReadBytes(signatureTail, 2);
    ReadLE16();
    ReadLE16();
    const uint8_t screenFlags = ReadByte();
    const uint8_t background = ReadByte();
    ReadByte();
    if (screenFlags & 0x80)
        ReadColorTable(2 << (screenFlags & 7));

    int32_t transparent = -1;
    for (;;) {
        const uint8_t byte = ReadByte();
        if (byte == kImageSeparator)
            break;
        if (byte != kExtensionIntroducer)
            continue;
        const uint8_t label = ReadByte();
        if (label == kGraphicControlLabel) {
            ReadByte();  // block size
            const uint8_t flags = ReadByte();
            ReadLE16();  // delay
            const uint8_t index = ReadByte();
            ReadByte();  // terminator
            // The last graphic control block before the image decides; one with the flag clear
            // cancels an earlier index.
            transparent = (flags & 1) ? index : -1;
        } else if (label == kCommentLabel) {
            for (uint8_t size = ReadByte(); size != 0; size = ReadByte())
                SkipBytes(size);
        } else {
            SkipBytes(int64_t(ReadByte()) + 1);
        }
    }

    fLeft = ReadLE16();
    fTop = ReadLE16();
    fWidth = ReadLE16();
    fHeight = ReadLE16();
    const uint8_t imageFlags = ReadByte();
    fInterlaced = (imageFlags & 0x40) != 0;
    if (imageFlags & 0x80)
        ReadColorTable(2 << (imageFlags & 7));

    CheckImageSize(fWidth, fHeight);
    fCanvas.SetSize(fWidth, fHeight, nullptr);
    // This has to follow both colour tables, since loading a table resets alpha to opaque, and
    // precede the packing below, which copies alpha into the pixel words.
    if (transparent >= 0)
        fPalette[transparent].alpha = 0;
    for (int32_t i = 0; i < 256; ++i)
        fPixelWords[i] = PexaCanvas::PackColor(fPalette[i]);
    // The background shows only where the data ends early, because decoded pixels overwrite it,
    // transparent ones included.
    fCanvas.FillRect(fPalette[background], nullptr, kPexaBlendOne, kPexaBlendZero, kPexaChannelMaskAll);

    fCanvas.Lock(kPexaLockWrite);
    try {
        fPixels = fCanvas.GetPixels();
        Decode();
    } catch (...) {
        // The pixel address is void once the lock is released. Rows decoded before the error stay
        // in the canvas.
        fPixels = nullptr;
        fCanvas.Unlock();
        throw;
    }
    fPixels = nullptr;
    fCanvas.Unlock();
}

// Codes are packed from the low bit up and may straddle bytes and sub-blocks, so leftover bits are
// kept between calls. At most 11 bits are waiting when a byte is added, so 19 bits is the most the
// 32-bit buffer holds.
int32_t PexaGIFConverter::ReadCode()
{
    while (fBitCount < fCodeWidth) {
        if (fBlockPos == fBlockLeft) {
            if (fDataEnded)
                return -1;
            const uint8_t size = ReadByte();
            if (size == 0) {
                fDataEnded = true;
                return -1;
            }
            ReadBytes(fBlock, size);
            fBlockLeft = size;
            fBlockPos = 0;
        }
        fBits |= uint32_t(fBlock[fBlockPos++]) << fBitCount;
        fBitCount += 8;
    }
    const int32_t code = int32_t(fBits & ((1u << fCodeWidth) - 1));
    fBits >>= fCodeWidth;
    fBitCount -= fCodeWidth;
    return code;
}

void PexaGIFConverter::PutPixel(uint8_t index)
{
    if (fRow >= fHeight)
        return;
    uint32_t word = fPixelWords[index];
    uint8_t* p = fPixels + (size_t(fRow) * size_t(fWidth) + size_t(fColumn)) * 4;
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
    if (++fColumn < fWidth)
        return;
    fColumn = 0;
    if (!fInterlaced) {
        ++fRow;
        return;
    }
    fRow += fRowStep;
    // Passes: rows 0, 8, 16 ...; then 4, 12 ...; then 2, 6 ...; then 1, 3 ...
    static const int32_t kPassStart[4] = {0, 4, 2, 1};
    static const int32_t kPassStep[4] = {8, 8, 4, 2};
    // A loop, because a low image can skip whole passes. With height 3, row 0 is followed by 8,
    // then 4, both outside, then row 2; the last pass gives row 1. After it the row stays past the
    // end and further pixels are dropped.
    while (fRow >= fHeight && fPass < 3) {
        ++fPass;
        fRow = kPassStart[fPass];
        fRowStep = kPassStep[fPass];
    }
}

// Following the prefixes yields the string from its last byte to its first, so the bytes are
// stacked and written in reverse. The length test comes before the store to keep the index inside
// the stack.
void PexaGIFConverter::Output(int32_t code)
{
    int32_t length = 0;
    while (code >= 0) {
        if (length == kTableSize)
            PEXA_THROW(kPexaErrBadFormat);
        fStack[length++] = fTable[code].last;
        code = fTable[code].prefix;
    }
    while (length > 0)
        PutPixel(fStack[--length]);
}

void PexaGIFConverter::Decode()
{
    const int32_t minimum = ReadByte();
    if (minimum > kMaxMinimumCodeSize)
        PEXA_THROW(kPexaErrBadFormat);
    const int32_t clear = 1 << minimum;
    const int32_t end = clear + 1;

    // Codes below clear are the roots, one-byte strings with no prefix. The clear and end codes
    // stay unused, so neither can pass for a string.
    for (int32_t i = 0; i < kTableSize; ++i)
        fTable[i] = Entry{i < clear, uint8_t(i), uint8_t(i), -1};

    fBits = 0;
    fBitCount = 0;
    fBlockLeft = 0;
    fBlockPos = 0;
    fDataEnded = false;
    fColumn = 0;
    fRow = 0;
    fPass = 0;
    fRowStep = 8;
    // An empty image has nothing to write: every pixel falls past its last row.
    if (fWidth == 0)
        fRow = fHeight;

    int32_t next = clear + 2;
    fCodeWidth = minimum + 1;
    int32_t largest = (1 << fCodeWidth) - 1;
    int32_t previous = -1;

    for (;;) {
        const int32_t code = ReadCode();
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            // Roots survive a clear code; only the strings added since the last one are dropped.
            for (int32_t i = clear + 2; i < next; ++i)
                fTable[i].used = false;
            next = clear + 2;
            fCodeWidth = minimum + 1;
            largest = (1 << fCodeWidth) - 1;
            previous = -1;
            continue;
        }
        const bool known = code < next && fTable[code].used;
        if (previous < 0) {
            // The first code of a run must be a root.
            if (!known)
                PEXA_THROW(kPexaErrBadFormat);
            Output(code);
            previous = code;
            continue;
        }
        // An unknown code is accepted only if it equals next, the entry about to be made. With
        // minimum 2, the codes 4, 1, 6 clear the table, write 1, then define 6 as the string 1 1
        // and write it.
        if (!known && code != next)
            PEXA_THROW(kPexaErrBadFormat);
        if (next >= kTableSize)
            PEXA_THROW(kPexaErrBadFormat);
        // The new entry is the previous string plus the first byte of the current one; for the
        // code being defined right now that byte is the previous string's own first byte.
        const uint8_t first = known ? fTable[code].first : fTable[previous].first;
        // Stored before Output runs, as the current code may be this very entry.
        fTable[next] = Entry{true, first, fTable[previous].first, int16_t(previous)};
        // Decided before next advances but applied to the following code. With minimum 2 the codes
        // start at 3 bits; filling entry 7 makes the next one 4 bits wide. At 12 bits the width
        // stops growing.
        const bool grow = (next == largest || code == largest) && fCodeWidth < kMaxCodeWidth;
        ++next;
        Output(code);
        if (grow) {
            ++fCodeWidth;
            largest = (1 << fCodeWidth) - 1;
        }
        previous = code;
    }
}
