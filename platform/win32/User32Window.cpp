// Window classes and windows on SDL windows: creation, placement, showing and activation,
// painting and device contexts, and how frames reach the screen.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/win32/Gdi32.h"
#include "platform/win32/Gdi32Internal.h"
#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

// All windows and classes live here for the whole process. Windows refer to their class by raw
// pointer, so a class must outlive its windows, while outside code refers to windows by handle,
// which is the map key.
struct State {
    std::vector<std::unique_ptr<WindowClass>> classes;
    // FindClass can look a class up by this number as well as by name; the counter only goes up,
    // even across ResetWindows.
    ATOM nextAtom = 0xC000;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;  // in creation order
    // Raised by 0x10 before each use, so the first handle is 0x10010. Because handles grow, the
    // map's key order is also creation order, and a stale handle does not come to mean a newer
    // window.
    uintptr_t nextHandle = 0x10000;
    HWND foreground = nullptr;
    bool appActive = false;
    std::vector<std::pair<int, std::function<void(HWND, bool)>>> hooks;
    int nextHook = 1;
};

// Built on the first call, so the state is ready even when another file's static initialiser gets
// here first.
State& S() {
    static State s;
    return s;
}

// A name whose high bits are all zero is taken as a class atom and compared as a number; any other
// is a string matched without regard to case. A null name would count as atom 0, so callers test
// for null first.
WindowClass* FindClass(LPCSTR name) {
    for (auto& c : S().classes) {
        if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                 : strcasecmp(c->name.c_str(), name) == 0)
            return c.get();
    }
    return nullptr;
}

