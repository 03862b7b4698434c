// The sewing room on the sample data set, headless, against a real HTTP server on the loopback
// address that serves the sample dress shop. Every test gets its own copy of the game folder
// (drive G:, the application folder and the search path) with the web settings pointing at the
// server; a test may serve other list pages and pictures. The game runs on the virtual clock,
// and a dress's picture takes pictureMs of it to arrive, as a real transfer takes time.
#pragma once

#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CSewingVO.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/web/CCmnInternet.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/game/web/LoopbackServer.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace sewingtest {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The header of a PNG file of that size: enough for the size check, which comes before any import.
inline std::string PngHeader(uint32_t width, uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(char((v >> shift) & 0xff));
    bytes += std::string("\x08\x06\0\0\0", 5) + "crc." + std::string(64, 'x');
    return bytes;
}

// What a shop that has stopped answering does with the requests for some pictures: it takes
// them and sends nothing, until it is released.
struct SilentPictures {
    std::mutex lock;
    std::condition_variable released;
    bool silent = true;
    bool release = false;
    int unanswered = 0;  // requests taken and left without an answer

    int Unanswered()
    {
        std::lock_guard<std::mutex> hold(lock);
        return unanswered;
    }
    // The shop answers again, also the requests it holds.
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        silent = false;
        release = true;
        released.notify_all();
    }
};

// The time-out of the web clients made while it lives.
struct ShortTimeOut {
    explicit ShortTimeOut(uint32_t ms) { CCmnInternet::SetTimeoutOfNewClientsForTest(ms); }
    ~ShortTimeOut() { CCmnInternet::SetTimeoutOfNewClientsForTest(CCmnInternet::kTimeoutMs); }
};

inline CTrn2Sewing* gRoom = nullptr;
inline LxModule* MakeRoom()
{
    gRoom = static_cast<CTrn2Sewing*>(CTrn2Sewing::Create());
    return gRoom;
}
inline int gGardenRuns = 0;
inline LxModule* MakeGarden()
{
    ++gGardenRuns;
    return nullptr;
}

class SewingFixture : public LxScreenHarness {
protected:
    static void SetUpTestSuite()
    {
        base = new TempFolder;
        std::vector<std::string> modules;
        for (const char* m : {"globals", "shell", "database", "main", "signin", "sewing", "dressshop"})
            modules.push_back(SampleDataBuilder::ModuleFile(m));
        for (const std::string& extra : ExtraModules())
            modules.push_back(extra);
        SampleDataBuilder::BuildModules(modules, base->Path());
    }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    static std::vector<std::string> ExtraModules() { return {}; }

