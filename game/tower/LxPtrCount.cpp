/*
 * Defines the counted base's virtual destructor out of line, with default behaviour.
 */
#include "game/tower/LxPtrCount.h"

LxPtrCount::~LxPtrCount() = default;
