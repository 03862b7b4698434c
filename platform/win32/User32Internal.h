// What the window stand-in shares with the drawing and DirectDraw stand-ins and its own
// source files. Not for the engine.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace trn2user {

// While SDL makes a renderer on X11, GLX reads the server's replies without looking whether
// they came: should the server go away in that moment, it follows a reply that never came and
// faults, before Xlib has noticed the broken connection and ended the program itself. A fault
// in there on a connection that has broken is the display going away, and the program ends as
// Xlib ends it then: a line on the error output and status 1, at once (no teardown runs, so the
// sound device's thread has nothing taken from under it; what was saved is on the disc already).
// Any other fault takes its usual course. Armed for its life, on X11 only.
class LostDisplayGuard {
public:
    explicit LostDisplayGuard(SDL_Window* window);
    ~LostDisplayGuard();
    LostDisplayGuard(const LostDisplayGuard&) = delete;
    LostDisplayGuard& operator=(const LostDisplayGuard&) = delete;

private:
    bool armed_ = false;
};

// Starts SDL's video (the dummy driver where no display can be opened). False without video.
bool EnsureVideo();
// True when nothing reaches a screen (SDL's dummy or offscreen driver, or no video).
bool Headless();
// Size of the desktop (the primary display), 1024 x 768 without video.
void DesktopSize(int32_t& width, int32_t& height);

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
};

struct Window {
    HWND handle = nullptr;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    RECT rect{};            // outer rectangle, screen coordinates
    bool visible = false;
    bool iconic = false;  // minimised
    bool everShown = false;
    bool invalid = false;   // has an update region (WM_PAINT pending)
    bool refusesSuspend = false;
    HMENU menu = nullptr;

    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    uint32_t textureFormat = 0;
    int32_t textureBpp = 0;  // depth of the frames the texture holds, 0 = nothing yet

    std::vector<uint32_t> client;  // client-area pixels that GDI draws into, 0x00RRGGBB
    int32_t clientBufferWidth = 0, clientBufferHeight = 0;

    bool exclusive = false;  // DirectDraw shows this window full screen
    User32Test::Frame shown;       // last frame presented
};

Window* Find(HWND hwnd);
// Insets of the frame, caption and menu bar around the client area.
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu);
RECT ClientRectOnScreen(const Window& w);

// Shows a frame in the window: pixels rows top to bottom, 16 bits 1-5-5-5 or 32 bits 0x00RRGGBB.
// The window's SDL renderer scales it to the window (letterboxed).
// Only what differs from the frame shown last is uploaded; an unchanged frame is not shown again.
void Present(HWND hwnd, const void* pixels, int32_t width, int32_t height, int32_t pitch, int32_t bpp);
// Shows the last frame again (the window was uncovered or resized).
void ShowAgain(Window* w);
// DirectDraw takes a window for itself: full-screen desktop, frames shown at their own size
// scaled to fit. Leaving restores the window's own size.
void EnterExclusive(HWND hwnd);
void LeaveExclusive(HWND hwnd);

// Activation changes, for DirectDraw's lost surfaces: (window, active).
int AddActivationHook(std::function<void(HWND, bool)> hook);
void RemoveActivationHook(int id);

// Window bookkeeping used by the queue.
void ActivateWindow(Window* w);
void DeactivateApp();
// Gives the window a new outer rectangle and (or) menu, keeping SDL's window in step, and sends
// WM_MOVE and WM_SIZE for what changed in its client area.
void Place(Window* w, const RECT& outer, HMENU menu);
void ApplyClassCursor(Window* w);
void ApplyIcon(Window* w);
// The first visible window (in creation order, matching the filter) with an update region.
Window* WindowToPaint(HWND filter);
// Removes posted messages of a window being destroyed.
void DropMessagesOf(HWND hwnd);
// Clears pointer and key state (the program lost the keyboard).
void ClearInputState();

// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP): watched from the first
// window on; a request is taken as WM_CLOSE for the main window (the first window made that
// still exists), and kept while there is none.
void WatchEndRequests();
bool TakeEndRequest(HWND& window);
void ForgetEndRequest();
HWND MainWindow();

// Held by the thread that shows a message box, for as long as the box shows: a request to end
// that comes meanwhile (or came and was not taken yet) ends the box's loop, as closing the box
// does. Ended() tells whether it did.
class BoxEndWatch {
public:
    BoxEndWatch();
    ~BoxEndWatch();
    BoxEndWatch(const BoxEndWatch&) = delete;
    BoxEndWatch& operator=(const BoxEndWatch&) = delete;
    bool Ended() const;

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

// Menus: whether the item with this id is enabled (true when not found).
bool MenuItemEnabled(HMENU menu, UINT id);

// Between tests: each part forgets its state.
void ResetWindows();
void ResetQueue();
void ResetMenus();
void ResetClipboard();
void ResetCursors();
void ResetMessageBoxes();

}  // namespace trn2user
