/*
 * Steps through a list of the user's portraits read from the game database, keeping an index that
 * is -1 exactly while the list is empty. Load has to run first; before it, stepping and deleting
 * do nothing. Changes go out as broadcasts, after which listeners read the portrait through
 * GetCurrent.
 */
#include "game/tower/CTowerModPortraitBk.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/TowerMessage.h"

CTowerModPortraitBk::CTowerModPortraitBk(CTrn2Database& database, LxPXTDatabase& resources)
    : fDatabase(database), fResources(resources)
{
}

CTowerModPortraitBk::~CTowerModPortraitBk() = default;

void CTowerModPortraitBk::Load()
{
    fPortraits.clear();
    fDatabase.GetUserPortraits(fPortraits);
    fCurrent = fPortraits.empty() ? -1 : 0;
    BroadcastMessage(TowerMessage::kPortraitChanged, this);
}

const PortraitRecord* CTowerModPortraitBk::GetCurrent() const
{
    return fCurrent >= 0 && fCurrent < int32_t(fPortraits.size()) ? &fPortraits[fCurrent] : nullptr;
}

void CTowerModPortraitBk::Previous()
{
    if (fCurrent < 0 || fPortraits.size() < 2)
        return;
    fCurrent = fCurrent == 0 ? int32_t(fPortraits.size()) - 1 : fCurrent - 1;
    BroadcastMessage(TowerMessage::kPortraitChanged, this);
}

void CTowerModPortraitBk::Next()
{
    if (fCurrent < 0 || fPortraits.size() < 2)
        return;
    fCurrent = fCurrent + 1 == int32_t(fPortraits.size()) ? 0 : fCurrent + 1;
    BroadcastMessage(TowerMessage::kPortraitChanged, this);
}

void CTowerModPortraitBk::DeleteCurrent()
{
    if (!GetCurrent())
        return;
    // Copied before the erase, because the database delete below still needs the row once its list
    // entry is gone.
    PortraitRecord removed = fPortraits[fCurrent];
    fPortraits.erase(fPortraits.begin() + fCurrent);
    // Deleting index 2 of 3 moves the index to 1; deleting index 0 keeps 0, now the portrait that
    // followed.
    if (fPortraits.empty())
        fCurrent = -1;
    else if (fCurrent >= int32_t(fPortraits.size()))
        fCurrent = int32_t(fPortraits.size()) - 1;
    BroadcastMessage(TowerMessage::kPortraitChanged, this);
    fDatabase.DeletePortrait(removed, fResources.GetDatabase(0));
    BroadcastMessage(TowerMessage::kPortraitDeleted, this);
}
