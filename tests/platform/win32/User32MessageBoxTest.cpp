// The message box's text layout: a text longer than the screen is wide is broken between words
// into lines that fit, the text's own lines stay, and nothing of the text is lost.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/User32MessageBox.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    if (!text.empty() && text.back() == '\n') lines.push_back("");
    return lines;
}

// The words of a text in order, whatever the spaces and line breaks between them.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

size_t Characters(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const std::string kSoundError =
    "The game cannot play sounds. Please check that the speakers are plugged in and that no other program is "
    "using the sound card, then start the game again.";

TEST(User32MessageBox, ALongTextIsBrokenBetweenWordsIntoLinesThatFitTheScreen) {
    struct Case {
        const char* what;
        std::string text;
        int screenWidth;
        size_t lines;  // at least
    } cases[] = {
        {"the sound alert at 1024", kSoundError, 1024, 3},
        {"the sound alert at 640", kSoundError, 640, 4},
        {"a line of its own breaks are kept", "First line\nSecond line\n\n" + kSoundError, 1024, 6},
        {"accented words", "Le jeu ne peut pas jouer de sons : vérifiez que les haut-parleurs sont branchés et "
                           "qu’aucun autre programme n’utilise la carte son, puis relancez le jeu.", 640, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns = trn2user::MessageBoxColumns(c.screenWidth);
        // Eight pixels a character is wider than the box's font: the lines fit the screen.
        EXPECT_LE(columns * 8, c.screenWidth) << "columns " << columns;
        const std::string shown = trn2user::WrapMessageText(c.text, columns);
        const std::vector<std::string> lines = Lines(shown);
        EXPECT_GE(lines.size(), c.lines) << shown;
        for (const std::string& line : lines) {
            EXPECT_LE(Characters(line), static_cast<size_t>(columns)) << line;
            EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << "'" << line << "'";
        }
        EXPECT_EQ(Words(shown), Words(c.text)) << "every word, in order, and none cut";
    }
    // The text's own lines, empty ones too, start lines of their own.
    const std::vector<std::string> own = Lines(trn2user::WrapMessageText("First line\nSecond line\n\nLast", 20));
    EXPECT_EQ(own, (std::vector<std::string>{"First line", "Second line", "", "Last"}));
}

TEST(User32MessageBox, AShortTextIsLeftAsItIsAndAWordLongerThanALineIsCut) {
    EXPECT_EQ(trn2user::WrapMessageText("The game cannot start.", 40), "The game cannot start.");
    EXPECT_EQ(trn2user::WrapMessageText("", 40), "");
    EXPECT_EQ(trn2user::WrapMessageText("see C:\\Games\\Data\\General\\LxData.vdb now", 12),
              "see\nC:\\Games\\Dat\na\\General\\Lx\nData.vdb now");
    // A cut falls between characters, never inside one.
    EXPECT_EQ(trn2user::WrapMessageText("ééééé", 2), "éé\néé\né");
}

}  // namespace
