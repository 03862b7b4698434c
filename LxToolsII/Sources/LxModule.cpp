/*
 * Runs the engine's periodicals pass after pass until a quit message sets the flag, and splits
 * incoming messages between those handled here and those that climb to PexaSupervisor. The flag is
 * tested only between passes, so the pass in which it is set still finishes. Leaving for another
 * module and closing the window both end in the same quit message.
 */
#include "LxToolsII/Sources/LxModule.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "engine/Core/PexaEngineWindow.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/World/PexaLayer.h"

LxModule::LxModule() = default;

LxModule::~LxModule() = default;

void LxModule::Run()
{
    while (!fQuit)
        PexaPeriodical::RunAll();
}

void LxModule::GoToModule(const std::string& name)
{
    if (LxCApplication* application = LxCApplication::GetInstance())
        application->GoToModule(name);
    // The qualified call skips a screen's override and sets the flag directly; the window close
    // below uses the virtual call instead.
    LxModule::ListenToMessage(PexaMsgQuit, nullptr);
}

void LxModule::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == PexaMsgQuit) {
        fQuit = true;
        return;
    }
    if (id != PexaMsgWindowEvent) {
        PexaSupervisor::ListenToMessage(id, data);
        return;
    }
    const auto* event = static_cast<const PexaEvent*>(data);
    if (!event || !event->window)
        return;
    switch (event->kind) {
    case kPexaEventPaint:
        event->window->Paint();
        break;
    case kPexaEventClose:
        ListenToMessage(PexaMsgQuit, nullptr);
        // Comes after the quit message, so the empty name also overrides a next module that the
        // screen asked for while handling it.
        if (LxCApplication* application = LxCApplication::GetInstance())
            application->GoToModule("");
        break;
    case kPexaEventSize:
        break;
    case kPexaEventActivate: {
        LxCApplication* application = LxCApplication::GetInstance();
        PexaLayer* layer = application ? application->GetLayer() : nullptr;
        PexaSupervisor::SetTopSupervisor(layer);
        break;
    }
    case kPexaEventDeactivate:
        PexaSupervisor::ListenToMessage(id, data);
        break;
    default:
        break;
    }
}
