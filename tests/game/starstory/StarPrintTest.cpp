// Printing a page: to a real IPP printer on the loopback address, with the princess's frame or,
// when it is missing, the page alone; without a printer, the no-printer message.
#include "tests/game/starstory/StarStoryFixture.h"

#include "LxToolsII/Sources/LxPrintJob.h"
#include "platform/win32/Print_test.h"
#include "tests/LxToolsII/Printing/IppPrinter.h"

#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps the bytes as stored; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(StarStoryTest, ThePageIsComposedFromTheObjectsPicturesWithABlackBorder)
{
    CStarWindow* b = MakeModule();
    CStarObjImage* s = AddSticker(b, "STAR_STK_GEM", 1, 0, 0);  // 90 x 90 at (0, 0)
    // The caller owns the composed canvas, hence the delete at the end.
    PexaCanvas* page = b->ComposePage();
    EXPECT_EQ(page->GetWidth(), 472);
    EXPECT_EQ(page->GetHeight(), 359);
    EXPECT_EQ(PixelAt(page, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(page, 471, 358), 0xFF000000u);
    // With the sticker at (0, 0) its middle falls on page pixel (214, 186), which must match pixel
    // (45, 45) of its own canvas.
    EXPECT_EQ(PixelAt(page, 5, 5), 0xFFFFFFFFu);
    // The sticker's middle: left 169 + 45, top 359 - 128 - 90 + 45.
    EXPECT_EQ(PixelAt(page, 169 + 45, 359 - 128 - 45), PixelAt(s->GetCanvas(), 45, 45));
    delete page;
}

TEST_F(StarStoryTest, WithoutAPrinterTheMessageComesUpAndTheBoardGoesOn)
{
    PrintTest::SetDefaultPrinter("");
    User32Test::ClearMessageBoxCalls();
    CStarWindow* b = MakeModule();
    b->RequestPrint();
    // A request only sets a flag that the next pass acts on, so the second one adds nothing.
    b->RequestPrint();
    Pass();
    EXPECT_EQ(b->GetLastPrintStatus(), 5);
    ASSERT_EQ(User32Test::MessageBoxCalls().size(), 1u) << "two requests in one pass print once";
    EXPECT_NE(User32Test::MessageBoxCalls()[0].text.find("No printer"), std::string::npos);
    EXPECT_FALSE(b->IsPrinting());
    EXPECT_FALSE(b->IsPrintRequested());
    PrintTest::UseSystemDefaultPrinter();
}

// The printer is a member, so it exists before SetUp and outlives TearDown, which resets the
// default printer first. If it is not ready, the fatal assertion ends SetUp and the test body is
// skipped.
class StarStoryPrinterTest : public StarStoryTest {
protected:
    void SetUp() override
    {
        StarStoryTest::SetUp();
        ASSERT_TRUE(printer.Ready()) << printer.Log();
        PrintTest::SetDefaultPrinter(printer.Uri());
    }
    void TearDown() override
    {
        PrintTest::UseSystemDefaultPrinter();
        StarStoryTest::TearDown();
    }
    IppPrinter printer;
};

TEST_F(StarStoryPrinterTest, ThePagePrintsInItsFrame)
{
    CStarWindow* b = MakeModule();
    AddSticker(b, "STAR_STK_STAR", 1, 0, 0);
    // The print job is global, so an earlier caption is overwritten here; the one checked below
    // must come from this print.
    LxPrintJob::Global().SetCaption("");
    b->RequestPrint();
    Pass();
    ASSERT_EQ(b->GetLastPrintStatus(), 3) << printer.Log();
    EXPECT_EQ(LxPrintJob::Global().GetCaption(), CStarWindow::kPrintCaption) << "the line under the page";
    const std::vector<std::string> files = printer.JobFiles(1);
    ASSERT_EQ(files.size(), 1u);
    const std::string job = ReadAll(files[0]);
    // RaS2 is the sync word that opens a PWG raster stream.
    EXPECT_EQ(job.substr(0, 4), "RaS2");
    EXPECT_GT(job.size(), 10000u);
}

// Without the princess's frame picture the page is printed alone.
TEST_F(StarStoryPrinterTest, AMissingFrameStillPrintsThePage)
{
    // Changed before the module is made; SetUp refills T_Princess, so the next test gets NY back.
    starstory_test::GameSql("UPDATE T_Princess SET Prefix = 'ZZ' WHERE IDPrincess = 0");
    CStarWindow* b = MakeModule();
    b->RequestPrint();
    Pass();
    EXPECT_EQ(b->GetLastPrintStatus(), 3) << printer.Log();
    EXPECT_EQ(printer.JobFiles(1).size(), 1u);
}
