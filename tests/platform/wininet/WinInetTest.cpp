/*
 * Downloads bodies at and above the transfer's size limit from a loopback HTTP server and checks
 * where and how the reading ends. The fixture registers two routes before the test sends a
 * request; both fill their bodies from one letter pattern, so a byte's value follows from its
 * position. The test opens each URL in one shared session, reads until a call fails or returns no
 * bytes, and compares what arrived with the pattern. The result of the last read then tells a
 * complete body from one that was broken off.
 */
#include "platform/win32/Kernel32.h"
#include "platform/wininet/WinInet.h"
#include "platform/wininet/WinInet_test.h"
#include "tests/game/web/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Byte i of every body the server sends.
char Pattern(size_t i) { return char('a' + i % 23); }

// Serves /body/<n> (n bytes with a length) and /chunked/<n> (n bytes in chunks, no length given),
// a mebibyte a piece.
class WinInetBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Writes one piece starting at offset and returns; httplib calls again with the offset
        // moved on until the body is complete. The handlers capture this lambda by value because
        // they outlive SetUp.
        auto provide = [](size_t total, size_t offset, httplib::DataSink& sink) {
            if (offset >= total)
                return false;
            std::string piece(std::min<size_t>(size_t(1) << 20, total - offset), ' ');
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = Pattern(offset + i);
            // The write fails once the client has closed the connection, and returning false then
            // ends the response.
            return sink.write(piece.data(), piece.size());
        };
        server.Server().Get("/body/([0-9]+)", [provide](const httplib::Request& request, httplib::Response& response) {
            const size_t total = std::stoull(request.matches[1]);
            // The provider can ignore the length it is offered, since a piece is never longer than
            // total - offset.
            response.set_content_provider(total, "application/octet-stream",
                                          [provide, total](size_t offset, size_t, httplib::DataSink& sink) {
                                              return provide(total, offset, sink);
                                          });
        });
        server.Server().Get("/chunked/([0-9]+)", [provide](const httplib::Request& request, httplib::Response& response) {
            const size_t total = std::stoull(request.matches[1]);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [provide, total](size_t offset, httplib::DataSink& sink) {
                                                      // With no length announced, only done() tells
                                                      // httplib that the body is complete; it would
                                                      // otherwise go on asking for data.
                                                      if (offset >= total) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return provide(total, offset, sink);
                                                  });
        });
    }
    LoopbackServer server;
};

}  // namespace

// A body up to the transfer's size limit is taken whole; a larger one, with or without a length
// given, is broken off at the limit: the reads hand out the first bytes, then fail as a transfer
// that broke off.
TEST_F(WinInetBody, ABodyOverTheSizeLimitIsBrokenOffAtIt)
{
    constexpr size_t kLimit = WinInetTest::kMaxBodyBytes;
    // In each case the reads should deliver exactly kLimit bytes; whole says whether they then end
    // normally or with an error.
    struct Case {
        const char* path;
        size_t sent;
        bool whole;
    } cases[] = {
        {"/body/", kLimit, true},
        {"/body/", kLimit + 1, false},
        {"/chunked/", kLimit + (size_t(8) << 20), false},
    };
    HINTERNET session = InternetOpenA("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    std::vector<char> buffer(size_t(1) << 20);
    for (const Case& c : cases) {
        const std::string url = "http://" + server.Host() + c.path + std::to_string(c.sent);
        SCOPED_TRACE(url);
        HINTERNET file = InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(file, nullptr);
        DWORD status = 0, size = sizeof status;
        ASSERT_TRUE(HttpQueryInfoA(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
        EXPECT_EQ(status, 200u);
        size_t total = 0;
        // SIZE_MAX means that no wrong byte has been found.
        size_t firstWrong = SIZE_MAX;
        BOOL last = TRUE;
        for (;;) {
            DWORD read = 0;
            last = InternetReadFile(file, buffer.data(), DWORD(buffer.size()), &read);
            // A successful read of 0 bytes is the normal end of the body and a failed read is a
            // broken transfer, so last is kept for the checks after the loop.
            if (!last || read == 0)
                break;
            // total still excludes this read, so total + i is the byte's place in the body. The
            // pattern repeats every 23 bytes and a mebibyte leaves a remainder of 6, so a lost or
            // doubled piece would show as a shift.
            for (DWORD i = 0; i < read && firstWrong == SIZE_MAX; ++i)
                if (buffer[i] != Pattern(total + i))
                    firstWrong = total + i;
            total += read;
        }
        EXPECT_EQ(firstWrong, SIZE_MAX) << "the bytes come in the order sent";
        EXPECT_EQ(total, kLimit);
        if (c.whole) {
            EXPECT_TRUE(last);
        } else {
            EXPECT_FALSE(last) << "the body was kept whole";
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_CONNECTION_ABORTED));
        }
        EXPECT_TRUE(InternetCloseHandle(file));
    }
    EXPECT_TRUE(InternetCloseHandle(session));
}
