// Drive types and volume labels of the kernel32 stand-in. A drive with a root (Kernel32_test.h)
// is a fixed disk without a label unless a test says otherwise (Kernel32Drives_test.h); a drive
// without a root has no root directory.
#pragma once

#include "platform/win32/Win32Types.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

UINT GetDriveTypeA(LPCSTR rootPathName);
// Only the label is answered; the other out values may be null and are set to 0 when given.
BOOL GetVolumeInformationA(LPCSTR rootPathName, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
