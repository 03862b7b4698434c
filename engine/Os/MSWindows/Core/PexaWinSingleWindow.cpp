/*
 * Implements the framed engine window on top of the shared base. Callers think in client-area
 * coordinates while Win32 moves outer rectangles, so the position and size setters convert through
 * AdjustWindowRect with the same style and menu flag that placement reading uses. After a
 * successful move the placement is read back from Windows instead of being assumed. The size
 * limits are only stored and handed out here.
 */
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"

#include "engine/Core/PexaMessages.h"

PexaWinSingleWindow::PexaWinSingleWindow(PexaSupervisor* supervisor, bool show, bool doNotCreate)
    : PexaWinWindow(supervisor)
{
    // The record must exist before Create, which stores the new window handle in it.
    mData = new PexaWinWindowData(this);
    mVisible = show;
    if (!doNotCreate)
        Create(show);
}

bool PexaWinSingleWindow::QueryMessage(PexaMessageID id, void* out, int32_t extra)
{
    if (id == PexaMsgWindowQuery) {
        // This byte is the enabled flag of a menu state, so the menu item that closes the window
        // is shown enabled.
        if (out)
            *static_cast<uint8_t*>(out) = 1;
        return true;
    }
    return PexaWinWindow::QueryMessage(id, out, extra);
}

int32_t PexaWinSingleWindow::GetKind() { return kPexaWindowSingle; }

void PexaWinSingleWindow::Close()
{
    mCloseRequested = true;
    // This window stays in the list until the closer deletes it, so a count of 1 means it is the
    // last one. The quit message is not handled by the base window and climbs to the supervisor.
    if (CountWindows() == 1)
        ListenToMessage(PexaMsgQuit, nullptr);
}

void PexaWinSingleWindow::SetMenuBar(const PexaMenuItem* items)
{
    mData->SetMenuBar(items);
    // A menu bar takes its height from the client area, so the stored client rectangle is read
    // again.
    UpdatePlacement();
}

void PexaWinSingleWindow::SetPosition(int16_t x, int16_t y)
{
    // AdjustWindowRect grows this client rectangle to the outer one. With a frame 8 wide and 51
    // high at the top, client (108, 151) gives an outer corner of (100, 100).
    RECT r{x, y, x + mClientWidth, y + mClientHeight};
    AdjustWindowRect(&r, kPexaSingleWindowStyle, mData->hasMenu);
    if (MoveWindow(GetHandle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE))
        UpdatePlacement();
}

void PexaWinSingleWindow::SetSize(int16_t width, int16_t height)
{
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, kPexaSingleWindowStyle, mData->hasMenu);
    RECT outer;
    if (!GetWindowRect(GetHandle(), &outer))
        return;
    if (MoveWindow(GetHandle(), outer.left, outer.top, r.right - r.left, r.bottom - r.top, TRUE))
        UpdatePlacement();
}

void PexaWinSingleWindow::SetMaxSize(int16_t width, int16_t height)
{
    mMaxWidth = width;
    mMaxHeight = height;
}

void PexaWinSingleWindow::SetMinSize(int16_t width, int16_t height)
{
    mMinWidth = width;
    mMinHeight = height;
}

void PexaWinSingleWindow::GetMaxSize(int16_t& width, int16_t& height)
{
    width = mMaxWidth;
    height = mMaxHeight;
}

void PexaWinSingleWindow::GetMinSize(int16_t& width, int16_t& height)
{
    width = mMinWidth;
    height = mMinHeight;
}

void PexaWinSingleWindow::UpdatePlacement() { ReadPlacement(kPexaSingleWindowStyle, 0); }

void PexaWinSingleWindow::BringToFront()
{
    if (GetForegroundWindow() != GetHandle())
        BringWindowToTop(GetHandle());
}

// GetForegroundWindow can return null, which would match a window that has no handle yet.
bool PexaWinSingleWindow::IsForeground() { return GetHandle() && GetForegroundWindow() == GetHandle(); }

void PexaWinSingleWindow::SetTitle(const char* text)
{
    mTitle = text ? text : "";
    SetWindowTextA(GetHandle(), mTitle.c_str());
}

void PexaWinSingleWindow::Show()
{
    if (!IsWindow(GetHandle()))
        return;
    ShowWindow(GetHandle(), SW_SHOW);
    // Visibility is read back from Windows, so the flag reflects what really happened.
    mVisible = IsWindowVisible(GetHandle()) != FALSE;
}

void PexaWinSingleWindow::Hide()
{
    if (!IsWindow(GetHandle()))
        return;
    ShowWindow(GetHandle(), SW_HIDE);
    mVisible = IsWindowVisible(GetHandle()) != FALSE;
}

void PexaWinSingleWindow::SetBackground(const PexaRGBColor& colour)
{
    mBackground = colour;
    InvalidateRect(GetHandle(), nullptr, FALSE);
}

bool PexaWinSingleWindow::Create(bool show)
{
    if (!CreateHandle(0, kPexaSingleWindowStyle))
        return false;
    if (show)
        Show();
    else
        mVisible = false;
    return true;
}

void PexaWinSingleWindow::Destroy() { DestroyWindow(GetHandle()); }
