// The sewing room through the module loop against the loopback dress shop: previews, paging,
// the download of the shown page a pass's time of files at a time behind the progress bar, the
// registration of the dresses, and what happens to lists and pictures that must not be taken.
#include "tests/game/sewing/SewingFixture.h"
#include "tests/support/LongDressNames.h"
#include "tests/support/SoundClockPump.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "game/sewing/CSewingAsset.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CSewingVO.h"
#include "game/web/CCmnInternet.h"

#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <algorithm>
#include <sstream>

using namespace sewingtest;

namespace {

const char* const kBodies[] = {"B1", "B2", "B3", "B4", "B5", "B6"};  // as the sample shop names them

std::string Section(const std::string& title, const std::string& ref)
{
    std::string s = "[" + title + "]\npreviw = " + ref + "_preview.png\nthumbn = " + ref + "_thumb.png\n";
    for (int i = 0; i < 6; ++i)
        s += "body0" + std::to_string(i + 1) + " = " + ref + "_1_1111_" + kBodies[i] + "_1_\n";
    return s;
}

std::vector<std::string> DressNames(const std::string& ref)
{
    DownloadRecord r;
    std::string* bodies[] = {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6};
    for (int i = 0; i < 6; ++i)
        *bodies[i] = ref + "_1_1111_" + kBodies[i] + "_1_";
    r.ThumFile = ref + "_thumb.png";
    return CSewingAssetDownloader::DressFileNames(r);
}

const DolRefRecord* FindRow(const std::vector<DolRefRecord>& rows, const std::string& ref)
{
    for (const DolRefRecord& r : rows)
        if (r.Ref == ref || r.Ref.rfind(ref + ",", 0) == 0)
            return &r;
    return nullptr;
}

const DownloadRecord* FindDownload(const std::vector<DownloadRecord>& rows, const std::string& preview)
{
    for (const DownloadRecord& r : rows)
        if (r.PreviewFile == preview)
            return &r;
    return nullptr;
}

class SewingRoom : public SewingFixture {
protected:
    // One visit that turns on the given number of pages, downloads the dresses shown and
    // leaves, its log kept quiet.
    void VisitAndDownloadAPage(int pagesOn = 0)
    {
        ScriptWaitForPreviews();
        ScriptSkipVoice();
        for (int i = 0; i < pagesOn; ++i)
            ScriptClick("DOWN_NEXTRIGHT");
        ScriptClick("DOWN_DOWNLOAD");
        ScriptWaitForDownload();
        ScriptLeave();
        testing::internal::CaptureStderr();
        RunRoom();
        testing::internal::GetCapturedStderr();
    }
};

TEST(SewingRoomParts, FillWidthsAndTheDressFilesInDownloadOrder)
{
    for (auto [percent, width] : {std::pair{1, 1}, {61, 99}, {100, 162}, {0, 0}, {250, 163}})
        EXPECT_EQ(CTrn2Sewing::FillWidth(percent), width) << percent;

    DownloadRecord r;
    r.Body1 = "a";
    r.Body2 = "b";
    r.Body4 = "d";
    r.Body5 = "e";
    r.Body6 = "f";
    r.ThumFile = "th.png";
    const std::vector<std::string> names = CSewingAssetDownloader::DressFileNames(r);
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"a1", "b1", "1", "d1", "e1", "f1", "a2"}));
    EXPECT_EQ(names[23], "f4");
    EXPECT_EQ(names[24], "th");
    EXPECT_EQ(CSewingVO::PrincessCode(2), "KS");
}

