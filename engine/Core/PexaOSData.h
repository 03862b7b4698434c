// A small tagged record in which an engine object keeps its platform data (a window handle, a
// file handle and path text, a local-memory handle...). Owned by the object it serves.
#pragma once

#include <cstdint>

enum PexaOSDataKind : int32_t {
    kPexaOSDataMoveableMem = 3,  // PexaWinMemData: one local-memory handle
    kPexaOSDataFile = 4,         // PexaWinFileData: a path text and the file handle opened on it
};

class PexaOSData {
public:
    explicit PexaOSData(int32_t kind) : fKind(kind) {}
    virtual ~PexaOSData();

    int32_t GetKind() const { return fKind; }

private:
    int32_t fKind;
};
