/*
 * Links ports into a tree through intrusive sibling lists, and passes unhandled messages and
 * queries up one supervisor at a time. SetSupervisor and the destructor both go through Leave,
 * which keeps the old supervisor's list whole. A separate global pointer names the top supervisor.
 */
#include "engine/Core/PexaSupervisor.h"

namespace {
PexaSupervisor* gTopSupervisor = nullptr;
}

PexaSupervisor::PexaSupervisor(PexaSupervisor* supervisor)
{
    SetSupervisor(supervisor);
}

void PexaSupervisor::ListenToMessage(PexaMessageID id, void* data)
{
    if (mSupervisor)
        mSupervisor->ListenToMessage(id, data);
}

bool PexaSupervisor::QueryMessage(PexaMessageID id, void* out, int32_t extra)
{
    return mSupervisor ? mSupervisor->QueryMessage(id, out, extra) : false;
}

PexaSupervisor::~PexaSupervisor()
{
    // Reads the head again each time, since the deleted child has moved it on.
    while (mFirstChild)
        delete mFirstChild;  // its destructor takes it out of this list
    // Saved now because Leave clears mSupervisor, which the handover below needs.
    PexaSupervisor* const supervisor = mSupervisor;
    Leave();
    if (gTopSupervisor == this)
        gTopSupervisor = supervisor;
}

void PexaSupervisor::SetSupervisor(PexaSupervisor* supervisor)
{
    Leave();
    mSupervisor = supervisor;
    if (!supervisor)
        return;
    mPrevSibling = supervisor->mLastChild;
    mNextSibling = nullptr;
    (supervisor->mLastChild ? supervisor->mLastChild->mNextSibling : supervisor->mFirstChild) = this;
    supervisor->mLastChild = this;
}

void PexaSupervisor::Leave()
{
    if (!mSupervisor)
        return;
    (mPrevSibling ? mPrevSibling->mNextSibling : mSupervisor->mFirstChild) = mNextSibling;
    (mNextSibling ? mNextSibling->mPrevSibling : mSupervisor->mLastChild) = mPrevSibling;
    mSupervisor = nullptr;
    mPrevSibling = mNextSibling = nullptr;
}

PexaSupervisor* PexaSupervisor::GetTopSupervisor()
{
    return gTopSupervisor;
}

void PexaSupervisor::SetTopSupervisor(PexaSupervisor* top)
{
    gTopSupervisor = top;
}
