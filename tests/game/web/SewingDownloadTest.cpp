/*
 * Checks how a text page of bracketed sections and key=value lines becomes dress records, and
 * which names are refused on the way. Tables of pages go through ParsePage, and each outcome is
 * compared by the names kept, the count of rejected sections and the truncated flag. NextLine,
 * ParseKeyValue, ClearRecord, NamesFit and IsSafeFileName are also called directly, so a failure
 * can be traced to one rule. The tests share no state, and pages are built in memory, so they can
 * run in any order.
 */
#include "game/web/SewingDownload.h"

#include "tests/support/LongDressNames.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Preview, thumbnail, body 1 ... body 6.
using Names = std::array<std::string, 8>;

// Flattens each record to its eight names in page order, so a whole result compares with a single
// ==. The order of the fields here must match the order of the names in the expected tables, or
// right values would be compared with the wrong columns.
std::vector<Names> NamesOf(const CSewingDownload::ParseResult& result)
{
    std::vector<Names> out;
    for (const auto& r : result.records)
        out.push_back({r->PreviewFile, r->ThumFile, r->Body1, r->Body2, r->Body3, r->Body4, r->Body5, r->Body6});
    return out;
}

// One page with what must come of it: the surviving records in page order and the number of
// sections refused.
struct PageCase {
    const char* what;
    std::string page;
    std::vector<Names> records;
    // Stays 0 for the rows that leave it out, so those rows also assert that nothing was refused.
    int32_t rejected = 0;
};

} // namespace

TEST(SewingDownload, PagesGiveTheirRecords)
{
    // A refused section counts in rejected, while one that names nothing vanishes uncounted. In
    // the row on blanks, " c d " becomes "cd" and is kept, "\te" keeps its tab and is refused, and
    // "x = y" becomes "x=y" and is refused for its '=', hence one record and a count of 2. One bad
    // name costs the whole section but not its neighbours.
    const std::vector<PageCase> cases = {
        {"two sections",
         "[dress 1]\npreviw=d01_prev.png\nthumbn = d01_th.png\nbody01=D01A\n[dress 2]\nbody01=D02A",
         {{"d01_prev.png", "d01_th.png", "D01A", "", "", "", "", ""}, {"", "", "D02A", "", "", "", "", ""}}},
        {"CR LF line ends read like LF",
         "[dress 1]\r\npreviw=d01_prev.png\r\nthumbn = d01_th.png\r\nbody01=D01A\r\n[dress 2]\r\nbody01=D02A\r\n",
         {{"d01_prev.png", "d01_th.png", "D01A", "", "", "", "", ""}, {"", "", "D02A", "", "", "", "", ""}}},
        {"all six bodies, later value wins",
         "[a]\nbody01=x\nbody02=b\nbody03=c\nbody04=d\nbody05=e\nbody06=f\nbody01=a\n",
         {{"", "", "a", "b", "c", "d", "e", "f"}}},
        {"key is matched with its case", "[a]\nprevIW=x.png\nbody01=b\n", {{"", "", "b", "", "", "", "", ""}}},
        {"key is the first six characters, no '=' gives empty", "[a]\npreviwXYZ=x.png\nthumbn\n",
         {{"x.png", "", "", "", "", "", "", ""}}},
        {"blanks go from values, tabs stay", "[a]\nbody01= c d \n[b]\nbody02=\te\n[c]\nbody01=x = y\n",
         {{"", "", "cd", "", "", "", "", ""}},
         2},
        {"unknown keys and short lines are ignored", "[a]\nhello=x\nbody\n=y\nbody01=z\n",
         {{"", "", "z", "", "", "", "", ""}}},
        {"blank line ends the list", "[a]\nbody01=x\n\n[b]\nbody01=y\n", {{"", "", "x", "", "", "", "", ""}}},
        {"section brackets in any order", "]x[\nbody01=x\n", {{"", "", "x", "", "", "", "", ""}}},
        {"a section that names nothing is dropped", "[a]\n[b]\nbody01=y\n[c]\nbody01=\nthumbn= \n[d]\nbody02=z\n",
         {{"", "", "y", "", "", "", "", ""}, {"", "", "", "z", "", "", "", ""}}},
        {"last section line opens no record", "[a]\nbody01=x\n[b]", {{"", "", "x", "", "", "", "", ""}}},
        {"page not starting with a section", "<html>\n[a]\nbody01=x\n", {}},
        {"one line without line end", "[a]", {}},
        {"one line with line end", "[a]\n", {}},
        {"empty page", "", {}},
        {"names reaching outside the folder drop their section",
         "[a]\nbody01=../x\n[b]\nthumbn=..\\t.png\n[c]\npreviw=C:x.png\n[d]\nbody02=a/b\n[e]\nbody03=ok\n",
         {{"", "", "", "", "ok", "", "", ""}},
         4},
        {"names that are no file names drop their section",
         "[a]\nbody01=.\n[b]\nbody02=a\tb\n[c]\nthumbn=t\x7f.png\n[d]\nbody03=caf\xe9\n[e]\nbody04=" +
             std::string(256, 'n') + "\n[f]\nbody05=" + std::string(250, 'n') + "\n",
         {{"", "", "", "", "", "", std::string(250, 'n'), ""}},
         5},
        {"plain names only: letters, digits, '_', '-' and one short extension",
         "[a]\nbody01=a.b.png\n[b]\nthumbn=.png\n[c]\npreviw=p.jpeg5\n[d]\nbody02=a%2f\n[e]\nbody03=a;b\n"
         "[f]\npreviw=Dress-01_p.png\nthumbn=T-1.png\nbody04=B_x-9\n",
         {{"Dress-01_p.png", "T-1.png", "", "", "", "B_x-9", "", ""}},
         5},
    };
    // EXPECT lets the loop go on after a failure, and the row's text in the message tells which
    // page failed.
    for (const PageCase& c : cases) {
        CSewingDownload::ParseResult result = CSewingDownload::ParsePage(c.page);
        EXPECT_EQ(NamesOf(result), c.records) << c.what;
        EXPECT_EQ(result.rejected, c.rejected) << c.what;
        EXPECT_FALSE(result.truncated) << c.what;
    }
}