// Works the answer out afresh from all living windows: one that refuses suspend is enough to block
// the saver, and destroying the last such window allows it again. Without SDL video there is
// nothing to set.
void UpdateScreenSaver() {
    bool refuse = false;
    for (auto& [h, w] : S().windows) refuse = refuse || w->refusesSuspend;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (refuse) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

void NotifyHooks(HWND hwnd, bool active) {
    auto hooks = S().hooks;  // a hook may remove itself
    for (auto& [id, fn] : hooks) fn(hwnd, active);
}

// Asks the window procedure for its size limits and hands them to SDL. The message speaks of outer
// sizes and SDL of client sizes, so the frame is taken off: with a thick frame and caption the
// insets add up to 8 by 30, so the default minimum of 112 by 27 becomes 104 by -3, and the clamp
// lifts the height to 1.
void ApplyLimits(Window* w) {
    if (w->sdl == nullptr || w->exclusive || (w->style & WS_THICKFRAME) == 0) return;
    int32_t dw, dh;
    DesktopSize(dw, dh);
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {dw, dh};
    mmi.ptMinTrackSize = {112, 27};
    mmi.ptMaxTrackSize = {dw + 12, dh + 12};
    SendMessageA(w->handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The handler may have destroyed the window, which would leave w dangling.
    if (Find(w->handle) == nullptr) return;
    RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
    const int extraW = in.left + in.right, extraH = in.top + in.bottom;
    // The limits bound what the user can drag; a window placed smaller by its program stays so.
    RECT c = ClientRectOnScreen(*w);
    // At least 1, because std::clamp below needs its upper bound to be no less than its lower one.
    const int cw = std::max<int>(1, c.right - c.left), ch = std::max<int>(1, c.bottom - c.top);
    SDL_SetWindowMinimumSize(w->sdl, std::clamp(static_cast<int>(mmi.ptMinTrackSize.x) - extraW, 1, cw),
                             std::clamp(static_cast<int>(mmi.ptMinTrackSize.y) - extraH, 1, ch));
    SDL_SetWindowMaximumSize(w->sdl, std::max(cw, static_cast<int>(mmi.ptMaxTrackSize.x) - extraW),
                             std::max(ch, static_cast<int>(mmi.ptMaxTrackSize.y) - extraH));
}

// Moves and sizes the SDL window to match w->rect. The SDL window covers just the client area, so
// the frame insets come off first. An exclusive window is left alone, since it covers the desktop
// while w->rect keeps its ordinary place.
void SyncSdlPlacement(Window* w) {
    if (w->sdl == nullptr || w->exclusive) return;
    RECT c = ClientRectOnScreen(*w);
    int x, y, cw, ch;
    // Comparing with what SDL reports keeps an unchanged position or size from causing a needless
    // request.
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    const int nw = std::max<int>(1, c.right - c.left), nh = std::max<int>(1, c.bottom - c.top);
    if (x != c.left || y != c.top) SDL_SetWindowPosition(w->sdl, c.left, c.top);
    if (cw != nw || ch != nh) {
        int minW, minH, maxW, maxH;
        SDL_GetWindowMinimumSize(w->sdl, &minW, &minH);
        SDL_GetWindowMaximumSize(w->sdl, &maxW, &maxH);
        // SDL clamps a new size to the window's limits, so these are loosened first: with a
        // minimum width of 104, a program asking for 80 would otherwise get 104.
        if (minW > nw || minH > nh) SDL_SetWindowMinimumSize(w->sdl, std::min(minW, nw), std::min(minH, nh));
        // A maximum of 0 means that SDL has no limit set, and it must stay that way.
        if (maxW > 0 && (maxW < nw || maxH < nh)) SDL_SetWindowMaximumSize(w->sdl, std::max(maxW, nw), std::max(maxH, nh));
        SDL_SetWindowSize(w->sdl, nw, nh);
    }
}

// A device context on a window's client area; drawing is shown when the call ends.
class WindowTarget : public trn2gdi::Target {
public:
    // Keeps the handle and not the Window pointer, so a context that outlives its window finds
    // nothing instead of reading freed memory.
    explicit WindowTarget(HWND hwnd) : hwnd_(hwnd) {}

    // Lends out the window's own 32-bit buffer. The pixels belong to the window and not to the
    // context, so what one context drew is still there for the next. A changed client size starts
    // a new buffer filled with zeros, and an empty client area gives no target.
    bool Acquire(trn2gdi::Pixels& out) override {
        Window* w = Find(hwnd_);
        if (w == nullptr) return false;
        RECT c = ClientRectOnScreen(*w);
        const int32_t cw = c.right - c.left, ch = c.bottom - c.top;
        if (cw <= 0 || ch <= 0) return false;
        if (w->clientBufferWidth != cw || w->clientBufferHeight != ch) {
            w->client.assign(static_cast<size_t>(cw) * ch, 0);
            w->clientBufferWidth = cw;
            w->clientBufferHeight = ch;
        }
        out.bits = reinterpret_cast<uint8_t*>(w->client.data());
        out.width = cw;
        out.height = ch;
        out.pitch = cw * 4;
        trn2gdi::SetFormat(out, 32);
        return true;
    }

    // The rectangle is not needed, because Present compares the whole buffer with the last frame
    // and finds the changed part itself.
    void Commit(const RECT&) override {
        Window* w = Find(hwnd_);
        if (w == nullptr || w->exclusive) return;  // DirectDraw shows that window itself
        Present(hwnd_, w->client.data(), w->clientBufferWidth, w->clientBufferHeight, w->clientBufferWidth * 4, 32);
    }

private:
    HWND hwnd_;
};

// The texture goes before its renderer and the renderer before its window, since destroying a
// renderer also frees its textures. Clearing the pointers makes a second call do nothing.
void DestroySdl(Window* w) {
    if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
    if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
    if (w->sdl != nullptr) SDL_DestroyWindow(w->sdl);
    w->texture = nullptr;
    w->renderer = nullptr;
    w->sdl = nullptr;
}

// Makes the renderer when it is first needed and keeps it until DestroySdl. SDL reads the vsync
// hint at creation, so it has to be set beforehand. If SDL's own choice of driver fails, the
// software renderer is tried before giving up.
bool EnsureRenderer(Window* w) {
    if (w->sdl == nullptr) return false;
    if (w->renderer == nullptr) {
        // On a real display a present waits for the display's refresh where the renderer can.
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, Headless() ? "0" : "1");
        LostDisplayGuard guard(w->sdl);
        w->renderer = SDL_CreateRenderer(w->sdl, -1, 0);
        if (w->renderer == nullptr) w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
        if (w->renderer == nullptr) return false;
    }
    return true;
}

void DrawTexture(Window* w) {
    // The copy covers the whole output when the aspects agree; otherwise the bars are cleared.
    int ow = 0, oh = 0;
    // Cross-multiplying compares the aspects without rounding, in 64 bits so it can't overflow. A
    // 640x480 texture on 1280x960 gives 614400 on both sides and needs no clear; on 1920x1080 it
    // gives 921600 against 691200, so there are bars. A failed size query clears too.
    if (SDL_GetRendererOutputSize(w->renderer, &ow, &oh) != 0 ||
        static_cast<int64_t>(ow) * w->textureHeight != static_cast<int64_t>(oh) * w->textureWidth) {
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
    }
    // With no target rectangle the copy fills the logical size set in Present, and SDL scales and
    // centres that in the output.
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
}

// 1-5-5-5 to 0x00RRGGBB, each channel c becoming c * 255 / 31 (as SDL converts it); bit 15
// is ignored.
const uint32_t* WideningTable() {
    // Built once, on the first call. It has an entry for each 16-bit value, so a pixel can index
    // it without a range check. For example 0x7FFF has 31 in each channel and becomes 0xFFFFFF,
    // and a channel of 16 becomes 4080 / 31 = 131.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t v = 0; v < t.size(); ++v) {
            const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            t[v] = (r * 255 / 31) << 16 | (g * 255 / 31) << 8 | b * 255 / 31;
        }
        return t;
    }();
    return table.data();
}

// n 1-5-5-5 pixels to 0x00RRGGBB, exactly as the table widens them; eight at a time where the
// processor has SSE2 (for a 5-bit c, c * 255 / 31 is (c * 1053) >> 7).
void WidenRow(const uint8_t* s, uint32_t* d, int n, const uint32_t* table) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i five = _mm_set1_epi16(31), scale = _mm_set1_epi16(1053);
    const auto channel = [&](__m128i v, int shift) {
        // The largest product is 31 * 1053 = 32643, which fits in 16 bits, so the low half of the
        // multiplication is the whole result. Shifted by 7 it gives 255, and a channel of 16 gives
        // 16848 >> 7 = 131, as in the table.
        return _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, shift), five), scale), 7);
    };
    for (; x + 8 <= n; x += 8) {
        // The load is unaligned because a changed span can begin at any pixel.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
        // Each 16-bit lane now holds green over blue. Interleaving it with the red lanes puts red
        // in the upper half of each 32-bit pixel: the low unpack makes pixels 0 to 3 and the high
        // one pixels 4 to 7.
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(channel(v, 5), 8), channel(v, 0));
        const __m128i r = channel(v, 10);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_unpacklo_epi16(gb, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 4), _mm_unpackhi_epi16(gb, r));
    }
