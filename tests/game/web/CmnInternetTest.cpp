/*
 * Runs the game's web client against a small HTTP server inside the test process, so pages and
 * pictures travel over real sockets and every kind of failure can be produced at will. The fixture
 * registers one route for each behaviour and fills a settings table in memory with the server's
 * address. A client reads its settings when it is constructed, so a test that changes a row must
 * build a new client afterwards; the page and the pictures are looked up at each request and can
 * be changed at any time. Other tests call the WinINet functions directly, hide their module, or
 * replace the browser launcher on the search path.
 */
#include "game/database/CTrn2VdkDbase.h"
#include "game/web/CCmnInternet.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/Shell32.h"
#include "platform/wininet/WinInet.h"
#include "platform/wininet/WinInet_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/game/web/LoopbackServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Game settings held in memory in place of the resource table.
class SettingsDatabase : public CTrn2VdkDbase {
public:
    std::map<std::string, std::string> rows;
    // Each name asked for, in order, whether or not it was found.
    std::vector<std::string> asked;
    bool GetRessource(const std::string& name, std::string& value) override
    {
        asked.push_back(name);
        auto it = rows.find(name);
        // A missing row returns false and leaves the caller's value as it was.
        if (it == rows.end())
            return false;
        value = it->second;
        return true;
    }
};

// The step through void (*)() keeps GCC from warning about a cast between unlike function types. T
// must be the function's real signature, as nothing checks it.
template <typename T>
T Proc(FARPROC proc)
{
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(proc));
}

// Binary mode keeps the bytes as stored. A file that is not there gives an empty string, which the
// browser test relies on while it waits for its log.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The eight signature bytes come first, then letters chosen by their position, so a lost or
// repeated 1023-byte piece would change the content. A size of 10 gives the signature and "ij"; a
// size below 8 still gives all eight bytes.
std::string PngBytes(size_t size)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    while (bytes.size() < size)
        bytes += char('a' + bytes.size() % 26);
    return bytes;
}

// A page of lines that cross the 1023-byte pieces, one of them 600 characters long.
std::string LongPage()
{
    // The first line ends in CR LF and the others in LF alone, so a client that changed line ends
    // would be noticed.
    std::string page = "[dress 1]\r\nbody01=" + std::string(600, 'x') + "\n";
    for (int i = 0; page.size() < 5000; ++i)
        page += "previw=p" + std::to_string(i) + ".png\n";
    // The loop runs to 5000 or a little over; the cut makes it exactly 5000, which the piece sizes
    // in a later test depend on, even if the last line loses its end.
    return page.substr(0, 5000);
}

class WebClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = server.Server();
        // Notes the headers of each request, so a test can check what the client sent and how
        // often it asked.
        s.Get("/shop/list.txt", [this](const httplib::Request& request, httplib::Response& response) {
            agents.push_back(request.get_header_value("User-Agent"));
            cacheControl = request.get_header_value("Cache-Control");
            response.set_content(page, "text/plain");
        });
        // The server decodes the path before it matches, so the captured name is the plain one,
        // with its spaces and ampersands, as the map holds it.
        s.Get("/pics/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            requestedPaths.push_back(request.path);
            std::string name = request.matches[1];
            auto it = pictures.find(name);
            if (it == pictures.end()) {
                response.status = 404;
                // The error has a body, as on a real server, so a client that ignored the status
                // would save this HTML as a picture.
                response.set_content("<html><body>Not Found</body></html>", "text/html");
                return;
            }
            response.set_content(it->second, "image/png");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            // Promises 5000 bytes, sends 2046 and hangs up.
            response.set_content_provider(5000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                // Called with offsets 0, 1023 and 2046: two pieces go out and the third call ends
                // the transfer short of the promised length, which is all that tells the client
                // the body is incomplete.
                if (offset >= 2046)
                    return false;
                std::string piece(1023, 'b');
                sink.write(piece.data(), piece.size());
                return true;
            });
        });
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            // A picture of 100000 bytes at twenty bytes a second, the PNG signature's first four
            // at once: never a second without a byte, even on a loaded machine.
            response.set_content_provider(100000, "image/png", [](size_t offset, size_t, httplib::DataSink& sink) {
                // The pause of 50 ms is far below the receive time-out the tests set, so no single
                // read runs out of time; only a limit on the whole transfer can end it.
                if (offset >= 4)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const char byte = offset < 4 ? "\x89PNG"[offset] : 'p';
                // A failed write, once the client has hung up, ends the route instead of letting
                // it run on for over an hour.
                return sink.write(&byte, 1);
            });
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // Longer than the tests' shortened time-outs, so the client has to give up before any
            // answer comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
            response.set_content("[late]\nbody01=x\n", "text/plain");
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& response) { response.set_content("", "text/plain"); });
        s.Get("/zero", [](const httplib::Request&, httplib::Response& response) {
            // The length is given because a string made from the literal alone would end at the
            // zero byte: 12 characters before it, the zero itself, then "y" and the line end make
            // 15.
            response.set_content(std::string("[a]\nbody01=x\0y\n", 15), "text/plain");
        });
        s.Get("/error", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            // The body looks like a good page, so the status alone must make the fetch fail.
            response.set_content("[a]\nbody01=x\n", "text/plain");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
            // One byte over the largest page the client takes.
            response.set_content(std::string(CCmnInternet::kMaxPageBytes + 1, 'h'), "text/plain");
        });

        // Whatever their names say, FtpSite and FtpPath lead to the pictures over HTTP here:
        // joined with a file name they give an address under the /pics/ route.
        db.rows = {{"FtpSite", server.Host()}, {"FtpPath", "/pics/"},      {"Username", "shopper"},
                   {"Password", "s3cret-word"}, {"Client", "TRN2 test agent"}, {"WebSite", server.Host()},
                   {"PathToWebPage", "/shop/list.txt"}};
    }

    std::string Url(const std::string& path) const { return "http://" + server.Host() + path; }

    LoopbackServer server;
    SettingsDatabase db;
    std::string page = LongPage();
    std::map<std::string, std::string> pictures{{"dress1.png", PngBytes(3000)}, {"odd name&x.png", PngBytes(10)}};
    std::vector<std::string> agents;
    std::vector<std::string> requestedPaths;
    std::string cacheControl;
    TempFolder folder;
};