// One file a pass: the bar shows the file the pass takes as done, so the first pass shows 1 %.
TEST_F(SewingRoom, DownloadsTheShownDressesAFileAPassAndRegistersThem)
{
    std::vector<int32_t> percents;
    testing::internal::CaptureStderr();
    ScriptWaitForPreviews();
    Script().Then([&] {
        EXPECT_EQ(gRoom->PreviewCount(), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(gRoom->Preview(i)->GetHideCounter(), 0) << "shown in its slot: " << i;
        EXPECT_TRUE(gRoom->Voice()->IsSkippable()) << "the welcome voice plays";
    });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] {
        EXPECT_TRUE(gRoom->IsDownloading());
        EXPECT_NE(gRoom->ProgressDialog(), nullptr);
        EXPECT_EQ(gRoom->LastPercent(), 1) << "100 x 1 / 75";
        EXPECT_EQ(gRoom->LastFillWidth(), 1);
        EXPECT_EQ(gRoom->Downloader().Total(), 75);
        for (const char* button : {"DOWN_DOWNLOAD", "DOWN_NEXTRIGHT", "DOWN_NEXTLEFT"})
            EXPECT_TRUE(gRoom->Dialog()->FindButton(button)->IsDisabled()) << button;
    });
    Script().Add([&] {
        if (!gRoom->IsDownloading())
            return true;
        percents.push_back(gRoom->LastPercent());
        return false;
    });
    Script().Then([&] {
        EXPECT_EQ(gRoom->ProgressDialog(), nullptr);
        EXPECT_EQ(gRoom->LastPercent(), 100);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_TRUE(gRoom->Preview(i)->Record().Imported) << i;
        for (const char* button : {"DOWN_DOWNLOAD", "DOWN_NEXTRIGHT", "DOWN_NEXTLEFT"})
            EXPECT_FALSE(gRoom->Dialog()->FindButton(button)->IsDisabled()) << button;
    });
    // Everything here is imported: the question comes, nothing is queued.
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] {
        EXPECT_FALSE(gRoom->IsDownloading());
        EXPECT_EQ(gRoom->ProgressDialog(), nullptr);
    });
    ScriptLeave();
    User32Test::ClearMessageBoxCalls();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->GetNextModule(), &MakeGarden);

    // 75 passes of one file: the bar shows 100 x (done + 1) / 75 in the passes between the
    // first and the last, and the log gives the files done when each pass began.
    std::vector<int32_t> expected;
    for (int32_t files = 2; files < 75; ++files)
        expected.push_back(100 * files / 75);
    EXPECT_EQ(percents, expected);
    std::vector<std::string> passLines, expectedLines;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with("/75") || line == "FINISHED")
            passLines.push_back(line);
    for (int32_t files = 0; files < 75; ++files)
        expectedLines.push_back(std::to_string(files) + "/75");
    expectedLines.push_back("FINISHED");
    EXPECT_EQ(passLines, expectedLines) << log;
    EXPECT_EQ(log.find("Cannot download"), std::string::npos) << log;
    const auto boxes = User32Test::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.rfind("New dresses will now be copied", 0), 0u);
    EXPECT_EQ(boxes[0].type, CTrn2Sewing::kAlertFlags);

    const auto rows = DressRows();
    const auto downloads = DownloadRows();
    for (const char* ref : {"SH01", "SH02", "SH03"}) {
        const DolRefRecord* row = FindRow(rows, ref);
        ASSERT_NE(row, nullptr) << ref;
        EXPECT_EQ(row->RefThumb, std::string(ref) + "_thumb");
        EXPECT_EQ(row->FrameCount, "1");
        for (const std::string& name : DressNames(ref))
            EXPECT_TRUE(HasPicture(name)) << name;
        EXPECT_TRUE(HasPicture(std::string(ref) + "_preview.png"));
        const DownloadRecord* d = FindDownload(downloads, std::string(ref) + "_preview.png");
        ASSERT_NE(d, nullptr) << ref;
        EXPECT_TRUE(d->Downloaded);
        EXPECT_TRUE(d->Imported);
    }
    EXPECT_EQ(downloads.size(), 3u);
    EXPECT_TRUE(DressesFolderFiles().empty());
}

TEST_F(SewingRoom, PagesThreeAtATimeAndIgnoresThePagesWhileTheWelcomePlays)
{
    std::string page;
    const std::string preview = ReadBytes(shop / "SH01_preview.png");
    for (int i = 0; i < 7; ++i) {
        const std::string ref = "PG0" + std::to_string(i);
        page += Section("Dress " + std::to_string(i), ref);
        Serve(ref + "_preview.png", preview);
    }
    Serve("dresses.txt", page);
    std::vector<int32_t> firsts;
    auto note = [&] { Script().Then([&] { firsts.push_back(gRoom->FirstIndex()); }); };
    ScriptWaitForPreviews();
    ScriptClick("DOWN_NEXTRIGHT");
    note();  // still 0: the welcome voice plays
    ScriptSkipVoice();
    for (int i = 0; i < 3; ++i) {
        ScriptClick("DOWN_NEXTRIGHT");
        note();
        if (i == 1)
            Script().Then([&] {
                for (int32_t p = 0; p < 6; ++p)
                    EXPECT_GT(gRoom->Preview(p)->GetHideCounter(), 0) << p;
                EXPECT_EQ(gRoom->Preview(6)->GetHideCounter(), 0) << "the last page shows one preview";
            });
    }
    ScriptClick("DOWN_NEXTLEFT");
    note();
    ScriptLeave();
    RunRoom();
    EXPECT_EQ(firsts, (std::vector<int32_t>{0, 3, 6, 0, 4}));
}

