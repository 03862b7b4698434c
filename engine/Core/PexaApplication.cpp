/*
 * Runs the main loop and ends the message chain: Run repeats passes of the periodicals until a
 * quit message reaches ListenToMessage, which sets the flag that Run tests. Window events are
 * turned into calls on the window they name, and other messages go on to the base class.
 */
#include "engine/Core/PexaApplication.h"

#include "engine/Core/PexaEngineWindow.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"

#include <new>

PexaApplication::PexaApplication(int32_t, bool)
{
    mEventSource = CreateEventSource();
    SetTopSupervisor(this);
}

PexaApplication::~PexaApplication()
{
    delete mEventSource;
    mEventSource = nullptr;
}

PexaPeriodical* PexaApplication::CreateEventSource()
{
    // Without memory for it the application runs without an event source: no messages are pumped.
    return new (std::nothrow) PexaWinEventSource;
}

void PexaApplication::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == PexaMsgWindowEvent) {
        const auto* event = static_cast<const PexaEvent*>(data);
        // An event without a window is dropped here, not handed to the base class.
        if (!event || !event->window)
            return;
        switch (event->kind) {
        case kPexaEventPaint: event->window->Paint(); break;
        case kPexaEventClose: event->window->Close(); break;
        case kPexaEventActivate: event->window->Activate(); break;
        case kPexaEventDeactivate: event->window->Deactivate(); break;
        default: break;
        }
        return;
    }
    if (id == PexaMsgQuit) {
        mQuit = 1;
        return;
    }
    PexaSupervisor::ListenToMessage(id, data);
}

bool PexaApplication::QueryMessage(PexaMessageID id, void* out, int32_t extra)
{
    if (id == PexaMsgQuit) {
        // Only one byte is written, and a caller that needs just the answer may pass null.
        if (out)
            *static_cast<uint8_t*>(out) = 1;
        return true;
    }
    return PexaSupervisor::QueryMessage(id, out, extra);
}

void PexaApplication::Run()
{
    // The flag is read between passes, so a quit raised during RunAll takes effect once that call
    // returns.
    while (!mQuit)
        PexaPeriodical::RunAll();
}
