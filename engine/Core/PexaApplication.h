// The root of the supervisor tree: ends the main loop on quit and acts on window events that no
// one below it handled.
#pragma once

#include "engine/Core/PexaSupervisor.h"

#include <cstdint>

class PexaPeriodical;

class PexaApplication : public PexaSupervisor {
public:
    // No supervisor, quit clear; creates the event source and becomes the top supervisor.
    // The value and flag are start-up options of the caller; the engine acts on none of them.
    explicit PexaApplication(int32_t option = 0, bool useOption = false);

    // -101 (data: PexaEvent*): acts on paint, close, activate and deactivate of the event's
    // window and is never passed up; -100 sets quit; everything else goes to the supervisor.
    void ListenToMessage(PexaMessageID id, void* data) override;
    // -100 is answered true (1 written to the byte at out); other queries go to the supervisor.
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    // Deletes the event source, then everything the application supervises.
    ~PexaApplication() override;

    // Runs main-loop passes until quit is set; returns at once when it already is.
    virtual void Run();

    bool IsQuitting() const { return mQuit != 0; }

    // The periodical that pumps the window messages, owned by the application; none while no
    // event source could be made.
    PexaPeriodical* GetEventSource() const { return mEventSource; }

protected:
    uint8_t mQuit = 0;

private:
    // Makes the application's event source, or none.
    static PexaPeriodical* CreateEventSource();

    PexaPeriodical* mEventSource = nullptr;
};
