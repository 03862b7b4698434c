#include "engine/Core/PexaListener.h"

#include "engine/Core/PexaBroadcaster.h"

// One call of ListenToMessage by a broadcast. The destructor marks every open guard, so the
// broadcast knows not to touch a listener that its own handler destroyed.
struct PexaListener::CallGuard {
    bool listenerGone;
    CallGuard* outer;
};

PexaListener::~PexaListener()
{
    DetachAllLinks();
    for (CallGuard* g = mCalls; g; g = g->outer)
        g->listenerGone = true;
}

void PexaListener::DetachAll()
{
    DetachAllLinks();
}

void PexaListener::DetachAllLinks()
{
    while (mFirstLink)
        PexaBroadcaster::DestroyLink(mFirstLink);
}

int32_t PexaListener::CountAttachments() const
{
    int32_t n = 0;
    for (const PexaBroadcastLink* l = mFirstLink; l; l = l->nextInListener)
        ++n;
    return n;
}

bool PexaListener::Receive(PexaMessageID id, void* data)
{
    CallGuard guard{false, mCalls};
    mCalls = &guard;
    struct Pop {
        PexaListener* self;
        CallGuard* guard;
        ~Pop()
        {
            if (!guard->listenerGone)
                self->mCalls = guard->outer;
        }
    } pop{this, &guard};

    mStop = 0;
    ListenToMessage(id, data);
    if (guard.listenerGone)
        return false;
    return mStop != 0;
}
