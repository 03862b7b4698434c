// A real IPP printer for the printing tests: ippeveprinter (Debian's cups-ipp-utils) on the
// loopback address, keeping each job as a file in the test's folder. ippeveprinter announces
// itself over DNS-SD, so it runs with a D-Bus bus and an Avahi daemon of its own, all three in a
// mount namespace of their own (a private /run), started as one process group and stopped with
// it. Nothing is announced beyond the loopback interface.
#pragma once

#include "tests/LxToolsII/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class IppPrinter {
public:
    // extraOptions: more ippeveprinter options, such as "-A" (jobs need a password).
    explicit IppPrinter(const std::string& extraOptions = "")
    {
        port_ = FreePort();
        const std::string dir = folder_.Path();
        std::filesystem::create_directories(dir + "/spool");
        std::ofstream(dir + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << dir << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        std::ofstream(dir + "/avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                              "[wide-area]\nenable-wide-area=no\n"
                                              "[publish]\npublish-addresses=no\npublish-hinfo=no\n"
                                              "publish-workstation=no\npublish-domain=no\n";
        std::ofstream(dir + "/run.sh")
            << "set -e\n"
               "mount -t tmpfs tmpfs /run\n"
               "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=" << dir << "/bus\n"
               "dbus-daemon --config-file=" << dir << "/bus.conf --nofork --nopidfile 2>/dev/null &\n"
               "for i in $(seq 50); do [ -S " << dir << "/bus ] && break; sleep 0.1; done\n"
               "avahi-daemon -f " << dir << "/avahi.conf --no-drop-root --no-chroot --no-rlimits --no-proc-title "
               ">/dev/null 2>&1 &\n"
               "sleep 0.3\n"
               "exec ippeveprinter -n localhost -p " << port_ << " -d " << dir << "/spool -k -f image/pwg-raster "
            << extraOptions << " TestPrinter >" << dir << "/printer.log 2>&1\n";
        std::vector<std::string> args = {"unshare", "--mount", "--fork", "sh", dir + "/run.sh"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&pid_, "unshare", nullptr, &attr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawnattr_destroy(&attr);
        ready_ = pid_ > 0 && WaitForPort();
    }

    ~IppPrinter()
    {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);  // the group this fixture started
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool Ready() const { return ready_; }
    std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
    std::string Log() const
    {
        std::ifstream in(folder_.Path() + "/printer.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The kept files of the jobs printed so far, waiting a little for the first.
    std::vector<std::string> JobFiles(size_t atLeast) const
    {
        std::vector<std::string> files;
        for (int i = 0; i < 100; ++i) {
            files.clear();
            for (const auto& e : std::filesystem::directory_iterator(folder_.Path() + "/spool"))
                if (e.path().extension() == ".pwg") files.push_back(e.path().string());
            if (files.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return files;
    }

private:
    static int FreePort()
    {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    bool WaitForPort() const
    {
        for (int i = 0; i < 200; ++i) {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (up) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;  // it gave up
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempFolder folder_;
    int port_ = 0;
    pid_t pid_ = 0;
    bool ready_ = false;
};
