/*
 * Turns PNG pictures into Windows cursors and an icon, and puts one of the cursors on the game
 * window. All handles sit in one static struct that LoadCursors fills, the getters read, and
 * DestroyCursors frees and clears. The methods that show or hide a cursor all go through Use with
 * one of these handles or null. A handle that was not loaded is null, and showing it hides the
 * pointer.
 */
#include "LxToolsII/Sources/LxCursorManager.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

#include <vector>

namespace {

struct Cursors {
    HCURSOR standard = nullptr;
    HCURSOR busy = nullptr;
    HCURSOR pen = nullptr;
    HICON icon = nullptr;
};

Cursors& Handles()
{
    // Built on the first call, with all four handles null, so the setters and getters work before
    // anything is loaded.
    static Cursors cursors;
    return cursors;
}

// The picture as 0xAARRGGBB words, or nothing when it cannot be read.
std::vector<uint32_t> ReadPicture(const std::string& path, int32_t& width, int32_t& height)
{
    PexaCanvas canvas;
    PexaCanvas* target = &canvas;
    LxFileTypePng png;
    if (png.Read(path, &target) != kLxPngOK || canvas.GetWidth() == 0 || canvas.GetHeight() == 0)
        return {};
    width = canvas.GetWidth();
    height = canvas.GetHeight();
    // The cast makes the product a size_t, so it is not computed in 32 bits.
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    canvas.Lock(1);
    const uint8_t* p = canvas.GetPixels();
    // The canvas stores red, green, blue, alpha bytes; the bytes 10 20 30 FF (hex) become the word
    // 0xFF102030. The pointer advances four bytes per pixel with no row stride, so rows must
    // follow each other without padding.
    for (size_t i = 0; i < argb.size(); ++i, p += 4)
        argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    canvas.Unlock();
    return argb;
}

HCURSOR ReadCursor(const std::string& path, int hotX, int hotY)
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb = ReadPicture(path, width, height);
    return argb.empty() ? nullptr : CreateCursorFromPixels(hotX, hotY, width, height, argb.data());
}

}  // namespace

bool LxCursorManager::LoadCursors(const std::string& folder)
{
    // Frees the handles of an earlier load before they are overwritten below; otherwise a second
    // load would leak them.
    DestroyCursors();
    const std::string root = folder.empty() ? LxLocationTable::MakePath("", kLxAppFolder) : folder;
    Cursors& c = Handles();
    c.standard = ReadCursor(root + "Resources\\cursor_normal.png", 0, 0);
    c.busy = ReadCursor(root + "Resources\\cursor_busy.png", 16, 16);
    c.pen = ReadCursor(root + "Resources\\cursor_pen.png", 0, 0);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb = ReadPicture(root + "Resources\\icon.png", width, height);
    if (!argb.empty())
        c.icon = CreateIconFromPixels(width, height, argb.data());
    // A false result undoes nothing: the pictures that could be read stay usable.
    return c.standard && c.busy && c.pen && c.icon;
}

void LxCursorManager::DestroyCursors()
{
    // Each handle is set to null after it is freed, so a second call does nothing and Use cannot
    // show a destroyed cursor.
    Cursors& c = Handles();
    for (HCURSOR* cursor : {&c.standard, &c.busy, &c.pen}) {
        if (*cursor)
            DestroyCursor(*cursor);
        *cursor = nullptr;
    }
    if (c.icon)
        DestroyIcon(c.icon);
    c.icon = nullptr;
}

void LxCursorManager::Use(HCURSOR cursor)
{
    LxCApplication* application = LxCApplication::GetInstance();
    PexaWinWindow* window = application ? application->GetWindow() : nullptr;
    // Windows puts the class cursor back when the mouse moves over the window, so SetCursor alone
    // would not last. Without an application or a window only the current cursor changes.
    if (window && window->GetHandle())
        SetClassLongA(window->GetHandle(), GCL_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
    SetCursor(cursor);
}

void LxCursorManager::SetStdCursor(int32_t)
{
    Use(Handles().standard);
}

void LxCursorManager::SetBusyCursor()
{
    Use(Handles().busy);
}

void LxCursorManager::SetPenCursor()
{
    Use(Handles().pen);
}

void LxCursorManager::HideCursor()
{
    Use(nullptr);
}

void LxCursorManager::ShowCursor()
{
    Use(Handles().standard);
}

HCURSOR LxCursorManager::GetStdCursor()
{
    return Handles().standard;
}

HCURSOR LxCursorManager::GetBusyCursor()
{
    return Handles().busy;
}

HCURSOR LxCursorManager::GetPenCursor()
{
    return Handles().pen;
}

HICON LxCursorManager::GetIcon()
{
    return Handles().icon;
}
