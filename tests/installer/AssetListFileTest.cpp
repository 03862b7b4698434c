#include "installer/AssetListFile.h"

#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/SyncRecorder.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/installer/InstallerGame.h"
#include "tests/support/LongDressNames.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Body 1 ... body 6, thumbnail, preview.
using Names = std::vector<std::string>;

struct Parsed {
    std::vector<Names> records;
    std::vector<std::string> images;
    int32_t rejected;
};

Parsed Parse(const std::string& text)
{
    CAssetListFile list("unused/");
    list.Text() = text;
    list.StripCarriageReturns();
    list.ParseAssetRecords();
    list.BuildImageList();
    Parsed p{{}, list.ImageNames(), list.RejectedRecords()};
    for (const auto& r : list.Records())
        p.records.push_back({r->Body1, r->Body2, r->Body3, r->Body4, r->Body5, r->Body6, r->ThumFile, r->PreviewFile});
    return p;
}

const std::string kDress = "[dress]\nbody01=NYD1\nbody02=NYD2\nbody03=NYD3\nbody04=NYD4\nbody05=NYD5\n"
                           "body06=NYD6\nthumbn=NYD_th.png\n";

} // namespace

TEST(AssetListFile, OneDressGivesItsTwentyFivePictures)
{
    Parsed p = Parse(kDress);
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0], (Names{"NYD1", "NYD2", "NYD3", "NYD4", "NYD5", "NYD6", "NYD_th.png", ""}));
    ASSERT_EQ(p.images.size(), size_t(CAssetListFile::kNamesPerRecord));
    EXPECT_EQ(p.images[0], "NYD11");
    EXPECT_EQ(p.images[5], "NYD61");
    EXPECT_EQ(p.images[6], "NYD12");
    EXPECT_EQ(p.images[23], "NYD64");
    EXPECT_EQ(p.images[24], "NYD_th");
}

TEST(AssetListFile, ListsGiveTheirRecords)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Names> records;
        int32_t rejected = 0;
    };
    std::string crlf;
    for (char c : kDress) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const std::vector<Case> cases = {
        {"CR LF like LF", crlf, {{"NYD1", "NYD2", "NYD3", "NYD4", "NYD5", "NYD6", "NYD_th.png", ""}}},
        {"no preview key; blanks go; no '=' gives empty",
         "[d]\npreviw=p.png\nbody01 = a b \nbody02\nthumbn=t.png\nbody02=x\n",
         {{"ab", "x", "", "", "", "", "t.png", ""}}},
        {"first line not a section", "body01=a\n[d]\nbody01=b\n", {}},
        {"a single line", "[d]", {}},
        {"last section line opens no record; a section naming nothing is dropped", "[a]\n[b]\nbody01=b\n[c]",
         {{"b", "", "", "", "", "", "", ""}}},
        {"blank line ends the list", "[a]\nbody01=a\n\n[b]\nbody01=b\n", {{"a", "", "", "", "", "", "", ""}}},
        {"names reaching outside the folder drop their dress",
         "[a]\nbody01=..\\..\\LxData\n[b]\nthumbn=C:\\t.png\n[c]\nbody06=/etc/x\n[d]\nbody01=ok\n",
         {{"ok", "", "", "", "", "", "", ""}},
         3},
        {"names that are no file names drop their dress",
         "[a]\nbody01=.\n[b]\nthumbn=..\n[c]\nbody02=a\x01\n[d]\nbody03=" + std::string(256, 'n') +
             "\n[e]\nbody01=ok\n",
         {{"ok", "", "", "", "", "", "", ""}},
         4},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_EQ(p.records, c.records) << c.what;
        EXPECT_EQ(p.rejected, c.rejected) << c.what;
        EXPECT_EQ(p.images.size(), c.records.size() * CAssetListFile::kNamesPerRecord) << c.what;
    }
}

TEST(AssetListFile, EmptyAndShortNamesStillGiveTheirPictureNames)
{
    Parsed p = Parse("[d]\nthumbn=th\n[e]\nthumbn=\nbody06=x\n");
    ASSERT_EQ(p.images.size(), 50u);
    EXPECT_EQ(p.images[0], "1");
    EXPECT_EQ(p.images[23], "4");
    EXPECT_EQ(p.images[24], "th");
    EXPECT_EQ(p.images[30], "x1");
    EXPECT_EQ(p.images[49], "");
}

class AssetListFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        Kernel32Test::SetDriveRoot('I', folder.Path());
    }
    void TearDown() override
    {
        Kernel32Test::UseOpenat2(true);
        Kernel32Test::ClearDriveRoots();
    }
    bool ListExists(const std::string& sub = "") const
    {
        return std::filesystem::exists(folder.Path() + "/" + sub + "DATA/General/Dresses/assets.txt");
    }

    TempFolder folder;
    const std::string dresses = "I:\\DATA\\General\\Dresses\\";
};

