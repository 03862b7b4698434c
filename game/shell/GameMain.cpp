#include "game/shell/GameMain.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "engine/Core/PexaError.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/hub/chooser/CChoosePrincess.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/signin/CSignIn.h"
#include "game/hub/mirror/CMirror.h"
#include "game/pouch/CPouch.h"
#include "game/shell/CCredits.h"
#include "game/shell/CMainApplicationStarter.h"
#include "game/shell/CModuleTest.h"
#include "game/shell/COpening.h"
#include "game/shell/CTransition.h"
#include "game/shell/ProgramFolder.h"
#include "game/starstory/CTrn2StarStory.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/web/CInternet.h"
#include "game/worlds/CWorlds.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/User32.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

HINSTANCE gTrn2Instance = nullptr;

namespace {

// The screens in registration order, one a line. A name that is not in this table leaves no
// module pending when it is asked for, so the game ends there.
const Trn2ModuleEntry kModules[] = {
    {"ModuleTest", &CModuleTest::Create},
    {"ChoosePrincess", &CChoosePrincess::Create},
    {"Credits", &CCredits::Create},
    {"Garden", &CGarden::Create},
    {"Internet", &CInternet::Create},
    {"Mirror", &CMirror::Create},
    {"Opening", &COpening::Create},
    {"Pouch", &CPouch::Create},
    {"Sewing", &CTrn2Sewing::Create},
    {"SignIn", &CSignIn::Create},
    {"StarStory", &CTrn2StarStory::Create},
    {"Tower", &CTowerCtrlSecretTower::Create},
    {"Worlds", &CWorlds::Create},
    {"Transition", &CTransition::Create},
};

Trn2GameMainHooks gHooks;

// Shows the alert; the error's own text, where the alert does not give it, follows it on the
// error output.
void ShowEscapedError(const std::string& text, const std::string& technical = {})
{
    std::fprintf(stderr, "TRN2: %s\n", text.c_str());
    if (!technical.empty())
        std::fprintf(stderr, "TRN2: the error: %s\n", technical.c_str());
    try {
        LxSysAlert alert;
        alert.Show(text, 0x11, false);
    } catch (...) {
        // The alert could not show; the text went to the error output.
    }
}

// Runs f; an error that escapes is shown. True when nothing escaped.
template <class F> bool Guarded(F&& f)
{
    try {
        f();
        return true;
    } catch (const PexaError& e) {
        // A data file's fault is said in a parent's words: the error's own text goes to the log.
        ShowEscapedError(CMainApplicationStarter::DescribeEscapedError(e),
                         e.dataFile.empty() ? std::string()
                                            : e.message + " (" + std::to_string(e.code) + ": " + e.Text() +
                                                  ", system error " + std::to_string(e.osError) + ")");
    } catch (const std::exception& e) {
        ShowEscapedError(std::string("The game stopped because of an error: ") + e.what());
    } catch (...) {
        ShowEscapedError("The game stopped because of an unknown error.");
    }
    return false;
}

}  // namespace

const Trn2ModuleEntry* Trn2ModuleTable(size_t* count)
{
    if (count)
        *count = sizeof kModules / sizeof kModules[0];
    return kModules;
}

int Trn2ProgramEntry(HINSTANCE instance)
{
    gTrn2Instance = instance;
    // With no screen to show on, no alert can show either: the reason goes to the error output.
    std::string why;
    if (!OpenScreen(why)) {
        std::fprintf(stderr, "TRN2: the game cannot open its window: %s\n", why.c_str());
        return 1;
    }
    Trn2MakeProgramFolderCurrent();
    return GameMain() ? 0 : 1;
}

void RegisterModules()
{
    LxCApplication* app = LxCApplication::GetInstance();
    for (const Trn2ModuleEntry& entry : kModules)
        if (entry.factory)
            app->RegisterModule(entry.factory, entry.name);
    app->GoToModule(gHooks.firstModule.empty() ? "Opening" : gHooks.firstModule);
}

void Trn2SetGameMainHooks(Trn2GameMainHooks hooks)
{
    gHooks = std::move(hooks);
}

bool GameMain()
{
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<CMainApplicationStarter> starter;
    bool started = false;
    bool ran = Guarded([&] {
        app = std::make_unique<LxCApplication>();
        starter = std::make_unique<CMainApplicationStarter>();
        if (!starter->IsQuit()) {
            started = true;
            RegisterModules();
            if (gHooks.beforeLoop)
                gHooks.beforeLoop();
            app->Run();
        }
    });
    // The shutdown still uses the application's sound engine and resource list: the start-up
    // object goes first.
    starter.reset();
    // The delayed voice player lives to program exit; its voice stops while the sound engine
    // is still there.
    ran = Guarded([&] { CCmnCtrlDelayVO::DestroyInstance(); }) && ran;
    ran = Guarded([&] { app.reset(); }) && ran;
    return started && ran;
}
