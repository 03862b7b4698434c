/*
 * Stores frames in numbered sequences and moves them to and from chunk data. Frames enter through
 * PexaAnimFrame::Attach, which asks GetSequence for the list and raises both the sequence's and
 * the definition's frame counts. Sequences sit behind unique_ptr, so pointers to them, and the
 * list iterators the frames keep, survive growth of the vector.
 */
#include "engine/World/Anim/PexaAnimDef.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaStream.h"
#include "engine/World/Anim/PexaAnimFrame.h"

#include <new>

namespace {

constexpr int32_t kMemorySize = 60;

// Bytes between the stream's position and its end.
int64_t BytesLeft(PexaStream& stream)
{
    int64_t left = int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
    return left > 0 ? left : 0;
}

}  // namespace

PexaAnimDef::PexaAnimDef()
{
    fClassID = kPexaAnimDefClassID;
}

PexaAnimDef::~PexaAnimDef()
{
    try {
        // Must come before ClearSequences, which leaves nothing to store.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    ClearSequences();
}

PexaDBObject* PexaAnimDef::Create()
{
    return new (std::nothrow) PexaAnimDef();
}

uint32_t PexaAnimDef::GetClassID() const
{
    return kPexaAnimDefClassID;
}

int32_t PexaAnimDef::GetMemorySize() const
{
    return kMemorySize;
}

void PexaAnimDef::DeleteFrames(PexaAnimSequence& sequence)
{
    std::list<PexaAnimFrame*> frames;
    // The list is emptied and the counts are settled before a frame is deleted. With fDefinition
    // null, the frame's destructor finds nothing to detach, so the counts are not lowered twice.
    frames.swap(sequence.frames);
    fTotalFrames -= sequence.frameCount;
    sequence.frameCount = 0;
    for (PexaAnimFrame* frame : frames) {
        // Already out of the list: the frame must not detach itself again.
        frame->fDefinition = nullptr;
        delete frame;
    }
}

void PexaAnimDef::ClearSequences()
{
    for (auto& sequence : fSequences)
        DeleteFrames(*sequence);
    fSequences.clear();
    fTotalFrames = 0;
}

void PexaAnimDef::SetSequenceCount(int32_t count)
{
    if (count < 0)
        count = 0;
    while (GetSequenceCount() < count) {
        auto sequence = std::make_unique<PexaAnimSequence>();
        sequence->number = GetSequenceCount();
        fSequences.push_back(std::move(sequence));
    }
    while (GetSequenceCount() > count) {
        DeleteFrames(*fSequences.back());
        fSequences.pop_back();
    }
}

PexaAnimSequence* PexaAnimDef::GetSequence(int32_t index)
{
    if (index < 0)
        PEXA_THROW(kPexaErrOutOfRange);
    while (GetSequenceCount() <= index) {
        auto sequence = std::make_unique<PexaAnimSequence>();
        sequence->number = index;
        fSequences.push_back(std::move(sequence));
    }
    return fSequences[size_t(index)].get();
}

PexaAnimSequence* PexaAnimDef::FindSequence(int32_t index) const
{
    if (index < 0 || index >= GetSequenceCount())
        return nullptr;
    return fSequences[size_t(index)].get();
}

PexaAnimFrame* PexaAnimDef::NewFrame(int32_t sequence)
{
    auto* frame = new PexaAnimFrame();
    try {
        // Attach throws for a negative index; the frame then has no owner and must be deleted
        // here.
        frame->Attach(this, sequence);
    } catch (...) {
        delete frame;
        throw;
    }
    return frame;
}

void PexaAnimDef::ReadClassData(PexaStream& stream)
{
    ClearSequences();
    BeginRead(stream);
    int32_t ignored = 0;
    int32_t sequenceCount = 0;
    stream >> ignored >> sequenceCount;
    // The product is taken in 64 bits so that a huge count cannot wrap round and pass. With 10
    // bytes left, at most 2 sequences are accepted.
    if (sequenceCount < 0 || int64_t(sequenceCount) * kCountSize > BytesLeft(stream))
        PEXA_THROW(kPexaErrBadFormat);
    for (int32_t i = 0; i < sequenceCount; ++i) {
        int32_t frameCount = 0;
        stream >> frameCount;
        // Tested before a frame is allocated: 100 bytes left admit at most 4 frames.
        if (frameCount < 0 || int64_t(frameCount) * kFrameDataSize > BytesLeft(stream))
            PEXA_THROW(kPexaErrBadFormat);
        for (int32_t f = 0; f < frameCount; ++f) {
            // The definition owns the frame before its data is read, so a read that throws leaks
            // nothing: ClearSequences deletes the frame later.
            PexaAnimFrame* frame = NewFrame(i);
            frame->ReadClassData(stream);
        }
    }
}

void PexaAnimDef::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    stream << int32_t(0) << GetSequenceCount();
    for (auto& sequence : fSequences) {
        // The reader relies on this count to find the next sequence, so it must equal the length
        // of the list.
        stream << sequence->frameCount;
        for (PexaAnimFrame* frame : sequence->frames)
            frame->WriteClassData(stream);
    }
}
