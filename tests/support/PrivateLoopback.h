// A loopback interface of the process's own: the process enters a network namespace of its own
// (inside a user namespace of its own where it lacks the right to make one directly, so that
// no root is needed) and brings its "lo" up. A server there may listen at a fixed address such
// as 127.0.0.1:8642 without meeting another test run, or a server of the parent's, on that
// address; children forked or spawned later share the namespace.
//
// Enter() must run while the process has a single thread (the kernel refuses a new user
// namespace to a process with threads): from a static initialiser, before main. It keeps the
// process's user and group ids (the user namespace maps each onto itself) and its capabilities
// as they were, so files are read and written as before.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace PrivateLoopback {

struct State {
    bool entered = false;
    std::string why = "the process did not ask for a loopback of its own before its first thread";
};

inline State& Current()
{
    static State state;
    return state;
}

namespace detail {

inline bool WriteFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

inline int Threads()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

inline std::string Error(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace detail

// Whether the process is on a loopback of its own, and why not when it is not.
inline bool Entered() { return Current().entered; }
inline const std::string& Why() { return Current().why; }

inline bool Enter()
{
    State& state = Current();
    if (state.entered)
        return true;
    const int threads = detail::Threads();
    if (threads != 1) {
        state.why = "the process already runs " + std::to_string(threads) + " threads";
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, caps) != 0) {
        state.why = detail::Error("capget", errno);
        return false;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // A process with the right (root outside a container) makes the network namespace alone;
    // any other in a user namespace of its own, which owns the network namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            const int error = errno;
            state.why = detail::Error("unshare(CLONE_NEWUSER | CLONE_NEWNET)", error) +
                        ": the system or a sandbox around the process allows it no user namespace of its "
                        "own (see the sysctls user.max_user_namespaces, kernel.unprivileged_userns_clone "
                        "and kernel.apparmor_restrict_unprivileged_userns, a container's seccomp "
                        "profile, or a user id not mapped in the namespace the process runs in)";
            return false;
        }
        if (!detail::WriteFile("/proc/self/setgroups", "deny") ||
            !detail::WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !detail::WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            state.why = detail::Error("mapping the user and group ids into the new user namespace", errno);
            return false;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!up) {
        state.why = detail::Error("bringing up lo in the new network namespace", error);
        return false;
    }
    // Back to the capabilities the process had (a user namespace gives it every one in it).
    if (::syscall(SYS_capset, &header, caps) != 0) {
        state.why = detail::Error("capset", errno);
        return false;
    }
    state.entered = true;
    state.why.clear();
    return true;
}

}  // namespace PrivateLoopback
