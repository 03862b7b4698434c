// The game window's mouse cursors: standard, busy, pen, or none. Each call sets the cursor of
// the game window's class (so it stays when the pointer moves) and the current cursor (so it
// changes at once).
//
// The pictures are data files of the game folder, read once by LoadCursors: 32 x 32 RGBA PNG
// pictures Resources\cursor_normal.png (hot spot 0, 0), Resources\cursor_busy.png (16, 16),
// Resources\cursor_pen.png (0, 0), and the window icon Resources\icon.png. Before LoadCursors
// and after DestroyCursors there is no cursor to show.
#pragma once

#include "platform/win32/User32.h"

#include <cstdint>
#include <string>

class LxCursorManager {
public:
    // Reads the pictures from the folder (a Windows path ending in a backslash; the
    // application folder when empty). A picture that is missing or unreadable leaves its
    // cursor none. True when all four were read.
    static bool LoadCursors(const std::string& folder = {});
    // Frees the icon and the cursors.
    static void DestroyCursors();

    // The standard cursor; the argument is not used.
    static void SetStdCursor(int32_t unused = 0);
    static void SetBusyCursor();
    static void SetPenCursor();
    static void HideCursor();
    // The standard cursor again, whatever was shown before hiding.
    static void ShowCursor();

    static HCURSOR GetStdCursor();
    static HCURSOR GetBusyCursor();
    static HCURSOR GetPenCursor();
    static HICON GetIcon();

private:
    static void Use(HCURSOR cursor);
};
