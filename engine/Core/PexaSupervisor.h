// A message port in a tree of ports: what it does not handle climbs to its supervisor, and it
// owns (deletes) the ports it supervises.
#pragma once

#include "engine/Core/PexaMessagePort.h"

#include <cstdint>

class PexaSupervisor : public PexaMessagePort {
public:
    PexaSupervisor() = default;
    explicit PexaSupervisor(PexaSupervisor* supervisor);
    PexaSupervisor(const PexaSupervisor&) = delete;
    PexaSupervisor& operator=(const PexaSupervisor&) = delete;

    // Forward to the supervisor; without one the message is dropped and the query answers false.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    // Deletes every supervised port (deepest first), leaves its supervisor, and when it is the
    // top supervisor hands that role to its own supervisor.
    ~PexaSupervisor() override;

    // Leaves the current supervisor's list and joins the end of the new one's (none allowed).
    virtual void SetSupervisor(PexaSupervisor* supervisor);

    PexaSupervisor* GetSupervisor() const { return mSupervisor; }
    // First supervised port and the next one after this port in its supervisor's list.
    PexaSupervisor* GetFirstSupervised() const { return mFirstChild; }
    PexaSupervisor* GetNextSupervised() const { return mNextSibling; }

    // The entry point for messages without a fixed receiver (quit, window events, menu
    // commands, pick requests); none at start.
    static PexaSupervisor* GetTopSupervisor();
    static void SetTopSupervisor(PexaSupervisor* top);

private:
    void Leave();

    PexaSupervisor* mSupervisor = nullptr;
    PexaSupervisor* mPrevSibling = nullptr;  // this port's place in its supervisor's list
    PexaSupervisor* mNextSibling = nullptr;
    PexaSupervisor* mFirstChild = nullptr;   // supervised ports, in the order they joined
    PexaSupervisor* mLastChild = nullptr;
};