TEST_F(WebClientTest, ReadsTheSevenSettingsAndFetchesThePageWhole)
{
    CCmnInternet client(&db);
    // Checked before any transfer, so the settings were all read by the constructor, each once and
    // in this order.
    EXPECT_EQ(db.asked, (std::vector<std::string>{"FtpSite", "FtpPath", "Username", "Password", "Client", "WebSite",
                                                  "PathToWebPage"}));
    EXPECT_EQ(client.WebPageUrl(), Url("/shop/list.txt"));
    ASSERT_TRUE(client.TestConnection());
    EXPECT_EQ(client.ReadFetchedPage(), page);  // line ends as written, the long line whole
    // One entry, so the test of the connection made a single request, with the Client setting as
    // its agent.
    EXPECT_EQ(agents, std::vector<std::string>{"TRN2 test agent"});
    EXPECT_EQ(cacheControl, "no-cache");

    // The page file is private to this user and goes with the client.
    std::string file = client.PageFileForTest();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find("tmpHtmlPage"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask 077 picks the permission bits of group and others, and none of them may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
    {
        CCmnInternet other(&db);
        ASSERT_TRUE(other.FetchPage(Url("/shop/list.txt")));
        // Two clients alive at once each have a page file of their own, and the end of the inner
        // one must leave the outer one's file readable, as checked after the block.
        EXPECT_NE(other.PageFileForTest(), file);
    }
    EXPECT_EQ(client.ReadFetchedPage(), page);
}

TEST_F(WebClientTest, StandInHandsOutTheBodyInThePiecesAsked)
{
    HMODULE module = LoadLibraryA("wininet.dll");
    ASSERT_NE(module, nullptr);
    auto open = Proc<InternetOpenA_t>(GetProcAddress(module, "InternetOpenA"));
    auto openUrl = Proc<InternetOpenUrlA_t>(GetProcAddress(module, "InternetOpenUrlA"));
    auto readFile = Proc<InternetReadFile_t>(GetProcAddress(module, "InternetReadFile"));
    auto closeHandle = Proc<InternetCloseHandle_t>(GetProcAddress(module, "InternetCloseHandle"));
    // These are only looked up, not called.
    for (const char* name : {"InternetSetOptionA", "FtpGetFileA", "InternetConnectA"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    HINTERNET session = open("agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET file = openUrl(session, Url("/shop/list.txt").c_str(), nullptr, 0,
                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT, 0);
    ASSERT_NE(file, nullptr);
    std::vector<DWORD> sizes;
    std::string body;
    char buffer[1024];
    for (;;) {
        // The end of the body is a successful call that reports zero bytes. Starting from another
        // number, a call that did not write the count could not pass for the end.
        DWORD read = 12345;
        ASSERT_TRUE(readFile(file, buffer, 1023, &read));
        if (read == 0)
            break;
        sizes.push_back(read);
        body.append(buffer, read);
    }
    // Each piece is filled before it is handed out, however the bytes arrived: 4 x 1023 = 4092,
    // and 5000 - 4092 = 908.
    EXPECT_EQ(sizes, (std::vector<DWORD>{1023, 1023, 1023, 1023, 908}));
    EXPECT_EQ(body, page);
    EXPECT_TRUE(closeHandle(file));
    EXPECT_TRUE(closeHandle(session));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(WebClientTest, SessionsOfOneServerShareTheirConnection)
{
    CCmnInternet client(&db);
    // This first transfer makes the connection, so the counts are taken only after it.
    ASSERT_TRUE(client.TestConnection());
    int32_t sessions = WinInetTest::SessionsOpened();
    int32_t connections = WinInetTest::ConnectionsMade();
    ASSERT_TRUE(client.TestConnection());
    ASSERT_TRUE(client.DownloadFile("dress1.png", folder.Path() + "/d.png"));
    EXPECT_EQ(WinInetTest::SessionsOpened(), sessions + 2);  // a session for each transfer
    EXPECT_EQ(WinInetTest::ConnectionsMade(), connections);  // on the connection already open

    // A second OpenSession opens no second session.
    ASSERT_TRUE(client.OpenSession());
    ASSERT_TRUE(client.OpenSession());
    // Two sessions came from the transfers above and one from the pair of OpenSession calls.
    EXPECT_EQ(WinInetTest::SessionsOpened(), sessions + 3);
    client.CloseSession();
}

TEST_F(WebClientTest, DownloadsAPictureWholeUnderItsName)
{
    CCmnInternet client(&db);
    std::string local = folder.Path() + "/dress1.png";
    ASSERT_TRUE(client.DownloadFile("dress1.png", local));
    EXPECT_EQ(ReadFile(local), pictures["dress1.png"]);
    // Unescaped, the space would make the address malformed.
    ASSERT_TRUE(client.DownloadFile("odd name&x.png", folder.Path() + "/odd.png"));
    // The server notes the decoded path, so this shows that the escaped name arrived as the
    // original one.
    EXPECT_EQ(requestedPaths.back(), "/pics/odd name&x.png");
    EXPECT_EQ(ReadFile(folder.Path() + "/odd.png"), pictures["odd name&x.png"]);
    // Separators and the marks for a query or fragment are escaped while dots stay, so the whole
    // name remains one part of the path.
    EXPECT_EQ(CCmnInternet::EscapeName("../a/b\\c?d#e"), "..%2Fa%2Fb%5Cc%3Fd%23e");
}

TEST_F(WebClientTest, FailuresAreReportedAndLeaveNothingBehind)
{
    CCmnInternet client(&db);
    std::string local = folder.Path() + "/missing.png";
    // An error page for a picture.
    EXPECT_FALSE(client.DownloadFile("nothere.png", local));
    // A page that is no picture.
    pictures["page.png"] = "<html>this is not a picture</html>";
    // The status is good and the type says PNG, so only the body itself shows that this is no
    // picture.
    EXPECT_FALSE(client.DownloadFile("page.png", local));
    // A picture that breaks off.
    db.rows["FtpPath"] = "/";
    // A new client is needed to pick up the changed path; with "/" before it, the name "broken"
    // leads to that route. The first client keeps "/pics/".
    CCmnInternet broken(&db);
    EXPECT_FALSE(broken.DownloadFile("broken", local));
    // A folder that does not exist.
    EXPECT_FALSE(client.DownloadFile("dress1.png", folder.Path() + "/no/such/folder/d.png"));
    // Checked after all four failures: neither a partial file nor a newly made folder may remain.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    // Pages: an error status, an empty body, a zero byte, a body that breaks off, too large.
    for (const char* path : {"/error", "/empty", "/zero", "/broken", "/huge"}) {
        EXPECT_FALSE(client.FetchPage(Url(path))) << path;
        // A failed fetch leaves no text to read and no page file, so a caller cannot take an older
        // page for the new one.
        EXPECT_EQ(client.ReadFetchedPage(), "") << path;
        EXPECT_EQ(client.PageFileForTest(), "") << path;
    }
}

// A picture whose body is empty or too short to hold the PNG letters (bytes 1 to 3) is no
// picture: the download fails and leaves no file. Four bytes that hold them are the least that
// is taken, and kept whole.
TEST_F(WebClientTest, AnEmptyOrShortPictureIsNoPicture)
{
    const struct {
        const char* what;
        std::string body;
        bool picture;
    } cases[] = {
        {"an empty body", "", false},
        {"one byte", "\x89", false},
        {"two bytes", "\x89P", false},
        {"three bytes", "\x89PN", false},
        {"the three letters alone", "PNG", false},
        {"four bytes with the letters", "\x89PNG", true},
    };
    CCmnInternet client(&db);
    for (const auto& c : cases) {
        // The route looks the picture up at each request, so the same client gets the new body.
        pictures["short.png"] = c.body;
        const std::string local = folder.Path() + "/short.png";
        EXPECT_EQ(client.DownloadFile("short.png", local), c.picture) << c.what;
        if (c.picture)
            EXPECT_EQ(ReadFile(local), c.body) << c.what;
        else
            EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << c.what << " left a file behind";
        // Clears the way for the next case, which may expect an empty folder; where no file was
        // written, this does nothing.
        std::filesystem::remove(local);
    }
}

TEST_F(WebClientTest, ARefusedConnectionAndEmptySettingsFail)
{
    // Nothing listens on this port, so the connection is refused at once instead of running into a
    // time-out.
    db.rows["WebSite"] = "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
    db.rows["FtpSite"] = db.rows["WebSite"];
    CCmnInternet client(&db);
    EXPECT_FALSE(client.TestConnection());
    EXPECT_FALSE(client.DownloadFile("dress1.png", folder.Path() + "/d.png"));

    // With no rows every setting stays empty, and the page's address is the scheme alone.
    SettingsDatabase none;
    CCmnInternet empty(&none);
    EXPECT_EQ(empty.WebPageUrl(), "http://");
    EXPECT_FALSE(empty.TestConnection());
    EXPECT_FALSE(empty.DownloadFile("dress1.png", folder.Path() + "/d.png"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(WebClientTest, ASlowServerEndsWithinAShortenedTimeOut)
{
    CCmnInternet client(&db);
    client.SetTimeoutForTest(1000);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.FetchPage(Url("/slow")));
    // Below the 3500 ms the server waits before it answers, so the client must have given up by
    // itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3400));
}

TEST_F(WebClientTest, ATransferThatTricklesEndsByItsDeadline)
{
    // The deadline of a transfer is the connect time-out and one receive time-out: 2 s here,
    // where the body would take more than an hour.
    db.rows["FtpPath"] = "/";
    CCmnInternet client(&db);
    client.SetTimeoutForTest(1000);
    const std::string local = folder.Path() + "/trickle.png";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.DownloadFile("trickle", local));
    const auto took = std::chrono::steady_clock::now() - start;
    // Not before about 2 s: ending after 1 s would mean that the receive time-out alone had been
    // taken for the deadline. The upper bound leaves room for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    // The first four bytes already pass for a picture, so the partial file has to be removed
    // because the transfer did not finish, not because of its content.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A transfer that its time-out ended says so, whether no answer came at all or the answer
// stopped coming before its end; one that failed otherwise, or arrived, does not.
TEST_F(WebClientTest, ATransferTellsWhetherItsTimeOutEndedIt)
{
    db.rows["FtpPath"] = "/";
    CCmnInternet client(&db);
    client.SetTimeoutForTest(1000);
    EXPECT_FALSE(client.TimedOut()) << "before any transfer";
    const std::string local = folder.Path() + "/p.png";
    // One client runs all the cases in this order, so a transfer that arrives or breaks off after
    // a timed-out one also shows that the answer is set afresh each time.
    const struct {
        const char* what;
        // The lambdas hold the client and the path by reference and run only in the loop below.
        std::function<bool()> transfer;
        bool arrives, timedOut;
    } cases[] = {
        {"a server that sends nothing", [&] { return client.FetchPage(Url("/slow")); }, false, true},
        {"a page that arrives", [&] { return client.FetchPage(Url("/shop/list.txt")); }, true, false},
        {"a picture that trickles past its deadline", [&] { return client.DownloadFile("trickle", local); }, false, true},
        {"a page that breaks off", [&] { return client.FetchPage(Url("/broken")); }, false, false},
        {"a picture from a server that sends nothing", [&] { return client.DownloadFile("slow", local); }, false, true},
        {"a picture that is not there", [&] { return client.DownloadFile("none.png", local); }, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.transfer(), c.arrives) << c.what;
        EXPECT_EQ(client.TimedOut(), c.timedOut) << c.what;
    }
    db.rows["WebSite"] = "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
    CCmnInternet refused(&db);
    EXPECT_FALSE(refused.TestConnection());
    EXPECT_FALSE(refused.TimedOut()) << "a refused connection";
}

TEST_F(WebClientTest, AHiddenModuleFailsEveryCall)
{
    // The setting outlives the client, so it is undone below for the tests that follow; the checks
    // between do not end the test early.
    Kernel32Test::HideModule("WinInet.dll", true);
    {
        CCmnInternet client(&db);
        EXPECT_FALSE(client.OpenSession());
        EXPECT_FALSE(client.TestConnection());
        EXPECT_FALSE(client.DownloadFile("dress1.png", folder.Path() + "/d.png"));
        EXPECT_EQ(client.ReadFetchedPage(), "");
    }
    Kernel32Test::HideModule("WinInet.dll", false);
    // No request reached the page's route.
    EXPECT_TRUE(agents.empty());
}

// The browser is a program on the search path; here one that notes what it was given.
TEST_F(WebClientTest, TheWebPageOpensThroughXdgOpenWithTheAddressAsOneArgument)
{
    std::string bin = folder.Path() + "/bin";
    std::filesystem::create_directories(bin);
    std::string log = folder.Path() + "/opened.txt";
    {
        // The script notes its argument count, its first argument and its process number. The
        // stream is closed at the end of the block, since a file still open for writing cannot be
        // executed.
        std::ofstream script(bin + "/xdg-open");
        // Like xdg-open running the browser itself, it lasts until the browser is closed.
        script << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$$\" >> '" << log << "'\n/bin/sleep 3\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Only this folder is searched, so the machine's own xdg-open cannot start; that is why the
    // script calls sleep by its full path.
    setenv("PATH", bin.c_str(), 1);

    db.rows["WebSite"] = "example.invalid";
    // A shell would split this at the marks and run the parts, creating a file named x. It must
    // arrive as one argument, unchanged.
    db.rows["PathToWebPage"] = "/a;b$(touch${IFS}x)&c|`id`";
    // The game goes on while the browser is open.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CCmnInternet(&db).OpenWebPage());
    // The script sleeps for 3 s, so a call that waited for it to end would take longer than this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    // Only web addresses are handed on.
    for (const char* file : {"file:///etc/passwd", "-help", "http://a b", ""}) {
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        info.lpFile = file;
        EXPECT_FALSE(ShellExecuteExA(&info)) << file;
        // By the convention of ShellExecute, a value of 32 or less means failure.
        EXPECT_LE(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
    }
    setenv("PATH", folder.Path().c_str(), 1);  // no xdg-open at all
    EXPECT_FALSE(CCmnInternet(&db).OpenWebPage());
    // Put back before the waiting below. The checks since the change do not end the test early, so
    // this line is reached.
    setenv("PATH", oldPath.c_str(), 1);

    // The browser's one line, then its end: collected, it leaves no process behind.
    std::string line;
    // Waits up to 100 x 50 ms, 5 s in all, because the script starts on its own after OpenWebPage
    // has returned.
    for (int i = 0; i < 100 && (line = ReadFile(log)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string expected = "1|http://example.invalid/a;b$(touch${IFS}x)&c|`id`|";
    // Has to hold before going on: the next line takes what follows the expected text as the
    // process number.
    ASSERT_EQ(line.rfind(expected, 0), 0u) << line;
    // The last character, the line end, is left out of the number.
    const std::string proc = "/proc/" + line.substr(expected.size(), line.size() - expected.size() - 1);
    EXPECT_TRUE(std::filesystem::exists(proc)) << "still running";
    // An ended process keeps its entry in /proc until its parent collects it, so the entry
    // vanishes only once that is done. The 5 s allowed here outlast the script's sleep.
    for (int i = 0; i < 100 && std::filesystem::exists(proc); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(proc)) << "ended and reaped, no zombie left";
    // The file that the address would have made in the working directory, had a shell run it.
    EXPECT_FALSE(std::filesystem::exists("x"));
}

}  // namespace
