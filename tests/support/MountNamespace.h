// A test's own mount namespace, and a disk that is full: for tests of what a program does when
// it may not write or has no room left.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace MountNamespace {

// This test's own mount namespace, which the programs it starts share: there it may mount a
// small file system that fills, or make a folder read-only (also for an administrator, whom
// permissions do not stop). False where the system allows none.
inline bool OwnMountNamespace()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Fills the file system that holds `file` to its last byte with that file.
inline void FillDisk(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct statvfs disk {};
    // Most of it at once where the file system can; the writes below fill the rest.
    if (::fstatvfs(fd, &disk) == 0 && disk.f_bavail > 0) {
        const int allocated = ::fallocate(fd, 0, 0, off_t(disk.f_bavail * disk.f_frsize));
        static_cast<void>(allocated);
    }
    ::lseek(fd, 0, SEEK_END);
    std::vector<char> chunk(size_t(1) << 16, 'x');
    for (size_t n = chunk.size(); n > 0; n /= 2)
        while (::write(fd, chunk.data(), n) == ssize_t(n)) {
        }
    ::close(fd);
}

} // namespace MountNamespace