TEST_F(AssetListFiles, ReadingKeepsTheListUntilItIsDeleted)
{
    std::string longLine = "[d]\nbody01=" + std::string(250, 'x') + "\r\nthumbn=t.png";
    folder.Write("DATA/General/Dresses/assets.txt", longLine);

    CAssetListFile list(dresses);
    ASSERT_TRUE(list.ReadAssetList());
    EXPECT_EQ(list.Text(), longLine);
    list.StripCarriageReturns();
    list.ParseAssetRecords();
    ASSERT_EQ(list.Records().size(), 1u);
    EXPECT_EQ(list.Records()[0]->Body1, std::string(250, 'x'));
    EXPECT_EQ(list.Records()[0]->ThumFile, "t.png");
    EXPECT_TRUE(ListExists()) << "the list stays until its dresses are installed";
    list.DeleteAssetList();
    EXPECT_FALSE(ListExists());
    EXPECT_THROW(list.DeleteAssetList(), PexaError);

    CAssetListFile again(dresses);
    again.Text() = "left over";
    EXPECT_FALSE(again.ReadAssetList());
    EXPECT_EQ(again.Text(), "");

    folder.Write("empty/DATA/General/Dresses/assets.txt", "");
    CAssetListFile empty("I:\\empty\\DATA\\General\\Dresses\\");
    EXPECT_TRUE(empty.ReadAssetList());
    EXPECT_EQ(empty.Text(), "");
    empty.ParseAssetRecords();
    EXPECT_TRUE(empty.Records().empty());
}

// What stands at the list's name when the list read is to go (all its dresses are in) or to be
// rewritten (one is not): nothing, or the list read written over since it was read, with the
// same bytes (only the time it was last written tells, to the nanosecond) or with other bytes
// of its size and that time set back (only its bytes tell). A list gone cannot be deleted, but
// the rewrite takes its name; what was written is kept as it is, as another list, and the
// rewrite waits set aside.
TEST_F(AssetListFiles, AListGoneOrWrittenSinceItWasReadIsToldApartFromTheListRead)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(folder.Path()) / "DATA" / "General" / "Dresses";
    const fs::path at = dir / CAssetListFile::kFileName;
    const std::string done = "[done]\nbody01=ok\n", waiting = "[waiting]\nbody01=later\n";
    enum class Change { kGone, kTouched, kSameSize };
    const struct {
        const char* what;
        Change change;
    } changes[] = {
        {"gone", Change::kGone},
        {"written again with its bytes", Change::kTouched},
        {"written with other bytes of its size, its time set back", Change::kSameSize},
    };
    for (const bool rewrite : {false, true}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (rewrite ? ", to be rewritten" : ", to go"));
            folder.Write("DATA/General/Dresses/assets.txt", done + waiting);
            CAssetListFile list(dresses);
            ASSERT_TRUE(list.ReadAssetList());
            list.StripCarriageReturns();
            list.ParseAssetRecords();
            ASSERT_EQ(list.Records().size(), 2u);
            struct stat seen {};
            ASSERT_EQ(::stat(at.c_str(), &seen), 0);
            std::string now = done + waiting;
            timespec times[2] = {{0, UTIME_OMIT}, seen.st_mtim};
            if (c.change == Change::kGone) {
                fs::remove(at);
            } else {
                if (c.change == Change::kSameSize)
                    now[now.find("ok")] = 'O';
                else
                    times[1].tv_nsec = times[1].tv_nsec == 0 ? 1 : times[1].tv_nsec - 1;
                const int fd = ::open(at.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(::write(fd, now.data(), now.size()), ssize_t(now.size()));
                ASSERT_EQ(::futimens(fd, times), 0);
                ::close(fd);
                struct stat written {};
                ASSERT_EQ(::stat(at.c_str(), &written), 0);
                ASSERT_EQ(written.st_ino, seen.st_ino);
                ASSERT_EQ(written.st_size, seen.st_size);
                ASSERT_EQ(written.st_mtim.tv_nsec == seen.st_mtim.tv_nsec, c.change == Change::kSameSize);
            }
            const std::vector<bool> installed{true, !rewrite};
            if (c.change == Change::kGone && !rewrite) {
                EXPECT_THROW(list.KeepUndone(installed), PexaError);
                EXPECT_FALSE(fs::exists(at));
                continue;
            }
            EXPECT_NO_THROW(list.KeepUndone(installed));
            EXPECT_EQ(list.AnotherListKept(), c.change != Change::kGone);
            EXPECT_EQ(list.RewriteKept(), rewrite && c.change != Change::kGone);
            EXPECT_EQ(InstallerGame::ReadAll(at), c.change == Change::kGone ? waiting : now);
            // The rewrite that waits, and nothing else, is in the installer's own folder.
            std::vector<std::string> aside;
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string().rfind(".installer-aside-", 0) == 0) {
                    aside.push_back(InstallerGame::ReadAll(entry.path() / CAssetListFile::kFileName));
                    fs::remove_all(entry.path());
                }
            EXPECT_EQ(aside, list.RewriteKept() ? std::vector<std::string>{waiting} : std::vector<std::string>{});
        }
    }
}

