// Device contexts and bitmaps in memory, and the pixel copies between them.
#include "platform/win32/Gdi32.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/win32/Gdi32Internal.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32Internal.h"

namespace trn2gdi {
namespace {

// ---- pixel formats ----

struct Channel {
    // Bits this channel occupies in a pixel value. The two fields below are derived from it by
    // MakeChannel, so a mask changed on its own would leave them stale.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// Derives position and width from the mask: 0x7E0 gives shift 5 and 6 bits. A zero mask keeps
// shift and width at 0, so countr_zero's answer of 32 for zero never becomes a shift count.
Channel MakeChannel(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask != 0) {
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
    }
    return c;
}

// Widens a channel of `bits` bits to 8 by repeating its high bits (31 -> 255, 0 -> 0).
inline uint32_t Widen(uint32_t v, int bits) {
    // Wider channels lose their low bits, keeping the top 8.
    if (bits >= 8) return v >> (bits - 8);
    if (bits <= 0) return 0;
    uint32_t out = v << (8 - bits);
    // Each pass doubles the number of valid high bits, so even a 1-bit channel fills the byte. A
    // 5-bit 16 starts as 128, gains 128 >> 5 = 4 and ends as 132.
    for (int have = bits; have < 8; have *= 2) out |= out >> have;
    return out & 0xFF;
}

// Converts single pixels between a block's own layout and 0x00RRGGBB, the common form through
// which CopyPixels and StretchPixels pass colours when formats differ. Masks are analysed once in
// the constructor, so build one per block, not per pixel.
struct Format {
    int bpp = 0;
    Channel r, g, b;
    explicit Format(const Pixels& p) : bpp(p.bpp), r(MakeChannel(p.rmask)), g(MakeChannel(p.gmask)), b(MakeChannel(p.bmask)) {}

    // Expects bpp to be 16, 24 or 32, which Valid checks beforehand. Any other depth would take
    // the four-byte path.
    uint32_t Read(const uint8_t* at) const {
        uint32_t px;
        // Assembling 16 and 24-bit pixels byte by byte, low byte first, needs no alignment and
        // never reads past the last pixel of a row; memcpy likewise lets the 32-bit case read from
        // any address.
        if (bpp == 16) px = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
        else if (bpp == 24) px = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16);
        else std::memcpy(&px, at, 4);
        uint32_t rr = Widen((px & r.mask) >> r.shift, r.bits);
        uint32_t gg = Widen((px & g.mask) >> g.shift, g.bits);
        uint32_t bb = Widen((px & b.mask) >> b.shift, b.bits);
        return (rr << 16) | (gg << 8) | bb;
    }

    // Keeps the high bits and drops the rest without rounding, which undoes Widen exactly: a 5-bit
    // 16 widened to 132 comes back as 132 >> 3 = 16. A channel of 0 bits yields 0.
    static uint32_t Narrow(uint32_t v8, const Channel& c) {
        uint32_t v = c.bits >= 8 ? v8 << (c.bits - 8) : v8 >> (8 - c.bits);
        return (v << c.shift) & c.mask;
    }

    // Bits outside the three masks come out as 0, so a converted 32-bit pixel does not carry over
    // an unused top byte.
    uint32_t Pack(uint32_t rgb) const {
        return Narrow((rgb >> 16) & 0xFF, r) | Narrow((rgb >> 8) & 0xFF, g) | Narrow(rgb & 0xFF, b);
    }

