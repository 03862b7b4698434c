// The dress compositor.
#include "game/dress/LxDolCompositor.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kFirstTextLine = 20;
constexpr int32_t kTextLineStep = 25;

// Locks a canvas's pixels for the life of the scope.
class PixelLock {
public:
    PixelLock(PexaCanvas* canvas, uint16_t mode) : fCanvas(canvas) { fCanvas->Lock(mode); }
    ~PixelLock() { fCanvas->Unlock(); }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

private:
    PexaCanvas* fCanvas;
};

constexpr uint32_t kRawPixelsTag = PexaFourCC("pxc2");
constexpr int32_t kRawHeaderBytes = 16;  // tag, version, width, height

// Where an entry's picture is stored, as LoadPicture would look it up: the extra database
// first, then the databases of the layer list that the entry index names.
struct StoredPicture {
    PexaDataBase* database = nullptr;
    PexaFormattedStream::Chunk* chunk = nullptr;
};

StoredPicture FindStored(PexaDataBase* database, const std::string& key)
{
    if (!database)
        return {};
    PexaFormattedStream& stream = database->GetStream();
    PexaFormattedStream::Chunk* chunk = stream.FindChunkByName(stream.FindClass(kPexaCanvasClassID), key);
    return chunk ? StoredPicture{database, chunk} : StoredPicture{};
}

StoredPicture FindStored(const DolDrawEntry& entry)
{
    if (StoredPicture s = FindStored(entry.extraDatabase, entry.key); s.chunk)
        return s;
    if (!entry.layerList)
        return {};
    const int32_t count = int32_t(entry.layerList->GetCount());
    int32_t first = 0, last = count;
    if (entry.entryIndex != -1) {
        if (entry.entryIndex < 0 || entry.entryIndex >= count)
            return {};
        first = entry.entryIndex;
        last = first + 1;
    }
    for (int32_t i = first; i < last; ++i)
        if (StoredPicture s = FindStored(entry.layerList->GetDatabase(i), entry.key); s.chunk)
            return s;
    return {};
}

// A stored picture's chunk selected for reading for the life of the scope. Raw() tells
// whether it holds the pixels as they are (not another image format), with its size.
class StoredReader {
public:
    explicit StoredReader(const StoredPicture& picture) : fStream(picture.database->GetStream())
    {
        fStream.SelectChunk(kPexaCanvasClassID, picture.chunk->id);
    }
    ~StoredReader() { fStream.CloseCurrent(); }
    StoredReader(const StoredReader&) = delete;
    StoredReader& operator=(const StoredReader&) = delete;

    bool Raw()
    {
        if (fStream.GetSize() < kRawHeaderBytes)
            return false;
        uint32_t tag = 0;
        int32_t version = 0;
        fStream >> tag >> version >> fWidth >> fHeight;
        if (tag != kRawPixelsTag || fWidth <= 0 || fHeight <= 0)
            return false;
        return int64_t(fWidth) * fHeight * 4 <= int64_t(fStream.GetSize()) - kRawHeaderBytes;
    }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    // The rows of pixels into a block of Width() x Height() pixels.
    bool ReadPixels(uint8_t* pixels)
    {
        const int32_t bytes = fWidth * fHeight * 4;
        return fStream.Read(pixels, bytes) == bytes;
    }
    // The alpha byte of pixel (x, y), 0 outside the picture.
    uint8_t ReadAlpha(int32_t x, int32_t y)
    {
        if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
            return 0;
        fStream.Seek(kRawHeaderBytes + (y * fWidth + x) * 4 + 3, kPexaSeekStart);
        uint8_t a = 0;
        return fStream.Read(&a, 1) == 1 ? a : 0;
    }

private:
    PexaFormattedStream& fStream;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};

}  // namespace

LxDolCompositor::LxDolCompositor() = default;

LxDolCompositor::~LxDolCompositor() = default;

void LxDolCompositor::ReleaseKeptPictures()
{
    fLayer.reset();
}

size_t LxDolCompositor::GetHeldBytes() const
{
    return fLayer ? size_t(fLayer->GetWidth()) * size_t(fLayer->GetHeight()) * 4 : 0;
}

PexaCanvas* LxDolCompositor::ReadIntoLayer(DolDrawEntry& entry)
{
    const StoredPicture stored = FindStored(entry);
    if (!stored.chunk || stored.chunk->object)
        return nullptr;  // in neither database, or loaded (and maybe changed): its object is the picture
    StoredReader reader(stored);
    if (!reader.Raw())
        return nullptr;  // another format: the canvas's own reader decodes it
    if (!fLayer)
        fLayer = std::make_unique<PexaCanvas>();
    if (fLayer->GetWidth() != reader.Width() || fLayer->GetHeight() != reader.Height())
        fLayer->SetSize(reader.Width(), reader.Height(), nullptr);
    bool read = false;
    {
        PixelLock lock(fLayer.get(), 2);
        read = fLayer->GetPixels() && reader.ReadPixels(fLayer->GetPixels());
    }
    return read ? fLayer.get() : nullptr;  // a short chunk: the canvas's own reader reports it
}

