// Engine windows: the Win32 windows the engine draws into. A window is a listener (of its video
// engines, renderers and render targets), a supervisor (messages it does not handle climb to the
// application or the running module) and a broadcaster (it tells layers when it moved, changed
// its render targets or went away). It keeps one device record per linked video engine. All
// engine windows share one window class and one window procedure and stand in one global list;
// the window closer deletes, on the next pass, the windows whose close was requested.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaEngineWindow.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Os/MSWindows/Core/PexaWinWindowData.h"
#include "platform/win32/User32.h"

#include <cstdint>
#include <list>
#include <string>

class PexaVideoEngine;
class PexaRenderer;
class PexaRenderTarget;

enum PexaWindowKind : int32_t {
    kPexaWindowBase = 0,
    kPexaWindowFullScreen = 1,
    kPexaWindowSingle = 2,
};

// One linked video engine, the renderer taken from it and the render target that renderer made
// for this window.
struct PexaWinDevice {
    PexaVideoEngine* engine = nullptr;
    PexaRenderer* renderer = nullptr;
    PexaRenderTarget* target = nullptr;
};

class PexaWinWindow : public PexaListener,
                      public PexaSupervisor,
                      public PexaBroadcaster,
                      public PexaEngineOwner,
                      public PexaEngineWindow {
public:
    // Joins the supervisor, becomes the top supervisor and the last window of the global list.
    explicit PexaWinWindow(PexaSupervisor* supervisor);
    // Broadcasts -507 with itself, deletes its devices, leaves the global list and deletes its
    // Windows data (menu bar, accelerators and the Win32 window).
    ~PexaWinWindow() override;

    // -703, -701, -700, -506 keep the device records current; -112 closes; the rest climbs.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    virtual int32_t GetKind();
    void Close() override;
    virtual void SetMenuBar(const PexaMenuItem* items);
    virtual void SetPosition(int16_t x, int16_t y);
    virtual void SetSize(int16_t width, int16_t height);
    virtual void SetMaxSize(int16_t width, int16_t height);
    virtual void SetMinSize(int16_t width, int16_t height);
    virtual void GetMaxSize(int16_t& width, int16_t& height);
    virtual void GetMinSize(int16_t& width, int16_t& height);
    // Reads the client area's screen position and size, then broadcasts -509.
    virtual void UpdatePlacement();
    virtual void BringToFront();
    virtual bool IsForeground();
    // Makes the window's supervisor part the top supervisor.
    void Activate() override;
    void Deactivate() override {}
    void Paint() override {}
    virtual void SetTitle(const char* text);
    virtual void Show();
    virtual void Hide();
    virtual void AddDevice(PexaVideoEngine* engine);
    virtual void RemoveDevice(PexaVideoEngine* engine);
    virtual void SetBackground(const PexaRGBColor& colour);
    virtual void LinkRenderTarget(PexaWinDevice& device);
    virtual void DeleteDevices();
    virtual bool Create(bool show);
    virtual void Destroy();

    HWND GetHandle() const { return mData ? mData->hwnd : nullptr; }
    PexaWinWindowData* GetWindowsData() const { return mData; }
    const std::list<PexaWinDevice>& GetDevices() const { return mDevices; }
    const std::string& GetTitle() const { return mTitle; }
    bool IsCloseRequested() const { return mCloseRequested; }
    bool IsVisible() const { return mVisible; }
    const PexaRGBColor& GetBackground() const { return mBackground; }
    int16_t GetClientX() const { return mClientX; }
    int16_t GetClientY() const { return mClientY; }
    int16_t GetClientWidth() const { return mClientWidth; }
    int16_t GetClientHeight() const { return mClientHeight; }

    static const std::list<PexaWinWindow*>& GetWindows();
    static int32_t CountWindows();
    // The first window of the global list that is the foreground window, or none.
    static PexaWinWindow* FindForegroundWindow();
    // The window closer's pass: deletes every window whose close was requested.
    static void DeleteClosedWindows();
    // The engine window a Win32 window belongs to, or none.
    static PexaWinWindow* FromHandle(HWND hwnd);

protected:
    // Registers the shared window class when it is not registered yet.
    static bool RegisterWindowClass();
    // Creates the Win32 window with the styles, stores the engine window in it and reads its
    // placement; false on failure.
    bool CreateHandle(DWORD exStyle, DWORD style);
    void ReadPlacement(DWORD style, DWORD exStyle);

    std::string mTitle = "PXT Output";
    int16_t mClientX = 0, mClientY = 0, mClientWidth = 0, mClientHeight = 0;
    bool mCloseRequested = false;
    bool mVisible = true;
    PexaRGBColor mBackground;
    PexaWinWindowData* mData = nullptr;  // owned
    std::list<PexaWinDevice> mDevices;

private:
    // A new render target of the renderer for this window (listened to, as is the renderer),
    // and its deletion.
    PexaRenderTarget* NewTarget(PexaRenderer* renderer);
    static void DeleteTarget(PexaRenderTarget* target);

    std::list<PexaWinWindow*>::iterator mListPosition;
};

// Styles of the two kinds of engine window.
constexpr DWORD kPexaSingleWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPexaFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPexaFullScreenExStyle = WS_EX_TOPMOST;
