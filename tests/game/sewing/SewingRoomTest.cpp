// The sewing room through the module loop against the loopback dress shop: previews, paging,
// the download of the shown page a pass's time of files at a time behind the progress bar, the
// registration of the dresses, and what happens to lists and pictures that must not be taken.
#include "tests/game/sewing/SewingFixture.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "game/sewing/CSewingAsset.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CSewingVO.h"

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

class SewingRoom : public SewingFixture {};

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

// Each picture takes 5 ms: a pass (12 ms) takes three, so the bar moves by three files a pass.
TEST_F(SewingRoom, DownloadsTheShownDressesAPassesTimeAtATimeAndRegistersThem)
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
        EXPECT_EQ(gRoom->LastPercent(), 4) << "100 x 3 / 75";
        EXPECT_EQ(gRoom->LastFillWidth(), 6);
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

    // 25 passes of three files: the bar shows 8%, 12%, ... 96% in the passes between the
    // first and the last, and the log gives the files done when each pass began.
    std::vector<int32_t> expected;
    for (int32_t files = 6; files < 75; files += 3)
        expected.push_back(100 * files / 75);
    EXPECT_EQ(percents, expected);
    std::vector<std::string> passLines, expectedLines;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with("/75") || line == "FINISHED")
            passLines.push_back(line);
    for (int32_t files = 0; files < 75; files += 3)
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
    ScriptWaitForPreviews();
    ScriptSkipVoice();
    ScriptClick("DOWN_NEXTRIGHT");
    ScriptClick("DOWN_DOWNLOAD");
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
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
    return r;
}

}  // namespace

TEST_F(SewingRoom, ADressTakesOnlyItsOwnNamesNoChildsAndNoneOfAnotherQueuedDress)
{
    {
        VdbDatabase game;
        game.Open("G:\\Data\\General\\LxData.vdb");
        // An installed dress, and a garment of another layer.
        AddRow(game, "T_DolRef", {{"IDDolRef", VdbValue(901)}, {"IDDolLayer", VdbValue(3)}, {"IDDolParam", VdbValue(0)},
                                  {"Ref", VdbValue("IN01")}, {"RefThumb", VdbValue("IN01_thumb")}, {"Texture", VdbValue("1111")}});
        AddRow(game, "T_DolRef", {{"IDDolRef", VdbValue(902)}, {"IDDolLayer", VdbValue(5)}, {"IDDolParam", VdbValue(0)},
                                  {"Ref", VdbValue("TP01")}, {"RefThumb", VdbValue("TP01_thumb")}, {"Texture", VdbValue("1111")}});
    }
    LxPXTDatabase store;
    store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
    PexaDataBase* pictures = store.GetDatabase(0);
    ASSERT_NE(pictures, nullptr);
    for (const std::string& name : std::vector<std::string>{"IN01_1_1111_B1_1_1", "IN01_thumb", "7P1", "7OF1", "OT01_1_1111_B1_1_1"}) {
        PexaCanvas* c = CTrn2Database::GetCanvas(name, pictures);
        c->SetSize(2, 2, nullptr);
        CTrn2Database::StoreCanvas(c, pictures, true);
    }
    CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);

    auto named = [](DownloadRecord r, std::string DownloadRecord::*body, const std::string& value) {
        r.*body = value;
        return r;
    };
    struct Case {
        const char* what;
        DownloadRecord record;
        const char* why;  // empty: taken
    };
    const Case cases[] = {
        {"an update of the installed dress over its own pictures", Record("IN01"), ""},
        {"a new dress", Record("NW01"), ""},
        {"an update naming a child's portrait", named(Record("IN01"), &DownloadRecord::Body6, "7P"),
         "the name 7P1 belongs to a child's pictures"},
        {"an update naming a child's outfit", named(Record("IN01"), &DownloadRecord::Body2, "7OF"),
         "the name 7OF1 belongs to a child's pictures"},
        {"an update naming another dress's picture", named(Record("IN01"), &DownloadRecord::Body1, "OT01_1_1111_B1_1_"),
         "is not named after the dress OT01"},
        {"an update naming another dress's picture later", named(Record("IN01"), &DownloadRecord::Body3, "OT01_1_1111_B1_1_"),
         "the picture OT01_1_1111_B1_1_1 is not named after the dress IN01"},
        {"an update naming a picture not of a dress's form", named(Record("IN01"), &DownloadRecord::Body4, "IN01_2D_H2_"),
         "is not named as a dress picture"},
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
    EXPECT_TRUE(CSewingAssetDownloader::MayTake(Record("NW03"), game, pictures, &claims, why)) << why;
}

