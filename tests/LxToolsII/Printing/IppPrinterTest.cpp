// The printing tests' printer itself: it must come up and take jobs however slowly anything
// else on the machine starts.
#include "platform/win32/Gdi32.h"
#include "platform/win32/Print.h"
#include "platform/win32/Print_test.h"
#include "platform/win32/User32.h"
#include "tests/LxToolsII/Printing/IppPrinter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// PATH with a folder in front of it for the time of a scope.
class PathInFront {
public:
    explicit PathInFront(const std::string& folder) : fOld(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        ::setenv("PATH", (folder + ":" + fOld).c_str(), 1);
    }
    ~PathInFront() { ::setenv("PATH", fOld.c_str(), 1); }

private:
    std::string fOld;
};

}  // namespace

// On a loaded machine an Avahi daemon may answer long after the printer starts; one that never
// answers is the far end of that. The printer comes up all the same and keeps the job it is sent.
TEST(IppPrinterTest, ComesUpAndPrintsWhenNoAnnouncingDaemonAnswers)
{
    TempFolder tools;
    tools.Write("avahi-daemon", "#!/bin/sh\nexit 1\n");  // a daemon that never answers
    ASSERT_EQ(::chmod((tools.Path() + "/avahi-daemon").c_str(), 0755), 0);
    std::unique_ptr<IppPrinter> printer;
    {
        PathInFront path(tools.Path());
        printer = std::make_unique<IppPrinter>();
    }
    ASSERT_TRUE(printer->Ready()) << "the printer did not come up:\n" << printer->Log();

    PrintTest::SetDefaultPrinter(printer->Uri());
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&dialog)) << printer->Log();
    DOCINFOA document{sizeof(DOCINFOA), "One page", nullptr, nullptr, 0};
    EXPECT_GT(StartDocA(dialog.hDC, &document), 0) << printer->Log();
    EXPECT_GT(StartPage(dialog.hDC), 0);
    EXPECT_GT(EndPage(dialog.hDC), 0);
    EXPECT_GT(EndDoc(dialog.hDC), 0) << printer->Log();
    DeleteDC(dialog.hDC);
    GlobalFree(dialog.hDevMode);
    PrintTest::UseSystemDefaultPrinter();
    EXPECT_EQ(printer->JobFiles(1).size(), 1u) << printer->Log();
}