// Where the empty line that ends the list stands after a dress's lines, the lines after it are
// that dress's only up to the next section; only the last dress read has any.
TEST(AssetListFile, TheLinesAfterTheEmptyLineAreTheLastDresssUpToTheNextSection)
{
    const struct {
        const char* what;
        std::string text;
        size_t record;
        bool after;  // a thumbn line after the empty line is the record's
    } cases[] = {
        {"its own line", "[a]\nbody01=a\n\nthumbn=t.png\n", 0, true},
        {"a line of the next section", "[a]\nbody01=a\n\n[b]\nthumbn=t.png\n", 0, false},
        {"a dress before the last one", "[a]\nbody01=a\n[b]\nbody01=b\n\nthumbn=t.png\n", 0, false},
        {"the last dress", "[a]\nbody01=a\n[b]\nbody01=b\n\nthumbn=t.png\n", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAssetListFile list("unused/");
        list.Text() = c.text;
        list.ParseAssetRecords();
        ASSERT_GT(list.Records().size(), c.record);
        EXPECT_FALSE(list.HasKeyLine(c.record, "thumbn"));
        EXPECT_EQ(list.HasKeyLineAfterEnd(c.record, "thumbn"), c.after);
    }
}

// A link in the list's place is named a link, and a dresses folder that leads out of the game's
// folder is said to: never a list that could not be read for no reason, nor one this account may
// not read. So also where the kernel cannot keep the walk beneath the game's folder, and the walk
// refuses every link it meets as leading out.
TEST_F(AssetListFiles, ALinkAsTheListOrAsTheDressesFolderIsToldForWhatItIs)
{
    TempFolder outside;
    std::ofstream(std::filesystem::path(outside.Path()) / "assets.txt") << kDress;
    folder.Write("file/DATA/General/Dresses/kept.txt", kDress);
    std::filesystem::create_symlink("kept.txt", folder.Path() + "/file/DATA/General/Dresses/assets.txt");
    folder.Write("nothing/DATA/General/Dresses/kept.txt", kDress);
    std::filesystem::create_symlink("gone.txt", folder.Path() + "/nothing/DATA/General/Dresses/assets.txt");
    folder.Write("away/DATA/General/kept.txt", kDress);
    std::filesystem::create_directory_symlink(outside.Path(), folder.Path() + "/away/DATA/General/Dresses");
    const struct {
        const char* what;
        std::string dresses;
        std::string notAFile;
        bool leadsOut;
    } cases[] = {
        {"the list as a link to a file beside it", "I:\\file\\DATA\\General\\Dresses\\", "a link stands in its place", false},
        {"the list as a link to nothing", "I:\\nothing\\DATA\\General\\Dresses\\", "a link stands in its place", false},
        {"the dresses folder as a link out of the game's folder", "I:\\away\\DATA\\General\\Dresses\\", "", true},
    };
    for (const bool kernelKeepsTheWalk : {true, false}) {
        Kernel32Test::UseOpenat2(kernelKeepsTheWalk);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kernelKeepsTheWalk ? "" : ", without openat2"));
            CAssetListFile list(c.dresses);
            EXPECT_FALSE(list.ReadAssetList());
            EXPECT_TRUE(list.Unreadable());
            EXPECT_EQ(list.NotAFile(), c.notAFile);
            EXPECT_EQ(list.LeadsOut(), c.leadsOut);
            EXPECT_FALSE(list.MayNotRead());
            EXPECT_EQ(list.Text(), "");
        }
    }
    EXPECT_EQ(InstallerGame::ReadAll(std::filesystem::path(outside.Path()) / "assets.txt"), kDress);
}