TEST_F(SewingRoom, AFailedUpdateKeepsTheInstalledDressAndOldPreviewsGo)
{
    // First visit: the shop's three dresses are installed.
    ScriptWaitForPreviews();
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(FindRow(DressRows(), "SH01"), nullptr);
    std::map<std::string, std::string> before;
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        for (const std::string& name : DressNames("SH01")) {
            auto* canvas = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, name, 0));
            ASSERT_NE(canvas, nullptr) << name;
            before[name] = std::to_string(canvas->GetWidth());
            canvas->PexaDBObject::Unlock();
        }
    }

    // Second visit: the shop offers an update of the first dress (a new preview, the same
    // names), one of whose pictures does not arrive, and a new dress that fails.
    std::string update = Section("Update", "SH01");
    update.replace(update.find("SH01_preview.png"), 16, "SH01_update.png");
    Serve("SH01_update.png", ReadBytes(shop / "SH01_preview.png"));
    Serve("PG00_preview.png", ReadBytes(shop / "SH02_preview.png"));
    Serve("dresses.txt", update + Section("New", "PG00"));
    Serve("SH01_1_1111_B4_1_3.png", "");  // answered 404
    ScriptWaitForPreviews();
    Script().Then([&] { EXPECT_EQ(gRoom->PreviewCount(), 2) << "the installed dresses are not offered again"; });
    ScriptSkipVoice();
    ScriptClick("DOWN_DOWNLOAD");
    Script().Then([&] { EXPECT_EQ(gRoom->Downloader().Total(), 50); });
    ScriptWaitForDownload();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot download file : SH01_1_1111_B4_1_3.png"), std::string::npos) << log;

    // The installed dress is whole, as it was.
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        for (const std::string& name : DressNames("SH01")) {
            auto* canvas = static_cast<PexaCanvas*>(store.FindByName(kPexaCanvasClassID, name, 0));
            ASSERT_NE(canvas, nullptr) << name;
            EXPECT_EQ(std::to_string(canvas->GetWidth()), before[name]) << name;
            canvas->PexaDBObject::Unlock();
        }
        PexaDataBase* db = store.GetDatabase(0);
        for (const auto& chunk : db->GetStream().FindClass(kPexaCanvasClassID)->chunks)
            EXPECT_NE(chunk->name.front(), '~') << chunk->name << " left staged";
    }
    ASSERT_NE(FindRow(DressRows(), "SH01"), nullptr);
    // The previews of the installed dresses went; their rows stay and say they are installed.
    const std::vector<DownloadRecord> downloads = DownloadRows();
    for (const char* ref : {"SH01", "SH02", "SH03"}) {
        EXPECT_FALSE(HasPicture(std::string(ref) + "_preview.png")) << ref;
        const DownloadRecord* row = FindDownload(downloads, std::string(ref) + "_preview.png");
        ASSERT_NE(row, nullptr) << ref;
        EXPECT_TRUE(row->Imported) << ref;
    }
    EXPECT_TRUE(HasPicture("PG00_preview.png"));

    // Third visit: the new dress is no longer listed; its preview and row go.
    Serve("dresses.txt", Section("Another", "SH02"));
    ScriptWaitForPreviews();
    ScriptLeave();
    testing::internal::CaptureStderr();
    RunRoom();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(HasPicture("PG00_preview.png"));
    const std::vector<DownloadRecord> later = DownloadRows();
    EXPECT_EQ(FindDownload(later, "PG00_preview.png"), nullptr);
    EXPECT_FALSE(HasPicture("SH01_update.png")) << "the failed update's preview, unlisted now";
}
