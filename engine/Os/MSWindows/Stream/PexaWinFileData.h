// Platform record of a file path: the path text and, while a file stream is open on the path,
// that stream's file handle.
#pragma once

#include "engine/Core/PexaOSData.h"
#include "platform/win32/Win32Types.h"

#include <string>

class PexaWinFileData : public PexaOSData {
public:
    PexaWinFileData() : PexaOSData(kPexaOSDataFile) {}
    ~PexaWinFileData() override;

    std::string path;
    HANDLE handle = nullptr;
};
