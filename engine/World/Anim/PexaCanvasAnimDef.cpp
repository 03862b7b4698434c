/*
 * Supplies an animation definition whose frames are canvas frames: it tags itself with its class
 * ID, derives its memory figure from the frame count and makes frames already attached to a
 * sequence.
 */
#include "engine/World/Anim/PexaCanvasAnimDef.h"

#include "engine/World/Anim/PexaCanvasAnimFrame.h"

#include <cstdint>
#include <new>

namespace {

constexpr int32_t kMemorySize = 60;
constexpr int32_t kFrameMemorySize = 44;

}  // namespace

PexaCanvasAnimDef::PexaCanvasAnimDef()
{
    fClassID = kPexaCanvasAnimDefClassID;
}

PexaCanvasAnimDef::~PexaCanvasAnimDef() = default;

PexaDBObject* PexaCanvasAnimDef::Create()
{
    return new (std::nothrow) PexaCanvasAnimDef();
}

uint32_t PexaCanvasAnimDef::GetClassID() const
{
    return kPexaCanvasAnimDefClassID;
}

int32_t PexaCanvasAnimDef::GetMemorySize() const
{
    // Summed in 64 bits and capped at INT32_MAX; 3 frames give 60 + 3 * 44 = 192.
    int64_t size = kMemorySize + int64_t(kFrameMemorySize) * GetTotalFrameCount();
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

PexaAnimFrame* PexaCanvasAnimDef::NewFrame(int32_t sequence)
{
    auto* frame = new PexaCanvasAnimFrame();
    try {
        frame->Attach(this, sequence);
    } catch (...) {
        // When Attach throws, no caller has the frame yet, so it is freed here.
        delete frame;
        throw;
    }
    return frame;
}
