/*
 * Moves the process into its own executable's folder, so that relative data paths resolve there.
 */
#include "game/shell/ProgramFolder.h"

#include "platform/win32/Kernel32.h"

#include <string>

void Trn2MakeProgramFolderCurrent()
{
    char path[512];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return;
    std::string folder(path, length);
    const size_t cut = folder.find_last_of("\\:/");
    // The separator stays: C:\game.exe gives C:\, the root, whereas C: alone would mean the
    // drive's current folder.
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    if (!folder.empty())
        SetCurrentDirectoryA(folder.c_str());
}