#endif
    // Takes the up to seven pixels left over, or the whole row where there is no SSE2.
    for (; x < n; ++x) {
        uint16_t v;
        std::memcpy(&v, s + 2 * x, 2);
        d[x] = table[v];
    }
}

// First and one past the last byte where rows a and b differ, in whole pixels of `bytes`;
// false when they are the same.
bool ChangedSpan(const uint8_t* a, const uint8_t* b, size_t row, size_t bytes, size_t& from, size_t& to) {
    // This test is also what lets the byte loops below run without a bound: once the rows are
    // known to differ, each scan must stop at a differing byte.
    if (std::memcmp(a, b, row) == 0) return false;
    size_t lo = 0;
    while (lo + 8 <= row && std::memcmp(a + lo, b + lo, 8) == 0) lo += 8;
    while (a[lo] == b[lo]) ++lo;
    size_t hi = row;
    while (hi >= lo + 8 && std::memcmp(a + hi - 8, b + hi - 8, 8) == 0) hi -= 8;
    while (a[hi - 1] == b[hi - 1]) --hi;
    // Widens the byte span outward to whole pixels. With 2-byte pixels and differences from byte 5
    // to byte 8, lo is 5 and hi is 9, so from becomes 4 and to becomes 10, which is pixels 2 to 4.
    from = lo / bytes * bytes;
    to = (hi + bytes - 1) / bytes * bytes;
    return true;
}

}  // namespace

// Starts SDL video on first need and falls back to the dummy driver when no real one opens.
// Success therefore does not mean there is a screen, which Headless tells. If the dummy fails as
// well, that is remembered and later calls don't try again.
bool EnsureVideo() {
    static bool failed = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (failed) return false;
    // The screen saver stays allowed unless a window refuses to let the system sleep.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Scaled frames use nearest-pixel sampling, so pixels stay sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "video: %s; running without a display\n", SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            failed = true;
            return false;
        }
    }
    return true;
}

// Also true before video has been started, so a caller that wants the real answer calls
// EnsureVideo first.
bool Headless() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0;
}

// May start video as a side effect. When no display mode can be had, 1024x768 stands in, so
// callers always get a usable size.
void DesktopSize(int32_t& width, int32_t& height) {
    SDL_DisplayMode mode;
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = 1024;
        height = 768;
    }
}

// The oldest window still alive, since the map runs in creation order.
HWND MainWindow() { return S().windows.empty() ? nullptr : S().windows.begin()->second->handle; }

// The pointer is good only until the window is destroyed, and a message handler can do that. Code
// that sends a message therefore keeps the handle and looks it up again before touching the
// window.
Window* Find(HWND hwnd) {
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == S().windows.end() ? nullptr : it->second.get();
}

// The one place that decides how thick the frame is; window placement, client coordinates and
// AdjustWindowRectEx all rest on it. A thick frame with caption and menu has 4 + 22 + 20 = 46 at
// the top and 4 on the other sides.
RECT FrameInsets(DWORD style, DWORD, bool hasMenu) {
    RECT r{0, 0, 0, 0};
    int border = 0;
    if (style & WS_THICKFRAME) border = 4;
    else if (style & WS_BORDER) border = 1;
    r.left = r.right = r.bottom = border;
    r.top = border;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so both must be present; a plain bit
    // test would give every bordered window a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += 22;
    if (hasMenu) r.top += 20;
    return r;
}

RECT ClientRectOnScreen(const Window& w) {
    RECT in = FrameInsets(w.style, w.exStyle, w.menu != nullptr);
    RECT c{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
    // A window smaller than its frame gets an empty client area and not a negative one: from 100
    // to 106 with a thick frame, left is 104 and right would be 102, so right becomes 104.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// Gives a window its outer rectangle and menu in one step, then reports what changed in the client
// area. Adding a menu to a window that stays put still moves the client top down by 20 and makes
// it 20 lower in height, so both WM_MOVE and WM_SIZE are sent. They go out after the SDL window
// has been placed.
void Place(Window* w, const RECT& outer, HMENU menu) {
    const HWND h = w->handle;
    const RECT before = ClientRectOnScreen(*w);
    w->rect = outer;
    w->menu = menu;
    const RECT after = ClientRectOnScreen(*w);
    SyncSdlPlacement(w);
    if (before.left != after.left || before.top != after.top)
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(after.left), static_cast<WORD>(after.top)));
    if (Find(h) == nullptr) return;
    if (before.right - before.left != after.right - after.left || before.bottom - before.top != after.bottom - after.top) {
        w->invalid = true;
        SendMessageA(h, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(after.right - after.left), static_cast<WORD>(after.bottom - after.top)));
    }
}

