// Drive types and volume labels of the kernel32 stand-in.
#include "platform/win32/Kernel32Drives.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Drives_test.h"
#include "platform/win32/Kernel32Paths.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Answers which type of drive a letter names and what its volume label is. Both queries reduce the
// root path to an upper-case letter, then combine a process-wide table of set values, guarded by
// one mutex, with the path mapping's word on whether the letter has a root. For the type, a set
// value wins even if the drive has no root. For the label, the root must exist in the mapping
// first.
struct DriveInfo {
    std::mutex mutex;
    std::map<char, UINT> types;
    std::map<char, std::string> labels;
};

DriveInfo& Info()
{
    static DriveInfo info;
    return info;
}

// The drive letter of a root such as "D:\", or 0.
char Letter(LPCSTR root)
{
    // The tests run left to right, so an empty text stops at its terminator before root[1] is
    // read. Nothing after the colon is looked at.
    if (!root || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':')
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
}

bool HasRoot(char letter)
{
    // Mapping "D:\" succeeds once the letter has a root set, even if that folder is missing on
    // disk.
    const char root[] = {letter, ':', '\\', '\0'};
    std::string posix;
    return Kernel32MapPath(root, posix);
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPathName)
{
    char letter = Letter(rootPathName);
    if (!letter)
        return DRIVE_NO_ROOT_DIR;
    {
        DriveInfo& d = Info();
        std::lock_guard lock(d.mutex);
        if (auto it = d.types.find(letter); it != d.types.end())
            return it->second;
    }
    // Reached with the mutex released, since the mapping takes its own lock and touches the file
    // system.
    return HasRoot(letter) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationA(LPCSTR rootPathName, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    char letter = Letter(rootPathName);
    if (!letter || !HasRoot(letter)) {
        SetLastError(ENOENT);
        return FALSE;
    }
    std::string label;
    {
        DriveInfo& d = Info();
        std::lock_guard lock(d.mutex);
        if (auto it = d.labels.find(letter); it != d.labels.end())
            label = it->second;
    }
    if (volumeName) {
        // The terminator needs room too: a label of 4 characters fails with a size of 4 and fits
        // with 5.
        if (volumeNameSize <= label.size()) {
            SetLastError(ENAMETOOLONG);
            return FALSE;
        }
        std::memcpy(volumeName, label.c_str(), label.size() + 1);
    }
    if (serialNumber)
        *serialNumber = 0;
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    if (fileSystemName && fileSystemNameSize)
        fileSystemName[0] = '\0';
    return TRUE;
}

namespace Kernel32Test {

void SetDriveType(char letter, UINT type)
{
    DriveInfo& d = Info();
    std::lock_guard lock(d.mutex);
    d.types[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = type;
}

void SetVolumeLabel(char letter, const std::string& label)
{
    DriveInfo& d = Info();
    std::lock_guard lock(d.mutex);
    d.labels[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = label;
}

void ClearDriveInfo()
{
    DriveInfo& d = Info();
    std::lock_guard lock(d.mutex);
    d.types.clear();
    d.labels.clear();
}

}  // namespace Kernel32Test
