// The print job on a real IPP printer: each page is read back from the job file the printer
// keeps, as PWG raster.
#include "LxToolsII/Sources/LxPrintJob.h"

#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Print.h"
#include "platform/win32/Print_test.h"
#include "platform/win32/User32.h"
#include "tests/LxToolsII/Printing/IppPrinter.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A page read back: its header and rows of 8-bit RGB.
struct Page {
    cups_page_header2_t header{};
    std::vector<std::vector<uint8_t>> rows;

    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = rows.at(y).data() + x * 3;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    bool Dark(int x, int y) const { return (Pixel(x, y) & 0xFF) < 128; }
    int Width() const { return static_cast<int>(header.cupsWidth); }
    int Height() const { return static_cast<int>(header.cupsHeight); }
};

std::vector<Page> ReadJob(const std::string& path)
{
    std::vector<Page> pages;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return pages;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    Page page;
    while (raster && cupsRasterReadHeader2(raster, &page.header)) {
        page.rows.assign(page.header.cupsHeight, std::vector<uint8_t>(page.header.cupsBytesPerLine));
        for (auto& row : page.rows) cupsRasterReadPixels(raster, row.data(), page.header.cupsBytesPerLine);
        pages.push_back(page);
    }
    if (raster) cupsRasterClose(raster);
    ::close(fd);
    return pages;
}

// A 96 x 64 picture: an opaque red left half, a transparent right half but for a half-clear
// red square in its middle.
std::unique_ptr<PexaCanvas> Picture()
{
    auto canvas = std::make_unique<PexaCanvas>();
    canvas->SetSize(96, 64, nullptr);
    canvas->Lock(kPexaLockWrite);
    uint8_t* p = canvas->GetPixels();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x, p += 4) {
            bool left = x < 48, square = x >= 64 && x < 80 && y >= 24 && y < 40;
            p[0] = left || square ? 255 : 0;
            p[1] = p[2] = 0;
            p[3] = left ? 255 : square ? 128 : 0;
        }
    canvas->Unlock();
    return canvas;
}

class LxPrintJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LxStartQuickTime()); }
    void TearDown() override
    {
        job_.FreePicture();
        PrintTest::UseSystemDefaultPrinter();
        LxStopQuickTime();
    }
    LxPrintJob job_;
};

TEST_F(LxPrintJobTest, ThePictureIsLaidOverWhite)
{
    auto canvas = Picture();
    job_.SetPicture(canvas.get());
    ASSERT_NE(job_.GetPicture(), nullptr);
    BITMAP b{};
    ASSERT_TRUE(GetObjectA(job_.GetPicture()->GetBitmap(), sizeof b, &b));
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(b.bmBits)[y * 96 + x]; };
    EXPECT_EQ(pixel(10, 10), 0xFF0000u) << "opaque";
    EXPECT_EQ(pixel(90, 5), 0xFFFFFFu) << "transparent";
    EXPECT_EQ(pixel(70, 30), 0xFF7F7Fu) << "half-clear red over white";
    EXPECT_EQ(canvas->GetTextureFormat(), PexaCanvas().GetTextureFormat()) << "the caller's canvas is left as it was";
    EXPECT_EQ(canvas->GetLockCount(), 0);
}

TEST_F(LxPrintJobTest, WithoutPictureOrPrinterNothingIsPrinted)
{
    EXPECT_EQ(job_.GetStatus(), 8);
    EXPECT_EQ(job_.Print(), 0);
    auto canvas = Picture();
    job_.SetPicture(canvas.get());
    PrintTest::SetDefaultPrinter("");
    job_.fShowDialog = false;
    EXPECT_EQ(job_.Print(), 5);
    EXPECT_EQ(job_.GetStatus(), 5);
    EXPECT_NE(job_.GetPicture(), nullptr) << "the picture stays for another try";
    PrintTest::SetDefaultPrinter("ipp://127.0.0.1:9/ipp/print");  // nobody listens there
    EXPECT_EQ(job_.Print(), 5);
}

class LxPrintJobPrinterTest : public LxPrintJobTest {
protected:
    void SetUp() override
    {
        LxPrintJobTest::SetUp();
        ASSERT_TRUE(printer_.Ready()) << printer_.Log();
        PrintTest::SetDefaultPrinter(printer_.Uri());
    }
    IppPrinter printer_;
};