// Gives the oldest visible window that needs painting. It changes nothing, so the same window
// comes back until BeginPaint or ValidateRect clears its flag.
Window* WindowToPaint(HWND filter) {
    for (auto& [k, w] : S().windows)
        if (w->visible && w->invalid && (filter == nullptr || filter == w->handle)) return w.get();
    return nullptr;
}

// Runs the hand-over in order: the old window loses activation and focus, all windows hear that
// the application is active, then this one becomes the foreground and gains activation and focus.
// Activating the window that is already in front sends nothing.
void ActivateWindow(Window* w) {
    State& s = S();
    const HWND h = w->handle;
    if (s.foreground == h && s.appActive) return;
    const HWND prev = s.foreground;
    if (prev != nullptr && prev != h && Find(prev) != nullptr) {
        SendMessageA(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(h));
        SendMessageA(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    }
    if (!s.appActive) {
        s.appActive = true;
        // The handles are copied first because a handler may destroy windows while the loop runs;
        // those gone by their turn are skipped.
        std::vector<HWND> all;
        for (auto& [k, win] : s.windows) all.push_back(win->handle);
        for (HWND other : all)
            if (Find(other) != nullptr) SendMessageA(other, WM_ACTIVATEAPP, TRUE, 0);
    }
    if (Find(h) == nullptr) return;
    // Set only now, so while the old window handles its messages GetForegroundWindow still returns
    // it.
    s.foreground = h;
    SendMessageA(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(prev));
    if (Find(h) != nullptr) SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    if (Find(h) != nullptr && w->sdl != nullptr) SDL_RaiseWindow(w->sdl);
    NotifyHooks(h, true);
}

// The counterpart of ActivateWindow, for when no window of the application is in front any more.
// Here the foreground is cleared before the messages, so handlers already see none.
void DeactivateApp() {
    State& s = S();
    if (!s.appActive && s.foreground == nullptr) return;
    const HWND prev = s.foreground;
    s.foreground = nullptr;
    if (prev != nullptr && Find(prev) != nullptr) {
        SendMessageA(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        if (Find(prev) != nullptr) SendMessageA(prev, WM_KILLFOCUS, 0, 0);
    }
    if (s.appActive) {
        s.appActive = false;
        std::vector<HWND> all;
        for (auto& [k, win] : s.windows) all.push_back(win->handle);
        for (HWND other : all)
            if (Find(other) != nullptr) SendMessageA(other, WM_ACTIVATEAPP, FALSE, 0);
    }
    ClearInputState();
    if (prev != nullptr) NotifyHooks(prev, false);
}

// Ids start at 1 and are not reused. ResetWindows drops the hooks but not the counter, so an id
// kept from before cannot remove a later hook.
int AddActivationHook(std::function<void(HWND, bool)> hook) {
    int id = S().nextHook++;
    S().hooks.emplace_back(id, std::move(hook));
    return id;
}

void RemoveActivationHook(int id) {
    auto& hooks = S().hooks;
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [id](auto& p) { return p.first == id; }), hooks.end());
}

