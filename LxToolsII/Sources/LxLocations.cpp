// File locations and the location table.
#include "LxToolsII/Sources/LxLocations.h"

#include "LxToolsII/Sources/LxDriveTable.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "platform/win32/Advapi32.h"
#include "platform/win32/Kernel32.h"

int32_t LxReplaceAll(const std::string& search, const std::string& replacement, std::string& text)
{
    // An empty search string matches at every position, so the loop below would not end.
    if (search.empty())
        return 0;
    int32_t count = 0;
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos) {
        text.replace(at, search.size(), replacement);
        // Continues behind the inserted text, so a replacement that contains the search string is
        // not replaced again: "a" to "aa" terminates.
        at += replacement.size();
        ++count;
    }
    return count;
}

// "a//b" becomes "a\b"; a single slash stays as it is.
void LxNormalizePath(std::string& path) { LxReplaceAll("//", "\\", path); }

// No separator is added between the two parts, so the root or relativePath has to supply it.
std::string LxFileLocation::MakeFullPath(const std::string& relativePath) const { return fRoot + relativePath; }

LxAppFolder::LxAppFolder()
{
    char buffer[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A return value of MAX_PATH means the path was cut off, so the length is limited to the
    // characters before the terminator. A failed call returns 0 and gives an empty root.
    std::string path(buffer, n < MAX_PATH ? n : MAX_PATH - 1);
    // Cut right after the last separator, looking back to the second character. The module
    // path of our platform is a POSIX path, so '/' counts as a separator as well as '\'.
    for (size_t i = path.size(); i-- > 1;) {
        if (path[i] == '\\' || path[i] == '/') {
            // Keeps the separator for MakeFullPath: "/opt/game/app" becomes "/opt/game/".
            path.resize(i + 1);
            break;
        }
    }
    fRoot = path;
}

LxRomDisc::LxRomDisc(const std::string& volumeName)
{
    LxDriveTable drives;
    std::vector<LxDriveRecord> discs;
    drives.ListByKind(kLxDriveCdRom, discs);
    for (const LxDriveRecord& disc : discs) {
        // An empty volume name accepts the first CD-ROM drive listed. Without a match fRoot is not
        // assigned.
        if (volumeName.empty() || disc.label == volumeName) {
            fRoot = disc.root;
            return;
        }
    }
}

LxDesktopFolder::LxDesktopFolder()
{
    // Stays the root when the registry key cannot be opened.
    fRoot = "C:\\";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char buffer[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    if (RegQueryValueExA(key, "Desktop", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        buffer[0] = '\0';
    // Registry strings may be stored without a terminator, so one is forced before the buffer is
    // read as a string.
    buffer[MAX_PATH - 1] = '\0';
    RegCloseKey(key);
    fRoot = std::string(buffer) + "\\";
}

LxOsFolder::LxOsFolder()
{
    char buffer[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    // 0 means failure, and a value of MAX_PATH or more is the size the buffer would have needed;
    // neither leaves a usable path.
    if (n > 0 && n < MAX_PATH)
        fRoot = buffer;
}

LxMainHardDrive::LxMainHardDrive()
{
    LxOsFolder windows;
    // "C:\Windows" gives "C:\"; an empty root stays empty, as substr accepts position 0 there.
    fRoot = windows.GetRoot().substr(0, 3);
}

std::string LxSearchPath::MakeFullPath(const std::string& relativePath) const
{
    std::string result = relativePath;
    for (const LxFileLocation& location : fLocations) {
        // The first location where the file exists wins. If none has it, the result is the path
        // under the last location; with no locations it is relativePath itself.
        result = location.GetRoot() + relativePath;
        PexaWinFilePath path(result, 0, 0);
        PexaWinFileStream stream;
        stream.SetPath(path);
        if (stream.Exists())
            break;
    }
    LxNormalizePath(result);
    return result;
}

void LxSearchPath::AddLocation(const LxFileLocation& location) { fLocations.emplace_back(location); }

std::map<LxLocationId, std::unique_ptr<LxFileLocation>>& LxLocationTable::Table()
{
    // Built on first use, so a caller running during static initialization gets a complete table
    // whatever the order of the source files. The locations look up their roots in their
    // constructors, once: a disc inserted later needs a new LxRomDisc put in through Replace.
    static std::map<LxLocationId, std::unique_ptr<LxFileLocation>> table = [] {
        std::map<LxLocationId, std::unique_ptr<LxFileLocation>> t;
        auto app = std::make_unique<LxAppFolder>();
        auto windows = std::make_unique<LxOsFolder>();
        auto desktop = std::make_unique<LxDesktopFolder>();
        auto drive = std::make_unique<LxMainHardDrive>();
        auto disc = std::make_unique<LxRomDisc>("");
        auto search = std::make_unique<LxSearchPath>();
        t.emplace(kLxAppFolder, std::move(app));
        t.emplace(kLxMainHardDrive, std::move(drive));
        t.emplace(kLxRomDisc, std::move(disc));
        t.emplace(kLxDesktopFolder, std::move(desktop));
        t.emplace(kLxOsFolder, std::move(windows));
        t.emplace(kLxSearchPath, std::move(search));
        // Occupies the id without a location: Register cannot fill it, MakePath gives an empty
        // string and GetLocation gives null.
        t.emplace(kLxReserved, nullptr);
        return t;
    }();
    return table;
}

namespace {
// The table is built when the program loads.
[[maybe_unused]] const bool gTableBuilt = (LxLocationTable::GetLocation(kLxAppFolder), true);
}  // namespace

std::string LxLocationTable::MakePath(const std::string& relativePath, LxLocationId id)
{
    // Full paths bypass the table; an id that is not in it gives an empty string.
    if (id == kLxFullPath)
        return relativePath;
    auto& table = Table();
    auto it = table.find(id);
    if (it == table.end() || !it->second)
        return {};
    return it->second->MakeFullPath(relativePath);
}

void LxLocationTable::Register(LxLocationId id, std::unique_ptr<LxFileLocation> location)
{
    // A location that is turned down is destroyed by the end of this call, so the caller must not
    // keep a pointer to it.
    Table().emplace(id, std::move(location));  // an existing id keeps its location
}

void LxLocationTable::Replace(LxLocationId id, std::unique_ptr<LxFileLocation> location)
{
    // Adds the id if it is new; otherwise the old location is destroyed, and pointers GetLocation
    // returned for it become invalid.
    Table()[id] = std::move(location);
}

LxFileLocation* LxLocationTable::GetLocation(LxLocationId id)
{
    auto& table = Table();
    auto it = table.find(id);
    // The table keeps ownership of the location returned.
    return it == table.end() ? nullptr : it->second.get();
}