    void Write(uint8_t* at, uint32_t rgb) const {
        uint32_t px = Pack(rgb);
        if (bpp == 16) { at[0] = static_cast<uint8_t>(px); at[1] = static_cast<uint8_t>(px >> 8); }
        else if (bpp == 24) { at[0] = static_cast<uint8_t>(px); at[1] = static_cast<uint8_t>(px >> 8); at[2] = static_cast<uint8_t>(px >> 16); }
        else std::memcpy(at, &px, 4);
    }
};

// When this holds, pixels can be copied as raw bytes, which is faster and also keeps bits that no
// mask covers.
bool SameFormat(const Pixels& a, const Pixels& b) {
    return a.bpp == b.bpp && a.rmask == b.rmask && a.gmask == b.gmask && a.bmask == b.bmask;
}

// The gate before any pixel arithmetic: the helpers divide bpp by 8 and index rows on the strength
// of it. Pitch and masks are not examined here.
bool Valid(const Pixels& p) {
    return p.bits != nullptr && p.width > 0 && p.height > 0 && (p.bpp == 16 || p.bpp == 24 || p.bpp == 32);
}

// ---- handles ----

struct Bitmap {
    // Owns the pixel bytes. pixels.bits points into this vector, so it must not be resized once
    // the bitmap has been set up.
    std::vector<uint8_t> memory;
    Pixels pixels;         // rows top to bottom (negative pitch for a bottom-up DIB)
    // Row size in bytes, positive even where pixels.pitch is negative; GetObjectA reports this
    // one.
    int32_t widthBytes = 0;
    int32_t dibHeight = 0;  // as created
    // Memory contexts holding this bitmap. SelectObject and DeleteDC keep the count, and
    // DeleteObject refuses while it is above 0. For the stock bitmap the count decides nothing.
    int selections = 0;
    bool stock = false;
};

// Holds the colour already converted from COLORREF order, ready for FillPixels.
struct Brush {
    uint32_t rgb = 0;  // 0x00RRGGBB
};

// One handle table serves both sorts of object, so code must check `kind` before using `bitmap` or
// `brush`. `kind` has no default and has to be set on creation.
struct Object {
    enum Kind { kBitmap, kBrush } kind;
    Bitmap bitmap;
    Brush brush;
};

// The kind decides where Acquire finds pixels: memory contexts use the selected bitmap, target
// contexts ask `target`, and display contexts have none. `bitmap` stays null outside memory
// contexts, while a brush can be selected into any kind.
struct DeviceContext {
    enum Kind { kMemory, kDisplay, kTarget } kind;
    HGDIOBJ bitmap = nullptr;  // memory context: the selected bitmap
    HGDIOBJ brush = nullptr;
    std::shared_ptr<Target> target;
};

// All handles live here. The maps own their entries through unique_ptr, so pointers from
// FindObject and FindDC survive a rehash and become invalid only when that entry is erased.
struct Tables {
    std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
    std::unordered_map<uintptr_t, std::unique_ptr<DeviceContext>> contexts;
    uintptr_t next = 0x1000;
    HGDIOBJ stockBitmap = nullptr;
};

Tables& T() {
    static Tables t;
    return t;
}

// Increments before returning, so the first handle is 0x1008 and null is not handed out. Objects
// and contexts draw on the same counter, which keeps a value from naming one of each, and deleted
// handles are not reissued.
uintptr_t NewHandle() { return T().next += 8; }

// A null, deleted or unknown handle gives nullptr, so callers can pass on whatever they were given
// and test the result.
Object* FindObject(HGDIOBJ h) {
    auto it = T().objects.find(reinterpret_cast<uintptr_t>(h));
    return it == T().objects.end() ? nullptr : it->second.get();
}

DeviceContext* FindDC(HDC h) {
    auto it = T().contexts.find(reinterpret_cast<uintptr_t>(h));
    return it == T().contexts.end() ? nullptr : it->second.get();
}

// Makes the shared 1x1, 32-bit bitmap on first use. Every new memory context starts with it, so
// selecting a real bitmap has a previous handle to return, and the caller can select that handle
// again to release its own bitmap.
HGDIOBJ StockBitmap() {
    Tables& t = T();
    if (t.stockBitmap == nullptr) {
        auto obj = std::make_unique<Object>();
        obj->kind = Object::kBitmap;
        obj->bitmap.memory.assign(4, 0);
        obj->bitmap.pixels.bits = obj->bitmap.memory.data();
        obj->bitmap.pixels.width = obj->bitmap.pixels.height = 1;
        obj->bitmap.pixels.pitch = obj->bitmap.widthBytes = 4;
        obj->bitmap.dibHeight = 1;
        SetFormat(obj->bitmap.pixels, 32);
        obj->bitmap.stock = true;
        uintptr_t h = NewHandle();
        t.objects[h] = std::move(obj);
        t.stockBitmap = reinterpret_cast<HGDIOBJ>(h);
    }
    return t.stockBitmap;
}

// The pixels a context draws into now.
bool Acquire(DeviceContext* dc, Pixels& out) {
    // Accepts null so that drawing calls can pass FindDC's result straight in.
    if (dc == nullptr) return false;
    switch (dc->kind) {
    case DeviceContext::kMemory: {
        Object* o = FindObject(dc->bitmap);
        if (o == nullptr || o->kind != Object::kBitmap) return false;
        // Copies only the description; `out` still points at the bitmap's own memory, so drawing
        // through it changes the bitmap directly.
        out = o->bitmap.pixels;
        return Valid(out);
    }
    case DeviceContext::kTarget:
        // The target is asked again on each drawing call, so its pixels may move or become
        // unreachable between calls.
        return dc->target && dc->target->Acquire(out) && Valid(out);
    case DeviceContext::kDisplay:
        return false;  // the desktop itself is not drawn on
    }
    return false;
}

// Needs a non-null context, which a successful Acquire guarantees. Empty rectangles are dropped,
// so a target is not told about a draw that was clipped away entirely.
void Commit(DeviceContext* dc, const RECT& changed) {
    if (dc->kind == DeviceContext::kTarget && dc->target && changed.right > changed.left && changed.bottom > changed.top)
        dc->target->Commit(changed);
}

HDC AddContext(std::unique_ptr<DeviceContext> dc) {
    uintptr_t h = NewHandle();
    T().contexts[h] = std::move(dc);
    return reinterpret_cast<HDC>(h);
}

// Clips a copy of width x height from (sx, sy) of src to (dx, dy) of dst against both blocks.
bool Clip(const Pixels& dst, int32_t& dx, int32_t& dy, const Pixels& src, int32_t& sx, int32_t& sy, int32_t& w, int32_t& h) {
    // A negative start on one side moves the other side by the same amount, keeping source and
    // destination pixels paired. With dx = -3, sx = 0 and w = 10, the copy becomes dx = 0, sx = 3,
    // w = 7. These steps only ever raise the opposite coordinate, so both starts end at 0 or more.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // The far edges are cut only now, because this needs the final starts. A start beyond either
    // block makes the size zero or negative, which the return value reports as nothing to copy.
    w = std::min({w, src.width - sx, dst.width - dx});
    h = std::min({h, src.height - sy, dst.height - dy});
    return w > 0 && h > 0;
}

}  // namespace

