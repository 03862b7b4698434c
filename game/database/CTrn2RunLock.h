// The lock that keeps the game and the dress installer apart: the game holds it for its whole
// run, the installer while it writes, so that the two never change the game's files together.
// It is an advisory lock on a file of its own beside the game database
// (Data\General\LxData.lck in the application folder), let go of by the system when a holder
// ends in any way.
#pragma once

class CTrn2RunLock {
public:
    CTrn2RunLock() = default;
    ~CTrn2RunLock();
    CTrn2RunLock(const CTrn2RunLock&) = delete;
    CTrn2RunLock& operator=(const CTrn2RunLock&) = delete;

    // Takes the lock at once; false when the other program holds it (or its file cannot be
    // made, which a read-only game folder gives: then nothing is written either way).
    bool TryTake();
    // Waits until the other program lets go of the lock, then takes it; false when its file
    // cannot be made.
    bool Take();
    void Release();
    bool IsHeld() const { return fFile >= 0; }

    // The lock's file (Windows path).
    static const char* const kFileName;

private:
    bool TakeWith(int operation);

    int fFile = -1;
};
