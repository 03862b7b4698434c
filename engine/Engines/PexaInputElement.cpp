/*
 * Base answer for an element with no state to read: false, with the output left untouched.
 */
#include "engine/Engines/PexaInputElement.h"

bool PexaInputElement::ReadState(uint8_t&)
{
    return false;
}
