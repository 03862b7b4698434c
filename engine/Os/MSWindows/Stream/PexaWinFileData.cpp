/*
 * Destroys the record without closing its handle, which the stream closes.
 */
#include "engine/Os/MSWindows/Stream/PexaWinFileData.h"

PexaWinFileData::~PexaWinFileData() = default;
