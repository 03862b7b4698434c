/*
 * Opens the web page in the browser as soon as the module is constructed, then waits for window
 * events. Activation of the game window leads on to the garden, and closing it ends the game.
 */
#include "game/web/CInternet.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "engine/Core/PexaEvent.h"
#include "game/web/CCmnInternet.h"

LxModule* CInternet::Create()
{
    return new CInternet;
}

CInternet::CInternet()
{
    fOpened = OpenPage();
}

CInternet::~CInternet() = default;

bool CInternet::OpenPage()
{
    // The client stays a member, so it lives on after the page has been opened.
    fInternet = std::make_unique<CCmnInternet>();
    return fInternet->OpenWebPage();
}

void CInternet::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != PexaMsgWindowEvent)
        return;
    const auto* event = static_cast<const PexaEvent*>(data);
    // Events without a window are ignored.
    if (!event || !event->window)
        return;
    if (event->kind == kPexaEventActivate) {
        GoToModule("Garden");
    } else if (event->kind == kPexaEventClose) {
        // The window is going: the game ends after this screen, with no next module.
        LxModule::ListenToMessage(PexaMsgQuit, nullptr);
        if (LxCApplication* application = LxCApplication::GetInstance())
            application->GoToModule("");
    }
}