// A list over a limit is refused whole, and stays for another try: no dress is cut or left out.
TEST_F(AssetListFiles, ListsOverALimitAreErrorsThatKeepTheFile)
{
    const std::string dress = "[d]\nbody01=NYD1\nthumbn=NYD_th.png\n";
    std::string atLimit = "[d]\nbody01=" + std::string(CAssetListFile::kMaxListBytes - 11 - 4, 'a') + "\nx=1";
    ASSERT_EQ(atLimit.size(), size_t(CAssetListFile::kMaxListBytes));
    folder.Write("DATA/General/Dresses/assets.txt", atLimit);
    CAssetListFile whole(dresses);
    ASSERT_TRUE(whole.ReadAssetList());
    EXPECT_EQ(whole.Text().size(), atLimit.size());

    folder.Write("DATA/General/Dresses/assets.txt", atLimit + "\n");
    CAssetListFile tooLong(dresses);
    EXPECT_THROW(tooLong.ReadAssetList(), PexaError);
    EXPECT_EQ(tooLong.Text(), "");
    EXPECT_TRUE(ListExists());

    std::string many;
    for (int32_t i = 0; i < CAssetListFile::kMaxRecords; ++i)
        many += dress;
    CAssetListFile full(dresses);
    full.Text() = many;
    full.ParseAssetRecords();
    EXPECT_EQ(full.Records().size(), size_t(CAssetListFile::kMaxRecords));

    folder.Write("DATA/General/Dresses/assets.txt", many + dress);
    CAssetListFile tooMany(dresses);
    ASSERT_TRUE(tooMany.ReadAssetList());
    tooMany.StripCarriageReturns();
    EXPECT_THROW(tooMany.ParseAssetRecords(), PexaError);
    EXPECT_TRUE(tooMany.Records().empty());
    tooMany.BuildImageList();
    EXPECT_TRUE(tooMany.ImageNames().empty());
    EXPECT_TRUE(ListExists());
}

