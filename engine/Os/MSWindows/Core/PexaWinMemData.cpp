/*
 * The defaulted destructor leaves the local-memory handle alone; the block's owner frees it.
 */
#include "engine/Os/MSWindows/Core/PexaWinMemData.h"

PexaWinMemData::~PexaWinMemData() = default;