TEST_F(SewingRoom, UnsafeListsAndFailedDressesKeepNothingAndAreOfferedAgain)
{
    aliases = {{"OK01", "SH01"}, {"PC01", "SH02"}, {"RC01", "SH03"}, {"OV01", "SH01"}, {"MS01", "SH02"}};
    Serve("dresses.txt", "[Leaving the folder]\npreviw = ../../evil.png\nbody01 = x\n" + Section("Ok", "OK01") +
                             Section("Picture clash", "PC01") + Section("Row clash", "RC01") +
                             Section("Oversized", "OV01") + Section("Missing", "MS01"));
    Serve("OV01_1_1111_B2_1_3.png", PngHeader(300, 400));
    Serve("MS01_thumb.png", "");  // answered 404
    // A picture of the game that a dress's name would overwrite, and a dress row of another
    // dress under a dress's name.
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        PexaDataBase* db = store.GetDatabase(0);
        ASSERT_NE(db, nullptr);
        PexaCanvas* mine = CTrn2Database::GetCanvas("PC01_1_1111_B2_1_4", db);
        mine->SetSize(4, 4, nullptr);
        CTrn2Database::StoreCanvas(mine, db, true);
        VdbDatabase game;
        game.Open("G:\\Data\\General\\LxData.vdb");
        AddRow(game, "T_DolRef", {{"IDDolRef", VdbValue(900)}, {"IDDolLayer", VdbValue(3)}, {"IDDolParam", VdbValue(0)}, {"Ref", VdbValue("RC01")},
                                  {"RefThumb", VdbValue("someone_elses")}, {"Texture", VdbValue("1111")}});
    }

    testing::internal::CaptureStderr();
    ScriptWaitForPreviews();
    Script().Then([&] { EXPECT_EQ(gRoom->PreviewCount(), 5) << "the section leaving the folder is dropped"; });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 25) << "only the dress that clashes with nothing"; });
    ScriptWaitForDownload();
    ScriptClick("DOWN_NEXTRIGHT");
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 50); });
    ScriptWaitForDownload();
    ScriptLeave();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("section 1 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("the game has a picture called PC01_1_1111_B2_1_4"), std::string::npos) << log;
    EXPECT_NE(log.find("another dress is called RC01"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot download file : OV01_1_1111_B2_1_3.png\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot download file : MS01_thumb.png\n"), std::string::npos) << log;
    EXPECT_TRUE(std::none_of(requested.begin(), requested.end(),
                             [](const std::string& n) { return n.find("evil") != std::string::npos; }));

    auto rows = DressRows();
    EXPECT_NE(FindRow(rows, "OK01"), nullptr);
    for (const char* ref : {"PC01", "OV01", "MS01"})
        EXPECT_EQ(FindRow(rows, ref), nullptr) << ref;
    {
        CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
        bool othersRow = false;
        EXPECT_FALSE(CSewingAssetDownloader::HasOwnRow(game, "RC01", "RC01_thumb", othersRow));
        EXPECT_TRUE(othersRow) << "the other dress's row is untouched";
    }
    for (const char* ref : {"OV01", "MS01", "RC01"})
        for (const std::string& name : DressNames(ref))
            EXPECT_FALSE(HasPicture(name)) << name;
    EXPECT_TRUE(HasPicture("PC01_1_1111_B2_1_4"));
    EXPECT_FALSE(HasPicture("PC01_1_1111_B1_1_1"));
    auto downloads = DownloadRows();
    ASSERT_NE(FindDownload(downloads, "MS01_preview.png"), nullptr);
    EXPECT_FALSE(FindDownload(downloads, "MS01_preview.png")->Imported);
    EXPECT_TRUE(DressesFolderFiles().empty());

    // A later visit offers the missing dress again; its thumbnail is there now.
    Unserve("MS01_thumb.png");
    requested.clear();
    VisitAndDownloadAPage(1);
    EXPECT_TRUE(std::none_of(requested.begin(), requested.end(),
                             [](const std::string& n) { return n.ends_with("_preview.png"); }))
        << "the previews come from the picture store";
    rows = DressRows();
    ASSERT_NE(FindRow(rows, "MS01"), nullptr);
    for (const std::string& name : DressNames("MS01"))
        EXPECT_TRUE(HasPicture(name)) << name;
    EXPECT_EQ(FindRow(rows, "OV01"), nullptr);
    EXPECT_TRUE(FindDownload(DownloadRows(), "MS01_preview.png")->Imported);
}

}  // namespace

namespace {

DownloadRecord Record(const std::string& ref, const std::string& thumb = "")
{
    DownloadRecord r;
    std::string* bodies[] = {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6};
    for (int i = 0; i < 6; ++i)
        *bodies[i] = ref + "_1_1111_" + kBodies[i] + "_1_";
    r.ThumFile = (thumb.empty() ? ref + "_thumb" : thumb) + ".png";
    r.PreviewFile = (thumb.empty() ? ref : thumb) + "_preview.png";
    return r;
}

}  // namespace

// A dress may take free names of any form, and stored pictures only where its own download
// record (one that says it was downloaded) names them: never a child's names, another dress's
// pictures or a garment's name.
TEST_F(SewingRoom, ADressTakesFreeNamesAndOnlyThePicturesItsOwnRecordNames)
{
    {
        VdbDatabase game;
        game.Open("G:\\Data\\General\\LxData.vdb");
        // An installed dress with its record, and a garment of another layer.
        AddRow(game, "T_DolRef", {{"IDDolRef", VdbValue(901)}, {"IDDolLayer", VdbValue(3)}, {"IDDolParam", VdbValue(0)},
                                  {"Ref", VdbValue("IN01")}, {"RefThumb", VdbValue("IN01_thumb")}, {"Texture", VdbValue("1111")}});
        AddRow(game, "T_DolRef", {{"IDDolRef", VdbValue(902)}, {"IDDolLayer", VdbValue(5)}, {"IDDolParam", VdbValue(0)},
                                  {"Ref", VdbValue("TP01")}, {"RefThumb", VdbValue("TP01_thumb")}, {"Texture", VdbValue("1111")}});
        // Records: the installed dress's, one whose download stopped after its pictures were
        // kept (downloaded, no dress row yet), one of a dress only previewed.
        for (auto [ref, downloaded] : {std::pair{"IN01", true}, {"HF02", true}, {"HF01", false}}) {
            DownloadRecord r = Record(ref);
            AddRow(game, "T_Downloads", {{"Body1", VdbValue(r.Body1)}, {"Body2", VdbValue(r.Body2)}, {"Body3", VdbValue(r.Body3)},
                                         {"Body4", VdbValue(r.Body4)}, {"Body5", VdbValue(r.Body5)}, {"Body6", VdbValue(r.Body6)},
                                         {"ThumFile", VdbValue(r.ThumFile)}, {"PreviewFile", VdbValue(r.PreviewFile)},
                                         {"Downloaded", VdbValue(downloaded)}, {"Imported", VdbValue(std::string(ref) == "IN01")}});
        }
    }
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
    PexaDataBase* pictures = store.GetDatabase(0);
    ASSERT_NE(pictures, nullptr);
    for (const std::string& name : std::vector<std::string>{"IN01_1_1111_B1_1_1", "IN01_thumb", "7P1", "7OF1", "OT01_1_1111_B1_1_1",
                                                            "HF01_1_1111_B1_1_1", "HF02_1_1111_B1_1_1", "HF02_thumb"}) {
        PexaCanvas* c = CTrn2Database::GetCanvas(name, pictures);
        c->SetSize(2, 2, nullptr);
        CTrn2Database::StoreCanvas(c, pictures, true);
    }
    CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);

    auto named = [](DownloadRecord r, std::string DownloadRecord::*field, const std::string& value) {
        r.*field = value;
        return r;
    };
    DownloadRecord plain;
    for (std::string* body : {&plain.Body1, &plain.Body2, &plain.Body3, &plain.Body4, &plain.Body5, &plain.Body6})
        *body = "b" + std::to_string(body - &plain.Body1) + "_";
    plain.Body1 = "ab";
    plain.ThumFile = "tb";
    plain.PreviewFile = "plain.png";
    struct Case {
        const char* what;
        DownloadRecord record;
        const char* why;  // empty: taken
    };
    const Case cases[] = {
        {"an update of the installed dress over the pictures its record names", Record("IN01"), ""},
        {"a new dress", Record("NW01"), ""},
        {"a dress of a short name, a short thumbnail and pictures of any names", plain, ""},
        {"a dress whose download stopped after its pictures were kept", Record("HF02"), ""},
        {"a dress only previewed, over pictures of its names", Record("HF01"), "the game has a picture called HF01_1_1111_B1_1_1"},
        {"another record of the installed dress's name over its pictures", named(Record("IN01"), &DownloadRecord::PreviewFile, "x.png"),
         "the game has a picture called IN01_1_1111_B1_1_1"},
        {"an update naming a child's portrait", named(Record("IN01"), &DownloadRecord::Body6, "7P"),
         "the name 7P1 belongs to a child's pictures"},
        {"an update naming a child's outfit", named(Record("IN01"), &DownloadRecord::Body2, "7OF"),
         "the name 7OF1 belongs to a child's pictures"},
        {"an update naming another dress's picture", named(Record("IN01"), &DownloadRecord::Body3, "OT01_1_1111_B1_1_"),
         "the game has a picture called OT01_1_1111_B1_1_1"},
        {"a name of the staging form", named(Record("NW02"), &DownloadRecord::Body4, "~NW02_"), "is a staging name"},
        {"a new dress in a child's names", named(Record("NW02"), &DownloadRecord::ThumFile, "9OF1.png"),
         "the name 9OF1 belongs to a child's pictures"},
        {"a new dress named after a garment", Record("TP01"), "another dress is called TP01"},
        {"a new dress over a stored picture", Record("OT01"), "the game has a picture called OT01_1_1111_B1_1_1"},
        {"a new dress with the installed dress's name", Record("IN01", "IN01_other"), "another dress is called IN01"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CSewingAssetDownloader::MayTake(c.record, game, pictures, nullptr, why), *c.why == '\0')
            << c.what << ": " << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }

    // Dresses of one download: a second one of the same name is refused, whatever its thumbnail.
    DressClaims claims;
    std::string why;
    EXPECT_TRUE(CSewingAssetDownloader::MayTake(Record("NW01"), game, pictures, &claims, why)) << why;
    EXPECT_FALSE(CSewingAssetDownloader::MayTake(named(Record("NW01"), &DownloadRecord::Body1, "NW01_1_1111_X_1_"), game,
                                                 pictures, &claims, why));
    EXPECT_EQ(why, "another dress of this download is called NW01");
    EXPECT_FALSE(CSewingAssetDownloader::MayTake(named(Record("NW04"), &DownloadRecord::Body5, "NW01_1_1111_B5_1_"), game,
                                                 pictures, &claims, why));
    EXPECT_EQ(why, "another dress of this download has a picture called NW01_1_1111_B5_1_1");
    EXPECT_TRUE(CSewingAssetDownloader::MayTake(Record("NW03"), game, pictures, &claims, why)) << why;
}