// The dresses a message names, by their sections' titles; a section without one by its place.
// A title keeps only what a message can show as it is: no control character (C0, DEL, C1, also
// as the start of an escape sequence), no invisible character that changes how the title reads
// (a parent would read another name than the list's) and no byte that is no part of a
// well-formed UTF-8 character.
TEST(AssetListFile, DressesAreNamedByTheirSectionsTitles)
{
    const struct {
        std::string line;
        std::string title;
    } cases[] = {
        {"[Rose]", "Rose"},
        {"[ Meadow  ]", "Meadow"},
        {"[]", "dress 3 of the list"},
        {"]x\x01y[", "dress 4 of the list"},
        {"[Li\x01l\x7fy\t]", "Lily"},
        {"[\x1b[31mRed]", "[31mRed"},
        {"[Ro\xc2\x9b" "31mse]", "Ro31mse"},
        {"[Ro\xc2\x80se\xc2\x9f]", "Rose"},
        {"[Ro\x9b" "31mse]", "Ro31mse"},
        {"[Caf\xc3\xa9 \xc2\xa0\xe2\x82\xac \xf0\x9f\x91\x97]", "Caf\xc3\xa9 \xc2\xa0\xe2\x82\xac \xf0\x9f\x91\x97"},
        // A lead byte without its continuation, a continuation alone, bytes that never begin a
        // character, a longer form than needed, a surrogate, past U+10FFFF.
        {"[A\xc3 B\xe2\x82 C\xa9 D\xc0\xaf\xc1\xbf\xf5\xff]", "A B C D"},
        {"[E\xe0\x80\xaf F\xed\xa0\x80 G\xf0\x80\x80\xaf H\xf4\x90\x80\x80]", "E F G H"},
        {"[\xc2\x9b\xc2\x85 \x9b]", "dress 13 of the list"},
        // The invisible characters that change how a title reads, each alone inside a title.
        {"[Ro" "\xe2\x80\x8b" "se]", "Rose"},  // U+200B zero width space
        {"[Ro" "\xe2\x80\x8c" "se]", "Rose"},  // U+200C zero width non-joiner
        {"[Ro" "\xe2\x80\x8d" "se]", "Rose"},  // U+200D zero width joiner
        {"[Ro" "\xe2\x80\x8e" "se]", "Rose"},  // U+200E left-to-right mark
        {"[Ro" "\xe2\x80\x8f" "se]", "Rose"},  // U+200F right-to-left mark
        {"[Ro" "\xe2\x80\xa8" "se]", "Rose"},  // U+2028 line separator
        {"[Ro" "\xe2\x80\xa9" "se]", "Rose"},  // U+2029 paragraph separator
        {"[Ro" "\xe2\x80\xaa" "se]", "Rose"},  // U+202A left-to-right embedding
        {"[Ro" "\xe2\x80\xab" "se]", "Rose"},  // U+202B right-to-left embedding
        {"[Ro" "\xe2\x80\xac" "se]", "Rose"},  // U+202C pop directional formatting
        {"[Ro" "\xe2\x80\xad" "se]", "Rose"},  // U+202D left-to-right override
        {"[Ro" "\xe2\x80\xae" "se]", "Rose"},  // U+202E right-to-left override
        {"[Ro" "\xe2\x81\xa6" "se]", "Rose"},  // U+2066 left-to-right isolate
        {"[Ro" "\xe2\x81\xa7" "se]", "Rose"},  // U+2067 right-to-left isolate
        {"[Ro" "\xe2\x81\xa8" "se]", "Rose"},  // U+2068 first strong isolate
        {"[Ro" "\xe2\x81\xa9" "se]", "Rose"},  // U+2069 pop directional isolate
        {"[Ro" "\xef\xbb\xbf" "se]", "Rose"},  // U+FEFF byte-order mark
        // A right-to-left override would show the list's "esoR" as "Rose"; the title is shown
        // as the list holds it. A title of such characters alone is none.
        {"[\xe2\x80\xae" "esoR\xe2\x80\xac]", "esoR"},
        {"[\xe2\x81\xa7\xe2\x80\x8f \xef\xbb\xbf\xe2\x80\xa8]", "dress 32 of the list"},
        // Their neighbours are shown: U+200A, U+2010, U+2027, U+202F, U+2070, U+FEFC.
        {"[A\xe2\x80\x8a" "B\xe2\x80\x90" "C\xe2\x80\xa7" "D\xe2\x80\xaf" "E\xe2\x81\xb0" "F\xef\xbb\xbc]",
         "A\xe2\x80\x8a" "B\xe2\x80\x90" "C\xe2\x80\xa7" "D\xe2\x80\xaf" "E\xe2\x81\xb0" "F\xef\xbb\xbc"},
        // Every other format character: each range by its ends (U+2066 is above), inside a title.
        {"[Ro" "\xc2\xad" "se]", "Rose"},  // U+00AD soft hyphen
        {"[R" "\xd8\x80" "o" "\xd8\x85" "se]", "Rose"},  // U+0600, U+0605 Arabic number signs
        {"[Ro" "\xd8\x9c" "se]", "Rose"},  // U+061C Arabic letter mark
        {"[Ro" "\xdb\x9d" "se]", "Rose"},  // U+06DD Arabic end of ayah
        {"[Ro" "\xdc\x8f" "se]", "Rose"},  // U+070F Syriac abbreviation mark
        {"[R" "\xe0\xa2\x90" "o" "\xe0\xa2\x91" "se]", "Rose"},  // U+0890, U+0891 Arabic currency marks above
        {"[Ro" "\xe0\xa3\xa2" "se]", "Rose"},  // U+08E2 Arabic disputed end of ayah
        {"[Ro" "\xe1\xa0\x8e" "se]", "Rose"},  // U+180E Mongolian vowel separator
        {"[R" "\xe2\x81\xa0" "o" "\xe2\x81\xa4" "se]", "Rose"},  // U+2060, U+2064 word joiner, invisible plus
        {"[R" "\xe2\x81\xaa" "o" "\xe2\x81\xaf" "se]", "Rose"},  // U+206A, U+206F deprecated format characters
        {"[R" "\xef\xbf\xb9" "o" "\xef\xbf\xbb" "se]", "Rose"},  // U+FFF9, U+FFFB interlinear annotation
        {"[Ro" "\xf0\x91\x82\xbd" "se]", "Rose"},  // U+110BD Kaithi number sign
        {"[Ro" "\xf0\x91\x83\x8d" "se]", "Rose"},  // U+110CD Kaithi number sign above
        {"[R" "\xf0\x93\x90\xb0" "o" "\xf0\x93\x90\xbf" "se]", "Rose"},  // U+13430, U+1343F hieroglyph format controls
        {"[R" "\xf0\x9b\xb2\xa0" "o" "\xf0\x9b\xb2\xa3" "se]", "Rose"},  // U+1BCA0, U+1BCA3 shorthand format controls
        {"[R" "\xf0\x9d\x85\xb3" "o" "\xf0\x9d\x85\xba" "se]", "Rose"},  // U+1D173, U+1D17A musical format controls
        {"[Ro" "\xf3\xa0\x80\x81" "se]", "Rose"},  // U+E0001 language tag
        {"[R" "\xf3\xa0\x80\xa0" "o" "\xf3\xa0\x81\xbf" "se]", "Rose"},  // U+E0020, U+E007F tag space, cancel tag
        // A title of them alone is none.
        {"["
         "\xc2\xad \xd8\x80 \xd8\x85 \xd8\x9c \xdb\x9d \xdc\x8f \xe0\xa2\x90 \xe0\xa2\x91 \xe0\xa3\xa2 "
         "\xe1\xa0\x8e \xe2\x81\xa0 \xe2\x81\xa4 \xe2\x81\xaa \xe2\x81\xaf \xef\xbf\xb9 \xef\xbf\xbb "
         "\xf0\x91\x82\xbd \xf0\x91\x83\x8d \xf0\x93\x90\xb0 \xf0\x93\x90\xbf \xf0\x9b\xb2\xa0 "
         "\xf0\x9b\xb2\xa3 \xf0\x9d\x85\xb3 \xf0\x9d\x85\xba \xf3\xa0\x80\x81 \xf3\xa0\x80\xa0 \xf3\xa0\x81\xbf]",
         "dress 52 of the list"},
        // Their neighbours that are no format character are shown, unassigned ones (U+2065,
        // U+FFF8) too: U+00AC, U+00AE, U+0606, U+061B, U+061D, U+06DC, U+06DE, U+08E1, U+08E3,
        // U+180D, U+180F, U+205F; U+FFFC, U+110BC, U+110BE, U+1342F, U+13440, U+1BC9F, U+1D172,
        // U+1D17B.
        {"[\xc2\xac\xc2\xae\xd8\x86\xd8\x9b\xd8\x9d\xdb\x9c\xdb\x9e\xe0\xa3\xa1\xe0\xa3\xa3"
         "\xe1\xa0\x8d\xe1\xa0\x8f\xe2\x81\x9f\xe2\x81\xa5]",
         "\xc2\xac\xc2\xae\xd8\x86\xd8\x9b\xd8\x9d\xdb\x9c\xdb\x9e\xe0\xa3\xa1\xe0\xa3\xa3"
         "\xe1\xa0\x8d\xe1\xa0\x8f\xe2\x81\x9f\xe2\x81\xa5"},
        {"[\xef\xbf\xb8\xef\xbf\xbc\xf0\x91\x82\xbc\xf0\x91\x82\xbe\xf0\x93\x90\xaf"
         "\xf0\x93\x91\x80\xf0\x9b\xb2\x9f\xf0\x9d\x85\xb2\xf0\x9d\x85\xbb]",
         "\xef\xbf\xb8\xef\xbf\xbc\xf0\x91\x82\xbc\xf0\x91\x82\xbe\xf0\x93\x90\xaf"
         "\xf0\x93\x91\x80\xf0\x9b\xb2\x9f\xf0\x9d\x85\xb2\xf0\x9d\x85\xbb"},
    };
    std::string text;
    for (size_t i = 0; i < std::size(cases); ++i)
        text += cases[i].line + "\nbody01=d" + std::to_string(i) + "\n";
    CAssetListFile list("unused/");
    list.Text() = text;
    list.ParseAssetRecords();
    ASSERT_EQ(list.Records().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.DressTitle(i), cases[i].title) << i;

    // A refused section without a title is named by its own place, and so are those after it.
    CAssetListFile refused("unused/");
    refused.Text() = "[Rose]\nbody01=a\n[]\nbody01=..\\x\n[]\nbody01=c\n";
    refused.ParseAssetRecords();
    ASSERT_EQ(refused.Records().size(), 2u);
    EXPECT_EQ(refused.RejectedTitles(), std::vector<std::string>{"dress 2 of the list"});
    EXPECT_EQ(refused.DressTitle(1), "dress 3 of the list");
}

