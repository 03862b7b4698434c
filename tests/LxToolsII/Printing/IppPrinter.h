// A real IPP printer for the printing tests: ippeveprinter (Debian's cups-ipp-utils) on the
// loopback address, keeping each job as a file in the test's folder. The tests print by the
// printer's URI, so it announces nothing over DNS-SD ("-r off") and no Avahi daemon is needed.
// The printer still opens its DNS-SD client at start, which wants a D-Bus system bus: it gets a
// private one, started first and taken as ready once it has printed its address (it prints it
// when it listens). Both run in one process group of their own, stopped with it.
#pragma once

#include "tests/LxToolsII/TempFolder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class IppPrinter {
public:
    // extraOptions: more ippeveprinter options, separated by spaces, such as "-A" (jobs need a
    // password).
    explicit IppPrinter(const std::string& extraOptions = "")
    {
        port_ = FreePort();
        const std::string dir = folder_.Path();
        std::filesystem::create_directories(dir + "/spool");
        const std::string bus = StartBus(dir);
        if (bus.empty()) {
            std::ofstream(dir + "/printer.log", std::ios::app) << "the printer's D-Bus daemon did not start\n";
            return;
        }
        std::vector<std::string> args = {"ippeveprinter", "-r", "off", "-n", "localhost", "-p", std::to_string(port_),
                                         "-d", dir + "/spool", "-k", "-f", "image/pwg-raster"};
        std::istringstream more(extraOptions);
        for (std::string option; more >> option;) args.push_back(option);
        args.push_back("TestPrinter");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DBUS_SYSTEM_BUS_ADDRESS=", 24) != 0) env.emplace_back(*e);
        env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + bus);
        pid_ = Spawn("ippeveprinter", args, env, -1);
        ready_ = pid_ > 0 && WaitForPort();
    }

    ~IppPrinter()
    {
        if (group_ > 0) ::kill(-group_, SIGTERM);  // the group this fixture started
        for (pid_t child : {pid_, busPid_}) {
            int status = 0;
            if (child > 0) ::waitpid(child, &status, 0);
        }
    }

    IppPrinter(const IppPrinter&) = delete;
    IppPrinter& operator=(const IppPrinter&) = delete;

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
    // Starts a program of args (found on PATH) in the fixture's process group with the
    // environment env, its output going to printer.log; addressFd >= 0 becomes its fd 3.
    pid_t Spawn(const char* program, std::vector<std::string>& args, std::vector<std::string>& env, int addressFd)
    {
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = folder_.Path() + "/printer.log";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        if (addressFd >= 0) posix_spawn_file_actions_adddup2(&files, addressFd, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, group_);
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, &files, &attr, argv.data(), envp.data()) != 0) pid = 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
        if (pid > 0 && group_ == 0) group_ = pid;
        return pid;
    }

    // A private D-Bus system bus in the folder; its address, or empty when it did not start.
    std::string StartBus(const std::string& dir)
    {
        std::ofstream(dir + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << dir << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        int address[2];
        if (::pipe2(address, O_CLOEXEC) != 0) return {};
        std::vector<std::string> args = {"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
                                         "--nopidfile", "--print-address=3"};
        std::vector<std::string> env(environ, environ + EnvironmentSize());
        busPid_ = Spawn("dbus-daemon", args, env, address[1]);
        ::close(address[1]);
        std::string line;
        // The address comes once the bus listens; the pipe closes early if the daemon fails.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             busPid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until;) {
            pollfd p{address[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(address[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        ::close(address[0]);
        const size_t end = line.find('\n');
        return end == std::string::npos ? std::string() : line.substr(0, end);
    }

    static size_t EnvironmentSize()
    {
        size_t n = 0;
        while (environ[n]) ++n;
        return n;
    }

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
    pid_t pid_ = 0;     // the printer
    pid_t busPid_ = 0;  // its bus
    pid_t group_ = 0;   // the process group of both
    bool ready_ = false;
};
