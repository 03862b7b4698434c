// Helpers the worlds' classes share: pseudo-random numbers from the millisecond clock, keys
// made with the princess code, showing an element whatever its hide count, and the report of
// what is missing in the data.
#pragma once

#include "engine/Core/Stopwatch.h"
#include "engine/World/PexaElement.h"

#include <cstdint>
#include <cstdio>
#include <string>

// 0 to 65535: ((t * 1664525 + 32767) mod 2^32) >> 16 of the clock t.
inline uint32_t WorldsClockRandom()
{
    const uint32_t t = PexaGetMilliseconds();
    return (t * 1664525u + 32767u) >> 16;
}

// An index 0 to n - 1 into a list of n.
inline size_t WorldsRandomIndex(size_t n)
{
    return static_cast<size_t>((static_cast<uint64_t>(WorldsClockRandom()) * n) >> 16);
}

// A key made of a format with the princess code in each %s.
inline std::string WorldsKey(const char* format, const std::string& code)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, code.c_str(), code.c_str());
    return buffer;
}

// What the worlds find missing in their data, on standard error.
inline void WorldsReport(const std::string& text)
{
    std::fprintf(stderr, "TRN2 worlds: %s\n", text.c_str());
}

// Makes the element visible whatever its hide counter (the counter ends at 0).
inline void WorldsShow(PexaElement* element)
{
    while (element->GetHideCounter() > 0)
        element->Hide(false);
    while (element->GetHideCounter() < 0)
        element->Hide(true);
}
