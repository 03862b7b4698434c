#include "game/shell/CMainApplicationStarter.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxDriveTable.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "game/database/CTrn2Database.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/User32.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <iterator>

namespace {

constexpr uint32_t kAlertFlags = 0x11;  // OK and Cancel, error icon

void Alert(const std::string& text)
{
    LxSysAlert alert;
    alert.Show(text, kAlertFlags, false);
}

// Runs one shutdown step; a failure is reported and the shutdown goes on.
template <class F> void ShutDownStep(const char* what, F&& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        std::fprintf(stderr, "TRN2: shutdown (%s): %s\n", what,
                     CMainApplicationStarter::DescribeError(e.code, e.message).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TRN2: shutdown (%s): %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "TRN2: shutdown (%s) failed\n", what);
    }
}

}  // namespace

std::string CMainApplicationStarter::DescribeError(int32_t code, const std::string& message)
{
    std::string text = "The game stopped because of an error (" + std::to_string(code) + ": " +
                       PexaGetErrorString(code) + ")";
    if (!message.empty())
        text += ": " + message;
    return text + ".";
}

CMainApplicationStarter::CMainApplicationStarter()
{
    // The game never runs without the run lock: a second copy of it, or a lock that cannot be
    // taken, ends the start-up with an alert.
    CTrn2RunLock::Result lock = fRunLock.TryTake();
    if (lock == CTrn2RunLock::Result::kHeld && fRunLock.Holder() != CTrn2RunLock::Program::kGame) {
        std::fprintf(stderr, "TRN2: the dress installer is running; the game starts when it is done.\n");
        lock = fRunLock.Take();
    }
    if (lock != CTrn2RunLock::Result::kTaken) {
        const std::string why = lock == CTrn2RunLock::Result::kHeld ? "The game is already open."
                                                                     : "The game cannot start: " + fRunLock.Problem() + ".";
        std::fprintf(stderr, "TRN2: %s\n", why.c_str());
        Alert(why);
        fQuit = true;
        return;
    }
    LxVDKDatabase::StartKit();
    fKitStarted = true;

    if (auto* searchPath = dynamic_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath)))
        searchPath->AddLocation(LxFileLocation(LxLocationTable::MakePath("", kLxAppFolder)));

    ReadSessionAndTexts();
    if (!fQuit)
        StartQuickTime(fQuit, fQuickTimeStarted);
    if (!fQuit)
        SetUpDisplay(fWindowTitle, fFullScreen, fQuit);
    if (!fQuit)
        FindDisc();
    if (!fQuit)
        LoadCursors();
    if (!fQuit)
        StartSound(fSoundStarted, fQuit);
    if (!fQuit)
        StartSceneAndData();
}

void CMainApplicationStarter::ReadSessionAndTexts()
{
    fDatabaseOpen = true;
    std::unique_ptr<CTrn2Database> database;
    try {
        database = std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLxSearchPath);
        SessionRecord session;
        database->GetSession(session);
        session.Internet = false;
        std::string iniPath;
        FILE* f = nullptr;
        if (Kernel32MapPath(LxLocationTable::MakePath("Internet.ini", kLxAppFolder).c_str(), iniPath))
            f = std::fopen(iniPath.c_str(), "r");
        if (f) {
            char line[255] = {};
            if (std::fgets(line, sizeof line, f))
                session.Internet = std::atoi(line) == 1;
            std::fclose(f);
        }
        // Written back on every start: the session says what this start found.
        database->SaveSession(session);
        std::string* const texts[] = {&fDiscFolder, &fQuickTimeError, &fDisplayError,
                                      &fSoundError, &fWindowTitle,    &fDiscLabel};
        static_assert(std::size(texts) == std::size(kStartUpTexts));
        for (size_t i = 0; i < std::size(texts); ++i)
            database->GetRessource(kStartUpTexts[i], *texts[i]);
    } catch (const PexaError&) {
        database.reset();
        Alert("ERROR");
        fDatabaseOpen = false;
        fQuit = true;
    }
    // Modules open their own game database.
    database.reset();
    fDatabaseOpen = false;
}