// Both window contexts and whole-frame callers end here. The frame is compared with the stored
// one, the changed rectangle is copied into the store, and the same rectangle is uploaded from the
// store to the texture and shown. The caller's pixels are not needed after the call. Depths other
// than 16 and 32 are ignored.
void Present(HWND hwnd, const void* pixels, int32_t width, int32_t height, int32_t pitch, int32_t bpp) {
    Window* w = Find(hwnd);
    if (w == nullptr || pixels == nullptr || width <= 0 || height <= 0 || (bpp != 16 && bpp != 32)) return;
    // The last frame shown stays in `shown`: this frame is compared with it, and only the
    // rectangle around what changed is copied there, widened into the texture and uploaded.
    User32Test::Frame& f = w->shown;
    const size_t bytes = static_cast<size_t>(bpp / 8);
    const size_t row = static_cast<size_t>(width) * bytes;
    const auto* src = static_cast<const uint8_t*>(pixels);
    const bool sameShape = f.width == width && f.height == height && f.bpp == bpp && f.bytes.size() == row * height;
    // An empty span to begin with, the wrong way round so that the first changed row sets all four
    // edges through min and max. If no row changes, bottom stays 0.
    size_t left = row, right = 0;
    int32_t top = height, bottom = 0;
    if (!sameShape) {
        f.width = width;
        f.height = height;
        f.bpp = bpp;
        f.bytes.resize(row * height);
        left = 0;
        right = row;
        top = 0;
        bottom = height;
        // The store has no padding between rows, whatever the caller's pitch is.
        for (int32_t y = 0; y < height; ++y) std::memcpy(&f.bytes[row * y], src + static_cast<int64_t>(y) * pitch, row);
    } else {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = src + static_cast<int64_t>(y) * pitch;
            uint8_t* d = &f.bytes[row * y];
            size_t from, to;
            if (!ChangedSpan(s, d, row, bytes, from, to)) continue;
            std::memcpy(d + from, s + from, to - from);
            // Grows one rectangle around all changes. In 32-bit pixels, bytes 20 to 28 in row 2
            // and bytes 4 to 8 in row 9 give left 4, right 28, top 2 and bottom 10, uploaded as 6
            // by 8 pixels at (1, 2).
            left = std::min(left, from);
            right = std::max(right, to);
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    // Counts each accepted frame, also one that changed nothing or can't be drawn for want of a
    // renderer.
    ++f.serial;

    // The frame is already stored here. Should a renderer appear later, its new texture is filled
    // from the store in full, so nothing is lost.
    if (!EnsureRenderer(w)) return;
    // The texture has the same format for both depths, so a change of depth needs a full upload
    // but no new texture.
    const uint32_t format = SDL_PIXELFORMAT_RGB888;
    if (w->texture == nullptr || w->textureWidth != width || w->textureHeight != height) {
        if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
        w->texture = SDL_CreateTexture(w->renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (w->texture == nullptr) return;
        SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
        w->textureWidth = width;
        w->textureHeight = height;
        w->textureFormat = format;
        // From here on SDL scales the picture to the window and keeps its aspect.
        SDL_RenderSetLogicalSize(w->renderer, width, height);
        // Zero marks a texture that does not hold a whole current frame; it forces a full upload
        // below and keeps ShowAgain from drawing it.
        w->textureBpp = 0;
    }
    if (w->textureBpp != bpp) {  // a new texture, or frames of another depth: all of it again
        w->textureBpp = bpp;
        left = 0;
        right = row;
        top = 0;
        bottom = height;
    }
    if (bottom <= top) return;  // the window shows this frame already

    const int x0 = static_cast<int>(left / bytes), x1 = static_cast<int>(right / bytes);
    const SDL_Rect rect{x0, top, x1 - x0, bottom - top};
    void* locked = nullptr;
    int lockedPitch = 0;
    // Locked memory is for writing only and may hold anything, so each pixel of the rectangle has
    // to be written before the unlock.
    if (SDL_LockTexture(w->texture, &rect, &locked, &lockedPitch) != 0) {
        w->textureBpp = 0;  // the texture missed this change: the next frame goes up whole
        return;
    }
    const uint32_t* widen = WideningTable();
    for (int32_t y = top; y < bottom; ++y) {
        // The locked pointer stands at the rectangle's corner and not at the texture's, hence y -
        // top here, while the store is read at full row and left offsets.
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + static_cast<int64_t>(y - top) * lockedPitch);
        const uint8_t* s = &f.bytes[row * y + left];
        if (bpp == 32) {
            // 32-bit frames already have the texture's layout and are copied as they are.
            std::memcpy(d, s, right - left);
        } else {
            WidenRow(s, d, rect.w, widen);
        }
    }
    SDL_UnlockTexture(w->texture);
    // Counts uploads only, unlike serial, so the two together show how many frames needed no work.
    // The rectangle kept with it is left, top, right and bottom, the last two exclusive.
    ++f.uploads;
    f.uploaded[0] = x0;
    f.uploaded[1] = top;
    f.uploaded[2] = x1;
    f.uploaded[3] = bottom;
    DrawTexture(w);
    SDL_RenderPresent(w->renderer);
}

// Puts the current texture on the screen again without a new frame. Present would return early for
// an unchanged frame and so cannot do this.
void ShowAgain(Window* w) {
    if (w == nullptr || w->renderer == nullptr || w->texture == nullptr || w->textureBpp == 0) return;
    DrawTexture(w);
    SDL_RenderPresent(w->renderer);
}

void EnterExclusive(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || w->exclusive) return;
    // Set before the SDL calls, and also when there is no SDL window, so that from now on
    // ApplyLimits, SyncSdlPlacement and context drawing leave the window alone. w->rect is not
    // touched and is what LeaveExclusive goes back to.
    w->exclusive = true;
    if (w->sdl == nullptr) return;
    // Cover the desktop as a window first: without a window manager the full-screen request
    // alone leaves the window at its old size.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        // A minimum larger than the desktop would otherwise keep the window from fitting it.
        SDL_SetWindowMinimumSize(w->sdl, 1, 1);
        SDL_SetWindowPosition(w->sdl, bounds.x, bounds.y);
        SDL_SetWindowSize(w->sdl, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void LeaveExclusive(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr || !w->exclusive) return;
    // Must be cleared before SyncSdlPlacement, which skips exclusive windows and would leave this
    // one at desktop size.
    w->exclusive = false;
    if (w->sdl != nullptr) SDL_SetWindowFullscreen(w->sdl, 0);
    SyncSdlPlacement(w);
}

void ResetWindows() {
    State& s = S();
    // Takes the first window anew each time, since destroying one can make its handler destroy
    // others.
    while (!s.windows.empty()) {
        HWND h = s.windows.begin()->second->handle;
        DestroyWindow(h);
        if (Find(h) != nullptr) {  // destroyed already by its own messages, or stuck: drop it
            DestroySdl(Find(h));
            s.windows.erase(reinterpret_cast<uintptr_t>(h));
        }
    }
    // Only after the windows are gone, because they point at their classes.
    s.classes.clear();
    s.foreground = nullptr;
    s.appActive = false;
    s.hooks.clear();
    UpdateScreenSaver();
}

}  // namespace trn2user

