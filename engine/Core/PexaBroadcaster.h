// An ordered list of listeners that a message is sent to, one after the other.
#pragma once

#include "engine/Core/PexaListener.h"

#include <cstdint>

// One entry of a listener in a broadcaster's list. The same record is the listener's attachment
// for that entry, so either side unlinks it in constant time.
struct PexaBroadcastLink {
    PexaBroadcaster* broadcaster;
    PexaListener* listener;
    PexaBroadcastLink* prevInBroadcaster;
    PexaBroadcastLink* nextInBroadcaster;
    PexaBroadcastLink* prevInListener;
    PexaBroadcastLink* nextInListener;
    uint64_t serial;  // order of addition within the broadcaster
};

class PexaBroadcaster {
public:
    PexaBroadcaster() = default;
    PexaBroadcaster(const PexaBroadcaster&) = delete;
    PexaBroadcaster& operator=(const PexaBroadcaster&) = delete;

    // Unlinks every listener. Safe inside one of its own broadcasts: the broadcast then ends.
    virtual ~PexaBroadcaster();

    // Calls ListenToMessage (id, data) of each listener in the order they were added (twice for a
    // listener added twice), clearing its stop flag before the call and ending the broadcast when
    // the listener has set it. Handlers may add and remove any listener and broadcast again:
    // a listener removed before its turn is not called, every listener that stays is called, and
    // listeners added during the broadcast wait for the next one.
    virtual void BroadcastMessage(PexaMessageID id, void* data);
    // Appends the listener (no check for one already present).
    virtual void AddListener(PexaListener* listener);
    // Removes every entry of the listener.
    virtual void RemoveListener(PexaListener* listener);

    // Adds this broadcaster's listeners to target, in this broadcaster's order.
    void AddListenersTo(PexaBroadcaster& target) const;
    int32_t CountListeners() const;

private:
    friend class PexaListener;
    struct Cursor;

    static void DestroyLink(PexaBroadcastLink* link);

    PexaBroadcastLink* mFirst = nullptr;
    PexaBroadcastLink* mLast = nullptr;
    Cursor* mCursors = nullptr;  // broadcasts in progress, innermost first
    uint64_t mSerial = 0;        // serial of the last entry added
};