void CMainApplicationStarter::StartQuickTime(bool& quit, bool& quickTimeStarted)
{
    quickTimeStarted = true;
    if (!LxStartQuickTime()) {
        Alert(fQuickTimeError);
        quickTimeStarted = false;
        quit = true;
    }
}

void CMainApplicationStarter::SetUpDisplay(const std::string& title, bool fullScreen, bool& quit)
{
    try {
        LxCApplication::GetInstance()->OpenDisplay(title, fullScreen, 640, 480, 50, 50, 16, 5, nullptr);
    } catch (const PexaError&) {
        Alert(fDisplayError);
        quit = true;
    }
}

void CMainApplicationStarter::FindDisc()
{
    LxDriveTable drives;
    std::vector<LxDriveRecord> found;
    drives.ListByLabel(fDiscLabel, found);
    if (found.empty() || fDiscLabel.empty())
        return;
    auto* searchPath = dynamic_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath));
    if (!searchPath)
        return;
    searchPath->AddLocation(LxFileLocation(LxLocationTable::MakePath(found.front().root + fDiscFolder, kLxFullPath)));
    fDiscFound = true;
}

void CMainApplicationStarter::LoadCursors()
{
    // The pictures of the icon and the three cursors lie in the application folder.
    LxCursorManager::LoadCursors();
    fCursorsLoaded = true;
    LxCApplication* app = LxCApplication::GetInstance();
    if (!app->GetWindow())
        return;
    HWND window = app->GetWindow()->GetHandle();
    if (HICON icon = LxCursorManager::GetIcon()) {
        SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
        SetClassLongA(window, GCL_HICONSM, reinterpret_cast<LONG_PTR>(icon));
    }
    if (HCURSOR cursor = LxCursorManager::GetStdCursor())
        SetClassLongA(window, GCL_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
}

void CMainApplicationStarter::StartSound(bool& soundStarted, bool& quit)
{
    soundStarted = true;
    try {
        LxCApplication::GetInstance()->CreateSoundEngine();
    } catch (const PexaError&) {
        Alert(fSoundError);
        soundStarted = false;
        quit = true;
    }
}

void CMainApplicationStarter::StartSceneAndData()
{
    LxCApplication* app = LxCApplication::GetInstance();
    try {
        app->CreateInputEngine();
        app->CreateWorld();
        // Entry 0 of the application's list: the module loop purges it before every module.
        if (app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, false, true, 1, 5000000) < 0)
            throw PexaError(kPexaErrBadFormattedStream, 0, __FILE__, __LINE__, "Data\\Globals\\GlobalsAmb.pxt");
        const std::string font = LxLocationTable::MakePath("Resources\\defaultfont.png", kLxAppFolder);
        if (!app->AddFont(font, "default", 10))
            throw PexaError(kPexaErrInvalidParameter, 0, __FILE__, __LINE__, "Resources\\defaultfont.png");
    } catch (const PexaError& e) {
        Alert(DescribeError(e.code, e.message));
        fQuit = true;
    }
}

CMainApplicationStarter::~CMainApplicationStarter()
{
    ShutDown(fSoundStarted, fKitStarted, fQuickTimeStarted);
}

void CMainApplicationStarter::ShutDown(bool soundStarted, bool kitStarted, bool quickTimeStarted)
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (fCursorsLoaded) {
        ShutDownStep("cursors", [] { LxCursorManager::DestroyCursors(); });
        fCursorsLoaded = false;
    }
    if (soundStarted && app && app->GetSoundEngine())
        ShutDownStep("sound", [&] { app->GetSoundEngine()->StopAll(true); });
    if (quickTimeStarted)
        ShutDownStep("QuickTime", [] { LxStopQuickTime(); });
    if (app && app->GetResourceDatabases())
        ShutDownStep("resources", [&] { app->GetResourceDatabases()->CloseAll(true); });
    if (kitStarted)
        ShutDownStep("database kit", [] { LxVDKDatabase::StopKit(); });
    fSoundStarted = fQuickTimeStarted = fKitStarted = false;
}
