// The greeting the garden speaks when it opens. The dialog starts it with Next, calls Next again
// whenever a greeting voice has ended (1111) and Finish when the player skips it (space). It is
// running from construction until its last step or Finish.
#pragma once

#include "engine/Core/PexaPeriodical.h"

class CGardenDlg;
class LxDBInterface;

class CGreeting : public PexaPeriodical {
public:
    static constexpr int32_t kVoiceEnded = 1111;

    CGreeting() = default;
    ~CGreeting() override = default;

    void DoPeriodical() override {}
    virtual void Next() {}
    virtual void Finish() {}

    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    void SetDialog(CGardenDlg* dialog) { fDialog = dialog; }
    bool IsRunning() const { return fRunning; }
    // True while one of its voices is spoken and the greeting waits for that voice's end.
    virtual bool IsAwaitingVoice() const { return false; }

protected:
    LxDBInterface* fBuilder = nullptr;
    bool fRunning = true;
    CGardenDlg* fDialog = nullptr;
};
