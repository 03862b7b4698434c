/*
 * Keeps the global window list, the Win32 window creation and the device records that all engine
 * windows share. Adding a video engine makes a record, and the renderer and target are filled in
 * at once or later, when the engine reports its renderer linked. Messages about vanished engines,
 * renderers and targets clear the matching pointers, so a record does not keep a dead object.
 * Closing only sets a flag; the periodical closer deletes flagged windows later, and the
 * destructor then takes down devices, list entry and Win32 window in that order.
 */
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"

#include <algorithm>

namespace {

// A function-local static is built on first use, so the list is ready even for a caller that runs
// during static initialisation.
std::list<PexaWinWindow*>& Windows()
{
    static std::list<PexaWinWindow*> windows;
    return windows;
}

const char kClassName[] = "PXT SingleWindow";

// Deletes, once per pass, the windows whose close was requested.
class PexaWinWindowCloser : public PexaPeriodical {
public:
    void DoPeriodical() override { PexaWinWindow::DeleteClosedWindows(); }
};

// Built during static initialisation, so it is the first periodical of every pass.
PexaWinWindowCloser gWindowCloser;

}  // namespace

PexaWinWindow::PexaWinWindow(PexaSupervisor* supervisor)
    : PexaSupervisor(supervisor)
{
    SetTopSupervisor(this);
    Windows().push_back(this);
    // List iterators survive insertions and the removal of other entries, so the destructor can
    // erase this window without a search.
    mListPosition = std::prev(Windows().end());
}

PexaWinWindow::~PexaWinWindow()
{
    // Listeners hear this while the devices, the list entry and the Win32 window still exist. The
    // derived part is already destroyed, so virtual calls made from here on reach the base
    // versions.
    BroadcastMessage(PexaMsgWindowGone, this);
    DeleteDevices();
    Windows().erase(mListPosition);
    // Deleting the record also destroys the Win32 window, so it comes after everything that may
    // still need the handle.
    delete mData;
    mData = nullptr;
}

void PexaWinWindow::ListenToMessage(PexaMessageID id, void* data)
{
    switch (id) {
    case PexaMsgRendererLinked:
        for (PexaWinDevice& d : mDevices) {
            if (d.engine == data) {
                LinkRenderTarget(d);
                break;
            }
        }
        return;
    case PexaMsgRendererGone:
        for (PexaWinDevice& d : mDevices)
            if (d.renderer == data)
                d.renderer = nullptr;
        return;
    // Clearing the pointer keeps a later unlink or removal from deleting a target that is already
    // gone.
    case PexaMsgRenderTargetGone:
        for (PexaWinDevice& d : mDevices)
            if (d.target == data)
                d.target = nullptr;
        return;
    case PexaMsgVideoEngineGone: {
        auto it = std::find_if(mDevices.begin(), mDevices.end(), [&](const PexaWinDevice& d) { return d.engine == data; });
        if (it != mDevices.end())
            mDevices.erase(it);
        return;
    }
    case PexaMsgWindowQuery:
        // Close is virtual, so a derived window's own closing rule applies here too.
        Close();
        return;
    default:
        PexaSupervisor::ListenToMessage(id, data);
    }
}

bool PexaWinWindow::QueryMessage(PexaMessageID id, void* out, int32_t extra)
{
    return PexaSupervisor::QueryMessage(id, out, extra);
}

int32_t PexaWinWindow::GetKind() { return kPexaWindowBase; }
// Deletion waits for the closer's pass, so code still running inside this window keeps a valid
// object.
void PexaWinWindow::Close() { mCloseRequested = true; }
void PexaWinWindow::SetMenuBar(const PexaMenuItem*) {}
void PexaWinWindow::SetPosition(int16_t, int16_t) {}
void PexaWinWindow::SetSize(int16_t, int16_t) {}
void PexaWinWindow::SetMaxSize(int16_t, int16_t) {}
void PexaWinWindow::SetMinSize(int16_t, int16_t) {}
void PexaWinWindow::GetMaxSize(int16_t& width, int16_t& height) { width = height = 0; }
void PexaWinWindow::GetMinSize(int16_t& width, int16_t& height) { width = height = 0; }
void PexaWinWindow::UpdatePlacement() { BroadcastMessage(PexaMsgWindowMoved, nullptr); }
void PexaWinWindow::BringToFront() {}
bool PexaWinWindow::IsForeground() { return false; }
void PexaWinWindow::Activate() { SetTopSupervisor(this); }
void PexaWinWindow::SetTitle(const char*) {}
void PexaWinWindow::Show() {}
void PexaWinWindow::Hide() {}

void PexaWinWindow::AddDevice(PexaVideoEngine* engine)
{
    if (!engine)
        return;
    // A second record for the same engine would give it two targets in this window, so a repeated
    // add does nothing.
    for (const PexaWinDevice& d : mDevices)
        if (d.engine == engine)
            return;
    engine->AddListener(this);
    mDevices.push_back(PexaWinDevice{engine, nullptr, nullptr});
    // An engine without a linked renderer leaves the record with null renderer and target; the
    // renderer-linked message runs this step again.
    LinkRenderTarget(mDevices.back());
}

