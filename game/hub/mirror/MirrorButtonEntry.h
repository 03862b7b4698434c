// What a button set keeps for one watched button. A plain value stored in the set.
#pragma once

#include "game/hub/mirror/ButtonCue.h"

#include <cstdint>

class LxButton;

struct MirrorButtonEntry {
    LxButton* button = nullptr;  // not owned
    int32_t group = 0;           // buttons of one group are radio buttons
    bool enabled = true;
    bool flashing = false;       // the checked state toggles every 750 ms
    int32_t period = 750;
    int32_t flashCount = 0;      // unchecking toggles left before the flashing stops by itself
    ButtonCue cue;
    int32_t position = 0;        // 1-based place in its group
};
