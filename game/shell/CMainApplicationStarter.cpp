/*
 * Brings the game up as a chain of steps in the constructor and takes it down in ShutDown, which
 * the destructor calls. The run lock comes first, then the database kit, the session and its
 * texts, QuickTime, the display, the disc, the cursors, the sound, and last the world, the
 * resources and the font. Each step after the texts is entered only while fQuit is clear. The
 * texts read from the game database serve the later steps as alerts, window title and disc label.
 * Other flags note what was started, so that ShutDown leaves alone what never ran.
 */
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kAlertFlags = 0x11;  // OK and Cancel, error icon

const char kGameDatabase[] = "Data\\General\\LxData.vdb";

// A file as this system shows it: the real path the Windows path names (with the spelling the
// folder has), or the Windows path where it has no folder on this system.
std::string Shown(const std::string& windowsPath)
{
    std::string path;
    return Kernel32MapPath(windowsPath.c_str(), path) ? path : windowsPath;
}

// Replaces the first "%s" of a text; a text without one gets the value after a space.
std::string Fill(const std::string& format, const std::string& value)
{
    // The value goes in as plain text and not through printf, so a percent sign in a path or in a
    // database text is never taken for a conversion. "Stopped: %s." with "disk full" gives
    // "Stopped: disk full."
    const size_t at = format.find("%s");
    if (at != std::string::npos)
        return format.substr(0, at) + value + format.substr(at + 2);
    return format.empty() ? value : format + " " + value;
}

void Alert(const std::string& text)
{
    LxSysAlert alert;
    alert.Show(text, kAlertFlags, false);
}

