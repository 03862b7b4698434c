/*
 * Defines the virtual destructor, through which derived records are destroyed.
 */
#include "engine/Core/PexaOSData.h"

PexaOSData::~PexaOSData() = default;
