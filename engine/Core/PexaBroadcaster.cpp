/*
 * Delivers messages through links that sit in two doubly linked lists at once, the broadcaster's
 * and the listener's, so a link can be unhooked from both without a search. Each running broadcast
 * keeps a cursor on its stack, chained from the innermost outwards. Through these cursors a
 * listener may add or remove listeners, or destroy the broadcaster, while it is receiving.
 */
#include "engine/Core/PexaBroadcaster.h"

#include "engine/Core/PexaError.h"

#include <new>

// One broadcast in progress: the entry to call next and the serial of the last entry that was
// present when the broadcast began. Removing an entry moves every cursor that points at it on.
struct PexaBroadcaster::Cursor {
    PexaBroadcastLink* next;
    uint64_t limit;
    bool broadcasterGone;
    Cursor* outer;
};

PexaBroadcaster::~PexaBroadcaster()
{
    // Nested broadcasts can be running on this object, so each of their cursors is told before the
    // links go.
    for (Cursor* c = mCursors; c; c = c->outer)
        c->broadcasterGone = true;
    while (mFirst)
        DestroyLink(mFirst);
}

void PexaBroadcaster::DestroyLink(PexaBroadcastLink* link)
{
    PexaBroadcaster* b = link->broadcaster;
    for (Cursor* c = b->mCursors; c; c = c->outer)
        if (c->next == link)
            c->next = link->nextInBroadcaster;

    (link->prevInBroadcaster ? link->prevInBroadcaster->nextInBroadcaster : b->mFirst) = link->nextInBroadcaster;
    (link->nextInBroadcaster ? link->nextInBroadcaster->prevInBroadcaster : b->mLast) = link->prevInBroadcaster;

    PexaListener* l = link->listener;
    (link->prevInListener ? link->prevInListener->nextInListener : l->mFirstLink) = link->nextInListener;
    (link->nextInListener ? link->nextInListener->prevInListener : l->mLastLink) = link->prevInListener;

    delete link;
}

void PexaBroadcaster::AddListener(PexaListener* listener)
{
    if (!listener)
        return;
    // Links are appended with rising serials: if mSerial is 5 the new link gets 6, and a broadcast
    // already running with limit 5 stops before it. A listener added twice gets two links.
    auto* link = new (std::nothrow) PexaBroadcastLink{this, listener, mLast, nullptr, listener->mLastLink, nullptr, mSerial + 1};
    if (!link)
        PEXA_THROW(kPexaErrOutOfMemory);
    ++mSerial;
    (mLast ? mLast->nextInBroadcaster : mFirst) = link;
    mLast = link;
    (listener->mLastLink ? listener->mLastLink->nextInListener : listener->mFirstLink) = link;
    listener->mLastLink = link;
}

void PexaBroadcaster::RemoveListener(PexaListener* listener)
{
    if (!listener)
        return;
    PexaBroadcastLink* link = listener->mFirstLink;
    while (link) {
        // Read first, because DestroyLink frees the link. The walk goes on after a match, so
        // duplicates are removed too.
        PexaBroadcastLink* next = link->nextInListener;
        if (link->broadcaster == this)
            DestroyLink(link);
        link = next;
    }
}

void PexaBroadcaster::BroadcastMessage(PexaMessageID id, void* data)
{
    Cursor cursor{mFirst, mSerial, false, mCursors};
    // The cursor lives on this frame and is unlinked by Pop on every way out; the compiler cannot
    // see that through the destructor.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    mCursors = &cursor;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    struct Pop {
        PexaBroadcaster* self;
        Cursor* cursor;
        ~Pop()
        {
            // A listener may have destroyed the broadcaster, so self is touched only if the flag,
            // which lives on this stack, is clear.
            if (!cursor->broadcasterGone)
                self->mCursors = cursor->outer;
        }
    } pop{this, &cursor};

    while (cursor.next && cursor.next->serial <= cursor.limit) {
        PexaBroadcastLink* link = cursor.next;
        // Advanced before the call, since the listener may remove its own link; if it removes the
        // following one, DestroyLink moves the cursor on.
        cursor.next = link->nextInBroadcaster;
        const bool stop = link->listener->Receive(id, data);
        if (stop || cursor.broadcasterGone)
            return;
    }
}

void PexaBroadcaster::AddListenersTo(PexaBroadcaster& target) const
{
    // With serials 1 to 3 copied onto itself, 4 to 6 are appended and the walk stops at 4 instead
    // of running on.
    const uint64_t limit = mSerial;  // target may be this broadcaster
    for (const PexaBroadcastLink* l = mFirst; l && l->serial <= limit; l = l->nextInBroadcaster)
        target.AddListener(l->listener);
}

int32_t PexaBroadcaster::CountListeners() const
{
    int32_t n = 0;
    for (const PexaBroadcastLink* l = mFirst; l; l = l->nextInBroadcaster)
        ++n;
    return n;
}