// A letter page at 300 dpi with 1/4 inch margins: the picture at 300/96 x 1.3333334 its size,
// centred on the printable area, the caption under it starting 300 pixels left of its right edge.
TEST_F(LxPrintJobPrinterTest, PrintsThePictureCentredWithItsCaption)
{
    auto canvas = Picture();
    job_.SetPicture(canvas.get());
    job_.fShowDialog = false;
    job_.fOrientation = 1;
    job_.SetCaption("Princess Page");
    ASSERT_EQ(job_.Print(), 3) << printer_.Log();
    std::vector<std::string> files = printer_.JobFiles(1);
    ASSERT_EQ(files.size(), 1u);
    std::vector<Page> pages = ReadJob(files[0]);
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    EXPECT_EQ(page.header.HWResolution[0], 300u);
    EXPECT_EQ(page.Width(), 2550);
    EXPECT_EQ(page.Height(), 3300);
    const float s = 300.0f / 96.0f * 1.3333334f;
    const int w = static_cast<int>(96 * s), h = static_cast<int>(64 * s);  // 400 x 266
    const int left = 75 + (2400 / 2 - w / 2), top = 75 + (3150 / 2 - h / 2);
    EXPECT_EQ(page.Pixel(left + 2, top + 2), 0xFF0000u);
    EXPECT_EQ(page.Pixel(left + w / 4, top + h - 2), 0xFF0000u);
    EXPECT_EQ(page.Pixel(left - 2, top + 2), 0xFFFFFFu) << "left of the picture";
    EXPECT_EQ(page.Pixel(left + 2, top - 2), 0xFFFFFFu) << "above the picture";
    EXPECT_EQ(page.Pixel(left + w - 3, top + 3), 0xFFFFFFu) << "transparent";
    EXPECT_EQ(page.Pixel(left + w * 72 / 96, top + h / 2), 0xFF7F7Fu) << "half-clear";
    // The caption: dark text in the 41-pixel line under the picture, from 300 pixels left of its
    // right edge, and nothing left of that.
    const int captionX = left + w - 300, captionY = top + h;
    int dark = 0, darkBefore = 0;
    for (int y = captionY; y < captionY + 41; ++y) {
        for (int x = captionX; x < std::min(page.Width(), captionX + 400); ++x) dark += page.Dark(x, y);
        for (int x = captionX - 100; x < captionX; ++x) darkBefore += page.Dark(x, y);
    }
    EXPECT_GT(dark, 200);
    EXPECT_EQ(darkBefore, 0);
    for (int x = 0; x < page.Width(); ++x) EXPECT_FALSE(page.Dark(x, captionY + 60)) << "one line only";
}

// Landscape: the page is drawn on its side and turned onto the paper, its left edge along the
// paper's top.
TEST_F(LxPrintJobPrinterTest, LandscapeTurnsThePageOntoThePaper)
{
    auto canvas = Picture();
    job_.SetPicture(canvas.get());
    job_.fShowDialog = false;
    job_.fOrientation = 2;
    ASSERT_EQ(job_.Print(), 3) << printer_.Log();
    std::vector<Page> pages = ReadJob(printer_.JobFiles(1).at(0));
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    const float s = 300.0f / 96.0f * 1.3333334f;
    const int w = static_cast<int>(96 * s), h = static_cast<int>(64 * s);
    // On the landscape page (3300 x 2550, printable 3150 x 2400 from (75, 75)).
    const int left = 75 + (3150 / 2 - w / 2), top = 75 + (2400 / 2 - h / 2);
    auto paper = [&](int lx, int ly) { return page.Pixel(2550 - 1 - ly, lx); };
    EXPECT_EQ(paper(left + 2, top + 2), 0xFF0000u);
    EXPECT_EQ(paper(left + w - 3, top + 3), 0xFFFFFFu);
    EXPECT_EQ(paper(left - 3, top + 3), 0xFFFFFFu);
    EXPECT_EQ(page.Width(), 2550);
}

// A printer that wants a password for jobs takes none from the game: the job fails, and so
// does the print.
TEST(LxPrintJobFailureTest, APrinterThatRefusesTheJobIsNoPrint)
{
    ASSERT_TRUE(LxStartQuickTime());
    {
        IppPrinter printer("-A");
        ASSERT_TRUE(printer.Ready()) << printer.Log();
        PrintTest::SetDefaultPrinter(printer.Uri());
        // The printer is there, but its job is refused.
        PRINTDLGA dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
        ASSERT_TRUE(PrintDlgA(&dialog));
        DOCINFOA document{sizeof(DOCINFOA), "Refused", nullptr, nullptr, 0};
        EXPECT_EQ(StartDocA(dialog.hDC, &document), SP_ERROR);
        EXPECT_EQ(StartPage(dialog.hDC), SP_ERROR);
        EXPECT_EQ(EndDoc(dialog.hDC), SP_ERROR);
        DeleteDC(dialog.hDC);
        GlobalFree(dialog.hDevMode);
        LxPrintJob job;
        auto canvas = Picture();
        job.SetPicture(canvas.get());
        job.fShowDialog = false;
        EXPECT_EQ(job.Print(), 5);
        // The show-dialog flag with nobody to answer it: cancelled.
        job.fShowDialog = true;
        EXPECT_EQ(job.Print(), 5);
        PrintTest::UseSystemDefaultPrinter();
    }
    LxStopQuickTime();
}

}  // namespace

// A printer's answer is taken only within bounds: a resolution per centimetre that would
// overflow when turned into dots per inch, or a paper whose page would not fit in memory, is
// not printed on.
TEST(LxPrintJobBoundsTest, ResolutionsAndPageSizesOfThePrinterAreBounded)
{
    EXPECT_EQ(PrintTest::DotsPerInch(300, false), 300);
    EXPECT_EQ(PrintTest::DotsPerInch(118, true), 299);
    EXPECT_EQ(PrintTest::DotsPerInch(71, false), 0);
    EXPECT_EQ(PrintTest::DotsPerInch(2401, false), 0);
    EXPECT_EQ(PrintTest::DotsPerInch(2147483647, true), 0) << "x * 254 would overflow";
    EXPECT_EQ(PrintTest::DotsPerInch(-2147483647, true), 0);

    EXPECT_TRUE(PrintTest::PageFits(21000, 29700, 300, 300));  // A4 at 300 dpi
    EXPECT_TRUE(PrintTest::PageFits(21000, 29700, 600, 600));
    EXPECT_FALSE(PrintTest::PageFits(84100, 118900, 600, 600)) << "A0 at 600 dpi: 390 million pixels";
    EXPECT_FALSE(PrintTest::PageFits(2147483647, 2147483647, 2400, 2400));
    EXPECT_FALSE(PrintTest::PageFits(0, 29700, 300, 300));
    EXPECT_FALSE(PrintTest::PageFits(21000, 29700, 0, 300));
}
