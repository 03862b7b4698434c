// The lock that keeps the game and the dress installer apart: the game holds it for its whole
// run, the installer while it writes, so that the two never change the game's files together.
// It is an advisory lock on a file of its own beside the game database
// (Data\General\LxData.lck in the application folder), let go of by the system when a holder
// ends in any way.
//
// A program that meets the lock can tell who holds it (a second copy of the game from the
// installer) whoever owns the file: the holder also holds a shared lock on a byte of the file
// that stands for its program, which a descriptor opened for reading can always take, and the
// one that meets the lock asks which of those bytes is held. The holder also writes its
// program's name into the file when it may, for holders that do not mark their byte; a lock
// file that exists and may not be written (another account's) is locked through a descriptor
// opened for reading, and its name line then stays as it was.
//
// A lock that is held by the other program is told apart from one that cannot be taken at
// all (no file can be made there, something else stands in its place, the system refuses the
// lock): the caller then has the reason, the lock file (as this system shows it: its folder's
// real path) and what went wrong, in words a parent can act on, and runs nothing that writes.
#pragma once

#include <string>

#include <sys/types.h>

class CTrn2RunLock {
public:
    enum class Program { kUnknown, kGame, kInstaller };
    enum class Result { kTaken, kHeld, kFailed };

    explicit CTrn2RunLock(Program self) : fSelf(self) {}
    ~CTrn2RunLock();
    CTrn2RunLock(const CTrn2RunLock&) = delete;
    CTrn2RunLock& operator=(const CTrn2RunLock&) = delete;

    // Takes the lock at once; kHeld when another program holds it (Holder() names it), kFailed
    // when it cannot be taken (Problem() says why).
    Result TryTake();
    // Waits until the holder lets go of the lock, then takes it; kFailed as TryTake.
    Result Take();
    void Release();
    bool IsHeld() const { return fFile >= 0; }

    // After kHeld: the program that holds the lock (kUnknown when neither its mark nor the lock
    // file names one).
    Program Holder() const { return fHolder; }
    // After kFailed: the lock file and what went wrong.
    const std::string& Problem() const { return fProblem; }

    // The lock's file (Windows path).
    static const char* const kFileName;
    // The line a holder writes into the lock file.
    static std::string NameLine(Program program);
    // The name of the account with this number ("number 1234" for one without a name).
    static std::string AccountName(unsigned account);
    // What stands in a file's place when it is not a plain file (a folder, a named pipe, a
    // link...), by the kind of file `mode` holds.
    static const char* DescribeNotAFile(mode_t mode);
    // When the rights of the file at `path` keep this account from the `access` it asks for
    // (R_OK, W_OK), the words that say so: whose the file is, what it may not do with it
    // (`doing`, "read and change it") and who must change the rights. Empty when the file may
    // be used so, or is not there.
    static std::string RightsKeepOut(const std::string& path, int access, const std::string& doing);

private:
    Result TakeWith(int operation);
    // The program whose mark another descriptor holds on the file, or kUnknown.
    static Program MarkedHolder(int file);
    // The program the lock file's name line names, or kUnknown.
    static Program NamedHolder(int file);

    Program fSelf;
    int fFile = -1;
    Program fHolder = Program::kUnknown;
    std::string fProblem;
};
