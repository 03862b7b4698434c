// Objects whose DoPeriodical runs once per main-loop pass, in creation order.
#pragma once

#include <cstdint>

class PexaPeriodical {
public:
    // Appends this periodical to the end of the global list, not stopped.
    PexaPeriodical();
    PexaPeriodical(const PexaPeriodical&) = delete;
    PexaPeriodical& operator=(const PexaPeriodical&) = delete;

    // Leaves the list; a pass in progress ends after the running DoPeriodical returns.
    virtual ~PexaPeriodical();

    virtual void DoPeriodical();

    // One main-loop pass: DoPeriodical of every periodical that is not stopped, in creation
    // order. Periodicals created during the pass are appended and run later in it; destroying
    // any periodical ends the pass (and every pass it is nested in) after the running
    // DoPeriodical returns. A pass started from inside a DoPeriodical runs every periodical that
    // is not stopped and not already inside its own DoPeriodical of an enclosing pass. Main-loop
    // passes come at most once a display refresh (1/60 s of the tick clock): one that comes
    // early first sleeps until it is due. A pass started from inside a pass runs at once.
    static void RunAll();

    // A stopped periodical keeps its place but is skipped by every pass.
    bool IsStopped() const { return mStopped != 0; }
    void SetStopped(bool stopped) { mStopped = stopped ? 1 : 0; }

    // Periodicals currently registered.
    static int32_t Count();

protected:
    uint8_t mStopped = 0;

private:
    PexaPeriodical* mPrev = nullptr;  // place in the global list
    PexaPeriodical* mNext = nullptr;
    bool mRunning = false;            // inside DoPeriodical, called by a pass
};
