// The sprite that shows one picture (a canvas, usually from a resource database); element
// kind 0 and the base of every picture-showing toolkit element. Showing a canvas takes one
// database lock on it and lets go of the one on the canvas shown before, so a picture stays
// loaded while an image shows it.
#pragma once

#include "LxToolsII/Sources/LxSprite.h"

class LxImage : public LxSprite {
public:
    LxImage();
    // Shows no canvas (its lock is released).
    ~LxImage() override;
};
