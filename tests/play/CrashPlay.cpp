// The game killed at a random moment while a child's session saves: in the secret tower an
// outfit and two portraits (and the model, on the way out through the mirror), a page of the
// sticker book, a dress from the shop on a web server of this computer, then a dress package
// installed by the installer program. The session runs in a child process (the game in it
// headless, as in every play test, and the installer a process of its own in the same group);
// the test kills the whole group with SIGKILL after a random time, then looks at what is on the
// disk: the picture file opens, every row written in the session finds the pictures it names,
// and every row that the last completed save had written is there. Then what the kill stopped
// runs again (the room with the same download, the installer with the same package), and every
// dress is in whole with its row, nothing left staged.
//
// A first run goes to the end unkilled: it times the session and gives the pictures each dress
// stores. TRN2_CRASH_ROUNDS sets how many kills follow (4 unless set; `make crash-test` runs
// 300), TRN2_CRASH_SEED the random moments (a failure names its seed and moment).
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/sewing/CSewingAsset.h"
#include "game/sewing/CSewingVO.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/CTrn2StarStory.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerModViewModel.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "tests/game/web/LoopbackServer.h"

#include <SDL2/SDL_keycode.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

#ifndef TRN2_INSTALLER_PATH
#error "TRN2_INSTALLER_PATH names the installer program"
#endif

namespace {

namespace fs = std::filesystem;
using Facts = std::set<std::string>;

constexpr const char* kGameDatabase = "G:\\Data\\General\\LxData.vdb";

// Pixel centres of the tower's buttons, and of the sticker book's (origin top left).
constexpr int kSaveOutfitX = 163, kSaveOutfitY = 98;
constexpr int kSavePictureX = 476, kSavePictureY = 98;
constexpr int kMirrorX = 476, kMirrorY = 158;
constexpr int kTurnRightX = 470, kTurnRightY = 370;
constexpr int kDrawerX = 33, kDrawerY = 20;
constexpr int kWardrobeRightX = 107, kWardrobeRightY = 414;
constexpr int kWardrobePictureX = 65, kWardrobePictureY = 335;
constexpr int kModelSkirtX = 320, kModelSkirtY = 320;
constexpr int kThumbnail1X = 260, kThumbnail2X = 388, kThumbnailY = 414;
constexpr int kStickersX = 34, kStickersY = 265;
constexpr int kExitX = 96, kExitY = 325;

std::vector<std::vector<std::string>> Query(const std::string& sql, std::initializer_list<const char*> columns)
{
    VdbDatabase db;
    db.Open(kGameDatabase);
    VdbCursor c(db, sql, 1);
    std::vector<std::vector<std::string>> rows;
    for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
        c.GoTo(i);
        auto& row = rows.emplace_back();
        for (const char* column : columns)
            row.push_back(c.FieldByName(column)->GetString());
    }
    return rows;
}

