/*
 * Opens a movie file and drives its player from the element's own step and draw calls. Step
 * watches for the end and either loops or announces it, while Draw idles the player and hands its
 * bitmap to the software port. fEnded ties them together: Play clears it, and Stop, the replacing
 * of a player and the natural end set it. While it is set, Step does no end check and Draw stops
 * idling the player but still shows its bitmap.
 */
#include "LxToolsII/Sources/LxMovie.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "platform/win32/Gdi32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The software render port a pipeline draws for, or none (another renderer).
PexaPXTRenderPort* PortOf(PexaRenderPipeline* pipeline)
{
    // A pipeline of another kind, or one with another rasterizer, gives null, and Draw then shows
    // nothing.
    if (!pipeline || pipeline->GetKind() != kPexaPipelineSoftware) return nullptr;
    auto* software = dynamic_cast<PexaPipeline*>(pipeline);
    return software ? dynamic_cast<PexaPXTRenderPort*>(software->GetRasterizer()) : nullptr;
}

}  // namespace

LxMovie::LxMovie()
{
    fKind = kLxElementMovie;
}

LxMovie::~LxMovie()
{
    SetCanvas(nullptr);
    fPlayer.reset();
}

int32_t LxMovie::SetPath(const char* path)
{
    const size_t length = path ? std::strlen(path) : 0;
    // The terminator needs room too: 255 characters and the terminator fill the 256 bytes exactly,
    // while 256 characters are refused.
    if (length >= kPathSize) {
        fPath[0] = '\0';
        return 0;
    }
    std::memcpy(fPath, path ? path : "", length + 1);
    return static_cast<int32_t>(length + 1);
}

int32_t LxMovie::GetPath(char* buffer) const
{
    const size_t length = std::strlen(fPath);
    if (buffer) std::memcpy(buffer, fPath, length + 1);
    return static_cast<int32_t>(length + 1);
}

bool LxMovie::Open(bool start)
{
    if (fPath[0] != '\0') {
        if (!OpenFile(LxLocationTable::MakePath(fPath, fLocation).c_str(), start) && fAlternateLocation != -1)
            OpenFile(LxLocationTable::MakePath(fPath, fAlternateLocation).c_str(), start);
    }
    return fPlayer != nullptr;
}

bool LxMovie::OpenFile(const char* fullPath, bool start)
{
    auto player = std::make_unique<LxQTGWorld>();
    if (!player->OpenMovie(fullPath)) return false;
    // Ownership passes as a raw pointer: it is released here and taken over by the reset in
    // SetPlayer.
    SetPlayer(player.release());
    if (start) Play(true);
    return true;
}

void LxMovie::SetPlayer(LxQTGWorld* player)
{
    if (fPlayer) {
        // Unlike Stop, this sends no 3400. The flag stays set for the new player until Play clears
        // it.
        fEnded = true;
        fPlayer->Stop();
        fPlayer.reset();
        SetCanvas(nullptr);
        SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    }
    fPlayer.reset(player);
    if (fPlayer) {
        fPlayer->Idle();
        fPlayer->Rewind();
    }
}

bool LxMovie::Play(bool rewind)
{
    // Opened without starting, since OpenFile would otherwise call Play from within Play; the one
    // start follows below.
    if (!fPlayer) Open(false);
    if (!fPlayer) {
        // No movie to play is a movie over at once: whoever waits for its end goes on.
        BroadcastMessage(LxMsgMovieEnded, this);
        return false;
    }
    if (mHide != 0) {
        // Any other nonzero value is brought to 1 first, so Hide(false) starts from the same value
        // each time.
        mHide = 1;
        Hide(false);
    }
    fEnded = false;
    const bool started = fPlayer->Start(rewind);
    BroadcastMessage(LxMsgMovieStarted, this);
    return started;
}

void LxMovie::Stop()
{
    if (!fPlayer) return;
    fEnded = true;
    fPlayer->Stop();
    BroadcastMessage(LxMsgMovieStopped, this);
}

bool LxMovie::IsPlaying()
{
    return fPlayer && !fPlayer->IsDone();
}

void LxMovie::Step(float elapsedMs)
{
    LxImage::Step(elapsedMs);
    if (!fPlayer || fEnded) return;
    const bool done = fPlayer->IsDone();
    // A looping restart leaves fEnded false and sends no 3420, so nobody should wait for the end
    // of a looping movie.
    if (done && fLoop) {
        fPlayer->Start(true);
    } else if (done) {
        // Set before the broadcast, so a listener that calls Play in answer clears it again and
        // the restart holds.
        fEnded = true;
        BroadcastMessage(LxMsgMovieEnded, this);
    }
}

bool LxMovie::IsCulled(const PexaMatrix&, const PexaMatrix&, PexaRenderPipeline* pipeline)
{
    return !IsVisible() || (pipeline && pipeline->GetPickMode() != nullptr);
}

void LxMovie::Draw(PexaRenderPipeline* pipeline, const PexaMatrix&, const PexaMatrix&, const PexaMatrix&, void*, int32_t)
{
    if (!fPlayer || !fPlayer->GetBitmap()) return;
    PexaPXTRenderPort* port = PortOf(pipeline);
    int32_t bufferWidth = 0, bufferHeight = 0;
    if (!port || !port->GetBufferSize(bufferWidth, bufferHeight)) return;
    pipeline->Flush();  // what was drawn before lies under the frame
    if (!fEnded) fPlayer->Idle();
    float x = 0, y = 0, z = 0;
    int16_t anglePitch = 0, yaw = 0, roll = 0;
    GetWorldPosition(x, y, z, anglePitch, yaw, roll);
    const int32_t width = fPlayer->GetWidth(), height = fPlayer->GetHeight();
    // Turns the lower-left corner (centre origin, y up) into the top-left pixel. In a 640 by 480
    // buffer, a movie 240 high at x -160, y -120 gets screenX = -160 + 320 = 160 and screenY = 240
    // - (240 - 120) = 120.
    const float screenX = x + static_cast<float>(bufferWidth / 2);
    const float screenY = static_cast<float>(bufferHeight / 2) - (static_cast<float>(height) + y);
    BITMAP frame{};
    // GetObjectA gives a pixel address only for a DIB section; with another kind of bitmap, or
    // another depth than 32 bits, nothing is drawn.
    if (!GetObjectA(fPlayer->GetBitmap(), sizeof frame, &frame) || frame.bmBitsPixel != 32 || !frame.bmBits) return;
    port->DrawFrame32(static_cast<const uint8_t*>(frame.bmBits), width, height, static_cast<int32_t>(std::trunc(screenX)),
                      static_cast<int32_t>(std::trunc(screenY)));
}
