// Cursors and icons from built-in pictures: the system arrow and hourglass, the program's
// own icon (resource 101) and cursors (104 pen, 105 normal, 106 busy).
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

// 'X' black, '.' white, anything else transparent.
const char* const kArrow[] = {
    "X",          "XX",         "X.X",        "X..X",       "X...X",      "X....X",
    "X.....X",    "X......X",   "X.......X",  "X........X", "X.....XXXXX", "X..X..X",
    "X.X X..X",   "XX  X..X",   "X    X..X",  "     X..X",  "      XX",
};
// Fifteen rows, thirteen columns at the widest. The hot spot (6, 7) that Load passes is the white
// pixel in the neck, the middle of the picture.
const char* const kHourglass[] = {
    "XXXXXXXXXXXXX", "X...........X", " X.........X", " X.........X", "  X.......X", "   X.....X",
    "    X...X",     "     X.X",      "    X...X",    "   X.....X",    "  X.......X", " X.........X",
    " X.........X",  "X...........X", "XXXXXXXXXXXXX",
};
// The tip is the lone 'X' in the last of thirteen rows, so Load passes (0, 12) as the hot spot.
// Adding or removing a row moves the tip and needs a new hot spot.
const char* const kPen[] = {
    "           XX", "          X..X", "         X..X", "        X..X", "       X..X", "      X..X", "     X..X",
    "    X..X",      "   X..X",        "  X..X",        " XXXX",         "XXX",          "X",
};

// Pixels run row by row from the top with no padding, so (x, y) is argb[y * width + x]. Each is
// 0xAARRGGBB, and 0 is fully transparent.
struct Picture {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
};

// Rows may differ in length: the longest sets the width, and what a shorter row lacks stays
// transparent. kArrow becomes 11 x 17 because of "X.....XXXXX"; its first row "X" fills one pixel
// and leaves ten clear.
template <size_t N>
Picture FromArt(const char* const (&rows)[N], int hotX, int hotY) {
    Picture p;
    p.height = static_cast<int>(N);
    for (const char* r : rows) p.width = std::max(p.width, static_cast<int>(std::strlen(r)));
    p.argb.assign(static_cast<size_t>(p.width) * p.height, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; rows[y][x] != '\0'; ++x)
            p.argb[static_cast<size_t>(y) * p.width + x] = rows[y][x] == 'X' ? 0xFF000000 : rows[y][x] == '.' ? 0xFFFFFFFF : 0;
    p.hotX = hotX;
    p.hotY = hotY;
    return p;
}

// The program's icon: a rose disc with a white rim and a gold star.
Picture IconPicture() {
    Picture p;
    p.width = p.height = 32;
    p.argb.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // 15.5 is the midpoint of 0..31, so the disc is even on all sides.
            const double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
            uint32_t c = 0;
            if (r < 14.0) c = 0xFFD04890;
            else if (r < 15.5) c = 0xFFFFFFFF;
            // five-pointed star: radius varying with the angle
            const double a = std::atan2(dy, dx) + M_PI / 2;
            // k is the place within one of five equal sectors, from 0 to 1. Adding a full turn
            // keeps the argument of fmod positive, since atan2 can return as little as -pi.
            const double k = std::fmod(a + 2 * M_PI, 2 * M_PI / 5) / (2 * M_PI / 5);
            // The edge is 10 pixels out where sectors meet (k = 0) and 4.5 halfway between (k =
            // 0.5). As y grows downwards, the quarter turn added above puts one point straight up.
            const double edge = 4.5 + 5.5 * std::fabs(2 * k - 1);
            // Tested last, so the star covers the disc; its reach of 10 stays inside the 14 where
            // the rim begins.
            if (r < edge) c = 0xFFFFD040;
            p.argb[static_cast<size_t>(y) * 32 + x] = c;
        }
    }
    return p;
}

// One entry serves as cursor or icon. The SDL objects are built from the picture when first
// needed, so loading works before video is started.
struct Cursor {
    int id = 0;
    bool made = false;  // made from pixels by the program, freed by Destroy*
    Picture picture;
    SDL_Cursor* sdl = nullptr;
    SDL_Surface* iconSurface = nullptr;  // made on first use, freed with the cursor
    Cursor() = default;
    // A copy would hold the same iconSurface, and both destructors would free it.
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    // The shared pictures stay to the program's end, when the table goes; their surfaces go with
    // them (a surface is memory alone, freed whether or not the video is still up).
    ~Cursor() {
        if (iconSurface != nullptr) SDL_FreeSurface(iconSurface);
    }
};