// A new list that a stopped rewrite left goes before the list is read, also when it is a
// symbolic link (the link goes, never what it points to); a folder of that name is not ours.
TEST_F(AssetListFiles, ALeftOverRewriteGoesWhetherAFileOrALink)
{
    const std::filesystem::path dir = std::filesystem::path(folder.Path()) / "DATA" / "General" / "Dresses";
    const std::filesystem::path fresh = dir / CAssetListFile::kRewriteName;
    folder.Write("DATA/General/Dresses/assets.txt", kDress);
    folder.Write("DATA/General/Dresses/kept.txt", "kept");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a file", [&] { std::ofstream(fresh) << kDress; }},
        {"a link to a file", [&] { std::filesystem::create_symlink(dir / "kept.txt", fresh); }},
        {"a link to nothing", [&] { std::filesystem::create_symlink(dir / "gone.txt", fresh); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        CAssetListFile list(dresses);
        list.DropLeftoverRewrite();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(fresh)));
        EXPECT_EQ(InstallerGame::ReadAll(dir / "kept.txt"), "kept");
        EXPECT_TRUE(ListExists());
    }
    std::filesystem::create_directory(fresh);
    CAssetListFile list(dresses);
    list.DropLeftoverRewrite();
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
}

// The rewritten list keeps what is still to install: the sections not done, the sections refused
// for their picture names, and what was not read; it replaces the old one crash-safely (the new
// file reaches the disk before the rename, the folder after it).
TEST_F(AssetListFiles, TheRewrittenListKeepsWhatIsStillToInstallAndReachesTheDisk)
{
    const std::string done = "[done]\nbody01=ok\n", waiting = "[waiting]\nbody01=later\n",
                      refused = "[refused]\nbody01=..\\..\\LxData\n", unread = "[after]\nbody01=x\n";
    folder.Write("DATA/General/Dresses/assets.txt", done + refused + waiting + "\n" + unread);
    CAssetListFile list(dresses);
    ASSERT_TRUE(list.ReadAssetList());
    list.StripCarriageReturns();
    list.ParseAssetRecords();
    ASSERT_EQ(list.Records().size(), 2u);
    ASSERT_EQ(list.RejectedRecords(), 1);
    const std::string path = folder.Path() + "/DATA/General/Dresses/assets.txt";
    SyncRecorder recorder;
    list.KeepUndone({true, false});
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), waiting + refused + unread);
    EXPECT_TRUE(recorder.SyncedBeforeRenameTo(path));
    EXPECT_TRUE(recorder.FolderSyncedAfterRenameTo(path, folder.Path() + "/DATA/General/Dresses"));
}

