// Path mapping of the kernel32 stand-in, for other stand-ins that open files by Windows path
// (see Kernel32.h for the rules).
#pragma once

#include <string>

#include <sys/types.h>

// A Windows path taken apart: the POSIX folder of its root (a drive's root, a folder root, or
// an empty text for the current folder) and the path beneath it, with no "." or ".." left in
// it and without a leading '/'.
struct Kernel32Path {
    std::string root;
    std::string beneath;
    // The two joined: the POSIX path the Windows path names.
    std::string Posix() const;
};

// Takes a Windows path apart. False (with errno set to ENOENT) when the path names a drive
// without a root.
bool Kernel32SplitPath(const char* windowsPath, Kernel32Path& path);

// Opens path.beneath relative to path.root with open(2) flags, resolving every component,
// symbolic links included, beneath the root. A path that would leave it fails with EACCES.
// Returns the descriptor, or -1 with errno set.
int Kernel32OpenBeneath(const Kernel32Path& path, int flags, mode_t mode = 0);

// Maps a Windows path to the POSIX path it names. False with errno set when the path names a
// drive without a root (ENOENT), or when what exists of it lies outside its root through a
// symbolic link (EACCES).
bool Kernel32MapPath(const char* windowsPath, std::string& posixPath);

// A POSIX folder that the platform hands out as an absolute path (the program's own folder is
// one from the start, the desktop another): a rooted path that begins with it is mapped
// beneath it, as a path on a drive is beneath the drive's root.
void Kernel32AddFolderRoot(const std::string& posixFolder);
