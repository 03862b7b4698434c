/*
 * Drives one borrowed movie element: Play looks up and opens a movie by key, and the element's
 * stopped or ended message resets the state before listeners hear of it.
 */
#include "game/worlds/CWorldsPrincess.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "game/worlds/WorldsSupport.h"

bool CWorldsPrincess::Play(const std::string& key)
{
    if (!fMovie)
        return false;
    fMovie->Stop();
    LxDBInterface* builder = LxDBInterface::GetCurrent();
    if (!builder || !builder->SetupMovie(fMovie, key, -1)) {
        WorldsReport("no movie row \"" + key + "\"; nothing plays");
        return false;
    }
    if (!fMovie->Open(true)) {
        WorldsReport("the movie \"" + key + "\" at \"" + fMovie->GetPath() + "\" cannot be opened; nothing plays");
        return false;
    }
    if (fMovie->GetHideCounter() != 0)
        WorldsShow(fMovie);
    // Set only once Open has succeeded, so a key that fails to load is never recorded as playing.
    fPlaying = true;
    fKey = key;
    return true;
}

void CWorldsPrincess::Stop()
{
    if (!fMovie)
        return;
    fMovie->Stop();
    fKey.clear();
    fPlaying = false;
}

void CWorldsPrincess::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != LxMsgMovieStopped && id != LxMsgMovieEnded)
        return;
    // Reset and unloaded before the broadcast: a listener may answer by calling Play, and clearing
    // afterwards would wipe its new key and movie.
    fKey.clear();
    fPlaying = false;
    if (auto* movie = static_cast<LxMovie*>(data))
        movie->SetPlayer(nullptr);
    BroadcastMessage(id, data);
}
