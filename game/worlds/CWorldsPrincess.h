// The princess guide of a world: plays her movies by key in the scene's one movie element,
// remembers the key that plays and tells its listeners (the items waiting for their find
// movie) when a movie stops or finishes.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"

#include <string>

class LxMovie;

class CWorldsPrincess : public PexaBroadcaster, public PexaPeriodical, public PexaListener {
public:
    CWorldsPrincess() = default;
    ~CWorldsPrincess() override = default;

    void SetMovie(LxMovie* movie) { fMovie = movie; }
    LxMovie* GetMovie() const { return fMovie; }
    // Stops the movie that plays, loads the key's Movies row into the element and starts it.
    // False, with the guide's state unchanged, when there is no element, no row of that key or
    // no movie file to open: nothing plays then, and the reason goes to standard error.
    bool Play(const std::string& key);
    // Stops the movie (its end arrives as 3400); nothing without an element.
    void Stop();
    const std::string& CurrentKey() const { return fKey; }
    bool IsPlaying() const { return fPlaying; }

    // 3400 and 3420 of the movie element, passed on by the scene: no key, not playing, the
    // movie unloaded, and the message passed on to the listeners.
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override {}

private:
    LxMovie* fMovie = nullptr;  // the scene's element, not owned
    bool fPlaying = false;
    std::string fKey;
};