namespace {

std::map<std::string, int32_t> StoredWidths(const std::vector<std::string>& names)
{
    std::map<std::string, int32_t> widths;
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    for (const std::string& name : names)
        if (auto* canvas = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, name, 0))) {
            widths[name] = canvas->GetWidth();
            canvas->PexaDBObject::Unlock();
        }
    return widths;
}

bool StagedLeft()
{
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    for (const auto& chunk : store.GetDatabase(0)->GetStream().FindClass(kPexaCanvasClassID)->chunks)
        if (chunk->name.front() == '~')
            return true;
    return false;
}

}  // namespace

// Installed dresses are offered again (their download is not asked for again); a dress of
// another record naming their pictures is refused and a failed one keeps nothing.
TEST_F(SewingRoom, InstalledDressesAreOfferedAgainAndNoOtherRecordTakesTheirPictures)
{
    // First visit: the shop's three dresses are installed.
    VisitAndDownloadAPage();
    ASSERT_NE(FindRow(DressRows(), "SH01"), nullptr);
    const std::map<std::string, int32_t> before = StoredWidths(DressNames("SH01"));
    ASSERT_EQ(before.size(), 25u);

    // Second visit: the installed first dress, a dress of another preview in its names, and a
    // new dress one of whose pictures does not arrive.
    std::string other = Section("Other", "SH01");
    other.replace(other.find("SH01_preview.png"), 16, "SH01_update.png");
    Serve("SH01_update.png", ReadBytes(shop / "SH01_preview.png"));
    Serve("PG00_preview.png", ReadBytes(shop / "SH02_preview.png"));
    Serve("dresses.txt", Section("Installed", "SH01") + other + Section("New", "PG00"));
    aliases = {{"PG00", "SH02"}};
    Serve("PG00_1_1111_B4_1_3.png", "");  // answered 404
    ScriptWaitForPreviews();
    Script().Then([&] { EXPECT_EQ(gRoom->PreviewCount(), 3) << "the installed dress is offered again"; });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 25) << "the new dress only"; });
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the game has a picture called SH01_1_1111_B1_1_1"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot download file : PG00_1_1111_B4_1_3.png"), std::string::npos) << log;
    EXPECT_EQ(StoredWidths(DressNames("SH01")), before);
    EXPECT_FALSE(StagedLeft());
    EXPECT_EQ(FindRow(DressRows(), "PG00"), nullptr);
    for (const std::string& name : DressNames("PG00"))
        EXPECT_FALSE(HasPicture(name)) << name;
    const std::vector<DownloadRecord> downloads = DownloadRows();
    for (const char* ref : {"SH01", "SH02", "SH03"}) {
        EXPECT_TRUE(HasPicture(std::string(ref) + "_preview.png")) << "an installed dress keeps its preview: " << ref;
        const DownloadRecord* row = FindDownload(downloads, std::string(ref) + "_preview.png");
        ASSERT_NE(row, nullptr) << ref;
        EXPECT_TRUE(row->Imported) << ref;
    }

    // Third visit: a page whose three dresses are all imported: the confirmation is shown,
    // nothing is queued, no progress bar is shown.
    Unserve("dresses.txt");
    ScriptWaitForPreviews();
    Script().Then([&] { EXPECT_EQ(gRoom->PreviewCount(), 3); });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] {
        EXPECT_FALSE(gRoom->IsDownloading());
        EXPECT_EQ(gRoom->ProgressDialog(), nullptr);
        EXPECT_EQ(gRoom->Downloader().Total(), 0);
    });
    ScriptLeave();
    User32Test::ClearMessageBoxCalls();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
    const auto boxes = User32Test::MessageBoxCalls();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, CTrn2Sewing::kAlertFlags);
}

