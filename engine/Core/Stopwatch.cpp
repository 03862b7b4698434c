/*
 * Measures elapsed milliseconds on the wrapping system tick count, holding a stored reading while
 * stopped or frozen.
 */
#include "engine/Core/Stopwatch.h"

#include "platform/win32/Kernel32Time.h"

uint32_t PexaGetMilliseconds()
{
    return GetTickCount();
}

uint32_t Stopwatch::Elapsed() const
{
    if (stopped || frozen)
        return value;
    // Unsigned arithmetic survives a clock wrap: start 0xFFFFFFF0, clock 0x10 and offset 0 give
    // 32.
    return PexaGetMilliseconds() + static_cast<uint32_t>(offset) - start;
}

void Stopwatch::Stop()
{
    if (stopped)
        return;
    value = Elapsed();
    stopped = true;
}

void Stopwatch::Restart(int32_t newOffset)
{
    Stop();
    offset = newOffset;
    start = PexaGetMilliseconds();
    stopped = false;
}

uint32_t Stopwatch::Freeze()
{
    if (!frozen) {
        value = Elapsed();
        frozen = true;
    }
    return value;
}
