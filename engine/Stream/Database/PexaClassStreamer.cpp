/*
 * Gives the streaming base empty defaults, so a class overrides only the direction it needs.
 */
#include "engine/Stream/Database/PexaClassStreamer.h"

PexaClassStreamer::~PexaClassStreamer() = default;

void PexaClassStreamer::ReadClassData(PexaStream&) {}

void PexaClassStreamer::WriteClassData(PexaStream&) {}
