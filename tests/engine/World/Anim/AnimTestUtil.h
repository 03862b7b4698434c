// Small helpers shared by the animation tests.
#pragma once

#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/Anim/PexaAnimDef.h"
#include "engine/World/Anim/PexaAnimFrame.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace AnimTest {

using Bytes = std::vector<uint8_t>;

// Adds one sequence of frames with these durations (milliseconds) to the definition.
inline void AddSequence(PexaAnimDef& def, int32_t sequence, std::initializer_list<float> durations)
{
    // NewFrame makes missing sequences itself, so an empty list of durations leaves the definition
    // unchanged.
    for (float d : durations)
        def.NewFrame(sequence)->SetDuration(d);
}

// Returns null for a sequence that does not exist or a position outside it, so a test that expects
// a frame must be sure of both.
inline PexaAnimFrame* FrameOf(PexaAnimDef& def, int32_t sequence, int32_t position)
{
    PexaAnimSequence* s = def.FindSequence(sequence);
    if (!s || position < 0 || position >= int32_t(s->frames.size()))
        return nullptr;
    auto it = s->frames.begin();
    std::advance(it, position);
    return *it;
}

// Leaves the position at the end of the stream; seek back before reading from it again.
inline Bytes Contents(PexaMemoryStream& stream)
{
    stream.Flush();
    Bytes out(size_t(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    if (!out.empty())
        stream.Read(out.data(), int32_t(out.size()));
    return out;
}

// Rewinds after writing, so that a reader starts at the first byte.
inline void Fill(PexaMemoryStream& stream, const Bytes& bytes)
{
    if (!bytes.empty())
        stream.Write(bytes.data(), int32_t(bytes.size()));
    stream.Seek(0, kPexaSeekStart);
}

// Big-endian building blocks of hand-written chunk data.
inline void Put32(Bytes& b, uint32_t v)
{
    // Shifts of 24, 16, 8 and 0 put the high byte first: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}
inline void PutFloat(Bytes& b, float f)
{
    uint32_t v;
    static_assert(sizeof v == sizeof f);
    // Copies the bit pattern and does not convert the number: 1.5f becomes 0x3FC00000.
    __builtin_memcpy(&v, &f, sizeof v);
    Put32(b, v);
}
inline void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// One frame's 24 bytes.
inline void PutFrame(Bytes& b, float x, float y, float z, int32_t steps, float duration, float rate)
{
    // Six values of four bytes each; their order is part of the stored form.
    PutFloat(b, x);
    PutFloat(b, y);
    PutFloat(b, z);
    Put32(b, uint32_t(steps));
    PutFloat(b, duration);
    PutFloat(b, rate);
}

}  // namespace AnimTest
