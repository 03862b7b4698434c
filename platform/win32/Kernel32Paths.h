// Path mapping of the kernel32 stand-in, for other stand-ins that open files by Windows path
// (see Kernel32.h for the rules).
#pragma once

#include <string>

// Maps a Windows path to the POSIX path it names. False (with errno set to ENOENT) when the
// path names a drive without a root.
bool Kernel32MapPath(const char* windowsPath, std::string& posixPath);
