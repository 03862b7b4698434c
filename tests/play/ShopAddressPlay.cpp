// The sample shop's fixed address is each play test's own: a test serves it while another
// process holds it, and two tests serve it at the same time, each reaching its own shop.
#include "tests/play/PlayHarness.h"

#include "tests/LxToolsII/TempFolder.h"
#include "tests/game/web/LoopbackServer.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Serves the shop address with an answer naming this process, and reads it back from there.
::testing::AssertionResult ServesTheShopAddressItself()
{
    LoopbackServer shop(kPlaySampleShopPort);
    if (shop.Port() != kPlaySampleShopPort)
        return ::testing::AssertionFailure() << "port " << kPlaySampleShopPort << " could not be had";
    const std::string me = "process " + std::to_string(::getpid());
    shop.Server().Get("/who", [me](const httplib::Request&, httplib::Response& response) {
        response.set_content(me, "text/plain");
    });
    httplib::Client client("127.0.0.1", kPlaySampleShopPort);
    const httplib::Result answer = client.Get("/who");
    if (!answer)
        return ::testing::AssertionFailure() << "nothing answered at the shop address";
    if (answer->body != me)
        return ::testing::AssertionFailure() << "the shop address answered '" << answer->body << "', not " << me;
    return ::testing::AssertionSuccess();
}

}  // namespace

// Also run by the next test in processes of its own.
TEST(ShopAddressPlay, ATestServesTheShopAddressItself)
{
    EXPECT_TRUE(ServesTheShopAddressItself());
}

// Two more test processes serve the address at once while this one holds it: each reaches
// its own server, and this one still reaches its own afterwards.
TEST(ShopAddressPlay, TestsServeTheShopAddressSideBySide)
{
    LoopbackServer held(kPlaySampleShopPort);
    ASSERT_EQ(held.Port(), kPlaySampleShopPort);
    held.Server().Get("/who", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("the holder", "text/plain");
    });

    TempFolder logs;
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ShopAddressPlay.ATestServesTheShopAddressItself";
    char* argv[] = {program.data(), filter.data(), nullptr};
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const std::string log = logs.Path() + "/" + std::to_string(i) + ".log";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&files);
        children.push_back(pid);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        std::ifstream in(logs.Path() + "/" + std::to_string(i) + ".log");
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "test process " << i << ":\n" << output;
    }

    httplib::Client client("127.0.0.1", kPlaySampleShopPort);
    const httplib::Result answer = client.Get("/who");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "the holder");
}
