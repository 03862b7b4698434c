// The web-page screen: opens the game's web page in the system's browser while it is made, then
// waits with an empty scene until the player comes back to the game window, and goes to the
// garden. Closing the game window while it waits ends the game.
#pragma once

#include "LxToolsII/Sources/LxModule.h"

#include <memory>

class CCmnInternet;

class CInternet : public LxModule {
public:
    static LxModule* Create();

    CInternet();
    ~CInternet() override;

    // A new web client with its own game database hands the web page to the shell; whether
    // the browser opened is not looked at.
    bool OpenPage();

    // Activation of the game window goes to "Garden"; closing it ends the game; everything
    // else is dropped.
    void ListenToMessage(PexaMessageID id, void* data) override;

    bool PageOpened() const { return fOpened; }

private:
    std::unique_ptr<CCmnInternet> fInternet;
    bool fOpened = false;
};
