// The builder's drawing routines, registered with SamplePainter under their shape names:
//   rect, rounded, ellipse, diamond, star (five points), none (background and label only),
//   globe_star, globe_diamond, globe_ellipse, globe_rounded and globe_crown (a snow globe on
//   its foot holding that treasure, in the picture's outline colour),
//   the pointer pictures arrow, hourglass and pen, the game's icon, crown, and doll_dress, a
//   dress of a package or shop drawn to the model's body and view that its file name carries.
// A new look for a screen is one more routine here and one line in RegisterAll.
#pragma once

class SampleShapes {
public:
    static void RegisterAll();
};