bool LxDolCompositor::ReadStoredAlpha(DolDrawEntry& entry, int32_t x, int32_t y, uint8_t* alpha)
{
    const StoredPicture stored = FindStored(entry);
    if (!stored.chunk || stored.chunk->object)
        return false;
    StoredReader reader(stored);
    if (!reader.Raw())
        return false;
    *alpha = reader.ReadAlpha(x, y);
    return true;
}

void LxDolCompositor::Compose(PexaCanvas* target, DolDrawList& list, bool textMode)
{
    const float grey = textMode ? 0.5f : 0.8f;
    const float alpha = textMode ? 0.5f : 0.0f;
    target->FillRect(PexaFloatColor{grey, grey, grey, alpha}.ToRGB(), nullptr, 1, 0, 0xFFFFFFFFu);

    PixelLock targetLock(target, 2);
    int32_t y = kFirstTextLine;
    for (DolDrawEntry& entry : list) {
        if (!entry.key.empty()) {
            if (textMode) {
                WriteText(target, entry, y);
            } else {
                // Pictures stored as pixels are read straight into the one layer picture the
                // compositor holds; any other is loaded as an object, drawn and let go of.
                if (PexaCanvas* layer = ReadIntoLayer(entry)) {
                    BlendLayer(layer, target, entry.tint);
                } else if (PexaCanvas* picture = LoadPicture(entry)) {
                    entry.picture = picture;
                    try {
                        BlendLayer(picture, target, entry.tint);
                    } catch (...) {
                        ReleasePicture(entry);
                        throw;
                    }
                    ReleasePicture(entry);
                }
            }
        }
        y += kTextLineStep;
    }
}

DolDrawEntry* LxDolCompositor::FindLayerAt(DolDrawList& list, int32_t x, int32_t y, PexaCanvas* composed)
{
    if (GetAlphaAt(composed, x, y) == 0)
        return nullptr;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        DolDrawEntry& entry = *it;
        if (entry.key.empty())
            continue;
        // A picture stored as pixels gives its one alpha byte without being read whole.
        uint8_t stored = 0;
        if (ReadStoredAlpha(entry, x, y, &stored)) {
            if (stored != 0)
                return &entry;
            continue;
        }
        PexaCanvas* picture = LoadPicture(entry);
        if (!picture)
            continue;  // a layer without a picture shows nothing; the ones below may
        entry.picture = picture;
        uint8_t a = 0;
        try {
            a = GetAlphaAt(picture, x, y);
        } catch (...) {
            ReleasePicture(entry);
            throw;
        }
        ReleasePicture(entry);
        if (a != 0)
            return &entry;
    }
    return nullptr;
}

void LxDolCompositor::BlendLayer(PexaCanvas* picture, PexaCanvas* target, const DolRGB& tint)
{
    PixelLock pictureLock(picture, 1);
    PixelLock targetLock(target, 2);
    const uint8_t* src = picture->GetPixels();
    uint8_t* dst = target->GetPixels();
    if (!src || !dst)
        return;
    const int32_t pictureWidth = picture->GetWidth();
    const int32_t targetWidth = target->GetWidth();
    const int32_t width = std::min(pictureWidth, targetWidth);
    const int32_t height = std::min(picture->GetHeight(), target->GetHeight());

    // The tint of each channel value, looked up (TintPixel's result; no tint: the value).
    uint8_t tinted[3][256];
    for (int32_t v = 0; v < 256; ++v) {
        uint8_t p[4] = {uint8_t(v), uint8_t(v), uint8_t(v), 255};
        TintPixel(p, tint);
        for (int c = 0; c < 3; ++c)
            tinted[c][v] = p[c];
    }
#if defined(__SSE2__)
    // Four pixels at a time where all four are transparent (passed over) or all opaque (the
    // tint is a saturating subtraction of 255 - t, or for a channel above 255 an addition of
    // t - 255; alpha stays 255).
    const int32_t t[3] = {tint.red, tint.green, tint.blue};
    const bool anyTint = t[0] + t[1] + t[2] != 0;
    alignas(16) uint8_t sub[16] = {}, add[16] = {};
    for (int i = 0; i < 16; ++i) {
        const int c = i & 3;
        if (c == 3 || !anyTint)
            continue;
        if (t[c] <= 255)
            sub[i] = uint8_t(255 - t[c]);
        else
            add[i] = uint8_t(std::min(t[c] - 255, 255));
    }
    const __m128i subs = _mm_load_si128(reinterpret_cast<const __m128i*>(sub));
    const __m128i adds = _mm_load_si128(reinterpret_cast<const __m128i*>(add));
    const __m128i opaque = _mm_set1_epi8(-1), clear = _mm_setzero_si128();
#endif
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = src + size_t(row) * size_t(pictureWidth) * 4;
        uint8_t* d = dst + size_t(row) * size_t(targetWidth) * 4;
        int32_t x = 0;
        while (x < width) {
#if defined(__SSE2__)
            if (x + 4 <= width) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(x) * 4));
                if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, clear)) & 0x8888) == 0x8888) {
                    x += 4;
                    continue;
                }
                if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, opaque)) & 0x8888) == 0x8888) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4),
                                     _mm_adds_epu8(_mm_subs_epu8(v, subs), adds));
                    x += 4;
                    continue;
                }
            }