using namespace trn2user;

// Tells whether the program can really be seen. A driver named by the environment or by a hint is
// accepted unchecked, since someone chose it. Otherwise the driver must be one of those listed,
// because EnsureVideo also succeeds on the dummy driver.
bool OpenScreen(std::string& why) {
    for (const char* asked : {static_cast<const char*>(SDL_getenv("SDL_VIDEODRIVER")), SDL_GetHint(SDL_HINT_VIDEODRIVER)})
        if (asked != nullptr && *asked != '\0') return true;
    if (EnsureVideo()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        for (const char* shows : {"x11", "wayland", "KMSDRM"})
            if (driver != nullptr && strcasecmp(driver, shows) == 0) return true;
    }
    const char* display = SDL_getenv("DISPLAY");
    why = display != nullptr && *display != '\0' ? std::string("no display could be opened (DISPLAY is ") + display + ")"
                                                 : std::string("no display could be opened (DISPLAY is not set)");
    // Closes what EnsureVideo may have opened, so a failed check leaves no video running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

// Returns 0 for a missing name or procedure, for an atom given as name, and for a name already
// taken in any letter case. Classes are held by pointer, so those that windows refer to stay put
// when the vector grows.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr || IS_INTRESOURCE(wc->lpszClassName))
        return 0;
    if (FindClass(wc->lpszClassName) != nullptr) return 0;  // already registered
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->atom = S().nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    // Read before the move, after which c is empty.
    ATOM atom = c->atom;
    S().classes.push_back(std::move(c));
    return atom;
}

// Refused while any window uses the class, as those windows would be left with a dangling pointer.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    WindowClass* c = className != nullptr ? FindClass(className) : nullptr;
    if (c == nullptr) return FALSE;
    for (auto& [h, w] : S().windows)
        if (w->cls == c) return FALSE;  // still in use
    auto& v = S().classes;
    v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
    return TRUE;
}

// The name handed back is the caller's own pointer, and the fields the class does not store come
// back as zero or null.
BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
    WindowClass* c = className != nullptr ? FindClass(className) : nullptr;
    if (c == nullptr || out == nullptr) return FALSE;
    *out = WNDCLASSA{c->style, c->proc, 0, 0, c->instance, c->icon, c->cursor, nullptr, nullptr, className};
    return TRUE;
}

// Builds the window, enters it in the map and then sends its first messages in a fixed order: size
// limits, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, the suspend question, and last the showing. A
// handler may destroy the window at any of these, so the handle is looked up after each and null
// is returned if it is gone.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowClass* cls = className != nullptr ? FindClass(className) : nullptr;
    if (cls == nullptr) return nullptr;
    const bool popup = (style & WS_POPUP) != 0;
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    // Visibility is kept in its own flag, which ShowWindow sets; GetWindowLongA puts the bit back
    // into the style it reports.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->title = windowName != nullptr ? windowName : "";
    w->menu = menu;
    // x alone decides: when it is the default, the given y is ignored. Width and height work the
    // same way below.
    if (x == CW_USEDEFAULT) {
        x = popup ? 0 : 64;
        y = popup ? 0 : 64;
    }
    if (width == CW_USEDEFAULT) {
        if (popup) {
            width = height = 0;
        } else {
            // The default is a client area of 640x480 with the frame added, so a thick frame with
            // caption makes the window 648 by 510.
            RECT r{0, 0, 640, 480};
            AdjustWindowRectEx(&r, style, menu != nullptr, exStyle);
            width = r.right - r.left;
            height = r.bottom - r.top;
        }
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};

    const HWND h = reinterpret_cast<HWND>(S().nextHandle += 0x10);
    w->handle = h;
    WatchEndRequests();
    if (EnsureVideo()) {
        RECT c = ClientRectOnScreen(*w);
        // Hidden until ShowWindow, so the window procedure can set itself up before anything is
        // seen.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (popup) flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        w->sdl = SDL_CreateWindow(w->title.c_str(), c.left, c.top, std::max<int>(1, c.right - c.left),
                                  std::max<int>(1, c.bottom - c.top), flags);
        // The window lives on without an SDL window; code that uses w->sdl tests it for null.
        if (w->sdl == nullptr) std::fprintf(stderr, "window: %s\n", SDL_GetError());
        else SDL_SetWindowData(w->sdl, "trn2.hwnd", h);
    }
    Window* win = w.get();
    // Entered before the first message, because a handler finds its window through the map. The
    // object itself does not move, so win stays good.
    S().windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
    ApplyIcon(win);

    ApplyLimits(win);
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className, exStyle};
    if (Find(h) == nullptr) return nullptr;
    // A 0 from WM_NCCREATE or a -1 from WM_CREATE calls the creation off, and a refusal of the
    // first keeps the second from being sent.
    if (SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 || Find(h) == nullptr ||
        SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || Find(h) == nullptr) {
        if (Find(h) != nullptr) DestroyWindow(h);
        return nullptr;
    }
    RECT c = ClientRectOnScreen(*win);
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    if (Find(h) == nullptr) return nullptr;
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(c.left), static_cast<WORD>(c.top)));
    if (Find(h) == nullptr) return nullptr;
    // The system asks whether it may suspend; a window that refuses keeps the display awake.
    win->refusesSuspend = SendMessageA(h, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0) == BROADCAST_QUERY_DENY;
    if (Find(h) == nullptr) return nullptr;
    UpdateScreenSaver();
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return Find(h) != nullptr ? h : nullptr;
}