// A download stopped after a dress's pictures were kept and before its dress row was written
// (the record says downloaded, not imported): the next visit offers the dress and completes it.
TEST_F(SewingRoom, ADownloadStoppedAfterItsPicturesWereKeptCompletesOnTheNextVisit)
{
    Serve("dresses.txt", Section("Rose", "SH01"));
    VisitAndDownloadAPage();
    ASSERT_NE(FindRow(DressRows(), "SH01"), nullptr);
    // What the stop leaves: the pictures and the record that says the dress was downloaded.
    {
        DownloadRecord row = *FindDownload(DownloadRows(), "SH01_preview.png");
        VdbDatabase game;
        game.Open("G:\\Data\\General\\LxData.vdb");
        game.Execute("DELETE FROM T_DolRef WHERE Ref = ?", {VdbValue("SH01")});
        game.Execute("DELETE FROM T_Downloads WHERE PreviewFile = ?", {VdbValue("SH01_preview.png")});
        AddRow(game, "T_Downloads", {{"Body1", VdbValue(row.Body1)}, {"Body2", VdbValue(row.Body2)}, {"Body3", VdbValue(row.Body3)},
                                     {"Body4", VdbValue(row.Body4)}, {"Body5", VdbValue(row.Body5)}, {"Body6", VdbValue(row.Body6)},
                                     {"ThumFile", VdbValue(row.ThumFile)}, {"PreviewFile", VdbValue(row.PreviewFile)},
                                     {"Downloaded", VdbValue(true)}, {"Imported", VdbValue(false)}});
    }
    ASSERT_EQ(FindRow(DressRows(), "SH01"), nullptr);

    ScriptWaitForPreviews();
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 25); });
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<DolRefRecord> rows = DressRows();
    const DolRefRecord* row = FindRow(rows, "SH01");
    ASSERT_NE(row, nullptr) << log;
    EXPECT_EQ(row->RefThumb, "SH01_thumb");
    EXPECT_EQ(StoredWidths(DressNames("SH01")).size(), 25u);
    EXPECT_FALSE(StagedLeft());
    const std::vector<DownloadRecord> downloads = DownloadRows();
    ASSERT_NE(FindDownload(downloads, "SH01_preview.png"), nullptr);
    EXPECT_TRUE(FindDownload(downloads, "SH01_preview.png")->Imported);
}

