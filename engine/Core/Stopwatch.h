// The engine's millisecond clock and the stopwatch value that every delay is measured with.
#pragma once

#include <cstdint>

// Milliseconds from the system tick count (unsigned, wrapping); the only time source.
uint32_t PexaGetMilliseconds();

// A plain value embedded in its owner. A new stopwatch is stopped and reads 0.
struct Stopwatch {
    uint32_t start = 0;   // clock reading at the last restart
    uint32_t value = 0;   // the reading held while stopped or frozen
    int32_t offset = 0;   // added to the running time
    bool stopped = true;
    bool frozen = false;

    // value while stopped or frozen, else clock + offset - start (wrapping).
    uint32_t Elapsed() const;
    // Holds the current reading; a stopped stopwatch is left alone.
    void Stop();
    // Stops, then runs again from the given offset; the frozen flag is kept.
    void Restart(int32_t newOffset = 0);
    // Fixes the reading until Unfreeze (the reading is taken once, unless already frozen).
    uint32_t Freeze();
    void Unfreeze() { frozen = false; }
};