struct CursorState {
    std::map<uintptr_t, std::unique_ptr<Cursor>> handles;
    std::map<std::pair<bool, int>, uintptr_t> loaded;  // (program resource, id) -> handle
    // Raised by 0x10 before each use, so the first handle is 0x30010 and a null handle never
    // matches an entry. ResetCursors leaves it alone, so handles from before a reset do not come
    // to name new cursors.
    uintptr_t next = 0x30000;
    HCURSOR current = nullptr;
    // The pointer is visible while this is 0 or more and a cursor is set.
    int showCount = 0;
};

CursorState& C() {
    static CursorState c;
    return c;
}

Cursor* FindCursor(const void* h) {
    auto it = C().handles.find(reinterpret_cast<uintptr_t>(h));
    return it == C().handles.end() ? nullptr : it->second.get();
}

// The cursor keeps ownership of the surface, so callers must not free it. A failed creation leaves
// the field null, and the next call tries again.
SDL_Surface* SurfaceOf(Cursor& c) {
    if (c.iconSurface == nullptr) {
        c.iconSurface = SDL_CreateRGBSurfaceWithFormat(0, c.picture.width, c.picture.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (c.iconSurface == nullptr) return nullptr;
        // Copied row by row because the surface's pitch may be larger than width * 4.
        for (int y = 0; y < c.picture.height; ++y)
            std::memcpy(static_cast<uint8_t*>(c.iconSurface->pixels) + y * c.iconSurface->pitch,
                        &c.picture.argb[static_cast<size_t>(y) * c.picture.width], static_cast<size_t>(c.picture.width) * 4);
    }
    return c.iconSurface;
}

// Brings SDL in line with the current handle and the show count; call it after changing either.
// Without video it does nothing, but the state is kept for a later call.
void Apply() {
    CursorState& s = C();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    Cursor* c = FindCursor(s.current);
    if (c == nullptr || s.showCount < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (c->sdl == nullptr)
        if (SDL_Surface* surf = SurfaceOf(*c)) c->sdl = SDL_CreateColorCursor(surf, c->picture.hotX, c->picture.hotY);
    if (c->sdl != nullptr) SDL_SetCursor(c->sdl);
    SDL_ShowCursor(SDL_ENABLE);
}

HANDLE Load(bool resource, int id) {
    CursorState& s = C();
    // Loading the same picture again returns the same handle. The flag is part of the key, so a
    // system id and a program id of equal number stay apart.
    if (auto it = s.loaded.find({resource, id}); it != s.loaded.end()) return reinterpret_cast<HANDLE>(it->second);
    auto c = std::make_unique<Cursor>();
    c->id = id;
    if (!resource && id == 32512) c->picture = FromArt(kArrow, 0, 0);           // arrow (also the default icon id)
    else if (!resource && id == 32514) c->picture = FromArt(kHourglass, 6, 7);  // hourglass
    else if (!resource && id == 32517) c->picture = IconPicture();
    else if (resource && id == 105) c->picture = FromArt(kArrow, 0, 0);
    else if (resource && id == 106) c->picture = FromArt(kHourglass, 6, 7);
    else if (resource && id == 104) c->picture = FromArt(kPen, 0, 12);
    else if (resource && id == 101) c->picture = IconPicture();
    else return nullptr;
    // Reached only for a known id, so a failed load uses up no handle and leaves no entry.
    uintptr_t h = s.next += 0x10;
    s.handles[h] = std::move(c);
    s.loaded[{resource, id}] = h;
    return reinterpret_cast<HANDLE>(h);
}

// A name that is a real string pointer rather than a number gives -1, which both loaders turn
// down.
int IdOf(LPCSTR name) { return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : -1; }

}  // namespace

void ApplyClassCursor(Window* w) {
    if (w != nullptr && w->cls != nullptr && w->cls->cursor != nullptr) SetCursor(w->cls->cursor);
}

// The small icon is used only when the class has no large one.
void ApplyIcon(Window* w) {
    if (w == nullptr || w->sdl == nullptr || w->cls == nullptr) return;
    Cursor* c = FindCursor(w->cls->icon != nullptr ? w->cls->icon : w->cls->iconSmall);
    if (c == nullptr) return;
    if (SDL_Surface* surf = SurfaceOf(*c)) SDL_SetWindowIcon(w->sdl, surf);
}

void ResetCursors() {
    CursorState& s = C();
    // ~Cursor frees the surface but not the SDL cursor, so this must come before the table is
    // cleared.
    for (auto& [h, c] : s.handles) {
        if (c->sdl != nullptr) SDL_FreeCursor(c->sdl);
    }
    s.handles.clear();
    // Has to go together with handles; otherwise Load would return a remembered handle that
    // FindCursor no longer knows.
    s.loaded.clear();
    s.current = nullptr;
    s.showCount = 0;
}

}  // namespace trn2user