// A visit stopped after a preview's row was written and before its picture was stored: the next
// visit fetches the preview again under the name its row gives it.
TEST_F(SewingRoom, APreviewWhoseRowCameWithoutItsPictureIsFetchedAgain)
{
    Serve("dresses.txt", Section("Rose", "SH01"));
    {
        const DownloadRecord r = Record("SH01");
        VdbDatabase game;
        game.Open("G:\\Data\\General\\LxData.vdb");
        AddRow(game, "T_Downloads", {{"Body1", VdbValue(r.Body1)}, {"Body2", VdbValue(r.Body2)}, {"Body3", VdbValue(r.Body3)},
                                     {"Body4", VdbValue(r.Body4)}, {"Body5", VdbValue(r.Body5)}, {"Body6", VdbValue(r.Body6)},
                                     {"ThumFile", VdbValue(r.ThumFile)}, {"PreviewFile", VdbValue(r.PreviewFile)},
                                     {"Downloaded", VdbValue(false)}, {"Imported", VdbValue(false)}});
    }
    ScriptWaitForPreviews();
    Script().Then([&] {
        ASSERT_EQ(gRoom->PreviewCount(), 1);
        EXPECT_TRUE(gRoom->Preview(0)->GetCanvas() != nullptr) << "the preview shows its picture";
    });
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(HasPicture("SH01_preview.png"));
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "SH01_preview.png"), 1);
    EXPECT_EQ(DownloadRows().size(), 1u);
}

namespace {

// The voices the voice group takes up, in order, with the paused sound device mixed in step
// with the virtual clock so that voices end as they would.
class VoiceLog : public SoundClockPump {
public:
    void DoPeriodical() override
    {
        Pump();
        std::string name;
        if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
            for (int32_t channel : sound->GetGroup(kLxSoundVoice))
                if (PexaSound* s = sound->GetHeldSound(channel); s && s->GetChunk())
                    name = s->GetChunk()->name;
        if (!name.empty() && name != fHeard)
            voices.push_back(name);
        fHeard = name;
    }
    bool Heard(const std::string& voice) const { return std::find(voices.begin(), voices.end(), voice) != voices.end(); }
    std::vector<std::string> voices;

private:
    std::string fHeard;
};

}  // namespace

// The previews come after the room has opened and its welcome has begun; when none of them
// arrives (one is not on the server, one does not read as a picture) the room has nothing to
// offer: its buttons stay disabled, and once the welcome is over the child hears that there is
// nothing to download. The preview that did not read leaves neither a row nor a picture.
TEST_F(SewingRoom, WhenEveryPreviewFailsTheButtonsStayDisabledAndTheNothingToDownloadVoiceFollowsTheWelcome)
{
    Serve("dresses.txt", Section("Missing", "NF01") + Section("Broken", "BD01"));
    Serve("BD01_preview.png", PngHeader(96, 156));  // of a size taken, but no picture
    VoiceLog log;
    std::string welcome, nothing;
    auto disabled = [] {
        for (const char* button : {"DOWN_DOWNLOAD", "DOWN_NEXTRIGHT", "DOWN_NEXTLEFT"})
            EXPECT_TRUE(gRoom->Dialog()->FindButton(button)->IsDisabled()) << button;
    };
    Script().Add([&] {
        if (!gRoom)
            return false;
        welcome = gRoom->Voice()->Key(CSewingVO::kWelcome);
        nothing = gRoom->Voice()->Key(CSewingVO::kNoDownload);
        return true;
    });
    ScriptWaitForPreviews();
    Script().Then([&] {
        EXPECT_EQ(gRoom->PreviewCount(), 0);
        disabled();
        EXPECT_EQ(log.voices, std::vector<std::string>{welcome}) << "the welcome has begun and goes on";
    });
    // A voice is a few seconds long: 1500 passes are half a minute of the game's clock.
    int waited = 0;
    Script().Add([&] { return log.Heard(nothing) || ++waited > 1500; });
    Script().Add([&] { return !gRoom->Voice()->HoldsChannel() || ++waited > 3000; });
    Script().Then(disabled);
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string stderrLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.voices, (std::vector<std::string>{welcome, nothing}));
    EXPECT_EQ(app->GetNextModule(), &MakeGarden);
    EXPECT_NE(stderrLog.find("preview BD01_preview.png skipped: the picture does not read"), std::string::npos) << stderrLog;
    EXPECT_TRUE(DownloadRows().empty());
    EXPECT_FALSE(HasPicture("BD01_preview.png"));
    EXPECT_TRUE(DressesFolderFiles().empty());
}

