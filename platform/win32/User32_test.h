// Test interface of the window stand-in: headless video, injected input (it takes the same
// road as SDL's events), the frames windows showed, menu choices and message-box answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

namespace User32Test {

// Makes SDL use its dummy video driver unless SDL_VIDEODRIVER says otherwise. Call before the
// first window is made.
void UseHeadlessVideo();

// Input, in client coordinates of the window (for a DirectDraw full-screen window: pixels of
// the display mode). Each call queues one window-system event; the next PeekMessageA or
// GetMessageA turns it into window messages and updates the pointer and key state.
void MovePointer(HWND hwnd, int x, int y);
void PressButton(HWND hwnd, int x, int y, int button, bool down);  // 1 left, 2 middle, 3 right
// Convenience: move, press and release the left button.
void Click(HWND hwnd, int x, int y);
// A key by SDL key code (SDLK_*), as SDL reports it.
void Key(HWND hwnd, int32_t sdlKeycode, bool down);
// Text input as SDL reports it (UTF-8); characters above 255 are not delivered.
void Text(HWND hwnd, const std::string& utf8);
// Convenience: press and release a key, with the text input SDL sends between the two for a
// printable key (none while Control or Alt is held).
void TypeKey(HWND hwnd, int32_t sdlKeycode);
// The window gains or loses the keyboard (the program is activated or deactivated).
void Focus(HWND hwnd, bool gained);
// The user closes the window from its frame.
void CloseFromFrame(HWND hwnd);

// Chooses a menu item: WM_INITMENU, then WM_COMMAND with the item id (when it is enabled).
void ChooseMenuItem(HWND hwnd, UINT itemId);

// The last frame shown in the window, as it was handed over: 16 bits per pixel 1-5-5-5 words or
// 32 bits 0x00RRGGBB words, rows top to bottom, pitch = width * bpp / 8.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;
    uint64_t serial = 0;  // counts frames shown in the window, 0 = none yet
    std::vector<uint8_t> bytes;
    // Frames that reached the renderer (a frame the window shows already does not), and the
    // rectangle of the last one that was widened and uploaded (left, top, right, bottom).
    uint64_t uploads = 0;
    int32_t uploaded[4] = {0, 0, 0, 0};
    uint32_t Pixel(int32_t x, int32_t y) const;
};
Frame ShownFrame(HWND hwnd);
// What the window's renderer puts on the screen for the last frame (scaled, letterboxed),
// read back from SDL as 0x00RRGGBB; empty without a renderer.
std::vector<uint32_t> RenderedPixels(HWND hwnd, int32_t& width, int32_t& height);
// Whether the window is full-screen desktop under DirectDraw.
bool IsExclusive(HWND hwnd);
// Whether the window has its renderer yet.
bool HasRenderer(HWND hwnd);
// SDL's window for it (an SDL_Window*), or none.
void* SdlWindowOf(HWND hwnd);
// Whether SDL's window for it is shown.
bool IsSdlWindowShown(HWND hwnd);

// Message boxes: while headless, MessageBoxA answers `answer` (0 = the first button of the
// box's kind) and logs its caption and text to standard error.
void SetMessageBoxAnswer(int answer);
struct MessageBoxCall {
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = 0;
};
std::vector<MessageBoxCall> MessageBoxCalls();
void ClearMessageBoxCalls();

// The cursor picture in use: the id it was loaded with (32512 arrow...), 0 for none; and
// whether the pointer is shown.
int CurrentCursorId();
bool CursorShown();
// The screen saver is kept off while a window refuses suspend.
bool ScreenSaverBlocked();

// Destroys every window and forgets classes, queue and input state (between tests).
void Reset();

}  // namespace User32Test