using namespace trn2user;

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    const int id = IdOf(name);
    if (id < 0) return nullptr;
    // Load also knows 32517, but as an icon picture, so it is kept out here.
    if (instance == nullptr && id != 32512 && id != 32514) return nullptr;
    return static_cast<HCURSOR>(Load(instance != nullptr, id));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    int id = IdOf(name);
    if (id < 0) return nullptr;
    if (instance == nullptr) {
        if (id != 32512 && id != 32517) return nullptr;
        // Load draws the arrow for 32512, so without this change a request for the default icon
        // would get a cursor picture.
        id = 32517;  // one picture for the system icons
    } else if (id != 101) {
        return nullptr;
    }
    return static_cast<HICON>(Load(instance != nullptr, id));
}

namespace {

HANDLE Make(int hotX, int hotY, int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || argb == nullptr) return nullptr;
    auto c = std::make_unique<Cursor>();
    c->made = true;
    c->picture.width = width;
    c->picture.height = height;
    c->picture.hotX = hotX;
    c->picture.hotY = hotY;
    // The pixels are copied, so the caller may release its buffer after the call. It must hold
    // width * height values.
    c->picture.argb.assign(argb, argb + static_cast<size_t>(width) * height);
    uintptr_t h = C().next += 0x10;
    C().handles[h] = std::move(c);
    return reinterpret_cast<HANDLE>(h);
}

BOOL Destroy(const void* handle) {
    Cursor* c = FindCursor(handle);
    if (c == nullptr) return FALSE;
    if (!c->made) return TRUE;  // shared pictures stay
    // Done before the entry goes, so current never names an erased cursor. With none set, Apply
    // hides the pointer.
    if (C().current == handle) {
        C().current = nullptr;
        Apply();
    }
    if (c->sdl != nullptr) SDL_FreeCursor(c->sdl);
    C().handles.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

}  // namespace

HCURSOR CreateCursorFromPixels(int hotX, int hotY, int width, int height, const uint32_t* argb) {
    return static_cast<HCURSOR>(Make(hotX, hotY, width, height, argb));
}

HICON CreateIconFromPixels(int width, int height, const uint32_t* argb) {
    // An icon gets its middle as the hot spot, for example (16, 16) for 32 x 32.
    return static_cast<HICON>(Make(width / 2, height / 2, width, height, argb));
}

BOOL DestroyCursor(HCURSOR cursor) { return Destroy(cursor); }
BOOL DestroyIcon(HICON icon) { return Destroy(icon); }

// An unknown handle counts as null, which hides the pointer. The return value is the handle set
// before, null if there was none.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR prev = C().current;
    C().current = FindCursor(cursor) != nullptr ? cursor : nullptr;
    Apply();
    return prev;
}

HCURSOR GetCursor() { return C().current; }

// Calls add up: two hides from 0 give -2, and one show leaves -1, still hidden. A second show
// brings it back to 0 and the pointer appears, if a cursor is set.
int ShowCursor(BOOL show) {
    C().showCount += show ? 1 : -1;
    Apply();
    return C().showCount;
}

namespace User32Test {

// Returns 0 when no cursor is set and also for one made from pixels, as Make assigns no id.
int CurrentCursorId() {
    Cursor* c = FindCursor(C().current);
    return c != nullptr ? c->id : 0;
}

// The same condition as in Apply, read from the state alone, so it answers without video too.
bool CursorShown() { return FindCursor(C().current) != nullptr && C().showCount >= 0; }

}  // namespace User32Test
