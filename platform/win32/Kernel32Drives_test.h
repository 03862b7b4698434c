// Test interface of the drive types and volume labels.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

namespace Kernel32Test {

// The type GetDriveTypeA answers for a drive letter, and its volume label.
void SetDriveType(char letter, UINT type);
void SetVolumeLabel(char letter, const std::string& label);
// Forgets every type and label set.
void ClearDriveInfo();

}  // namespace Kernel32Test