void PexaWinWindow::RemoveDevice(PexaVideoEngine* engine)
{
    auto it = std::find_if(mDevices.begin(), mDevices.end(), [&](const PexaWinDevice& d) { return d.engine == engine; });
    if (it == mDevices.end())
        return;
    PexaRenderTarget* target = it->target;
    // The record goes before its target, so a message sent while the target is being deleted finds
    // no record pointing at it. DeleteDevices keeps the same order.
    mDevices.erase(it);
    DeleteTarget(target);
}

void PexaWinWindow::SetBackground(const PexaRGBColor& colour) { mBackground = colour; }

void PexaWinWindow::LinkRenderTarget(PexaWinDevice& device)
{
    // A target still held (its renderer linked again) gives way to the new one.
    if (PexaRenderTarget* old = device.target) {
        device.target = nullptr;
        DeleteTarget(old);
    }
    device.renderer = device.engine ? device.engine->GetLinkedRenderer() : nullptr;
    device.target = device.renderer ? NewTarget(device.renderer) : nullptr;
    // Sent even when no target could be made, so listeners also learn that the old one is gone.
    BroadcastMessage(PexaMsgWindowTargetsChanged, this);
}

void PexaWinWindow::DeleteDevices()
{
    while (!mDevices.empty()) {
        PexaRenderTarget* target = mDevices.front().target;
        mDevices.pop_front();
        DeleteTarget(target);
    }
}

PexaRenderTarget* PexaWinWindow::NewTarget(PexaRenderer* renderer)
{
    PexaRenderTarget* target = renderer->CreateTarget();
    if (!target)
        return nullptr;
    target->SetWindow(this);
    target->AddListener(this);
    renderer->AddListener(this);
    return target;
}

void PexaWinWindow::DeleteTarget(PexaRenderTarget* target)
{
    delete target;
}

bool PexaWinWindow::Create(bool) { return false; }
void PexaWinWindow::Destroy() {}

const std::list<PexaWinWindow*>& PexaWinWindow::GetWindows() { return Windows(); }
int32_t PexaWinWindow::CountWindows() { return static_cast<int32_t>(Windows().size()); }

PexaWinWindow* PexaWinWindow::FindForegroundWindow()
{
    for (PexaWinWindow* w : Windows())
        if (w->IsForeground())
            return w;
    return nullptr;
}

void PexaWinWindow::DeleteClosedWindows()
{
    auto& list = Windows();
    for (auto it = list.begin(); it != list.end();) {
        PexaWinWindow* w = *it;
        ++it;  // the successor first: deleting w takes it out of the list
        if (w->mCloseRequested) {
            // A window deleted meanwhile by another's destructor would be gone from the list;
            // walk again from the start after each deletion.
            delete w;
            it = list.begin();
        }
    }
}

PexaWinWindow* PexaWinWindow::FromHandle(HWND hwnd)
{
    // The user data is zero until CreateHandle stores the pointer, so messages sent during
    // CreateWindowExA find no engine window and callers must accept null.
    return hwnd ? reinterpret_cast<PexaWinWindow*>(GetWindowLongA(hwnd, GWL_USERDATA)) : nullptr;
}

bool PexaWinWindow::RegisterWindowClass()
{
    WNDCLASSA existing;
    if (GetClassInfoA(nullptr, kClassName, &existing))
        return true;
    WNDCLASSA wc{};
    // CS_OWNDC gives each window a private device context for its whole life. The class has no
    // background brush, so Windows does not erase the client area itself; painting fills it.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = PexaWinWindowProc;
    wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc) != 0;
}

bool PexaWinWindow::CreateHandle(DWORD exStyle, DWORD style)
{
    if (!RegisterWindowClass())
        return false;
    HWND hwnd = CreateWindowExA(exStyle, kClassName, mTitle.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return false;
    SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The handle must be stored before the next call, because reading the placement goes through
    // GetHandle.
    mData->hwnd = hwnd;
    UpdatePlacement();
    // Setting the colour it already has changes nothing in the base, but lets an override
    // invalidate the new window.
    SetBackground(mBackground);
    return true;
}

void PexaWinWindow::ReadPlacement(DWORD style, DWORD exStyle)
{
    HWND hwnd = GetHandle();
    // Adjusting an empty rectangle yields the frame's insets, with negative left and top. With
    // insets.left -8 and outer.left 100, the client area starts at 100 - (-8) = 108.
    RECT insets{0, 0, 0, 0};
    if (exStyle)
        AdjustWindowRectEx(&insets, style, mData->hasMenu, exStyle);
    else
        AdjustWindowRect(&insets, style, mData->hasMenu);
    RECT outer{}, client{};
    // When there is no window or a query fails, the previous placement stays, but the broadcast
    // below is still sent.
    if (hwnd && GetWindowRect(hwnd, &outer) && GetClientRect(hwnd, &client)) {
        mClientX = static_cast<int16_t>(outer.left - insets.left);
        mClientY = static_cast<int16_t>(outer.top - insets.top);
        mClientWidth = static_cast<int16_t>(client.right - client.left);
        mClientHeight = static_cast<int16_t>(client.bottom - client.top);
    }
    BroadcastMessage(PexaMsgWindowMoved, nullptr);
}
