#include "engine/Core/PexaPeriodical.h"

#include "engine/Core/Stopwatch.h"
#include "platform/win32/Kernel32Time.h"

namespace {
// One pass in progress: the periodical it is calling, and whether that one was destroyed
// inside its own call.
struct Pass {
    PexaPeriodical* current;
    bool currentGone;
    Pass* outer;
};

// The global list, in creation order. Plain pointers, so it is usable at any point of static
// construction and destruction.
PexaPeriodical* gFirst = nullptr;
PexaPeriodical* gLast = nullptr;
// Grows whenever a periodical is destroyed; a pass ends when it changed during a call.
uint64_t gDestroyed = 0;
Pass* gPasses = nullptr;  // innermost first

// At most one main-loop pass a display refresh (1/60 s, as 17, 17 and 16 ms): a pass that comes
// early sleeps until it is due. A pass that is late starts at once and the next is due a refresh
// after it, so a slow stretch is not made up with a burst. A pass run from inside a pass is part
// of the frame of the pass around it: it neither waits nor moves the next one's due time.
uint32_t gPassDue = 0;
int gPassPhase = 0;
bool gPassesBegun = false;

void WaitForPassDue()
{
    static constexpr uint32_t kRefreshMs[3] = {17, 17, 16};
    uint32_t now = PexaGetMilliseconds();
    const int32_t early = static_cast<int32_t>(gPassDue - now);
    if (gPassesBegun && early > 0 && early <= 17) {
        Sleep(static_cast<DWORD>(early));
        now = gPassDue;
    }
    gPassesBegun = true;
    gPassDue = now + kRefreshMs[gPassPhase];
    gPassPhase = (gPassPhase + 1) % 3;
}
}  // namespace

PexaPeriodical::PexaPeriodical()
{
    mPrev = gLast;
    (gLast ? gLast->mNext : gFirst) = this;
    gLast = this;
}

PexaPeriodical::~PexaPeriodical()
{
    (mPrev ? mPrev->mNext : gFirst) = mNext;
    (mNext ? mNext->mPrev : gLast) = mPrev;
    ++gDestroyed;
    for (Pass* p = gPasses; p; p = p->outer)
        if (p->current == this)
            p->currentGone = true;
}

void PexaPeriodical::DoPeriodical() {}

int32_t PexaPeriodical::Count()
{
    int32_t n = 0;
    for (const PexaPeriodical* p = gFirst; p; p = p->mNext)
        ++n;
    return n;
}

void PexaPeriodical::RunAll()
{
    if (!gPasses)
        WaitForPassDue();
    const uint64_t destroyedAtStart = gDestroyed;
    Pass pass{nullptr, false, gPasses};
    gPasses = &pass;
    // Also leaves the pass consistent when a DoPeriodical throws.
    struct Guard {
        Pass* pass;
        ~Guard()
        {
            if (pass->current && !pass->currentGone)
                pass->current->mRunning = false;
            gPasses = pass->outer;
        }
    } guard{&pass};

    for (PexaPeriodical* p = gFirst; p; p = p->mNext) {
        if (p->mStopped || p->mRunning)
            continue;
        pass.current = p;
        pass.currentGone = false;
        p->mRunning = true;
        p->DoPeriodical();
        if (pass.currentGone) {
            pass.current = nullptr;
            return;  // a destruction always ends the pass
        }
        p->mRunning = false;
        pass.current = nullptr;
        if (gDestroyed != destroyedAtStart)
            return;
    }
}
