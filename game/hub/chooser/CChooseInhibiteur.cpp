/*
 * Blocks the buttons by default; derived classes override IsInhibiting to release them.
 */
#include "game/hub/chooser/CChooseInhibiteur.h"

CChooseInhibiteur::~CChooseInhibiteur() = default;

bool CChooseInhibiteur::IsInhibiting()
{
    return true;
}