// A rewrite that meets a named pipe, a link or a folder in the place of its new list fails at once,
// names it and leaves it and the old list as they were: it neither waits for a reader nor writes
// through the link.
TEST_F(AssetListFiles, TheRewriteRefusesAndNamesWhatIsNotAFileInThePlaceOfItsNewList)
{
    const std::filesystem::path dir = std::filesystem::path(folder.Path()) / "DATA" / "General" / "Dresses";
    const std::filesystem::path fresh = dir / CAssetListFile::kRewriteName;
    const std::string done = "[done]\nbody01=ok\n", waiting = "[waiting]\nbody01=later\n";
    folder.Write("DATA/General/Dresses/kept.txt", "kept");
    int pipeReader = -1;
    const struct {
        const char* what;
        std::function<void()> make;
        const char* inTheWay;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(fresh.c_str(), 0644), 0); }, "a named pipe"},
        {"a named pipe that is read",
         [&] {
             ASSERT_EQ(::mkfifo(fresh.c_str(), 0644), 0);
             pipeReader = ::open(fresh.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(pipeReader, 0);
         },
         "a named pipe"},
        {"a link to a file", [&] { std::filesystem::create_symlink(dir / "kept.txt", fresh); }, "a link"},
        {"a folder", [&] { std::filesystem::create_directory(fresh); }, "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("DATA/General/Dresses/assets.txt", done + waiting);
        CAssetListFile list(dresses);
        ASSERT_TRUE(list.ReadAssetList());
        list.StripCarriageReturns();
        list.ParseAssetRecords();
        ASSERT_EQ(list.Records().size(), 2u);
        c.make();
        const std::filesystem::file_type type = std::filesystem::symlink_status(fresh).type();
        auto rewrite = std::async(std::launch::async, [&] { list.KeepUndone({true, false}); });
        if (rewrite.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Let the blocked open go on, so that the test can end.
            const int reader = ::open(fresh.c_str(), O_RDONLY | O_NONBLOCK);
            rewrite.wait();
            ::close(reader);
            ADD_FAILURE() << "the rewrite waited on what stands in the place of its new list";
        }
        try {
            rewrite.get();
            ADD_FAILURE() << "the rewrite went through";
        } catch (const PexaError& e) {
            // What stands in the way is named, and left as it is.
            EXPECT_EQ(e.message, std::string("the file assets.txt cannot be written, because ") + c.inTheWay +
                                     " called assets.txt.new is in the way");
        }
        EXPECT_EQ(std::filesystem::symlink_status(fresh).type(), type);
        if (pipeReader >= 0) {
            // Its reader gets nothing: not a byte of the list went into the pipe.
            char got[256];
            EXPECT_LE(::read(pipeReader, got, sizeof got), 0) << "the list was written into the pipe";
        }
        EXPECT_EQ(InstallerGame::ReadAll(dir / "assets.txt"), done + waiting);
        EXPECT_EQ(InstallerGame::ReadAll(dir / "kept.txt"), "kept");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "assets.txt")));
        std::filesystem::remove(fresh);
        if (pipeReader >= 0)
            ::close(pipeReader);
        pipeReader = -1;
    }
}

namespace {

using LongDressNames::Bodies;

std::string Section(const std::string& title, const std::string& ref, const std::vector<std::string>& bodies)
{
    std::string s = "[" + title + "]\nthumbn = " + ref + "_thumb.png\n";
    for (size_t i = 0; i < bodies.size(); ++i)
        s += "body0" + std::to_string(i + 1) + " = " + bodies[i] + "\n";
    return s;
}

} // namespace

// A picture's file is its body name, the view's digit and ".png", and it is staged under "~" and
// its name: body names of 255 and 254 characters make files of 260 and 259, which no folder
// holds, so their dresses are refused with the list; bodies of 250 make files of 255 and are read.
TEST(AssetListFile, ADressIsRefusedWhenANameMadeFromItDoesNotFitInAFileName)
{
    const std::vector<std::string> fits = Bodies("LC01", 250, 250);
    Parsed p = Parse(Section("Too long by one", "LA01", Bodies("LA01", 255, 20)) +
                     Section("Too long", "LB01", Bodies("LB01", 254, 20)) + Section("Just fits", "LC01", fits));
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.rejected, 2);
    EXPECT_EQ(p.records[0][0], fits[0]);
    ASSERT_EQ(p.images.size(), size_t(CAssetListFile::kNamesPerRecord));
    for (const std::string& name : p.images) {
        EXPECT_LE(name.size() + 4, 255u) << "its file";
        EXPECT_LE(name.size() + 1, 255u) << "its staging name";
    }
    EXPECT_EQ(p.images[0].size() + 4, 255u);
}

