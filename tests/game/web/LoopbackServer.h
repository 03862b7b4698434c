// A real HTTP server on 127.0.0.1 for the web client's tests: it listens on a free port (or
// the port given) in a thread of its own from construction to destruction.
//
// A fixed port is served only on a loopback of the process's own (tests/support/
// PrivateLoopback.h): on the machine's loopback it would meet another run of the same test, or
// a server of whoever started the tests. Without one the server serves nothing and says why to
// Refused (standard error unless a test program sets it, to fail the test with the reason).
#pragma once

#include "tests/support/PrivateLoopback.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

class LoopbackServer {
public:
    // Port 0: any free port. A port that cannot be had leaves Port() at -1 and serves nothing.
    explicit LoopbackServer(int port = 0)
    {
        fServer.set_keep_alive_timeout(1);  // so that stopping does not wait on an idle connection
        // Without Nagle's delay, so that no client waits on the server's small writes (set before
        // the listening socket is made: that is where the server applies it).
        fServer.set_tcp_nodelay(true);
        if (port != 0 && !PrivateLoopback::Entered()) {
            fPort = -1;
            Refused("127.0.0.1:" + std::to_string(port) +
                    " is served only on a loopback of the test's own, which this process has not: " +
                    PrivateLoopback::Why());
            return;
        }
        if (port == 0)
            fPort = fServer.bind_to_any_port("127.0.0.1");
        else
            fPort = fServer.bind_to_port("127.0.0.1", port) ? port : -1;
        if (fPort < 0)
            return;
        fThread = std::thread([this] { fServer.listen_after_bind(); });
        while (!fServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        fServer.stop();
        if (fThread.joinable())
            fThread.join();
    }
    httplib::Server& Server() { return fServer; }
    int Port() const { return fPort; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(fPort); }

    // Told why a fixed port was not served.
    static inline void (*Refused)(const std::string& why) = [](const std::string& why) {
        std::fprintf(stderr, "LoopbackServer: %s\n", why.c_str());
    };

    // A port on the loopback address where nothing listens.
    static int ClosedPort()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

private:
    httplib::Server fServer;
    std::thread fThread;
    int fPort = 0;
};
