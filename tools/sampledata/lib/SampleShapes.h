// The builder's drawing routines, registered with SamplePainter under their shape names:
//   rect, rounded, ellipse, diamond, star (five points), none (background and label only),
//   and the pointer pictures arrow, hourglass and pen, and the game's icon, crown.
// A new look for a screen is one more routine here and one line in RegisterAll.
#pragma once

class SampleShapes {
public:
    static void RegisterAll();
};
