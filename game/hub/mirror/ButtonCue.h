// The sounds of a watched button: the princess line spoken when the pointer rests on it, the
// effect its click plays, and whether the spoken line locks the buttons while it plays. A plain
// value, copied whole.
#pragma once

#include <string>

class LxPXTDatabase;

struct ButtonCue {
    LxPXTDatabase* resources = nullptr;  // where the sounds are looked up, not owned
    std::string hoverVoice;              // empty: none
    std::string clickSound;              // empty: none
    bool lockInput = false;
};
