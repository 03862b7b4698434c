// How the message box lays its text out. SDL's box takes every line of the text at its full
// width and centres the box on the screen, so a long line would run off both edges; the text
// is broken into lines that fit first, as a Windows box does.
#pragma once

#include <cstdint>
#include <string>

namespace trn2user {

// The most characters a line of a box takes on a screen this many pixels wide: half the
// screen at 8 pixels a character (wider than any character of the box's font on average),
// between 20 and 80.
int MessageBoxColumns(int32_t screenWidth);

// The text with each of its lines broken between words into lines of at most `columns`
// characters (UTF-8 sequences count as one); a word longer than a line is cut. The text's
// own line breaks stay, and the spaces where a line is broken go.
std::string WrapMessageText(const std::string& text, int columns);

// The answer of a box of this type (MB_ flags) that is closed without a button: Cancel where it
// has one, OK for an OK box, No for a Yes/No box, Abort for an Abort/Retry/Ignore box. A request
// to end the program answers a shown box so.
int ClosingAnswer(unsigned type);

}  // namespace trn2user
