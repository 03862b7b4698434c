// Guards the sign-in screen's delete button: the first click on it with a globe chosen asks
// again ("SIGN_ARDELAGAIN_VOF"), and only a second click within 5000 ms deletes.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <memory>
#include <string>

class LxDBInterface;

class CSigninTimer : public PexaPeriodical {
public:
    static constexpr uint32_t kConfirmMs = 5000;

    CSigninTimer(const std::string& voiceKey, LxDBInterface* builder);
    ~CSigninTimer() override;

    // True when the delete may go ahead: at once without a selection, else on the second
    // click within the confirmation time. The first click plays the question and arms.
    bool ConfirmDelete(bool selection);
    void Disarm();
    void DoPeriodical() override;

    bool IsArmed() const { return fArmed; }

private:
    std::unique_ptr<Stopwatch> fWatch;
    LxDBInterface* fBuilder;
    std::string fVoiceKey;
    bool fArmed = false;
};
