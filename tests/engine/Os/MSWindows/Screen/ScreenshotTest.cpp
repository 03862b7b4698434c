// A real window under Xvfb: the full-screen DirectDraw engine flips 640 x 480 x 16 frames,
// and a screenshot of the X window shows the same pictures, widened and scaled to the screen,
// also when only a part of a frame changed.
//
// This program runs alone with a display of its own: it starts Xvfb, and SDL opens its X11
// driver there (the other test programs stay headless).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Core/PexaSupervisor.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

extern char** environ;

// The message bus library and SDL's X11 driver keep a few blocks for the whole process (the
// driver is not shut down: shutting it down unloads the X libraries, whose blocks could then not
// be told apart). Every other test program checks SDL's use for leaks with its dummy driver.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libSDL2\nleak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace {

// Blocks of 32 x 32 pixels in colours that survive the 1-5-5-5 format.
uint16_t Block(int x, int y)
{
    const int bx = x / 32, by = y / 32;
    const uint16_t r = static_cast<uint16_t>((bx * 5) & 31), g = static_cast<uint16_t>((by * 3) & 31),
                   b = static_cast<uint16_t>(((bx + by) * 7) & 31);
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

struct X11 {
    void* lib = nullptr;
    Display* (*open)(const char*) = nullptr;
    int (*close)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;

    bool Load()
    {
        // SDL loads and unloads the X libraries itself; kept loaded, what they keep for the
        // process stays reachable and named.
        for (const char* name : {"libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
                                 "libXfixes.so.3", "libXrender.so.1", "libxkbcommon.so.0"})
            dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib)
            return false;
        open = reinterpret_cast<decltype(open)>(dlsym(lib, "XOpenDisplay"));
        close = reinterpret_cast<decltype(close)>(dlsym(lib, "XCloseDisplay"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
        attributes = reinterpret_cast<decltype(attributes)>(dlsym(lib, "XGetWindowAttributes"));
        getImage = reinterpret_cast<decltype(getImage)>(dlsym(lib, "XGetImage"));
        setErrorHandler = reinterpret_cast<decltype(setErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
        return open && close && sync && attributes && getImage && setErrorHandler;
    }
};

class Xvfb {
public:
    bool Start()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return false;
        for (int n = 91; n < 99 && pid_ == 0; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(socket.c_str(), F_OK) == 0)
                continue;  // taken
            display_ = std::string(":").append(std::to_string(n));
            std::vector<std::string> args = {"/usr/bin/Xvfb", display_, "-screen", "0", "800x600x24", "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
            const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (spawned != 0)
                return false;
            for (int i = 0; i < 100; ++i) {
                if (access(socket.c_str(), F_OK) == 0) {
                    pid_ = pid;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        return pid_ != 0;
    }
    ~Xvfb()
    {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

TEST(Screenshot, RealWindowShowsTheFlippedFrame)
{
    Xvfb server;
    X11 x11;
    if (!server.Start() || !x11.Load())
        GTEST_SKIP() << "no Xvfb or libX11 on this machine";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // the picture as SDL's own renderer draws it

    PexaSupervisor top;
    PexaWinEventSource source;
    auto* window = new PexaWinFullScreenWindow(&top, true);
    {
        PexaDXVideoEngine engine(window);
        window->AddDevice(&engine);
        PexaVideoCard* card = engine.GetVideoCards().front().get();
        engine.LinkVideoCard(card);
        const PexaVideoMode* mode = nullptr;
        for (const PexaVideoMode& m : card->modes)
            if (m.width == 640 && m.height == 480 && m.depth == 16)
                mode = &m;
        ASSERT_NE(mode, nullptr);
        engine.SetVideoMode(mode);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

        PexaOffscreenBuffer* buffer = engine.CreateOffscreenBuffer(640, 480, kPexaOffscreen16);
        const auto fill = [&](const std::function<uint16_t(int, int)>& pixel) {
            buffer->Lock();
            uint8_t* bits = nullptr;
            int32_t pitch = 0;
            buffer->GetPixels(bits, pitch);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    reinterpret_cast<uint16_t*>(bits + y * pitch)[x] = pixel(x, y);
            buffer->Unlock();
        };

        Display* display = x11.open(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        // A window that is not there yet (or was made again for the renderer) is no failure.
        x11.setErrorHandler([](Display*, XErrorEvent*) { return 0; });

        // Shows the buffer and compares the middle of every block (block x block pixels) of the
        // screenshot with SDL's widening of the frame's pixel there: the wrong ones, and how many
        // were checked (none while the window is not viewable). The window maps and takes the
        // screen's size in its own time, so frames are shown until the screenshot holds the
        // picture, for a few seconds at most.
        const auto shows = [&](const std::function<uint16_t(int, int)>& pixel, int block, int& checked) {
            int wrong = -1;
            checked = 0;
            for (int attempt = 0; attempt < 60 && wrong != 0; ++attempt) {
                buffer->DrawTo(window->GetHandle(), 0, 0);
                engine.Flip();
                source.DoPeriodical();
                x11.sync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SDL_SysWMinfo info;
                SDL_VERSION(&info.version);
                if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(User32Test::SdlWindowOf(window->GetHandle())), &info))
                    continue;
                XWindowAttributes attr;
                if (!x11.attributes(display, info.info.x11.window, &attr) || attr.map_state != IsViewable)
                    continue;
                XImage* shot = x11.getImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(attr.width),
                                            static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
                if (!shot)
                    continue;
                const double scale = std::min(attr.width / 640.0, attr.height / 480.0);
                const int ox = static_cast<int>((attr.width - 640 * scale) / 2), oy = static_cast<int>((attr.height - 480 * scale) / 2);
                wrong = 0;
                checked = 0;
                for (int y = block / 2; y < 480; y += block) {
                    for (int x = block / 2; x < 640; x += block) {
                        const uint16_t p = pixel(x, y);
                        uint32_t want = 0;
                        SDL_ConvertPixels(1, 1, SDL_PIXELFORMAT_RGB555, &p, 2, SDL_PIXELFORMAT_RGB888, &want, 4);
                        const unsigned long got = XGetPixel(shot, ox + static_cast<int>(x * scale), oy + static_cast<int>(y * scale));
                        wrong += (got & 0xFFFFFF) != (want & 0xFFFFFF);
                        ++checked;
                    }
                }
                XDestroyImage(shot);
            }
            return wrong;
        };

        int checked = 0;
        fill(Block);
        EXPECT_EQ(shows(Block, 32, checked), 0);
        EXPECT_EQ(checked, 300);

        // Later frames upload only what changed since the frame shown last: the window shows
        // each one whole. 8 x 8 blocks of 4800 colours, then a part of them changed.
        const auto many = [](int x, int y) { return static_cast<uint16_t>((((y / 8) * 80 + x / 8) * 6833) & 0x7FFF); };
        fill(many);
        EXPECT_EQ(shows(many, 8, checked), 0);
        EXPECT_EQ(checked, 4800);
        const auto changed = [&](int x, int y) {
            return x >= 200 && x < 264 && y >= 96 && y < 136 ? static_cast<uint16_t>(many(x, y) ^ 0x5AD6) : many(x, y);
        };
        const uint64_t uploads = User32Test::ShownFrame(window->GetHandle()).uploads;
        fill(changed);
        EXPECT_EQ(shows(changed, 8, checked), 0);
        EXPECT_EQ(checked, 4800);
        const User32Test::Frame shown = User32Test::ShownFrame(window->GetHandle());
        EXPECT_GT(shown.uploads, uploads);
        EXPECT_EQ(std::vector<int32_t>(shown.uploaded, shown.uploaded + 4), (std::vector<int32_t>{200, 96, 264, 136}));
        x11.close(display);
    }
    delete window;
    User32Test::Reset();
}

}  // namespace