#endif
            const uint8_t* sp = s + size_t(x) * 4;
            uint8_t* dp = d + size_t(x) * 4;
            ++x;
            const uint32_t a = sp[3];
            if (a == 0)
                continue;
            const uint32_t p0 = tinted[0][sp[0]], p1 = tinted[1][sp[1]], p2 = tinted[2][sp[2]];
            if (a == 255) {
                dp[0] = uint8_t(p0);
                dp[1] = uint8_t(p1);
                dp[2] = uint8_t(p2);
                dp[3] = 255;
                continue;
            }
            const uint32_t b = 255 - a;
            dp[0] = uint8_t((p0 * a + dp[0] * b) / 255);
            dp[1] = uint8_t((p1 * a + dp[1] * b) / 255);
            dp[2] = uint8_t((p2 * a + dp[2] * b) / 255);
            dp[3] = uint8_t(std::min<uint32_t>(dp[3] + a, 255));
        }
    }
}

void LxDolCompositor::TintPixel(uint8_t* pixel, const DolRGB& tint)
{
    if (tint.red + tint.green + tint.blue == 0)
        return;
    const int32_t t[3] = {tint.red, tint.green, tint.blue};
    for (int c = 0; c < 3; ++c) {
        const int32_t v = pixel[c] + t[c] - 255;
        pixel[c] = uint8_t(v > 0 ? std::min(v, 255) : 0);
    }
}

uint8_t LxDolCompositor::GetAlphaAt(PexaCanvas* canvas, int32_t x, int32_t y)
{
    if (!canvas || x < 0 || y < 0 || x >= canvas->GetWidth() || y >= canvas->GetHeight())
        return 0;
    PixelLock lock(canvas, 1);
    const uint8_t* pixels = canvas->GetPixels();
    if (!pixels)
        return 0;
    return pixels[(size_t(y) * size_t(canvas->GetWidth()) + size_t(x)) * 4 + 3];
}

PexaCanvas* LxDolCompositor::LoadPicture(DolDrawEntry& entry)
{
    PexaDBObject* object = nullptr;
    if (entry.extraDatabase && entry.extraDatabase->ChunkExistsByName(kPexaCanvasClassID, entry.key))
        object = entry.extraDatabase->GetOrCreateByName(kPexaCanvasClassID, entry.key);
    else if (entry.layerList)
        object = entry.layerList->FindByName(kPexaCanvasClassID, entry.key, entry.entryIndex);
    if (!object)
        return nullptr;
    auto* canvas = dynamic_cast<PexaCanvas*>(object);
    if (!canvas) {
        object->PexaDBObject::Unlock();
        return nullptr;
    }
    return canvas;
}

void LxDolCompositor::ReleasePicture(DolDrawEntry& entry)
{
    PexaCanvas* picture = entry.picture;
    entry.picture = nullptr;
    Release(picture);
}

void LxDolCompositor::Release(PexaCanvas* picture)
{
    if (!picture)
        return;
    PexaDataBase* owner = picture->GetDataBase();
    if (!owner) {
        picture->PexaDBObject::Unlock();  // let go of by its database already: the last unlock frees it
        return;
    }
    picture->PexaDBObject::Unlock();
    // Through its database, so no stale cached object stays behind; a picture another holder
    // keeps locked (a sprite showing it) stays loaded.
    owner->Unload(picture, false);
}

void LxDolCompositor::WriteText(PexaCanvas* target, const DolDrawEntry& entry, int32_t y)
{
    LxCApplication* app = LxCApplication::GetInstance();
    LxFont* font = app ? app->GetFont("default") : nullptr;
    if (!font)
        return;
    LxDrawText(target, entry.Name, 0, y - 10, font, 6, 7);
    LxDrawText(target, entry.key, 0, y, font, 6, 7);
}
