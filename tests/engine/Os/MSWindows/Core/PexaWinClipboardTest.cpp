// The clipboard functions: opened with the foreground engine window, text in moveable blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/Core/PexaSupervisor.h"
#include "engine/Os/MSWindows/Core/PexaWinClipboard.h"
#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// Takes exactly GetSize() bytes instead of stopping at a terminator, because the blocks here hold
// bare text: "stars" fills all 5 bytes. The copy is made before Unlock, so the result doesn't
// depend on the lock.
std::string Text(PexaWinMoveableMem& block)
{
    std::string s(static_cast<const char*>(block.Lock()), static_cast<size_t>(block.GetSize()));
    block.Unlock();
    return s;
}

TEST(PexaWinClipboard, TextRoundTripThroughTheForegroundWindow)
{
    User32Test::UseHeadlessVideo();
    User32Test::Reset();
    PexaWinMoveableMem block(5);
    std::memcpy(block.Lock(), "stars", 5);
    block.Unlock();

    // Without an engine window in front nothing opens.
    PexaClipboardOpen();
    // The test sees the failed opening only through the calls that follow it, which both return 0.
    EXPECT_EQ(PexaClipboardSetText(kPexaClipboardText, block), 0);
    EXPECT_EQ(PexaClipboardClose(), 0);

    PexaSupervisor top;
    {
        // The inner scope destroys the window before the final Reset and before top, whose address
        // it was given.
        PexaWinSingleWindow window(&top, true);
        PexaClipboardOpen();
        PexaClipboardOpen();  // opening twice keeps the first opening
        PexaClipboardEmpty();
        EXPECT_FALSE(PexaClipboardHasText(kPexaClipboardText));
        // Starts at 3 bytes, so a size of 0 afterwards shows that the get call shrank it.
        PexaWinMoveableMem out(3);
        PexaClipboardGetText(kPexaClipboardText, out);
        EXPECT_EQ(out.GetSize(), 0);  // no text: the block ends empty
        EXPECT_NE(PexaClipboardSetText(kPexaClipboardText, block), 0);
        // Format 2 is refused even while the clipboard is open, and the HasText check below
        // confirms that nothing was stored under it.
        EXPECT_EQ(PexaClipboardSetText(2, block), 0);
        EXPECT_NE(PexaClipboardClose(), 0);

        PexaClipboardOpen();
        EXPECT_TRUE(PexaClipboardHasText(kPexaClipboardText));
        EXPECT_FALSE(PexaClipboardHasText(2));
        // The block is still empty from the first get, so it has to grow to 5 bytes here.
        PexaClipboardGetText(kPexaClipboardText, out);
        EXPECT_EQ(Text(out), "stars");
        PexaClipboardClose();
    }
    User32Test::Reset();
}

}  // namespace