// Every name made from a dress's values must fit in a file name of 255 bytes: a picture's file
// is its body name, the view's digit and ".png" (on the server and in the dresses folder), the
// thumbnail's its name without the extension and ".png", and a picture is staged under "~" and
// its name. A dress with a longer one could never arrive: it is refused with the list.
TEST(SewingDownload, ADressIsRefusedWhenANameMadeFromItDoesNotFitInAFileName)
{
    // A single line put under one section header; taken means one record and no rejection,
    // otherwise no record and one rejection.
    struct Case {
        const char* what;
        std::string line;
        bool taken;
    };
    const Case cases[] = {
        {"a body of 255: its pictures' files are 260", "body01=" + std::string(255, 'b'), false},
        {"a body of 254: its pictures' files are 259", "body06=" + std::string(254, 'b'), false},
        {"a body of 251: its pictures' files are 256", "body03=" + std::string(251, 'b'), false},
        {"a body of 250: its pictures' files are 255", "body03=" + std::string(250, 'b'), true},
        {"a thumbnail of 255 with its extension", "thumbn=" + std::string(251, 't') + ".png", true},
        {"a thumbnail of 255 without an extension", "thumbn=" + std::string(255, 't'), true},
        {"a preview of 255", "previw=" + std::string(251, 'p') + ".png", true},
        {"a preview of 256", "previw=" + std::string(252, 'p') + ".png", false},
    };
    for (const Case& c : cases) {
        CSewingDownload::ParseResult result = CSewingDownload::ParsePage("[d]\n" + c.line + "\n");
        EXPECT_EQ(result.records.size(), c.taken ? 1u : 0u) << c.what;
        EXPECT_EQ(result.rejected, c.taken ? 0 : 1) << c.what;
    }

    // In one list, the dress that fits stays between the two that do not.
    std::string page = "[a]\nbody01=" + std::string(255, 'a') + "\n[b]\nbody01=" + std::string(254, 'b') + "\n[c]\n";
    // Each body is its digit and 249 letters, 250 bytes, so with the view's digit and ".png" its
    // pictures' files are exactly 255. With the thumbnail of 251 + 4 = 255 bytes, this section has
    // all its names at the limit at once and must still be taken.
    for (int i = 1; i <= 6; ++i)
        page += "body0" + std::to_string(i) + "=" + std::to_string(i) + std::string(249, 'c') + "\n";
    page += "thumbn=" + std::string(251, 't') + ".png\n";
    CSewingDownload::ParseResult result = CSewingDownload::ParsePage(page);
    // ASSERT rather than EXPECT, since records[0] is read below and would not exist in an empty
    // list.
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.rejected, 2);
    // The first two sections are refused for bodies of 255 and 254 bytes, so the third one becomes
    // records[0]; its sixth body shows that it came through uncut.
    EXPECT_EQ(result.records[0]->Body6, "6" + std::string(249, 'c'));

    // The preview's file is its name as it stands: a dress whose other names fit is refused
    // for a preview of 256 bytes, whatever the list reader checked before.
    DownloadRecord dress;
    const std::vector<std::string> bodies = LongDressNames::Bodies("LP01", 250, 250);
    // Lets the loop fill the bodies by index. There are six slots, so Bodies must not give more
    // than six names.
    std::string* fields[] = {&dress.Body1, &dress.Body2, &dress.Body3, &dress.Body4, &dress.Body5, &dress.Body6};
    for (size_t i = 0; i < bodies.size(); ++i)
        *fields[i] = bodies[i];
    dress.ThumFile = "LP01_thumb.png";
    for (const auto& [length, fits] : {std::pair{size_t(255), true}, std::pair{size_t(256), false}}) {
        // The four bytes of ".png" are part of the length: 251 + 4 = 255 fits, 252 + 4 = 256 does
        // not.
        dress.PreviewFile = std::string(length - 4, 'p') + ".png";
        EXPECT_EQ(CSewingDownload::NamesFit(dress), fits) << "a preview of " << length;
    }
}