// Sends WM_DESTROY and WM_NCDESTROY while the handle still works, then frees everything. Either
// handler may finish the destruction itself, which counts as success. The window owns its menu, so
// that goes too.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    if (S().foreground == hwnd) S().foreground = nullptr;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if (Find(hwnd) == nullptr) return TRUE;
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    w = Find(hwnd);
    if (w == nullptr) return TRUE;
    // Done before the handle leaves the map, so no queued message is left for a window that is
    // gone.
    DropMessagesOf(hwnd);
    if (w->menu != nullptr) DestroyMenu(w->menu);
    DestroySdl(w);
    S().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    // This may have been the last window refusing suspend.
    UpdateScreenSaver();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

// Returns whether the window was visible before, not whether the call worked. Showing a window
// that is already visible sends no messages and does not activate it.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    const bool was = w->visible;
    if (cmdShow == SW_MINIMIZE) {
        w->iconic = true;
        if (w->sdl != nullptr) SDL_MinimizeWindow(w->sdl);
        if (S().foreground == hwnd) DeactivateApp();
        if (was) return TRUE;
    } else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) {
        if (w->iconic && w->sdl != nullptr) SDL_RestoreWindow(w->sdl);
        w->iconic = false;
    }
    if (cmdShow == SW_HIDE) {
        if (!was) return FALSE;
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if ((w = Find(hwnd)) == nullptr) return TRUE;
        w->visible = false;
        if (w->sdl != nullptr) SDL_HideWindow(w->sdl);
        if (S().foreground == hwnd) DeactivateApp();
        return TRUE;
    }
    if (was) return TRUE;
    // Sent before the flag changes, so the handler still sees the window as hidden; hiding works
    // the same way round.
    SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if ((w = Find(hwnd)) == nullptr) return FALSE;
    w->visible = true;
    w->everShown = true;
    w->invalid = true;
    ApplyLimits(w);
    // The renderer (a GL context, its shaders compiled on a first start) is made while the
    // window is still unmapped, so the window does not stand black on the screen meanwhile.
    if (w->sdl != nullptr) EnsureRenderer(w);
    if (w->sdl != nullptr) SDL_ShowWindow(w->sdl);
    ActivateWindow(w);
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->visible;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->iconic;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    Place(w, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, w->menu);
    // Place sent messages, so the window may be gone by now.
    if (repaint && (w = Find(hwnd)) != nullptr) w->invalid = true;
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    RECT c = ClientRectOnScreen(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    Window* w = Find(hwnd);
    if (w == nullptr || pt == nullptr) return FALSE;
    RECT c = ClientRectOnScreen(*w);
    pt->x += c.left;
    pt->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    Window* w = Find(hwnd);
    if (w == nullptr || pt == nullptr) return FALSE;
    RECT c = ClientRectOnScreen(*w);
    pt->x -= c.left;
    pt->y -= c.top;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu) { return AdjustWindowRectEx(rect, style, hasMenu, 0); }

// The reverse of ClientRectOnScreen, from the same insets: a client area of 0, 0, 640, 480 with a
// thick frame and caption becomes -4, -26, 644, 484.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle) {
    if (rect == nullptr) return FALSE;
    RECT in = FrameInsets(style, exStyle, hasMenu != FALSE);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    w->title = text != nullptr ? text : "";
    if (w->sdl != nullptr) SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    Window* w = Find(hwnd);
    if (w == nullptr || buffer == nullptr || size <= 0) return 0;
    // Leaves room for the terminator, which the result does not count: "Window" in a buffer of 4
    // gives "Win" and returns 3.
    const int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
    std::memcpy(buffer, w->title.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

LONG_PTR GetWindowLongA(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
    case GWL_USERDATA: return w->userData;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default: return 0;
    }
}

// Only the user data can be set; other indexes change nothing and return 0.
LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (w == nullptr || index != GWL_USERDATA) return 0;
    LONG_PTR old = w->userData;
    w->userData = value;
    return old;
}

ULONG_PTR GetClassLongA(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (index) {
    case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCL_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->icon);
    case GCL_HICONSM: return reinterpret_cast<ULONG_PTR>(w->cls->iconSmall);
    default: return 0;
    }
}

// Changes the class and so all of its windows. A new icon is applied at once to each of them,
// whether or not it is the window named here.
ULONG_PTR SetClassLongA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    WindowClass* c = w->cls;
    ULONG_PTR old = GetClassLongA(hwnd, index);
    switch (index) {
    case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); break;
    case GCL_HICONSM: c->iconSmall = reinterpret_cast<HICON>(value); break;
    default: return 0;
    }
    if (index != GCL_HCURSOR)
        for (auto& [h, other] : S().windows)
            if (other->cls == c) ApplyIcon(other.get());
    return old;
}