namespace {

// The installer program on a sample game (tests/installer/InstallerGame.h).
class AssetListProgram : public InstallerGame::Test {
protected:
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }
    void SetUp() override
    {
        SampleDataBuilder::BuildSampleData(SampleDataBuilder::DescriptionDir(), folder.Path());
        MakeGame();
    }
    std::vector<std::string> Canvases() const { return InstallerGame::GameCanvases(game); }
};

} // namespace

// In a package, dresses whose body names are 255, 254 and 300 characters long are refused for
// the length of their names (not reported as missing a picture, nor as names that are not plain),
// also when a long name holds a '-', and stay in the list; the error output names each refused
// section by its place in the list. The dress whose picture files have names of 255 characters
// is installed whole.
TEST_F(AssetListProgram, ADressWhoseNamesDoNotFitIsRefusedAndOneWhoseNamesJustFitIsInstalled)
{
    const std::vector<std::string> fits = Bodies("LC01", 250, 250);
    // A name of more than 255 characters is too long itself; with a separator in it, it is not
    // a plain name at all, and with a '-' it is.
    std::vector<std::string> notPlain = Bodies("LE01", 300, 20);
    notPlain[0][10] = '\\';
    std::vector<std::string> dashed = Bodies("LF01", 300, 20);
    dashed[0][10] = '-';
    const std::string refused = Section("Too long by one", "LA01", Bodies("LA01", 255, 20)) +
                                Section("Too long", "LB01", Bodies("LB01", 254, 20)) +
                                Section("Far too long", "LD01", Bodies("LD01", 300, 20)) +
                                Section("Long and not plain", "LE01", notPlain) +
                                Section("Long with a dash", "LF01", dashed);
    std::ofstream(dresses / "assets.txt", std::ios::binary) << refused + Section("Just fits", "LC01", fits);
    // The package's pictures are the sample package's first dress's, under the long names.
    const std::filesystem::path package = game / "DressPackage";
    for (size_t i = 0; i < fits.size(); ++i)
        for (int view = 1; view <= 4; ++view)
            std::filesystem::copy_file(package / ("RS01_1_1111_B" + std::to_string(i + 1) + "_1_" + std::to_string(view) + ".png"),
                                       dresses / (fits[i] + std::to_string(view) + ".png"));
    std::filesystem::copy_file(package / "RS01_thumb.png", dresses / "LC01_thumb.png");

    const std::string said = Run(1);
    EXPECT_EQ(said.find("is missing"), std::string::npos) << said;
    EXPECT_NE(said.find("Too long by one (its picture names are too long for file names), Too long (its picture names are "
                        "too long for file names), Far too long (its picture names are too long for file names), Long "
                        "and not plain (its picture names are not plain file names), Long with a dash (its picture "
                        "names are too long for file names)"),
              std::string::npos)
        << said;
    for (int place = 1; place <= 5; ++place)
        EXPECT_EQ(InstallerGame::Count(said, "dress list: section " + std::to_string(place) + " skipped: "), 1u)
            << place << "\n" << said;
    EXPECT_EQ(said.find("dress list: section 6"), std::string::npos) << said;
    EXPECT_EQ(Rows("SELECT * FROM T_DolRef WHERE IDDolLayer = 3 AND Ref = 'LC01'", {"Ref", "RefThumb"}),
              std::vector<std::string>{"LC01|LC01_thumb"});
    EXPECT_TRUE(Rows("SELECT * FROM T_DolRef WHERE Ref = 'LA01' OR Ref = 'LB01'", {"Ref"}).empty());
    const std::vector<std::string> canvases = Canvases();
    for (int view = 1; view <= 4; ++view)
        for (const std::string& body : fits)
            EXPECT_NE(std::find(canvases.begin(), canvases.end(), body + std::to_string(view)), canvases.end())
                << "view " << view;
    EXPECT_NE(std::find(canvases.begin(), canvases.end(), "LC01_thumb"), canvases.end());
    EXPECT_TRUE(std::none_of(canvases.begin(), canvases.end(), [](const std::string& n) { return n.front() == '~'; }));
    // What is left: the list of the refused dresses, and no picture of the installed one.
    EXPECT_EQ(InstallerGame::ReadAll(dresses / "assets.txt"), refused);
    for (const auto& entry : std::filesystem::directory_iterator(dresses))
        EXPECT_EQ(entry.path().filename(), "assets.txt");
}