TEST(SewingDownload, LongLinesAndManySections)
{
    // A very long name is refused like any other that does not fit, not shortened to one that
    // would.
    std::string longName(100000, 'n');
    CSewingDownload::ParseResult one = CSewingDownload::ParsePage("[a]\nbody01=" + longName + "\n");
    EXPECT_TRUE(one.records.empty());
    EXPECT_EQ(one.rejected, 1);

    std::string page;
    // Ten sections more than the limit, each with its index in the body name, so the last record
    // kept shows where reading stopped: indexes start at 0, so it is kMaxRecords - 1.
    for (int32_t i = 0; i < CSewingDownload::kMaxRecords + 10; ++i)
        page += "[d]\nbody01=b" + std::to_string(i) + "\n";
    CSewingDownload::ParseResult many = CSewingDownload::ParsePage(page);
    ASSERT_EQ(many.records.size(), size_t(CSewingDownload::kMaxRecords));
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.records.back()->Body1, "b" + std::to_string(CSewingDownload::kMaxRecords - 1));
}

TEST(SewingDownload, LineRoutines)
{
    // NextLine takes the line off the front of the string it is given, along with its line end. A
    // last line without a line end still counts, and an empty string gives an empty line, so a
    // caller cannot tell the end from a blank line by the result alone.
    std::string text = "one\ntwo";
    EXPECT_EQ(CSewingDownload::NextLine(text), "one");
    EXPECT_EQ(text, "two");
    EXPECT_EQ(CSewingDownload::NextLine(text), "two");
    EXPECT_EQ(text, "");
    EXPECT_EQ(CSewingDownload::NextLine(text), "");

    DownloadRecord kv;
    CSewingDownload::ParseKeyValue(kv, "body01=a = b");  // only the first '=' separates
    EXPECT_EQ(kv.Body1, "a=b");
    CSewingDownload::ParseKeyValue(kv, "previw");
    EXPECT_EQ(kv.PreviewFile, "");

    // Clearing empties the names and resets Downloaded and Imported, but WarnSTDownload must
    // survive it.
    DownloadRecord r;
    r.Body3 = "x";
    r.ThumFile = "t";
    r.Downloaded = r.Imported = r.WarnSTDownload = true;
    CSewingDownload::ClearRecord(r);
    EXPECT_EQ(r.Body3, "");
    EXPECT_EQ(r.ThumFile, "");
    EXPECT_FALSE(r.Downloaded);
    EXPECT_FALSE(r.Imported);
    EXPECT_TRUE(r.WarnSTDownload);

    // The extension may have three letters, as in "x-1_2.PNG", but "a.toolong" is refused, as are
    // a second dot, an empty stem and an empty extension.
    for (const char* bad : {"a/b", "a\\b", "C:x", "..", ".", "a..b", "/etc", "a\nb", "\x1b[0m", "\xff", ".png", "a.",
                            "a.b.c", "a b", "a.pn_g", "a.toolong"})
        EXPECT_FALSE(CSewingDownload::IsSafeFileName(bad)) << bad;
    // The length is given because a string made from the literal alone would end at the zero byte
    // and be just "a", which is an acceptable name.
    EXPECT_FALSE(CSewingDownload::IsSafeFileName(std::string("a\0b", 3)));
    // The empty name passes, since a dress may leave some of its names out.
    for (const char* good : {"", "d01_th.png", "D01A", "x-1_2.PNG", "a.b"})
        EXPECT_TRUE(CSewingDownload::IsSafeFileName(good)) << good;
}
