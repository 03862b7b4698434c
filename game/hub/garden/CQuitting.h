// Quitting the game from the garden in two clicks: the first asks with the princess's question,
// a second within 7000 ms says goodbye (end message 2222, after which the garden ends the game);
// a later second click asks again.
#pragma once

#include "engine/Core/Stopwatch.h"

#include <memory>
#include <string>

class LxDBInterface;

class CQuitting {
public:
    static constexpr uint32_t kConfirmWindow = 7000;  // ms
    static constexpr int32_t kGoodbyeEnded = 2222;

    CQuitting(const std::string& quitKey, const std::string& goodbyeKey, LxDBInterface* builder);
    virtual ~CQuitting();

    // One click on the quit element while not leaving.
    void Step();
    // The keys of another princess; asked and leaving stay as they are.
    void SetVoices(const std::string& quitKey, const std::string& goodbyeKey);

    bool IsAsked() const { return fAsked; }
    bool IsLeaving() const { return fLeaving; }
    const std::string& GetQuitKey() const { return fQuitKey; }
    const std::string& GetGoodbyeKey() const { return fGoodbyeKey; }

private:
    std::unique_ptr<Stopwatch> fStopwatch;
    std::string fQuitKey;
    std::string fGoodbyeKey;
    bool fAsked = false;
    bool fLeaving = false;
    LxDBInterface* fBuilder;
};
