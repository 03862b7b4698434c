// The top of the game program: the program entry's work, the game's main routine and the
// registry of screen names.
#pragma once

#include "LxToolsII/Sources/LxModule.h"
#include "platform/win32/Win32Types.h"

#include <cstddef>
#include <functional>
#include <string>

// The instance handle the program was started with.
extern HINSTANCE gTrn2Instance;

struct Trn2ModuleEntry {
    const char* name;
    LxModuleFactory factory;  // none while the screen is not built: its name stays unregistered
};

// Every screen name in registration order.
const Trn2ModuleEntry* Trn2ModuleTable(size_t* count);

// Keeps the instance, makes the executable's folder the current folder and runs GameMain: the
// program's exit status, 0 once the game has run to its end, 1 when it could not start or an
// error ended it (its alert said why), and 1 at once, with the reason on the error output, when
// no screen can show the game (OpenScreen).
int Trn2ProgramEntry(HINSTANCE instance);
// Application, start-up, module loop, shutdown. An error escaping the start-up, a module or the
// shutdown is shown in an alert and the shutdown still runs. True only when the game started and
// no error escaped.
bool GameMain();
// Registers every built screen in the table's order and asks for the opening.
void RegisterModules();

// For play tests only: the module the loop starts with in place of "Opening", and a routine
// called once the modules are registered, right before the module loop. The game itself never
// sets them. An empty set (the default) is the game's own behaviour.
struct Trn2GameMainHooks {
    std::string firstModule;
    std::function<void()> beforeLoop;
};
void Trn2SetGameMainHooks(Trn2GameMainHooks hooks);
