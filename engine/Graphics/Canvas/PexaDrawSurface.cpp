#include "engine/Graphics/Canvas/PexaDrawSurface.h"