// A hidden window is raised but not activated, so it cannot take the foreground before it is
// shown.
BOOL BringWindowToTop(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    if (w->sdl != nullptr) SDL_RaiseWindow(w->sdl);
    if (w->visible) ActivateWindow(w);
    return TRUE;
}

HWND GetForegroundWindow() { return S().foreground; }

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    ActivateWindow(w);
    return TRUE;
}

// The rectangle is ignored: a window is either wholly in need of painting or not at all.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    w->invalid = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Find(hwnd);
    if (w == nullptr) return FALSE;
    RECT c = ClientRectOnScreen(*w);
    // The update region is kept whole: only a rectangle covering the client area empties it.
    if (rect == nullptr || (rect->left <= 0 && rect->top <= 0 && rect->right >= c.right - c.left && rect->bottom >= c.bottom - c.top))
        w->invalid = false;
    return TRUE;
}

// Clearing the flag here is what takes the window off WindowToPaint's list. The paint rectangle is
// always the whole client area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Find(hwnd);
    if (w == nullptr || ps == nullptr) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    ps->hdc = GetDC(hwnd);
    GetClientRect(hwnd, &ps->rcPaint);
    w->invalid = false;
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps != nullptr && ps->hdc != nullptr) ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd == nullptr) return CreateDCA("DISPLAY", nullptr, nullptr, nullptr);  // the whole screen
    if (Find(hwnd) == nullptr) return nullptr;
    // Each call makes a new context, and so ReleaseDC deletes it. The pixels stay with the window.
    return trn2gdi::CreateTargetDC(std::make_shared<WindowTarget>(hwnd));
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

// There is one monitor, whatever handle is given, and its work area is the whole desktop.
BOOL GetMonitorInfoA(HMONITOR, MONITORINFO* info) {
    if (info == nullptr || info->cbSize < sizeof(MONITORINFO)) return FALSE;
    int32_t w, h;
    DesktopSize(w, h);
    info->rcMonitor = RECT{0, 0, w, h};
    info->rcWork = info->rcMonitor;
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

// ---- test interface: windows and frames ----

namespace User32Test {

void UseHeadlessVideo() {
    // SDL reads this hint when video starts, so the call must come before that. A driver set in
    // the environment wins.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
}

// Returns the raw stored value, 16-bit pixels not widened; outside the frame it is 0. At (1, 2) in
// a 16-bit frame 4 wide, the offset is (2 * 4 + 1) * 2 = 18.
uint32_t Frame::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t at = (static_cast<size_t>(y) * width + x) * (bpp / 8);
    if (bpp == 16) return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8);
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

Frame ShownFrame(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr ? w->shown : Frame{};
}

// Draws the texture and reads the result back, bars included, without presenting it. An empty
// result leaves width and height at 0.
std::vector<uint32_t> RenderedPixels(HWND hwnd, int32_t& width, int32_t& height) {
    width = height = 0;
    Window* w = Find(hwnd);
    if (w == nullptr || w->renderer == nullptr || w->texture == nullptr) return {};
    int ow, oh;
    if (SDL_GetRendererOutputSize(w->renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return {};
    DrawTexture(w);
    std::vector<uint32_t> out(static_cast<size_t>(ow) * oh);
    // With a logical size the read covers the letterboxed picture; read the whole output.
    SDL_RenderSetLogicalSize(w->renderer, 0, 0);
    SDL_RenderSetViewport(w->renderer, nullptr);
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    // The smaller ratio fits the picture inside the output, as the logical size would. For 640x480
    // on 1920x1080 it is 2.25, giving 1440x1080 with 240 of bar on each side.
    const float scale = std::min(static_cast<float>(ow) / w->textureWidth, static_cast<float>(oh) / w->textureHeight);
    SDL_Rect dst;
    dst.w = static_cast<int>(w->textureWidth * scale);
    dst.h = static_cast<int>(w->textureHeight * scale);
    dst.x = (ow - dst.w) / 2;
    dst.y = (oh - dst.h) / 2;
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &dst);
    const int ok = SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), ow * 4);
    // Put back before the read is checked, so a failed read does not leave later frames unscaled.
    SDL_RenderSetLogicalSize(w->renderer, w->textureWidth, w->textureHeight);
    if (ok != 0) return {};
    // The top byte of this format carries no colour and is cleared, so pixels can be compared
    // directly.
    for (auto& px : out) px &= 0xFFFFFF;
    width = ow;
    height = oh;
    return out;
}

bool HasRenderer(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->renderer != nullptr;
}

bool IsExclusive(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->exclusive;
}

void* SdlWindowOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr ? w->sdl : nullptr;
}

// Asks SDL itself, so a test can check it against the visible flag that IsWindowVisible reports.
bool IsSdlWindowShown(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr && w->sdl != nullptr && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
}

bool ScreenSaverBlocked() { return SDL_WasInit(SDL_INIT_VIDEO) && !SDL_IsScreenSaverEnabled(); }

void Reset() {
    // Windows go first: destroying them sends messages and destroys their menus, which needs the
    // other parts still in place.
    trn2user::ResetWindows();
    trn2user::ResetQueue();
    trn2user::ResetMenus();
    trn2user::ResetClipboard();
    trn2user::ResetCursors();
    trn2user::ResetMessageBoxes();
}

}  // namespace User32Test