// What the game database holds of a child's work, one text a row.
Facts ReadFacts()
{
    Facts facts;
    for (const auto& r : Query("SELECT IDUser, RefImage, IDOutfit FROM T_Users", {"IDUser", "RefImage", "IDOutfit"}))
        if (!r[1].empty())
            facts.insert("user " + r[1]);
    for (const auto& r : Query("SELECT IDOutfit, RefThumb FROM T_Outfits", {"IDOutfit", "RefThumb"}))
        facts.insert("outfit " + r[0] + " " + r[1]);
    for (const auto& r : Query("SELECT RefImage, RefImageSS, RefThumb FROM T_Portraits", {"RefImage", "RefImageSS", "RefThumb"}))
        facts.insert("portrait " + r[0] + " " + r[1] + " " + r[2]);
    for (const auto& r : Query("SELECT IDCollage, EventType, SprName, PosX, PosY FROM T_StarCollages",
                               {"IDCollage", "EventType", "SprName", "PosX", "PosY"}))
        facts.insert("collage " + r[0] + " " + r[1] + " " + r[2] + " " + r[3] + " " + r[4]);
    for (const auto& r : Query("SELECT Ref, RefThumb FROM T_DolRef WHERE IDDolLayer = 3", {"Ref", "RefThumb"}))
        facts.insert("dress " + r[0] + " " + r[1]);
    return facts;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The pictures a row names (the worn outfit's row names none: it is never shown).
std::vector<std::string> PicturesOf(const std::string& fact, const std::set<std::string>& wornOutfits,
                                    const std::map<std::string, std::vector<std::string>>& dressPictures)
{
    const std::vector<std::string> w = Words(fact);
    if (w[0] == "user")
        return {w[1], w[1] + "_Email"};
    if (w[0] == "outfit")
        return wornOutfits.count(w[1]) ? std::vector<std::string>{} : std::vector<std::string>{w[2]};
    if (w[0] == "portrait")
        return {w[1], w[2] + "50", w[2] + "75", w[2] + "100", w[3]};
    if (w[0] == "dress") {
        // A dress of the shipped data may have no thumbnail.
        std::vector<std::string> names(w.begin() + 2, w.end());
        auto it = dressPictures.find(w[1]);
        if (it != dressPictures.end())
            names.insert(names.end(), it->second.begin(), it->second.end());
        return names;
    }
    return {};
}

// The picture file, opened for reading once no process holds it any more.
class Pictures {
public:
    explicit Pictures(const std::string& file)
    {
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        fStream.SetPath(PexaWinFilePath(file, 0, 0));
        for (int attempt = 0;; ++attempt) {
            try {
                fStream.Open(kPexaFileRead, false, false);
                break;
            } catch (const PexaError& e) {
                // A killed installer may take a moment to let go of the file.
                if (e.osError != int32_t(ERROR_SHARING_VIOLATION) || attempt > 200)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        fDatabase = std::make_unique<PexaDataBase>(&fStream);
    }
    ~Pictures()
    {
        fDatabase.reset();
        fStream.Close();
    }
    // The picture is there and reads whole.
    bool Holds(const std::string& name)
    {
        if (!fDatabase->ChunkExistsByName(kPexaCanvasClassID, name))
            return false;
        PexaDBObject* object = fDatabase->GetOrCreateByName(kPexaCanvasClassID, name);
        auto* canvas = dynamic_cast<PexaCanvas*>(object);
        const bool whole = canvas && canvas->GetWidth() > 0 && canvas->GetHeight() > 0;
        if (object)
            object->Unlock();
        fDatabase->PurgeUnlocked(0);
        return whole;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        if (auto* canvases = fDatabase->GetStream().FindClass(kPexaCanvasClassID))
            for (const auto& chunk : canvases->chunks)
                names.push_back(chunk->name);
        return names;
    }

private:
    PexaWinFileStream fStream;
    std::unique_ptr<PexaDataBase> fDatabase;
};

class CrashPlay : public PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        Seed();
        WithDatabase([this](CTrn2Database&) { initial = ReadFacts(); });
        pristine = folder.string() + "_pristine";
        fs::remove_all(pristine);
        fs::copy(folder, pristine, fs::copy_options::recursive);
        {
            Pictures pictures("G:\\Data\\General\\LxData.pxt");
            for (const std::string& name : pictures.Names())
                pristinePictures.insert(name);
        }
        fs::copy_file(TRN2_INSTALLER_PATH, pristine / "BundlewrightDebug");
        fs::permissions(pristine / "BundlewrightDebug", fs::perms::owner_all, fs::perm_options::add);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(pristine, ec);
        PlayTest::TearDown();
    }

    // User 1 with princess 0, signed in, on the game folder's own data.
    void Seed()
    {
        ChildSignedIn(ChildWithALook(1, 0, "1"), "Garden");
    }

    // The journal: one line for each completed save, with the rows the database then held.
    void Journal(const std::string& step)
    {
        const bool start = !VdbKit::IsStarted();
        if (start)
            LxVDKDatabase::StartKit();
        std::string line = step;
        for (const std::string& fact : ReadFacts())
            line += "\t" + fact;
        if (start)
            LxVDKDatabase::StopKit();
        line += "\n";
        const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            if (::write(fd, line.data(), line.size()) != ssize_t(line.size()))
                std::fprintf(stderr, "crash play: the journal could not be written\n");
            ::close(fd);
        }
    }
    PlayScript& JournalStep(const std::string& step)
    {
        return script.Do([this, step] { Journal(step); });
    }
    PlayScript& ClickAt(int x, int y) { return script.MoveTo(x, y).Wait(100).Click(x, y).Wait(100); }

    static CTowerCtrlSecretTower& Tower() { return *CTowerCtrlSecretTower::Live(); }
    static bool TowerButtonBack(int32_t button)
    {
        return !Tower().Model()->Model().GetButton(button)->IsDisabled();
    }
    static CTrn2Sewing* Room()
    {
        return dynamic_cast<CTrn2Sewing*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor());
    }

    // The whole session, in the child process.
    void Session()
    {
        // The tower: an outfit, two portraits; out through the mirror, which keeps the model.
        StartAt("Tower");
        script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
            return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
        });
        // A skirt from the first drawer of the wardrobe, then saved as an outfit.
        ClickAt(kDrawerX, kDrawerY);
        ClickAt(kWardrobeRightX, kWardrobeRightY);
        ClickAt(kWardrobePictureX, kWardrobePictureY);
        ClickAt(kModelSkirtX, kModelSkirtY);
        ClickAt(kSaveOutfitX, kSaveOutfitY);
        script.WaitUntil("the outfit is saved", [] { return TowerButtonBack(CTowerModViewModel::kSaveOutfit); }, 20000);
        JournalStep("outfit");
        ClickAt(kSavePictureX, kSavePictureY);
        script.WaitUntil("the picture is taken", [] { return TowerButtonBack(CTowerModViewModel::kSavePicture); }, 20000);
        JournalStep("portrait");
        ClickAt(kTurnRightX, kTurnRightY);
        ClickAt(kSavePictureX, kSavePictureY);
        script.WaitUntil("the book has the picture", [] { return !Tower().View().IsBusy(); }, 20000);
        JournalStep("portrait");
        script.Click(kMirrorX, kMirrorY);
        if (IsBuilt("Mirror"))
            script.WaitForModule("Mirror", 5000).CloseWindow();
        else
            script.WaitForModuleToEnd("Tower", 5000);
        Play();
        Journal("tower left");

        // The sticker book: a background and a sticker, kept when the book closes.
        StartAt("StarStory");
        CStarWindow::ForgetWelcome();
        script.WaitForModule("StarStory", 2000).Wait(300).Key(SDLK_SPACE).Wait(300);
        ClickAt(kThumbnail1X, kThumbnailY);
        ClickAt(kStickersX, kStickersY).Wait(2500);
        ClickAt(kThumbnail2X, kThumbnailY).MoveTo(420, 200).Wait(100).MoveTo(470, 160).Wait(200).Click(470, 160).Wait(200);
        ClickAt(kExitX, kExitY).WaitForModuleToEnd("StarStory", 5000);
        if (IsBuilt("Garden"))
            script.WaitForModule("Garden", 5000).CloseWindow();
        Play();
        Journal("stickers");

        SewingPart();
        InstallPart();
    }

    // The sewing room: the shop's first dress.
    void SewingPart()
    {
        LoopbackServer server(kSampleShopPort);
        OpenShop(server);
        StartAt("Sewing");
        script.WaitForModule("Sewing", 2000)
            .WaitUntil("the preview is in", [] { return Room() && !Room()->IsFetchingPreviews(); }, 5000)
            .Key(SDLK_SPACE)
            .WaitUntil("the welcome is skipped", [] { return !Room()->Voice()->IsSkippable(); }, 1000)
            .Click(320, 78)
            .Wait(100)
            .WaitUntil("the dress is home", [] { return !Room()->IsDownloading(); }, 20000);
        JournalStep("download");
        script.Click(570, 368).WaitForModuleToEnd("Sewing", 20000);
        if (IsBuilt("Garden"))
            script.WaitForModule("Garden", 3000).CloseWindow();
        Play();
    }

    // The installer program on the game folder, to its end; it must have installed what it had.
    void RunInstaller(const char* what)
    {
        const std::string program = (folder / "BundlewrightDebug").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    }

    // The dress package, installed by the installer program.
    void InstallPart()
    {
        const fs::path dresses = folder / "Data" / "General" / "Dresses";
        fs::create_directories(dresses);
        for (const auto& entry : fs::directory_iterator(folder / "DressPackage"))
            fs::copy_file(entry.path(), dresses / entry.path().filename(), fs::copy_options::overwrite_existing);
        RunInstaller("the package installs");
        Journal("install");
    }

    // Another package, of one dress (the package's first dress's pictures under names of its
    // own), installed between a kill and the rerun: what the kill stopped must come in all the
    // same. The dresses folder is emptied first, as a parent would before another package.
    static constexpr const char* kSecondDress = "LY07";
    static std::vector<std::string> SecondPackageNames()
    {
        std::vector<std::string> names;
        for (int view = 1; view <= 4; ++view)
            for (int body = 1; body <= 6; ++body)
                names.push_back(std::string(kSecondDress) + "_1_1111_B" + std::to_string(body) + "_1_" + std::to_string(view));
        names.push_back(std::string(kSecondDress) + "_thumb");
        return names;
    }
    void SecondPackagePart()
    {
        const fs::path dresses = folder / "Data" / "General" / "Dresses";
        fs::remove_all(dresses);
        fs::create_directories(dresses);
        const fs::path from = folder / "DressPackage";
        std::string list = "[Lily]\n";
        for (int body = 1; body <= 6; ++body) {
            const std::string name = std::string(kSecondDress) + "_1_1111_B" + std::to_string(body) + "_1_";
            list += "body0" + std::to_string(body) + " = " + name + "\n";
            for (int view = 1; view <= 4; ++view)
                fs::copy_file(from / ("RS01_1_1111_B" + std::to_string(body) + "_1_" + std::to_string(view) + ".png"),
                              dresses / (name + std::to_string(view) + ".png"));
        }
        fs::copy_file(from / "RS01_thumb.png", dresses / (std::string(kSecondDress) + "_thumb.png"));
        std::ofstream(dresses / "assets.txt", std::ios::binary) << list + "thumbn = " + kSecondDress + "_thumb.png\n";
        RunInstaller("the second package installs");
    }

    void OpenShop(LoopbackServer& server)
    {
        ASSERT_GT(server.Port(), 0) << "the sample data's shop address, port " << kSampleShopPort << ", is taken";
        CutTheShopToItsFirstDress();
        ASSERT_TRUE(server.Server().set_mount_point("/DressShop", (folder / "DressShop").string()));
    }

    struct Round {
        std::vector<std::pair<std::string, Facts>> journal;  // completed lines only
        int status = 0;
    };

    // A fresh copy of the game folder; the session in a child process, killed after delay
    // (never, when negative). With a work of its own, that work runs on the folder as the last
    // round left it, unkilled.
    Round RunSession(std::chrono::microseconds delay, std::function<void()> work = {})
    {
        if (!work) {
            fs::remove_all(folder);
            fs::copy(pristine, folder, fs::copy_options::recursive);
            work = [this] { Session(); };
        }
        journal = folder.string() + "_journal.txt";
        fs::remove(journal);
        const fs::path log = folder.string() + "_child.log";
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                ::close(fd);
            }
            try {
                work();
            } catch (const PexaError& e) {
                ADD_FAILURE() << "the session stopped: error " << e.code << " " << e.message;
            } catch (const VdbError& e) {
                ADD_FAILURE() << "the session stopped: database error " << e.Number() << " " << e.Message();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the session stopped: " << e.what();
            }
            std::fflush(nullptr);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        Round round;
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return round;
        }
        ::setpgid(child, child);
        if (delay.count() >= 0) {
            std::this_thread::sleep_for(delay);
            ::kill(-child, SIGKILL);
        }
        ::waitpid(child, &round.status, 0);
        ::kill(-child, SIGKILL);  // an installer left behind
        std::ifstream in(journal);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos)
                break;  // a line the kill cut short
            std::istringstream line(text.substr(at, end - at));
            std::string step, fact;
            std::getline(line, step, '\t');
            Facts facts;
            while (std::getline(line, fact, '\t'))
                facts.insert(fact);
            round.journal.emplace_back(step, facts);
            at = end + 1;
        }
        if (delay.count() < 0 && round.status != 0) {
            std::ifstream childLog(log);
            ADD_FAILURE() << "the session failed:\n" << std::string((std::istreambuf_iterator<char>(childLog)), {});
        }
        return round;
    }

    // What the disk holds after a round.
    void Check(const Round& round)
    {
        LxVDKDatabase::StartKit();
        Facts now;
        std::set<std::string> worn;
        try {
            for (int attempt = 0;; ++attempt) {
                try {
                    now = ReadFacts();
                    for (const auto& r : Query("SELECT IDOutfit FROM T_Users", {"IDOutfit"}))
                        worn.insert(r[0]);
                    break;
                } catch (const VdbError& e) {
                    // A killed installer may take a moment to let go of the database (5: locked).
                    if (e.Number() != 5 || attempt > 500)
                        throw;
                    worn.clear();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        } catch (const VdbError& e) {
            ADD_FAILURE() << "the game database does not read: database error " << e.Number() << " " << e.Message();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the game database does not open: " << e.what();
        }
        LxVDKDatabase::StopKit();
        try {
            Pictures pictures("G:\\Data\\General\\LxData.pxt");
            for (const std::string& fact : now) {
                if (initial.count(fact))
                    continue;
                for (const std::string& name : PicturesOf(fact, worn, dressPictures))
                    EXPECT_TRUE(pictures.Holds(name)) << "the row '" << fact << "' names the missing picture " << name;
            }
        } catch (const PexaError& e) {
            ADD_FAILURE() << "the picture file does not read: error " << e.code << " (OS error " << e.osError << ") "
                          << e.message << " at " << e.file << ":" << e.line;
        }
        if (!round.journal.empty()) {
            const auto& [step, saved] = round.journal.back();
            for (const std::string& fact : saved)
                EXPECT_TRUE(now.count(fact)) << "saved before the kill (" << step << "), lost: " << fact;
        }
    }

    // After a kill: another package is installed, then what the session had not finished runs
    // again, the room with the same download, the installer with the same package; then every
    // dress is in whole, with its row, and no picture is left staged.
    void Resume(const Round& killed)
    {
        bool downloaded = false, installed = false;
        for (const auto& [step, facts] : killed.journal) {
            downloaded = downloaded || step == "download";
            installed = installed || step == "install";
        }
        if (downloaded && installed)
            return;
        const Round again = RunSession(std::chrono::microseconds(-1), [&] {
            SecondPackagePart();
            if (!downloaded)
                SewingPart();
            if (!installed)
                InstallPart();
        });
        if (!(WIFEXITED(again.status) && WEXITSTATUS(again.status) == 0)) {
            std::ifstream childLog(folder.string() + "_child.log");
            ADD_FAILURE() << "the work run again failed:\n" << std::string((std::istreambuf_iterator<char>(childLog)), {});
        }
        LxVDKDatabase::StartKit();
        const Facts now = ReadFacts();
        LxVDKDatabase::StopKit();
        Pictures pictures("G:\\Data\\General\\LxData.pxt");
        std::map<std::string, std::vector<std::string>> dresses = dressPictures;
        dresses[kSecondDress] = SecondPackageNames();
        for (const auto& [ref, names] : dresses) {
            bool row = false;
            for (const std::string& fact : now)
                row = row || fact.rfind("dress " + ref + " ", 0) == 0;
            EXPECT_TRUE(row) << "the dress " << ref << " is registered once its work ran again";
            for (const std::string& name : names)
                EXPECT_TRUE(pictures.Holds(name)) << "the dress " << ref << " misses " << name;
        }
        for (const std::string& name : pictures.Names())
            EXPECT_NE(name.front(), '~') << name << " is left staged";
        EXPECT_FALSE(fs::exists(folder / "Data" / "General" / "Dresses" / "assets.txt")) << "the package is consumed";
        // Every picture the dress work added is named by a row: a dress's, or a preview's download
        // record. (A child's picture may stand a moment before its row: it is kept first.)
        std::set<std::string> named;
        for (const std::string& fact : now)
            if (fact.rfind("dress ", 0) == 0)
                for (const std::string& name : PicturesOf(fact, {}, dresses))
                    named.insert(name);
        LxVDKDatabase::StartKit();
        for (const auto& r : Query("SELECT PreviewFile FROM T_Downloads", {"PreviewFile"}))
            named.insert(r[0].size() > 4 ? r[0].substr(0, r[0].size() - 4) : r[0]);
        LxVDKDatabase::StopKit();
        for (const std::string& name : pictures.Names())
            if (!pristinePictures.count(name) && !CSewingAssetDownloader::IsChildPictureName(name)) {
                EXPECT_TRUE(named.count(name)) << "no row names the picture " << name;
            }
    }

    void Rounds();

    fs::path pristine;
    std::string journal;
    Facts initial;
    std::set<std::string> pristinePictures;  // the picture file's names before the session
    std::map<std::string, std::vector<std::string>> dressPictures;  // by a dress's Ref
};

TEST_F(CrashPlay, EveryKillLeavesWhatWasSavedWhole)
{
    try {
        Rounds();
    } catch (const PexaError& e) {
        FAIL() << "error " << e.code << " (OS error " << e.osError << ") " << e.message << " at " << e.file << ":" << e.line;
    } catch (const VdbError& e) {
        FAIL() << "database error " << e.Number() << " " << e.Message();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

void CrashPlay::Rounds()
{
    // The whole session, unkilled: its time, and the pictures of its dresses.
    const auto start = std::chrono::steady_clock::now();
    const Round whole = RunSession(std::chrono::microseconds(-1));
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0);
    std::vector<std::string> steps;
    for (const auto& [step, facts] : whole.journal)
        steps.push_back(step);
    ASSERT_EQ(steps, (std::vector<std::string>{"outfit", "portrait", "portrait", "tower left", "stickers", "download",
                                               "install"}));
    {
        Pictures pictures("G:\\Data\\General\\LxData.pxt");
        const std::vector<std::string> names = pictures.Names();
        for (const std::string& fact : whole.journal.back().second) {
            const std::vector<std::string> w = Words(fact);
            if (w[0] != "dress" || initial.count(fact))
                continue;
            for (const std::string& name : names)
                if (name.rfind(w[1] + "_", 0) == 0)
                    dressPictures[w[1]].push_back(name);
            EXPECT_GE(dressPictures[w[1]].size(), 24u) << w[1];
        }
        EXPECT_EQ(dressPictures.size(), 3u) << "the downloaded dress and the package's two";
    }
    // Each kind of save made something new.
    for (const char* kind : {"user ", "outfit ", "portrait ", "collage ", "dress "}) {
        bool found = false;
        for (const std::string& fact : whole.journal.back().second)
            found = found || (fact.rfind(kind, 0) == 0 && !initial.count(fact));
        EXPECT_TRUE(found) << "the session saved no " << kind << "row";
    }
    Check(whole);

    const char* roundsText = std::getenv("TRN2_CRASH_ROUNDS");
    const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 4;
    const char* seedText = std::getenv("TRN2_CRASH_SEED");
    const uint32_t seed = seedText && *seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> moment(0, length.count());
    int journalled = 0;
    for (int r = 0; r < rounds && !HasFailure(); ++r) {
        const std::chrono::microseconds delay(moment(rng));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(r) + ", killed after " +
                     std::to_string(delay.count()) + " us of " + std::to_string(length.count()));
        const Round round = RunSession(delay);
        journalled += int(round.journal.size());
        Check(round);
        Resume(round);
    }
    std::printf("[ crash ] %d kills (seed %u), %d saves completed before them\n", rounds, seed, journalled);
}

}  // namespace