RECT CopyPixels(const Pixels& dst, int32_t dx, int32_t dy, const Pixels& src, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    RECT none{0, 0, 0, 0};
    if (!Valid(dst) || !Valid(src) || !Clip(dst, dx, dy, src, sx, sy, w, h)) return none;
    const int sb = src.bpp / 8, db = dst.bpp / 8;
    std::vector<uint8_t> scratch;
    const uint8_t* sbase = src.bits;
    int32_t spitch = src.pitch;
    // Overlapping copies within one block go through a copy of the source rows.
    const uint8_t* dlo = dst.bits + std::min<int64_t>(0, static_cast<int64_t>(dst.pitch) * (dst.height - 1));
    // With a negative pitch the lowest address belongs to the last row, so both blocks are
    // compared by lowest address. A top-down and a bottom-up view of the same memory are thereby
    // recognised as one block.
    const uint8_t* slo = src.bits + std::min<int64_t>(0, static_cast<int64_t>(src.pitch) * (src.height - 1));
    if (dlo == slo) {
        scratch.resize(static_cast<size_t>(w) * sb * h);
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(&scratch[static_cast<size_t>(row) * w * sb], src.bits + static_cast<int64_t>(sy + row) * src.pitch + static_cast<int64_t>(sx) * sb,
                        static_cast<size_t>(w) * sb);
        // The scratch rows are packed without padding and begin at the clipped corner, so the
        // pitch becomes w * sb and the source origin returns to 0.
        sbase = scratch.data();
        spitch = w * sb;
        sx = 0;
        sy = 0;
    }
    const bool same = SameFormat(dst, src);
    Format sf(src), df(dst);
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* s = sbase + static_cast<int64_t>(sy + row) * spitch + static_cast<int64_t>(sx) * sb;
        uint8_t* d = dst.bits + static_cast<int64_t>(dy + row) * dst.pitch + static_cast<int64_t>(dx) * db;
        if (same) {
            std::memcpy(d, s, static_cast<size_t>(w) * sb);
        } else {
            for (int32_t col = 0; col < w; ++col) df.Write(d + col * db, sf.Read(s + col * sb));
        }
    }
    // The clipped rectangle, not the requested one; BitBlt and StretchDIBits hand it to Commit.
    return RECT{dx, dy, dx + w, dy + h};
}

