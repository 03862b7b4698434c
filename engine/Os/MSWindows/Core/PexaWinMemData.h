// Platform record of a moveable memory block: its local-memory handle.
#pragma once

#include "engine/Core/PexaOSData.h"
#include "platform/win32/Win32Types.h"

class PexaWinMemData : public PexaOSData {
public:
    PexaWinMemData() : PexaOSData(kPexaOSDataMoveableMem) {}
    ~PexaWinMemData() override;

    HLOCAL handle = nullptr;
};