    void SetUp() override
    {
        fs::copy(base->Path(), folder.Path(), fs::copy_options::recursive);
        shop = fs::path(folder.Path()) / "DressShop";
        Kernel32Test::SetDriveRoot('G', folder.Path());
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        LxVDKDatabase::StartKit();
        server.Server().Get("/DressShop/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> hold(lock);
            const std::string name = request.matches[1];
            requested.push_back(name);
            if (IsDressPicture(name))
                Trn2Test::AdvanceTickCount(pictureMs.load());
            auto it = served.find(name);
            std::string body;
            if (it != served.end()) {
                body = it->second;
            } else {
                // Other dresses of a test borrow the pictures of the shop's first dress.
                std::string file = name;
                for (const auto& [prefix, real] : aliases)
                    if (file.rfind(prefix, 0) == 0)
                        file = real + file.substr(prefix.size());
                if (file.find('/') == std::string::npos && fs::is_regular_file(shop / file))
                    body = ReadBytes(shop / file);
            }
            if (body.empty()) {
                response.status = 404;
                response.set_content("<html><body>Not here</body></html>", "text/html");
                return;
            }
            response.set_content(body, name.ends_with(".txt") ? "text/plain" : "image/png");
        });
        SetSetting("WebSite", server.Host());
        SetSetting("FtpSite", server.Host());
        LxScreenHarness::SetUp();
        ASSERT_TRUE(LxCursorManager::LoadCursors("G:\\"));
        app->RegisterModule(&MakeGarden, "Garden");
        gRoom = nullptr;
        gGardenRuns = 0;
    }
    void TearDown() override
    {
        LxScreenHarness::TearDown();
        LxVDKDatabase::StopKit();
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxAppFolder>());
        LxLocationTable::Replace(kLxSearchPath, std::make_unique<LxSearchPath>());
        Kernel32Test::ClearDriveRoots();
    }

    // A layer picture or a thumbnail of a dress (not a preview, not a list).
    static bool IsDressPicture(const std::string& name)
    {
        return name.find("_1111_") != std::string::npos || name.ends_with("_thumb.png");
    }

    // From now on the shop leaves the requests for the pictures `silences` picks without an
    // answer, until the returned state is released (which a test must do before it ends).
    std::shared_ptr<SilentPictures> SilenceShop(std::function<bool(const std::string&)> silences)
    {
        auto state = std::make_shared<SilentPictures>();
        server.Server().set_pre_routing_handler([state, silences](const httplib::Request& request, httplib::Response&) {
            const std::string name = request.path.substr(request.path.rfind('/') + 1);
            std::unique_lock<std::mutex> hold(state->lock);
            if (!state->silent || !silences(name))
                return httplib::Server::HandlerResponse::Unhandled;
            ++state->unanswered;
            // A fail-safe only: the test releases the shop when it is done.
            state->released.wait_for(hold, std::chrono::minutes(2), [&] { return state->release; });
            return httplib::Server::HandlerResponse::Handled;
        });
        return state;
    }

    void Serve(const std::string& name, const std::string& body)
    {
        std::lock_guard<std::mutex> hold(lock);
        served[name] = body;
    }
    void Unserve(const std::string& name)
    {
        std::lock_guard<std::mutex> hold(lock);
        served.erase(name);
    }

    static void SetSetting(const std::string& name, const std::string& value)
    {
        VdbDatabase db;
        db.Open("G:\\Data\\General\\LxData.vdb");
        db.Execute("DELETE FROM T_Ressources WHERE Name = ?", {VdbValue(name)});
        AddRow(db, "T_Ressources", {{"Name", VdbValue(name)}, {"String", VdbValue(value)}});
    }
    static void AddRow(VdbDatabase& db, const std::string& table, const std::vector<std::pair<std::string, VdbValue>>& row)
    {
        VdbTable* t = nullptr;
        for (uint32_t i = 1; i <= db.TableCount(); ++i)
            if (db.Table(i)->Name() == table)
                t = db.Table(i);
        ASSERT_NE(t, nullptr) << table;
        t->Blank();
        for (const auto& [column, value] : row)
            t->FieldByName(column)->SetValue(value);
        t->Add();
    }

    // What the game database and the picture store hold after the module has gone.
    static std::vector<DolRefRecord> DressRows()
    {
        CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
        std::vector<DolRefRecord> refs;
        game.GetDolRefs(refs, 3, 0);
        return refs;
    }
    static std::vector<DownloadRecord> DownloadRows()
    {
        CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
        std::vector<DownloadRecord> rows;
        game.GetDownloads(rows);
        return rows;
    }
    static bool HasPicture(const std::string& name)
    {
        LxPXTDatabase store;
        store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
        PexaDataBase* db = store.GetDatabase(0);
        return db && db->ChunkExistsByName(kPexaCanvasClassID, name);
    }
    // The files left in the dresses folder.
    std::vector<std::string> DressesFolderFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            if (entry.is_regular_file() && entry.path().parent_path().filename() == "Dresses")
                files.push_back(entry.path().filename().string());
        return files;
    }

    // Script steps: wait until the previews are in, skip the welcome voice, click a button of
    // the room by its name (at its picture's centre), wait until the download ended.
    void ScriptWaitForPreviews()
    {
        Script().Add([] { return gRoom && !gRoom->IsFetchingPreviews(); });
    }
    void ScriptSkipVoice()
    {
        Script().Then([this] { User32Test::TypeKey(Hwnd(), ' '); });
        Script().Add([] { return !gRoom->Voice()->IsSkippable(); });
        Script().Then([] {});
    }
    void ScriptClick(const std::string& button)
    {
        // The centres of the room's buttons as the sample screen places them.
        static const std::map<std::string, std::pair<int, int>> kCentres = {
            {"DOWN_DOWNLOAD", {0, 162}}, {"DOWN_NEXTLEFT", {-285, 162}}, {"DOWN_NEXTRIGHT", {277, 162}},
            {"GLOB_DRAGONFLY", {250, -128}}};
        const auto [x, y] = kCentres.at(button);
        ScriptClickAt(x, y);
    }
    void ScriptWaitForDownload()
    {
        Script().Add([] { return !gRoom->IsDownloading(); });
    }
    // Leaves by the dragonfly and checks that the module ends within a few seconds.
    void ScriptLeave()
    {
        ScriptClick("GLOB_DRAGONFLY");
        // The script runs a copy of each step: the count lives outside it.
        Script().Add([this, n = std::make_shared<int>(0)] {
            if (++*n < 1500)
                return false;
            ADD_FAILURE() << "the sewing room did not leave";
            gRoom->GoToModule("");
            return true;
        });
    }
    void RunRoom()
    {
        app->RunModule(&MakeRoom);
        script.reset();
    }

    static inline TempFolder* base = nullptr;
    TempFolder folder;
    fs::path shop;
    LoopbackServer server;
    std::mutex lock;
    std::map<std::string, std::string> served;
    std::vector<std::pair<std::string, std::string>> aliases;
    std::vector<std::string> requested;
    std::atomic<uint32_t> pictureMs{5};  // the tick clock's move while a dress's picture is served
};

}  // namespace sewingtest