RECT StretchPixels(const Pixels& dp, const RECT& d, const Pixels& sp, const RECT& sr) {
    const int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (!Valid(dp) || !Valid(sp) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return RECT{0, 0, 0, 0};
    // Equal sizes need no scaling, and CopyPixels moves whole rows and handles overlap within one
    // block.
    if (dw == sw && dh == sh) return CopyPixels(dp, d.left, d.top, sp, sr.left, sr.top, static_cast<int32_t>(sw), static_cast<int32_t>(sh));
    Format sf(sp), df(dp);
    const int sb = sp.bpp / 8, db = dp.bpp / 8;
    RECT changed{std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min<LONG>(d.right, dp.width), std::min<LONG>(d.bottom, dp.height)};
    if (changed.right <= changed.left || changed.bottom <= changed.top) return RECT{0, 0, 0, 0};
    const bool same = SameFormat(dp, sp);
    for (LONG y = changed.top; y < changed.bottom; ++y) {
        // Offsets are measured from the unclipped d.top, so clipping the destination does not
        // shift the image. Division rounds down: stretching 2 rows to 4 reads source rows 0, 0, 1,
        // 1. The 64-bit product keeps large sizes from overflowing.
        const int64_t syy = sr.top + (y - d.top) * sh / dh;
        // Destination pixels whose source lies outside the block keep their old contents.
        if (syy < 0 || syy >= sp.height) continue;
        uint8_t* drow = dp.bits + static_cast<int64_t>(y) * dp.pitch;
        const uint8_t* srow = sp.bits + syy * sp.pitch;
        for (LONG x = changed.left; x < changed.right; ++x) {
            const int64_t sxx = sr.left + (x - d.left) * sw / dw;
            if (sxx < 0 || sxx >= sp.width) continue;
            if (same) std::memcpy(drow + x * db, srow + sxx * sb, static_cast<size_t>(db));
            else df.Write(drow + x * db, sf.Read(srow + sxx * sb));
        }
    }
    return changed;
}

RECT FillPixels(const Pixels& dst, const RECT& rect, uint32_t rgb) {
    // Right and bottom are exclusive, so a rectangle as large as the block covers it exactly.
    RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, dst.width),
           std::min<LONG>(rect.bottom, dst.height)};
    if (!Valid(dst) || r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
    Format f(dst);
    const int db = dst.bpp / 8;
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* d = dst.bits + static_cast<int64_t>(y) * dst.pitch + static_cast<int64_t>(r.left) * db;
        for (LONG x = r.left; x < r.right; ++x, d += db) f.Write(d, rgb);
    }
    return r;
}

HDC CreateTargetDC(std::shared_ptr<Target> target) {
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DeviceContext::kTarget;
    dc->target = std::move(target);
    return AddContext(std::move(dc));
}

