// Opens arbitrary bytes as a movie file through the movie library and plays what opens: a small
// graphics world (frames are scaled into it), a few idles on the virtual clock, a rewind. Whatever the bytes,
// nothing may crash, the box must be a size the library can draw, and the time must stay
// within the duration.
#include "platform/directx/SoundMixer.h"
#include "platform/quicktime/QuickTime.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/Kernel32Time_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string gFile;

bool Init()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundMixerTest::SetManual(true);
    SoundMixer::Instance().Open();  // one client for the whole run: the device stays open
    Trn2Test::UseVirtualClock(0);
    char pattern[] = "/tmp/trn2-fuzz-movie-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) std::abort();
    Kernel32Test::SetDriveRoot('F', dir);
    gFile = std::string(dir) + "/movie.mov";
    if (InitializeQTML(0) != noErr || EnterMovies() != noErr) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Init();
    (void)ready;
    if (size > (1u << 20)) return 0;
    int fd = ::open(gFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);

    FSSpec spec;
    NativePathNameToFSSpec("F:\\movie.mov", &spec, 0);
    int16_t file = 0;
    if (OpenMovieFile(&spec, &file, fsRdPerm) != noErr) std::abort();
    Movie movie = nullptr;
    OSErr err = NewMovieFromFile(&movie, file, nullptr, nullptr, newMovieActive, nullptr);
    CloseMovieFile(file);
    if (err != noErr) {
        if (movie) __builtin_trap();  // a failed open leaves no movie
        return 0;
    }
    Rect box;
    GetMovieBox(movie, &box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (box.top != 0 || box.left != 0 || width < 0 || height < 0 || width > 4095 || height > 4095) __builtin_trap();

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    GWorldPtr world = nullptr;
    if (width > 0 && height > 0) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -48, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (NewGWorldFromHBITMAP(&world, nullptr, nullptr, 0, bitmap, dc) != noErr) __builtin_trap();
        SetMovieGWorld(movie, world, nullptr);
    }
    MovieController controller = NewMovieController(movie, &box, mcTopLeftMovie);
    if (!controller) __builtin_trap();
    EventRecord idle;
    NativeEventToMacEvent(nullptr, &idle);
    StartMovie(movie);
    for (int i = 0; i < 4; ++i) {
        Trn2Test::AdvanceTickCount(130);
        MCIsPlayerEvent(controller, &idle);
        const int32_t duration = GetMovieDuration(movie);
        if (duration >= 0 && GetMovieTime(movie) > duration) __builtin_trap();
        IsMovieDone(movie);
    }
    GoToBeginningOfMovie(movie);
    MCIsPlayerEvent(controller, &idle);
    if (GetMovieTime(movie) != 0) __builtin_trap();
    StopMovie(movie);
    DisposeMovieController(controller);
    DisposeMovie(movie);
    if (world) DisposeGWorld(world);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    SoundMixerTest::Pull(256);
    return 0;
}
