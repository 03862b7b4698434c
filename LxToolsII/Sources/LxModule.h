// The base of every screen module. The module loop creates a module by its registered
// factory, makes it the supervisor of the window's messages, runs it until its quit flag is
// set (message -100) and deletes it. A screen overrides ListenToMessage and passes what it
// does not handle to LxModule::ListenToMessage, which ends the module on -100 and the game
// when the window is closed.
#pragma once

#include "engine/Core/PexaSupervisor.h"

#include <string>

class LxModule : public PexaSupervisor {
public:
    LxModule();
    // Deletes every port the module supervises.
    ~LxModule() override;

    // -100 sets the quit flag. -101 (a window event): close sends -100 to the module's own
    // ListenToMessage and cancels any next module, so the game ends after this one; activate
    // makes the application's layer the top supervisor again; deactivate climbs; paint calls
    // the window's paint hook. Everything else climbs to the supervisor.
    void ListenToMessage(PexaMessageID id, void* data) override;
    // Main-loop passes until the quit flag is set.
    virtual void Run();

    // Asks the application for the module of that name, then leaves at the end of the pass.
    void GoToModule(const std::string& name);

    bool IsQuitting() const { return fQuit; }

protected:
    bool fQuit = false;
};

// A plain function that makes one module.
using LxModuleFactory = LxModule* (*)();
