#include "LxToolsII/Sources/LxImage.h"

LxImage::LxImage()
{
    fKind = kLxElementImage;
}

LxImage::~LxImage()
{
    SetCanvas(nullptr);
}
