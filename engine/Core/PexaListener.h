// A message port that can be attached to broadcasters (PexaBroadcaster).
#pragma once

#include "engine/Core/PexaMessagePort.h"

#include <cstdint>

struct PexaBroadcastLink;
class PexaBroadcaster;

class PexaListener : public PexaMessagePort {
public:
    PexaListener() = default;
    PexaListener(const PexaListener&) = delete;
    PexaListener& operator=(const PexaListener&) = delete;

    // Leaves every broadcaster it stands in.
    ~PexaListener() override;

    // Removes each of this listener's entries from the broadcaster it stands in.
    virtual void DetachAll();

    // Called from ListenToMessage: the broadcast that called this listener ends after it returns.
    void StopBroadcast() { mStop = 1; }
    bool IsBroadcastStopped() const { return mStop != 0; }

    // Entries of this listener in all broadcasters (one per AddListener not yet undone).
    int32_t CountAttachments() const;

private:
    friend class PexaBroadcaster;
    struct CallGuard;

    // Calls ListenToMessage for a broadcast; returns true when the broadcast must stop. Safe
    // when the listener is destroyed inside its own handler (it then returns false).
    bool Receive(PexaMessageID id, void* data);
    void DetachAllLinks();

    PexaBroadcastLink* mFirstLink = nullptr;  // attachments, in the order of attachment
    PexaBroadcastLink* mLastLink = nullptr;
    CallGuard* mCalls = nullptr;  // broadcasts currently inside ListenToMessage, innermost first
    uint8_t mStop = 0;
};
