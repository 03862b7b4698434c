#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileData.h"
#include "platform/win32/Comdlg32.h"
#include "platform/win32/Kernel32.h"

#include <cstring>
#include <new>

namespace {

// The file dialogs share one state for the whole program; the file-name buffer keeps the last
// chosen name from one dialog to the next.
struct DialogState {
    OPENFILENAMEA ofn{};
    char filter[512] = {};
    char file[512] = {};
};

DialogState& Dialogs()
{
    static DialogState state;
    return state;
}

size_t LastSeparator(const std::string& text)
{
    return text.find_last_of("/\\:");
}

}  // namespace

PexaWinFilePath::PexaWinFilePath()
{
    fOSData = new (std::nothrow) PexaWinFileData;
    if (!fOSData)
        PEXA_THROW(kPexaErrOutOfMemory);
}

PexaWinFilePath::PexaWinFilePath(const std::string& text, int32_t location1, int32_t location2) : PexaWinFilePath()
{
    SetPath(text, location1, location2);
}

PexaWinFilePath::~PexaWinFilePath()
{
    delete fOSData;
}

const std::string& PexaWinFilePath::GetText() const
{
    return fOSData->path;
}

void PexaWinFilePath::Assign(const PexaWinFilePath& other)
{
    if (&other == this)
        return;
    fOSData->path = other.fOSData->path;
    fOSData->handle = other.fOSData->handle;
    fLocation1 = other.fLocation1;
    fLocation2 = other.fLocation2;
}

void PexaWinFilePath::SetPath(const std::string& text, int32_t location1, int32_t location2)
{
    fOSData->path = text;
    fLocation1 = location1;
    fLocation2 = location2;
}

void PexaWinFilePath::SetPathBeside(const std::string& name, const PexaWinFilePath& other, int32_t location1,
                                    int32_t location2)
{
    fLocation1 = location1;
    fLocation2 = location2;
    const std::string& base = other.fOSData->path;
    size_t separator = LastSeparator(base);
    // A separator at position 0 is the root and is kept: "\a.pxt" gives "\b.pxt".
    if (separator == std::string::npos)
        fOSData->path = name;
    else
        fOSData->path = base.substr(0, separator + 1) + name;
}

void PexaWinFilePath::SetPathInWindowsFolder(const std::string& name, int32_t location1, int32_t location2)
{
    fLocation1 = location1;
    fLocation2 = location2;
    char folder[MAX_PATH];
    UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    // No folder, or one that did not fit (the buffer then holds nothing usable).
    if (length == 0 || length >= MAX_PATH)
        PEXA_THROW_OS(kPexaErrOSError, GetLastError());
    std::string text(folder, length);
    if (text.empty() || text.back() != '\\')
        text += '\\';
    fOSData->path = text + name;
}

void PexaWinFilePath::GetFileName(std::string& name) const
{
    const std::string& text = fOSData->path;
    size_t separator = LastSeparator(text);
    name = separator == std::string::npos ? text : text.substr(separator + 1);
}

bool PexaWinFilePath::ChooseFile(HWND owner, const std::vector<PexaFileFilter>& filters, bool save,
                                 const std::string& title)
{
    DialogState& d = Dialogs();

    // Type list: description and pattern, each ending in a zero byte, then two zero bytes. A
    // record that does not fit (with the closing zeros) ends the list.
    std::memset(d.filter, 0, sizeof d.filter);
    size_t used = 0;
    for (const PexaFileFilter& f : filters) {
        size_t need = f.description.size() + 1 + f.pattern.size() + 1;
        if (used + need + 2 > sizeof d.filter)
            break;
        std::memcpy(d.filter + used, f.description.c_str(), f.description.size() + 1);
        used += f.description.size() + 1;
        std::memcpy(d.filter + used, f.pattern.c_str(), f.pattern.size() + 1);
        used += f.pattern.size() + 1;
    }

    d.ofn = OPENFILENAMEA{};
    d.ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    d.ofn.hwndOwner = owner;
    d.ofn.lpstrFilter = d.filter;
    d.ofn.nFilterIndex = 1;
    d.ofn.lpstrFile = d.file;
    d.ofn.nMaxFile = sizeof d.file;
    d.ofn.lpstrFileTitle = nullptr;
    d.ofn.lpstrInitialDir = nullptr;
    d.ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    d.ofn.Flags = save ? (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY)
                       : (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);

    BOOL chosen = save ? GetSaveFileNameA(&d.ofn) : GetOpenFileNameA(&d.ofn);
    if (!chosen)
        return false;
    d.file[sizeof d.file - 1] = '\0';
    fOSData->path = d.file;
    return true;
}
