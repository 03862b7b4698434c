// Three dresses of the sample dress shop downloaded the way the sewing room does it (each
// picture checked, staged in the shared picture store and each dress committed whole), from a
// real HTTP server on the loopback address, beside curl's command-line tool copying the same 75
// files from the same server in one run. The first takes one file a call of the downloader as
// fast as it goes; the second runs through the game's main-loop passes, a pass's time of files
// each. The ratio is what the game adds over a plain copy: its session per transfer, the
// checks, the PNG decode and the store's writes.
// The server answers without Nagle's delay (LoopbackServer), so that neither client waits on its
// small writes.
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/web/SewingDownload.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tests/game/web/LoopbackServer.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Shop {
    TempFolder game;
    fs::path pristine;  // the picture store as the sample data made it
    LoopbackServer server;
    std::vector<DownloadRecord> dresses;

    Shop()
    {
        std::vector<std::string> modules;
        for (const char* m : {"shell", "database", "dressshop"})
            modules.push_back(SampleDataBuilder::ModuleFile(m));
        SampleDataBuilder::BuildModules(modules, game.Path());
        const fs::path root(game.Path());
        pristine = root / "LxData.pxt.pristine";
        fs::copy_file(root / "Data" / "General" / "LxData.pxt", pristine);
        server.Server().set_mount_point("/DressShop", (root / "DressShop").string());

        Kernel32Test::SetDriveRoot('G', game.Path());
        LxLocationTable::Replace(kLxAppFolder, std::make_unique<LxFileLocation>("G:\\"));
        static_cast<LxSearchPath*>(LxLocationTable::GetLocation(kLxSearchPath))->AddLocation(LxFileLocation("G:\\"));
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        LxVDKDatabase::StartKit();
        {
            VdbDatabase db;
            db.Open("G:\\Data\\General\\LxData.vdb");
            VdbTable* t = nullptr;
            for (uint32_t i = 1; i <= db.TableCount(); ++i)
                if (db.Table(i)->Name() == "T_Ressources")
                    t = db.Table(i);
            for (auto [name, value] : {std::pair<std::string, std::string>{"FtpSite", server.Host()},
                                       {"FtpPath", "/DressShop/"},
                                       {"Client", "TRN2 bench"}}) {
                t->Blank();
                t->FieldByName("Name")->SetValue(VdbValue(name));
                t->FieldByName("String")->SetValue(VdbValue(value));
                t->Add();
            }
        }
        std::ifstream in(root / "DressShop" / "dresses.txt");
        std::stringstream page;
        page << in.rdbuf();
        for (auto& record : CSewingDownload::ParsePage(page.str()).records)
            dresses.push_back(*record);
    }
    ~Shop() { LxVDKDatabase::StopKit(); }

    std::string Url(const std::string& file) const { return "http://" + server.Host() + "/DressShop/" + file; }
};

Shop& TheShop()
{
    static Shop shop;
    return shop;
}

// The same download paced as the sewing room paces it: each main-loop pass (at most one a
// display refresh) gives the downloader the room's time for a pass.
class DownloadPasses : public PexaPeriodical {
public:
    explicit DownloadPasses(CSewingAssetDownloader& downloader) : fDownloader(downloader) {}
    void DoPeriodical() override { fDownloader.DownloadFor(CSewingAssetDownloader::kPassBudgetMs); }

private:
    CSewingAssetDownloader& fDownloader;
};

// The three dresses downloaded into a fresh copy of the picture store and kept, as the room
// keeps them before it writes their rows.
void DownloadTheDresses(benchmark::State& state, bool paced)
{
    Shop& shop = TheShop();
    const fs::path store = fs::path(shop.game.Path()) / "Data" / "General" / "LxData.pxt";
    int64_t files = 0, passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(shop.pristine, store, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        LxPXTDatabase pictures;
        pictures.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget);
        CSewingAssetDownloader downloader(nullptr, &pictures);
        for (size_t i = 0; i < shop.dresses.size(); ++i)
            downloader.Enqueue(shop.dresses[i], int32_t(i));
        if (paced) {
            DownloadPasses loop(downloader);
            for (; !downloader.IsQueueEmpty(); ++passes)
                PexaPeriodical::RunAll();
        } else {
            while (!downloader.IsQueueEmpty())
                downloader.DownloadStep();
        }
        std::string why;
        for (int32_t i = 0; i < downloader.FinishedCount(); ++i)
            if (!downloader.KeepFinished(i, why))
                state.SkipWithError(("a dress was not kept: " + why).c_str());
        if (downloader.FinishedCount() != int32_t(shop.dresses.size()))
            state.SkipWithError("a dress did not arrive");
        files += CSewingAssetDownloader::kFilesPerDress * int64_t(shop.dresses.size());
    }
    state.SetItemsProcessed(files);
    if (paced)
        state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
}

void BM_SewingRoomDownloadsThreeDresses(benchmark::State& state)
{
    DownloadTheDresses(state, false);
}
BENCHMARK(BM_SewingRoomDownloadsThreeDresses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SewingRoomDownloadsThreeDressesAtTheGamesPace(benchmark::State& state)
{
    DownloadTheDresses(state, true);
}
BENCHMARK(BM_SewingRoomDownloadsThreeDressesAtTheGamesPace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlCopiesTheSameFiles(benchmark::State& state)
{
    Shop& shop = TheShop();
    TempFolder out;
    std::vector<std::string> args = {"curl", "--silent", "--fail"};
    int64_t files = 0;
    for (const DownloadRecord& dress : shop.dresses)
        for (const std::string& name : CSewingAssetDownloader::DressFileNames(dress)) {
            args.push_back("--output");
            args.push_back(out.Path() + "/" + name + ".png");
            args.push_back(shop.Url(name + ".png"));
            ++files;
        }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int64_t copied = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        copied += files;
    }
    state.SetItemsProcessed(copied);
}
BENCHMARK(BM_CurlCopiesTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto ours = times.find("BM_SewingRoomDownloadsThreeDresses");
        auto curl = times.find("BM_CurlCopiesTheSameFiles");
        if (ours != times.end() && curl != times.end() && curl->second > 0)
            std::printf("sewing room download / curl copy: %.2f\n", ours->second / curl->second);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
