/*
 * Keeps a full-screen window matched to the video card of its device. While no device has a linked
 * card the window is suspended, which means hidden whatever its visible flag says. Card messages
 * and device changes lead to Suspend or Resume, and resuming goes through FitToCard, which places
 * the window and applies the flag.
 */
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Core/PexaRect.h"

PexaWinFullScreenWindow::PexaWinFullScreenWindow(PexaSupervisor* supervisor, bool show)
    : PexaWinWindow(supervisor)
{
    mData = new PexaWinWindowData(this);
    mVisible = false;
    Create(show);
    // Without a linked device this suspends the window, and the Show() below then only records the
    // wish.
    DevicesChanged();
    if (show)
        Show();
}

void PexaWinFullScreenWindow::ListenToMessage(PexaMessageID id, void* data)
{
    switch (id) {
    case PexaMsgVideoCardUnlinking: Suspend(); return;
    case PexaMsgVideoCardLinked: Resume(); return;
    case PexaMsgVideoModeChanged: FitToCard(); return;
    default: PexaWinWindow::ListenToMessage(id, data);
    }
}

int32_t PexaWinFullScreenWindow::GetKind() { return kPexaWindowFullScreen; }

void PexaWinFullScreenWindow::UpdatePlacement() { ReadPlacement(kPexaFullScreenStyle, kPexaFullScreenExStyle); }

void PexaWinFullScreenWindow::BringToFront()
{
    if (GetForegroundWindow() != GetHandle())
        BringWindowToTop(GetHandle());
}

bool PexaWinFullScreenWindow::IsForeground() { return GetHandle() && GetForegroundWindow() == GetHandle(); }

void PexaWinFullScreenWindow::SetTitle(const char* text)
{
    mTitle = text ? text : "";
    SetWindowTextA(GetHandle(), mTitle.c_str());
}

void PexaWinFullScreenWindow::Show()
{
    if (!mSuspended)
        ShowWindow(GetHandle(), SW_SHOW);
    mVisible = true;
}

void PexaWinFullScreenWindow::Hide()
{
    if (!mSuspended)
        ShowWindow(GetHandle(), SW_HIDE);
    mVisible = false;
}

void PexaWinFullScreenWindow::AddDevice(PexaVideoEngine* engine)
{
    // The window takes one device at a time; a further one is ignored until the first is removed.
    if (!mDevices.empty())
        return;
    PexaWinWindow::AddDevice(engine);
    DevicesChanged();
}

void PexaWinFullScreenWindow::RemoveDevice(PexaVideoEngine* engine)
{
    PexaWinWindow::RemoveDevice(engine);
    DevicesChanged();
}

void PexaWinFullScreenWindow::SetBackground(const PexaRGBColor& colour)
{
    mBackground = colour;
    // Erasing is left out; the new colour appears with the next paint.
    InvalidateRect(GetHandle(), nullptr, FALSE);
}

bool PexaWinFullScreenWindow::Create(bool)
{
    return CreateHandle(kPexaFullScreenExStyle, kPexaFullScreenStyle);
}

void PexaWinFullScreenWindow::Destroy() { DestroyWindow(GetHandle()); }

PexaWinDevice* PexaWinFullScreenWindow::LinkedDevice()
{
    for (PexaWinDevice& d : mDevices)
        if (d.engine && (d.engine->GetFlags() & kPexaVideoCardLinked))
            return &d;
    return nullptr;
}

void PexaWinFullScreenWindow::DevicesChanged()
{
    if (LinkedDevice()) {
        // Resume and Suspend return early when the state already fits. Presetting the opposite
        // state forces them to run, so a changed device is fitted even if the window was not
        // suspended.
        mSuspended = true;
        Resume();
    } else {
        mSuspended = false;
        Suspend();
    }
}

void PexaWinFullScreenWindow::Resume()
{
    if (!mSuspended)
        return;
    mSuspended = false;
    FitToCard();
}

void PexaWinFullScreenWindow::Suspend()
{
    if (mSuspended)
        return;
    mSuspended = true;
    // The visible flag stays untouched, so resuming can restore what the caller last asked for.
    ShowWindow(GetHandle(), SW_HIDE);
}

void PexaWinFullScreenWindow::FitToCard()
{
    PexaWinDevice* d = LinkedDevice();
    if (!d)
        return;
    PexaRect screen;
    d->engine->GetScreenRect(screen);
    RECT r{screen.left, screen.top, screen.right, screen.bottom};
    // Grows the rectangle by whatever frame the style has, so that the client area covers the
    // screen.
    AdjustWindowRectEx(&r, kPexaFullScreenStyle, FALSE, kPexaFullScreenExStyle);
    // MoveWindow takes a width and height, not a corner: edges at 1920 and 3200 give a width of
    // 1280.
    MoveWindow(GetHandle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ShowWindow(GetHandle(), mVisible ? SW_SHOW : SW_HIDE);
    UpdatePlacement();
}
