// The element that plays a movie file on a screen (element kind 3). The file is found through
// the file locations (the first location, then the alternate one); the movie library decodes
// its frames into the player's offscreen, and each time the element is drawn the current frame
// goes to the software render port as a movie frame, on top of what was drawn before it (the
// port redraws it only where its pixels changed): the element's position is the movie's
// lower-left corner, centre origin, y up.
//
// Broadcasts, with the movie (LxSprite*) as data: 3410 started, 3400 stopped, 3420 ended.
#pragma once

#include "LxToolsII/Sources/LxImage.h"

#include <cstdint>
#include <memory>

class LxQTGWorld;

class LxMovie : public LxImage {
public:
    LxMovie();
    // Deletes the player (which stops and closes the movie).
    ~LxMovie() override;

    // Copies the path (at most 255 characters; a longer one is refused, leaving the path
    // empty); the copied length + 1, or 0.
    int32_t SetPath(const char* path);
    // Copies the path with its terminator into a buffer of 256 characters; length + 1.
    int32_t GetPath(char* buffer) const;
    const char* GetPath() const { return fPath; }

    // Opens the movie at the path in the location, else in the alternate location (unless
    // -1), starting it when asked. True when a movie is open.
    bool Open(bool start);
    // Opens the movie at the full path in a new player that replaces the old; false (and the
    // old player stays) when it cannot be opened.
    bool OpenFile(const char* fullPath, bool start);
    // Replaces the player (owned; none for none): the old one stops and goes; a new one is
    // idled once and rewound.
    virtual void SetPlayer(LxQTGWorld* player);
    // Opens the movie first when there is none; shows the element, starts the movie (from the
    // beginning when asked) and broadcasts 3410. Without a movie: 3420 at once, and false.
    bool Play(bool rewind);
    // Stops the movie and broadcasts 3400; nothing without a player.
    void Stop();
    // A movie is open and has not played to its end.
    bool IsPlaying();

    // The canvas element's step, then the end check: at its end the movie starts again when
    // looping, else it ends with 3420 (once).
    void Step(float elapsedMs) override;
    // Hidden, or a pick pass: a movie is never under the pointer.
    bool IsCulled(const PexaMatrix& renderMatrix, const PexaMatrix& projection, PexaRenderPipeline* pipeline) override;
    // Flushes the pipeline, idles the movie (unless ended) and hands its frame to the software
    // port (PexaPXTRenderPort::DrawFrame32) at the element's place.
    void Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix& view,
              const PexaMatrix& projection, void* userData, int32_t passFlags) override;

    LxQTGWorld* GetPlayer() const { return fPlayer.get(); }
    bool IsEnded() const { return fEnded; }

    int16_t fLocation = -1;
    int16_t fAlternateLocation = -1;
    bool fLoop = false;

    static constexpr size_t kPathSize = 256;

private:
    std::unique_ptr<LxQTGWorld> fPlayer;
    char fPath[kPathSize] = {};
    bool fEnded = true;
};