// Runs one shutdown step; a failure is reported and the shutdown goes on.
template <class F> void ShutDownStep(const char* what, F&& f)
{
    // The last catch takes whatever the first two do not, because ShutDown runs inside a
    // destructor, where an escaping exception would end the program and skip the steps still to
    // come.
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

std::string CMainApplicationStarter::DescribeDatabaseError(const PexaError& e, const std::string& file)
{
    // The result is a clause without capital or full stop, since the caller puts it in place of
    // the "%s" of an alert. The start of the message tells a failed opening from a later failure
    // of the kit; any other message gets the general sentence with the error's own text.
    const std::string database = "the game's database " + file;
    const std::string& message = e.message;
    const bool opening = message.starts_with("Enable to open VDK Database");
    if (!opening && !message.starts_with("VDK Database error"))
        return database + " cannot be read (" + PexaGetErrorString(e.code) + (message.empty() ? "" : ": " + message) + ")";
    // The kit's own numbers: busy 5, locked 6, read-only 8, damaged 11 and 26, full 13, cannot
    // open 14, a change the database refuses 19.
    const int32_t kit = e.osError & 0xff;
    // Only the low byte of the number is compared, so 269, which is 256 + 13, still counts as
    // full. A full disk is tested before the file's existence, so it is named even when the
    // opening failed and no file is there.
    if (kit == 13 || message.find("disk is full") != std::string::npos)
        return "the disk is full, so some room must be made on it";
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (opening && !exists)
        return database + " is missing";
    // Damage is tested before the rights, so a damaged file is called damaged whether it failed at
    // the opening or later.
    if (kit == 11 || kit == 26)
        return database + " is damaged";
    // A failed opening ends here whatever number is left; the switch below sees only failures of a
    // database that had been opened.
    if (opening) {
        const std::string rights = CTrn2RunLock::RightsKeepOut(file, R_OK | W_OK, "read and change it");
        return database + " cannot be opened" + (rights.empty() ? "" : ": " + rights);
    }
    switch (kit) {
    case 5:
    case 6:
        return database + " is in use by another program";
    case 8:
    case 14:
    case 19:
        // The file's own rights are asked first, then its folder's, as a file may be writable
        // while its folder refuses changes. AT_EACCESS makes the test use the effective user and
        // group, where plain access would use the real ones.
        if (const std::string rights = CTrn2RunLock::RightsKeepOut(file, W_OK, "change it"); !rights.empty())
            return database + " cannot be written: " + rights;
        if (::faccessat(AT_FDCWD, fs::path(file).parent_path().c_str(), W_OK, AT_EACCESS) != 0)
            return database + " cannot be written: its folder may not be changed, so the folder's rights must be changed";
        return database + " cannot be written";
    default:
        return database + " cannot be read or written";
    }
}

std::string CMainApplicationStarter::DescribeDataFileError(const PexaError& e, const std::string& file)
{
    const std::string named = "the game's data file " + file;
    const std::string reinstall = ", so the game must be installed again";
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    // errno still belongs to the stat call just above, so no other call may come between them.
    // Only a missing file or a broken folder path counts as missing; a stat refused for another
    // reason goes on to the error code below.
    if (!exists && (errno == ENOENT || errno == ENOTDIR))
        return named + " is missing" + reinstall;
    // The error says that access was refused, and the file is asked again to learn which right is
    // lacking. A file that can be read but not changed gives "change it"; if both rights are there
    // by now, the error code decides instead.
    if (exists && e.code == kPexaErrOSError && (e.osError == EACCES || e.osError == EPERM)) {
        const bool read = ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0;
        const bool change = ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
        if (!read || !change)
            return named + " cannot be opened: " +
                   CTrn2RunLock::RightsKeepOut(file, R_OK | W_OK,
                                               !read && !change ? "read and change it" : !read ? "read it" : "change it");
    }
    switch (e.code) {
    case kPexaErrBadFormat:
    case kPexaErrBadFormattedStream:
    case kPexaErrCantFindFormattedStreamHeader:
    case kPexaErrFormattedStreamAccessFault:
        return named + " is damaged" + reinstall;
    default:
        return named + " cannot be used" + reinstall;
    }
}

std::string CMainApplicationStarter::DescribeEscapedError(const PexaError& e)
{
    // Only an error that names its data file can be put in terms of that file; the rest get the
    // code and text.
    if (e.dataFile.empty())
        return DescribeError(e.code, e.message);
    return Fill(kRunFailureText, DescribeDataFileError(e, Shown(e.dataFile)));
}

std::string CMainApplicationStarter::StartUpFailure(const std::string& reason) const
{
    // fStartUpError stays empty until ReadSessionAndTexts has filled it, so a failure of the run
    // lock, or of the database before that text is read, uses the built-in sentence.
    return Fill(fStartUpError.empty() ? kStartUpFailureText : fStartUpError, reason);
}

CMainApplicationStarter::CMainApplicationStarter()
{
    // The game never runs without the run lock: a second copy of it, or a lock that cannot be
    // taken, ends the start-up with an alert.
    CTrn2RunLock::Result lock = fRunLock.TryTake();
    // TryTake does not wait, so a second copy of the game ends at once with its alert. Only when
    // the holder is not the game does Take wait for the lock, and its result then replaces the
    // first one.
    if (lock == CTrn2RunLock::Result::kHeld && fRunLock.Holder() != CTrn2RunLock::Program::kGame) {
        std::fprintf(stderr, "TRN2: the dress installer is running; the game starts when it is done.\n");
        lock = fRunLock.Take();
    }
    // Returning here leaves the kit, QuickTime and sound flags false, so the destructor stops none
    // of them.
    if (lock != CTrn2RunLock::Result::kTaken) {
        const std::string why = lock == CTrn2RunLock::Result::kHeld ? "The game is already open."
                                                                     : StartUpFailure(fRunLock.Problem());
        std::fprintf(stderr, "TRN2: %s\n", why.c_str());
        Alert(why);
        fQuit = true;
        return;
    }
    LxVDKDatabase::StartKit();
    fKitStarted = true;

    // The application folder joins the search path before the game database is opened, because
    // that database is looked for through the search path.
    if (auto* searchPath = dynamic_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath)))
        searchPath->AddLocation(LxFileLocation(LxLocationTable::MakePath("", kLxAppFolder)));

    ReadSessionAndTexts();
    if (!fQuit)
        StartQuickTime(fQuit, fQuickTimeStarted);
    if (!fQuit)
        SetUpDisplay(fWindowTitle, fFullScreen, fQuit);
    // FindDisc has no way to set the quit flag: a missing disc does not end the start-up.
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
        database = std::make_unique<CTrn2Database>(kGameDatabase, kLxSearchPath);
        SessionRecord session;
        database->GetSession(session);
        // Internet is cleared first, so the stored value never survives a start: a missing, empty
        // or unreadable Internet.ini leaves it false.
        session.Internet = false;
        std::string iniPath;
        FILE* f = nullptr;
        if (Kernel32MapPath(LxLocationTable::MakePath("Internet.ini", kLxAppFolder).c_str(), iniPath))
            f = std::fopen(iniPath.c_str(), "r");
        if (f) {
            char line[255] = {};
            // Only the first line counts, up to 254 characters. "1" gives true; "0", "2" or a
            // word, which atoi reads as 0, give false.
            if (std::fgets(line, sizeof line, f))
                session.Internet = std::atoi(line) == 1;
            std::fclose(f);
        }
        // The texts before the session is written: a database that can be read and not written
        // (a full disk) is said in the game's own words.
        std::string* const texts[] = {&fDiscFolder, &fQuickTimeError, &fDisplayError, &fSoundError,
                                      &fWindowTitle, &fDiscLabel,     &fStartUpError};
        // The two lists are paired by position, so the third name, "DirectxError", fills the third
        // string, fDisplayError. The assertion checks only their lengths; a new text must be put
        // at the same place in both.
        static_assert(std::size(texts) == std::size(kStartUpTexts));
        for (size_t i = 0; i < std::size(texts); ++i)
            database->GetRessource(kStartUpTexts[i], *texts[i]);
        // Written back on every start: the session says what this start found.
        database->SaveSession(session);
    } catch (const PexaError& e) {
        // The database is closed before the alert, so it is not kept open while the player reads
        // it.
        database.reset();
        std::fprintf(stderr, "TRN2: the game database: %s (%d)\n", e.message.empty() ? e.Text() : e.message.c_str(),
                     int(e.osError));
        Alert(StartUpFailure(DescribeDatabaseError(e, Shown(LxLocationTable::MakePath(kGameDatabase, kLxSearchPath)))));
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
    // On failure the started flag is taken back, so ShutDown does not stop a QuickTime that never
    // started.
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
    // With no matching drive, or no label to compare, fDiscFound stays false and the search path
    // is left as it was. With several matches the first is used.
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
    // Set before the window is looked at, so the cursors are destroyed at shutdown even if there
    // was no window to give them to.
    fCursorsLoaded = true;
    LxCApplication* app = LxCApplication::GetInstance();
    if (!app->GetWindow())
        return;
    HWND window = app->GetWindow()->GetHandle();
    // SetClassLongA changes the window class, so the icon and cursor hold for every window of that
    // class. A null handle leaves the class as it is.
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
    // Open reports failure by a negative number and AddFont by false; both are turned into a
    // PexaError carrying the file's path, so one catch shows the alert and sets the quit flag for
    // all four steps.
    try {
        app->CreateInputEngine();
        app->CreateWorld();
        // Entry 0 of the application's list: the module loop purges it before every module.
        if (app->GetResourceDatabases()->Open("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath, false, true, 1, 5000000) < 0)
            throw PexaError(kPexaErrBadFormattedStream, 0, __FILE__, __LINE__,
                            Shown(LxLocationTable::MakePath("Data\\Globals\\GlobalsAmb.pxt", kLxSearchPath)));
        const std::string font = LxLocationTable::MakePath("Resources\\defaultfont.png", kLxAppFolder);
        if (!app->AddFont(font, "default", 10))
            throw PexaError(kPexaErrInvalidParameter, 0, __FILE__, __LINE__, Shown(font));
    } catch (const PexaError& e) {
        Alert(DescribeError(e.code, e.message));
        fQuit = true;
    }
}

CMainApplicationStarter::~CMainApplicationStarter()
{
    // The flags go in by value, so ShutDown can clear the members at its end without disturbing
    // its own tests.
    ShutDown(fSoundStarted, fKitStarted, fQuickTimeStarted);
}

void CMainApplicationStarter::ShutDown(bool soundStarted, bool kitStarted, bool quickTimeStarted)
{
    LxCApplication* app = LxCApplication::GetInstance();
    if (fCursorsLoaded) {
        ShutDownStep("cursors", [] { LxCursorManager::DestroyCursors(); });
        fCursorsLoaded = false;
    }
    // Sound stops before the resource databases close, and the database kit stops last of all.
    if (soundStarted && app && app->GetSoundEngine())
        ShutDownStep("sound", [&] { app->GetSoundEngine()->StopAll(true); });
    if (quickTimeStarted)
        ShutDownStep("QuickTime", [] { LxStopQuickTime(); });
    // No flag guards this step: the list is closed whenever the application has one, even after a
    // start that ended early.
    if (app && app->GetResourceDatabases())
        ShutDownStep("resources", [&] { app->GetResourceDatabases()->CloseAll(true); });
    if (kitStarted)
        ShutDownStep("database kit", [] { LxVDKDatabase::StopKit(); });
    // With the flags cleared, a ShutDown called before the destructor does not make the destructor
    // stop sound, QuickTime or kit twice.
    fSoundStarted = fQuickTimeStarted = fKitStarted = false;
}