// On screen, the bar sits over the room from the download's first pass to its last, its fill as
// wide as the share of the files done (100 x (done + 1) / total of 163 pixels); the frame shown
// at a pass is the one drawn in the pass before.
TEST_F(SewingRoom, TheProgressBarIsSeenAndFillsWhileTheDressesCome)
{
    struct Seen {
        int32_t percent, fillColumns;
        bool bar;
    };
    std::vector<Seen> seen;
    bool barAfter = true;
    auto look = [this](int32_t percent) {
        const User32Test::Frame frame = Frame();
        Seen s{percent, 0, Rgb(frame, 90, 14) == 0xF8F8F8u};  // the bar's white inside, above the fill
        for (int x = -100; x < 100; ++x)
            s.fillColumns += Rgb(frame, x, 0) == (0xc27ba0u & 0xF8F8F8u) ? 1 : 0;
        return s;
    };
    ScriptWaitForPreviews();
    ScriptSkipVoice();
    Script().Then([&] { EXPECT_FALSE(look(0).bar) << "no bar before the download"; });
    ScriptClick("DOWN_DOWNLOAD");
    Script().Add([&] {
        if (!gRoom->IsDownloading())
            return true;
        seen.push_back(look(gRoom->LastPercent()));
        return false;
    });
    Script().Then([] {});
    Script().Then([&] { barAfter = look(0).bar; });
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
    ASSERT_GT(seen.size(), 70u) << "a file a pass";
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].bar) << "pass " << i << " of the download";
        EXPECT_GE(seen[i].fillColumns, CTrn2Sewing::FillWidth(seen[i - 1].percent) - 2) << "pass " << i;
        EXPECT_LE(seen[i].fillColumns, CTrn2Sewing::FillWidth(seen[i].percent)) << "pass " << i;
    }
    EXPECT_GE(seen.back().fillColumns, 150) << "nearly the whole bar at the end";
    EXPECT_FALSE(barAfter) << "the bar goes with the download";
}

namespace {

// A dress of the given bodies whose pictures the shop serves from its first dress's.
struct LongDress {
    std::string title, ref;
    std::vector<std::string> bodies;  // six

    std::string Section() const
    {
        std::string s = "[" + title + "]\npreviw = " + ref + "_preview.png\nthumbn = " + ref + "_thumb.png\n";
        for (size_t i = 0; i < bodies.size(); ++i)
            s += "body0" + std::to_string(i + 1) + " = " + bodies[i] + "\n";
        return s;
    }
    DownloadRecord Record() const
    {
        DownloadRecord r;
        std::string* fields[] = {&r.Body1, &r.Body2, &r.Body3, &r.Body4, &r.Body5, &r.Body6};
        for (size_t i = 0; i < bodies.size(); ++i)
            *fields[i] = bodies[i];
        r.ThumFile = ref + "_thumb.png";
        r.PreviewFile = ref + "_preview.png";
        return r;
    }
};

using LongDressNames::Bodies;

}  // namespace

