// Test interface of the printing stand-in.
#pragma once

#include <string>

namespace PrintTest {

// The printer used as the default from now on: an IPP address ("ipp://127.0.0.1:631/ipp/print"),
// or "" for no printer at all. Until it is called, CUPS's own default destination is used.
void SetDefaultPrinter(const std::string& uri);
void UseSystemDefaultPrinter();

// The print dialog's next answers: true as if the user chose the default printer, false as if
// cancelled. Without a queued answer it is cancelled.
void QueueDialogAnswer(bool ok);

// What the stand-in takes from a printer's answer: a resolution in dots per inch (0 when it is
// outside the resolutions printed on), and whether a paper (hundredths of millimetres) at a
// resolution gives a page small enough to be drawn in memory.
int DotsPerInch(int value, bool perCentimetre);
bool PageFits(int width, int length, int dpiX, int dpiY);

}  // namespace PrintTest
