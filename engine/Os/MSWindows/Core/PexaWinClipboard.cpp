/*
 * Moves plain text between a moveable memory block and the Windows clipboard. The window handle
 * kept by a successful open doubles as the open flag, and without it the other functions do
 * nothing or report nothing. A caller therefore opens first, then queries, empties, reads or
 * writes, and closes last.
 */
#include "engine/Os/MSWindows/Core/PexaWinClipboard.h"

#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "platform/win32/User32.h"

#include <cstring>

namespace {
HWND gOpenedWith = nullptr;
}

void PexaClipboardOpen()
{
    if (gOpenedWith)
        return;
    // With no engine window in front the clipboard stays closed, and the calls that follow have no
    // effect.
    PexaWinWindow* window = PexaWinWindow::FindForegroundWindow();
    if (!window)
        return;
    HWND hwnd = window->GetHandle();
    gOpenedWith = OpenClipboard(hwnd) ? hwnd : nullptr;
}

int32_t PexaClipboardClose()
{
    if (!gOpenedWith)
        return 0;
    gOpenedWith = nullptr;
    return CloseClipboard();
}

void PexaClipboardEmpty()
{
    if (gOpenedWith)
        EmptyClipboard();
}

bool PexaClipboardHasText(int32_t kind)
{
    return gOpenedWith && kind == kPexaClipboardText && IsClipboardFormatAvailable(CF_TEXT);
}

void PexaClipboardGetText(int32_t kind, PexaWinMoveableMem& block)
{
    if (!gOpenedWith)
        return;
    // Emptied before the search, so a clipboard without text leaves size 0 rather than old
    // contents.
    block.SetSize(0);
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        if (format != CF_TEXT || kind != kPexaClipboardText)
            continue;
        // The handle stays the clipboard's property: it is copied from and unlocked, but not
        // freed.
        HGLOBAL data = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
        const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
        if (text) {
            // The block's size bounds the copy: the text ends at its zero or at the block's end.
            const size_t length = strnlen(text, GlobalSize(data));
            block.SetSize(static_cast<int32_t>(length));
            std::memcpy(block.Lock(), text, length);
            block.Unlock();
            GlobalUnlock(data);
        }
    }
}

intptr_t PexaClipboardSetText(int32_t kind, PexaWinMoveableMem& block)
{
    if (!gOpenedWith || kind != kPexaClipboardText)
        return 0;
    const int32_t length = block.GetSize();
    // One byte more for the terminating zero: a length of 5 allocates 6 bytes, and out[5] gets the
    // zero.
    HGLOBAL mem = GlobalAlloc(GMEM_DDESHARE, static_cast<SIZE_T>(length) + 1);
    if (!mem)
        return 0;
    auto* out = static_cast<char*>(GlobalLock(mem));
    if (!out) {
        GlobalFree(mem);
        return 0;
    }
    std::memcpy(out, block.Lock(), static_cast<size_t>(length));
    block.Unlock();
    out[length] = '\0';
    GlobalUnlock(mem);
    HANDLE taken = SetClipboardData(CF_TEXT, reinterpret_cast<HANDLE>(mem));
    if (!taken)
        GlobalFree(mem);  // the clipboard did not take it
    return reinterpret_cast<intptr_t>(taken);
}
