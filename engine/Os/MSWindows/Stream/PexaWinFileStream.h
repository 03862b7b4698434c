// The engine's file stream: a buffered stream whose raw level is the Win32 file functions.
// Every failing call throws PexaError code 15 ("OS error") with GetLastError as its OS value.
#pragma once

#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Stream/PexaBufferedStream.h"

#include <cstdint>

enum PexaFilePermission : int32_t {
    kPexaFileWrite = 0,
    kPexaFileRead = 1,
    kPexaFileReadWrite = 2,
};

class PexaWinFileStream : public PexaBufferedStream {
public:
    PexaWinFileStream();
    // Closes the stream, flushing it; a failure there is reported on standard error.
    ~PexaWinFileStream() override;

    int32_t RawRead(void* buffer, int32_t length) override;
    int32_t RawWrite(const void* buffer, int32_t length) override;
    int32_t RawSeek(int32_t offset, int32_t mode) override;
    int32_t RawGetPosition() override;
    int32_t RawGetSize() override;
    void RawSetSize(int32_t size) override;
    // FlushFileBuffers: what was written reaches the disk.
    void RawSync() override;

    virtual void SetPath(const PexaWinFilePath& path);
    virtual void GetPath(PexaWinFilePath& path) const;
    // Opens the path's file (closing the stream first when open): create empties or makes the
    // file; otherwise open-always makes a missing file; otherwise the file must exist. The file
    // is shared for reading only: while it is open for writing, no other handle opens it, and
    // while it is open for reading, no handle opens it for writing (code 15 with OS error
    // ERROR_SHARING_VIOLATION). Afterwards the stream has a 2048-byte buffer and position 0.
    virtual void Open(int32_t permission, bool create, bool openAlways);
    // Flushes and closes; does nothing when closed. On failure the stream stays open.
    virtual void Close();
    // True when open, or when the path names an existing file or folder. Never throws.
    virtual bool Exists();
    // Closes the stream and deletes its file.
    virtual void Delete();

    bool IsOpen() const { return fOpen; }

private:
    HANDLE Handle() const;

    bool fOpen = false;
    PexaWinFilePath fPath;
    int32_t fRawPosition = 0;
};