// Display and memory contexts, like unknown handles, give an empty pointer. Otherwise the caller
// shares ownership, and the target outlives the context for as long as that pointer is held.
std::shared_ptr<Target> TargetOf(HDC h) {
    DeviceContext* dc = FindDC(h);
    return dc != nullptr && dc->kind == DeviceContext::kTarget ? dc->target : nullptr;
}

}  // namespace trn2gdi

using namespace trn2gdi;

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
    if (driver == nullptr || strcasecmp(driver, "DISPLAY") != 0) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    // Has no pixels: Acquire refuses it, so drawing calls fail, and GetDeviceCaps answers from the
    // desktop size instead.
    dc->kind = DeviceContext::kDisplay;
    return AddContext(std::move(dc));
}

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DeviceContext::kMemory;
    dc->bitmap = StockBitmap();
    return AddContext(std::move(dc));
}

BOOL DeleteDC(HDC h) {
    auto it = T().contexts.find(reinterpret_cast<uintptr_t>(h));
    if (it == T().contexts.end()) return FALSE;
    // Releases the selected bitmap so that DeleteObject will accept it afterwards. Brushes need no
    // such step, since DeleteObject searches the remaining contexts for them.
    if (Object* o = FindObject(it->second->bitmap); o != nullptr && o->kind == Object::kBitmap) --o->bitmap.selections;
    T().contexts.erase(it);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) return nullptr;
    const BITMAPINFOHEADER& hdr = info->bmiHeader;
    if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biWidth <= 0 || hdr.biHeight == 0 || hdr.biPlanes != 1) return nullptr;
    const int bpp = hdr.biBitCount;
    if (bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    Pixels px;
    if (hdr.biCompression == BI_RGB) {
        SetFormat(px, bpp);
    } else if (hdr.biCompression == BI_BITFIELDS && bpp != 24) {
        uint32_t masks[3];
        std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + hdr.biSize, sizeof masks);
        px.bpp = bpp;
        px.rmask = masks[0];
        px.gmask = masks[1];
        px.bmask = masks[2];
        const uint32_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        // Rejects masks that reach beyond a 16-bit pixel and channels with no bits at all.
        if ((px.rmask | px.gmask | px.bmask) > limit || px.rmask == 0 || px.gmask == 0 || px.bmask == 0) return nullptr;
    } else {
        return nullptr;
    }
    // Widened before abs, because the most negative 32-bit height has no positive counterpart in
    // 32 bits.
    const int64_t height = std::abs(static_cast<int64_t>(hdr.biHeight));
    // Rounds the row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes for 9 bytes of pixels.
    const int64_t pitch = (static_cast<int64_t>(hdr.biWidth) * bpp + 31) / 32 * 4;
    // Caps the allocation at 1 GiB, which also lets pitch and height fit the 32-bit fields they
    // are stored in.
    if (height > 65535 || pitch * height > (int64_t{1} << 30)) return nullptr;

    auto obj = std::make_unique<Object>();
    obj->kind = Object::kBitmap;
    Bitmap& bm = obj->bitmap;
    bm.memory.assign(static_cast<size_t>(pitch * height), 0);
    bm.widthBytes = static_cast<int32_t>(pitch);
    bm.dibHeight = hdr.biHeight;
    px.width = hdr.biWidth;
    px.height = static_cast<int32_t>(height);
    if (hdr.biHeight < 0) {
        px.bits = bm.memory.data();
        px.pitch = static_cast<int32_t>(pitch);
    } else {  // bottom-up: the first row in memory is the bottom row
        // Row 0 of `pixels` is the top of the image, which is last in memory. With 3 rows of 12
        // bytes it starts at byte 24, and the pitch of -12 brings row 2 to byte 0.
        px.bits = bm.memory.data() + (height - 1) * pitch;
        px.pitch = -static_cast<int32_t>(pitch);
    }
    bm.pixels = px;
    // The caller gets the start of the memory, in the row order its header asked for, and shares
    // it with the drawing calls. It stays valid until DeleteObject frees the bitmap.
    if (bits != nullptr) *bits = bm.memory.data();
    uintptr_t h = NewHandle();
    T().objects[h] = std::move(obj);
    return reinterpret_cast<HBITMAP>(h);
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DeviceContext* dc = FindDC(h);
    Object* o = FindObject(object);
    if (dc == nullptr || o == nullptr) return nullptr;
    if (o->kind == Object::kBrush) {
        HGDIOBJ old = dc->brush;
        dc->brush = object;
        // A context starts without a brush, so the first selection returns the new brush itself;
        // null is thus left to mean failure.
        return old != nullptr ? old : object;
    }
    if (dc->kind != DeviceContext::kMemory) return nullptr;
    // A bitmap belongs to one memory context at a time. Selecting it again where it already is
    // succeeds, and the stock bitmap may be in many contexts at once.
    if (o->bitmap.selections > 0 && dc->bitmap != object && !o->bitmap.stock) return nullptr;  // in another context
    HGDIOBJ old = dc->bitmap;
    // The old bitmap is released before the new one is counted, so reselecting the same bitmap
    // goes from 1 to 0 and back to 1.
    if (Object* prev = FindObject(old)) --prev->bitmap.selections;
    ++o->bitmap.selections;
    dc->bitmap = object;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = T().objects.find(reinterpret_cast<uintptr_t>(object));
    if (it == T().objects.end()) return FALSE;
    Object& o = *it->second;
    if (o.kind == Object::kBitmap) {
        // Reports success but keeps the bitmap, since other memory contexts may be using it and
        // new ones will.
        if (o.bitmap.stock) return TRUE;
        if (o.bitmap.selections > 0) return FALSE;
    } else {
        // Brushes carry no selection count, so each context is checked instead.
        for (auto& [h, dc] : T().contexts)
            if (dc->brush == object) return FALSE;
    }
    T().objects.erase(it);
    return TRUE;
}

