// Watches the program's fsync and rename calls: while a recording runs, each call is noted in
// order with the file it concerns (device and inode), then passed to the C library. Include this
// header in exactly one source file of a test program: it defines fsync, rename and renameat2
// for the program.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct SyncEvent {
    enum Kind { Sync, Rename } kind;
    dev_t device;
    ino_t inode;
    std::string to;  // a rename's new name
};

class SyncRecorder {
public:
    SyncRecorder() { Active() = this; }
    ~SyncRecorder() { Active() = nullptr; }
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    std::vector<SyncEvent> events;

    // True when the file of that name (now) was flushed after it was last renamed, before a rename
    // that put it at `to`: the order a crash-safe replacement needs.
    bool SyncedBeforeRenameTo(const std::string& to) const
    {
        struct stat target {};
        if (::stat(to.c_str(), &target) != 0)
            return false;
        bool synced = false;
        for (const SyncEvent& e : events) {
            if (e.device != target.st_dev || e.inode != target.st_ino)
                continue;
            if (e.kind == SyncEvent::Sync)
                synced = true;
            else if (e.to == to)
                return synced;
        }
        return false;
    }
    // True when the folder was flushed after the file was renamed into it.
    bool FolderSyncedAfterRenameTo(const std::string& to, const std::string& folder) const
    {
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0)
            return false;
        bool renamed = false;
        for (const SyncEvent& e : events) {
            if (e.kind == SyncEvent::Rename && e.to == to)
                renamed = true;
            else if (renamed && e.kind == SyncEvent::Sync && e.device == dir.st_dev && e.inode == dir.st_ino)
                return true;
        }
        return false;
    }

    static SyncRecorder*& Active()
    {
        static SyncRecorder* active = nullptr;
        return active;
    }
};

extern "C" int fsync(int fd)
{
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
    if (SyncRecorder* r = SyncRecorder::Active()) {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            r->events.push_back({SyncEvent::Sync, st.st_dev, st.st_ino, {}});
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    using Fn = int (*)(const char*, const char*);
    static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
    if (SyncRecorder* r = SyncRecorder::Active()) {
        struct stat st {};
        if (::lstat(from, &st) == 0)
            r->events.push_back({SyncEvent::Rename, st.st_dev, st.st_ino, to});
    }
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    using Fn = int (*)(int, const char*, int, const char*, unsigned int);
    static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "renameat2"));
    // Only a rename between full paths is noted (the new name is what the checks compare).
    if (SyncRecorder* r = SyncRecorder::Active(); r && fromDir == AT_FDCWD && toDir == AT_FDCWD) {
        struct stat st {};
        if (::lstat(from, &st) == 0)
            r->events.push_back({SyncEvent::Rename, st.st_dev, st.st_ino, to});
    }
    return real(fromDir, from, toDir, to, flags);
}