// Body names of 255 and 254 characters make picture files of 260 and 259 (and staging names of
// 257 and 256): such a dress could never arrive, and is not offered. Bodies of 250 make files of
// 255, the longest there are: that dress is offered and arrives whole.
TEST_F(SewingRoom, ADressWhoseNamesDoNotFitIsNotOfferedAndOneWhoseNamesJustFitArrives)
{
    const LongDress dresses[] = {{"Too long by one", "LA01", Bodies("LA01", 255, 20)},
                                 {"Too long", "LB01", Bodies("LB01", 254, 20)},
                                 {"Just fits", "LC01", Bodies("LC01", 250, 250)}};
    std::string page;
    for (const LongDress& dress : dresses) {
        page += dress.Section();
        Serve(dress.ref + "_preview.png", ReadBytes(shop / "SH01_preview.png"));
        Serve(dress.ref + "_thumb.png", ReadBytes(shop / "SH01_thumb.png"));
        for (size_t i = 0; i < dress.bodies.size(); ++i)
            for (int view = 1; view <= 4; ++view)
                Serve(dress.bodies[i] + std::to_string(view) + ".png",
                      ReadBytes(shop / ("SH01_1_1111_" + std::string(kBodies[i]) + "_1_" + std::to_string(view) + ".png")));
    }
    Serve("dresses.txt", page);
    const std::vector<std::string> names = CSewingAssetDownloader::DressFileNames(dresses[2].Record());
    ASSERT_EQ(names.front().size() + 4, 255u);

    ScriptWaitForPreviews();
    Script().Then([&] {
        ASSERT_EQ(gRoom->PreviewCount(), 1);
        EXPECT_EQ(gRoom->Preview(0)->Record().PreviewFile, "LC01_preview.png");
    });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 25); });
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(log.find("Cannot download"), std::string::npos) << log;
    EXPECT_TRUE(std::none_of(requested.begin(), requested.end(),
                             [](const std::string& n) { return n.starts_with("LA01") || n.starts_with("LB01"); }))
        << "nothing of the refused dresses is fetched";
    const std::vector<DolRefRecord> rows = DressRows();
    EXPECT_EQ(FindRow(rows, "LA01"), nullptr);
    EXPECT_EQ(FindRow(rows, "LB01"), nullptr);
    const DolRefRecord* row = FindRow(rows, "LC01");
    ASSERT_NE(row, nullptr) << log;
    EXPECT_EQ(row->RefThumb, "LC01_thumb");
    for (const std::string& name : names)
        EXPECT_TRUE(HasPicture(name)) << name.size() << " characters";
    const std::vector<DownloadRecord> downloads = DownloadRows();
    const DownloadRecord* d = FindDownload(downloads, "LC01_preview.png");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Imported);
    EXPECT_FALSE(StagedLeft());
    EXPECT_TRUE(DressesFolderFiles().empty());
}

// The shop stops answering after the first dress of the page: the picture that then gets no
// answer within the time-out is the download's last transfer. The first dress is registered; the
// other two are left for another time as failed dresses are; the bar goes, the buttons work and
// the dragonfly leaves. The next visit, with the shop answering again, brings them. (The
// time-out is shortened to 2 s here; the game's is a minute, and each silent transfer would
// cost it, with a second try of each picture.)
TEST_F(SewingRoom, AShopThatStopsAnsweringEndsTheDownloadAtItsFirstTimeOut)
{
    const ShortTimeOut timeOut(2000);
    const auto state =
        SilenceShop([](const std::string& name) { return IsDressPicture(name) && !name.starts_with("SH01"); });

    ScriptWaitForPreviews();
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 75); });
    ScriptWaitForDownload();
    Script().Then([&] {
        EXPECT_EQ(gRoom->ProgressDialog(), nullptr) << "the bar goes";
        for (const char* button : {"DOWN_DOWNLOAD", "DOWN_NEXTRIGHT", "DOWN_NEXTLEFT"})
            EXPECT_FALSE(gRoom->Dialog()->FindButton(button)->IsDisabled()) << button;
        ASSERT_EQ(gRoom->PreviewCount(), 3);
        EXPECT_TRUE(gRoom->Preview(0)->Record().Imported);
        EXPECT_FALSE(gRoom->Preview(1)->Record().Imported);
        EXPECT_FALSE(gRoom->Preview(2)->Record().Imported);
    });
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();
    const int unanswered = state->Unanswered();
    state->Release();
    EXPECT_EQ(app->GetNextModule(), &MakeGarden) << "the dragonfly leaves";
    EXPECT_EQ(unanswered, 1) << "no transfer is started after the one that timed out\n" << log;
    EXPECT_NE(log.find("Cannot download file : SH02_1_1111_B1_1_1.png\n"), std::string::npos) << log;

    const std::vector<DolRefRecord> rows = DressRows();
    const std::vector<DownloadRecord> downloads = DownloadRows();
    EXPECT_NE(FindRow(rows, "SH01"), nullptr);
    for (const char* ref : {"SH02", "SH03"}) {
        EXPECT_EQ(FindRow(rows, ref), nullptr) << ref;
        for (const std::string& name : DressNames(ref))
            EXPECT_FALSE(HasPicture(name)) << name;
        const DownloadRecord* d = FindDownload(downloads, std::string(ref) + "_preview.png");
        ASSERT_NE(d, nullptr) << ref;
        EXPECT_FALSE(d->Downloaded) << ref;
        EXPECT_FALSE(d->Imported) << ref;
    }
    EXPECT_FALSE(StagedLeft());
    EXPECT_TRUE(DressesFolderFiles().empty());

    // The next visit, the shop answering again, brings the two dresses.
    VisitAndDownloadAPage();
    for (const char* ref : {"SH02", "SH03"}) {
        EXPECT_NE(FindRow(DressRows(), ref), nullptr) << ref;
        EXPECT_TRUE(FindDownload(DownloadRows(), std::string(ref) + "_preview.png")->Imported) << ref;
    }
}
