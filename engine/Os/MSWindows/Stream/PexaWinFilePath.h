// The engine's file name on Windows: a path text (in a kind-4 platform record, which also holds
// the file handle while a file stream is open on the path) and two location words that travel
// with it uninterpreted.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <string>
#include <vector>

class PexaWinFileData;

// One entry of a file dialog's type list, such as {"Pictures", "*.png"}.
struct PexaFileFilter {
    std::string description;
    std::string pattern;
};

class PexaWinFilePath {
public:
    PexaWinFilePath();
    PexaWinFilePath(const std::string& text, int32_t location1, int32_t location2);
    PexaWinFilePath(const PexaWinFilePath&) = delete;
    PexaWinFilePath& operator=(const PexaWinFilePath&) = delete;
    virtual ~PexaWinFilePath();

    // Copies the other path's record (text and handle) and both location words.
    virtual void Assign(const PexaWinFilePath& other);
    // The other path's text up to and including its last '/', '\' or ':', then `name`; `name`
    // alone when the other path has no separator.
    virtual void SetPathBeside(const std::string& name, const PexaWinFilePath& other, int32_t location1,
                               int32_t location2);
    virtual void SetPath(const std::string& text, int32_t location1 = 0, int32_t location2 = 0);
    // The Windows folder, a '\' unless it already ends in one, then `name`. Throws PexaError
    // code 15 with the system's error value when the folder cannot be had.
    virtual void SetPathInWindowsFolder(const std::string& name, int32_t location1, int32_t location2);
    // Shows the open (save false) or save dialog over `owner`; true, with the chosen name as the
    // path text, when the user chose a file; false, leaving the path, when cancelled.
    // Filters that do not fit in the dialog's 512-byte type list are left out.
    virtual bool ChooseFile(HWND owner, const std::vector<PexaFileFilter>& filters, bool save,
                            const std::string& title);
    // The part after the last '/', '\' or ':' (empty when the path ends with one); the whole
    // text when there is none.
    virtual void GetFileName(std::string& name) const;

    const std::string& GetText() const;
    PexaWinFileData& GetOSData() { return *fOSData; }
    const PexaWinFileData& GetOSData() const { return *fOSData; }
    int32_t GetLocation1() const { return fLocation1; }
    int32_t GetLocation2() const { return fLocation2; }

private:
    PexaWinFileData* fOSData = nullptr;
    int32_t fLocation1 = 0;
    int32_t fLocation2 = 0;
};