bool trn2gdi::BitmapPixels(HBITMAP bitmap, Pixels& out) {
    Object* o = FindObject(ToObject(bitmap));
    // The stock bitmap is refused too, as it is not a DIB section a caller created.
    if (o == nullptr || o->kind != Object::kBitmap || o->bitmap.stock) return false;
    out = o->bitmap.pixels;
    return true;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    Object* o = FindObject(object);
    if (o == nullptr || o->kind != Object::kBitmap || out == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
    const Bitmap& bm = o->bitmap;
    BITMAP b{};
    b.bmType = 0;
    b.bmWidth = bm.pixels.width;
    b.bmHeight = bm.pixels.height;
    b.bmWidthBytes = bm.widthBytes;
    b.bmPlanes = 1;
    b.bmBitsPixel = static_cast<WORD>(bm.pixels.bpp);
    b.bmBits = const_cast<uint8_t*>(bm.memory.data());
    // Filled locally and then copied, so `out` needs no particular alignment and bytes beyond
    // sizeof(BITMAP) stay untouched.
    std::memcpy(out, &b, sizeof b);
    return static_cast<int>(sizeof b);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (rop != SRCCOPY || width < 0 || height < 0) return FALSE;
    DeviceContext* d = FindDC(dest);
    DeviceContext* s = FindDC(src);
    Pixels dp, sp;
    // Both sides must be reachable before a pixel is written. A copy clipped to nothing still
    // counts as success; it merely skips the target's Commit.
    if (!Acquire(d, dp) || !Acquire(s, sp)) return FALSE;
    RECT changed = CopyPixels(dp, x, y, sp, srcX, srcY, width, height);
    Commit(d, changed);
    return TRUE;
}

int StretchDIBits(HDC dest, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (rop != SRCCOPY || usage != DIB_RGB_COLORS || bits == nullptr || info == nullptr) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    const BITMAPINFOHEADER& hdr = info->bmiHeader;
    if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biWidth <= 0 || hdr.biHeight == 0) return 0;
    Pixels sp;
    const int bpp = hdr.biBitCount;
    if (bpp != 16 && bpp != 24 && bpp != 32) return 0;
    // BI_BITFIELDS with 24 bits matches neither this branch nor the next and fails, as in
    // CreateDIBSection.
    if (hdr.biCompression == BI_BITFIELDS && bpp != 24) {
        uint32_t masks[3];
        std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + hdr.biSize, sizeof masks);
        sp.bpp = bpp;
        sp.rmask = masks[0];
        sp.gmask = masks[1];
        sp.bmask = masks[2];
    } else if (hdr.biCompression == BI_RGB) {
        SetFormat(sp, bpp);
    } else {
        return 0;
    }
    const int32_t pitch = (hdr.biWidth * bpp + 31) / 32 * 4;
    const int32_t rows = std::abs(hdr.biHeight);
    // The caller's memory is used in place, without a copy. The cast is needed because Pixels
    // holds a writable pointer, but this block serves only as a source.
    auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    sp.width = hdr.biWidth;
    sp.height = rows;
    // Same flip as in CreateDIBSection: a bottom-up DIB is entered at its last row in memory and
    // walked backwards.
    sp.bits = hdr.biHeight < 0 ? base : base + static_cast<int64_t>(rows - 1) * pitch;
    sp.pitch = hdr.biHeight < 0 ? pitch : -pitch;

    DeviceContext* d = FindDC(dest);
    Pixels dp;
    if (!Acquire(d, dp)) return 0;
    RECT changed{0, 0, 0, 0};
    if (destWidth == srcWidth && destHeight == srcHeight) {
        changed = CopyPixels(dp, destX, destY, sp, srcX, srcY, srcWidth, srcHeight);
    } else {
        changed = StretchPixels(dp, RECT{destX, destY, destX + destWidth, destY + destHeight}, sp,
                                RECT{srcX, srcY, srcX + srcWidth, srcY + srcHeight});
    }
    Commit(d, changed);
    return rows;
}

BOOL GdiFlush() { return TRUE; }

HBRUSH CreateSolidBrush(COLORREF color) {
    auto obj = std::make_unique<Object>();
    obj->kind = Object::kBrush;
    // COLORREF keeps red in the low byte while FillPixels wants it in the high one, so red and
    // blue change places: 0x0000FF becomes 0xFF0000.
    obj->brush.rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    uintptr_t h = NewHandle();
    T().objects[h] = std::move(obj);
    return reinterpret_cast<HBRUSH>(h);
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = FindDC(h);
    Object* o = FindObject(reinterpret_cast<HGDIOBJ>(brush));
    Pixels px;
    if (rect == nullptr || o == nullptr || o->kind != Object::kBrush || !Acquire(dc, px)) return 0;
    // Uses the brush passed in; the one selected into the context plays no part.
    Commit(dc, FillPixels(px, *rect, o->brush.rgb));
    return 1;
}

int GetDeviceCaps(HDC h, int index) {
    DeviceContext* dc = FindDC(h);
    if (dc == nullptr) return 0;
    int32_t w = 0, hgt = 0, bpp = 0;
    if (dc->kind == DeviceContext::kDisplay) {
        trn2user::DesktopSize(w, hgt);
        bpp = 32;
    } else {
        Pixels px;
        // If the pixels cannot be reached, size and depth stay 0. A memory context that still
        // holds the stock bitmap reports 1 x 1 at 32 bits.
        if (Acquire(dc, px)) { w = px.width; hgt = px.height; bpp = px.bpp; }
    }
    switch (index) {
    case HORZRES: return w;
    case VERTRES: return hgt;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        // Asked of the target directly, so the density is available even when Acquire fails.
        return dc->kind == DeviceContext::kTarget && dc->target ? dc->target->PixelsPerInch(index == LOGPIXELSY) : 96;
    default: return 0;
    }
}
