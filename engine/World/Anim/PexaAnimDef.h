// An animation definition: a resource-database object of class 'Aabs' holding numbered
// sequences of frames. The definition owns its frames.
//
// Chunk data (big-endian): 0 (ignored when read), the sequence count, then per sequence its
// frame count followed by the data of each of its frames. Sequences are only made when a frame
// needs them, so trailing empty sequences do not come back from a read.
//
// The modified flag is left to whoever edits a definition (SetModified before it is saved).
#pragma once

#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class PexaAnimFrame;
class PexaStream;

constexpr uint32_t kPexaAnimDefClassID = PexaFourCC("Aabs");

struct PexaAnimSequence {
    int32_t number = 0;                 // the index asked for when the sequence was made
    std::list<PexaAnimFrame*> frames;   // in play order
    int32_t frameCount = 0;
};

class PexaAnimDef : public PexaDBObject {
public:
    // The least a frame takes in the chunk data, and what a sequence's frame count takes.
    static constexpr int32_t kFrameDataSize = 24;
    static constexpr int32_t kCountSize = 4;

    PexaAnimDef();
    // Saves the definition when it is linked and modified, then deletes its frames.
    ~PexaAnimDef() override;

    // The class-registry creator for 'Aabs'.
    static PexaDBObject* Create();

    uint32_t GetClassID() const override;
    // 60 bytes.
    int32_t GetMemorySize() const override;

    // Clears the definition, then reads the chunk data. A sequence or frame count that is
    // negative, or larger than the bytes left in the stream could hold, throws code 4 ("Bad
    // format"); data that ends early throws code 3. What was read before a failure stays.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    // Deletes every frame of every sequence, then the sequences.
    virtual void ClearSequences();
    // Appends empty sequences until there are `count` (none below 0); deletes the last ones,
    // frames first, while there are more.
    virtual void SetSequenceCount(int32_t count);
    // A new frame of the definition's kind, attached at the end of sequence `sequence`.
    virtual PexaAnimFrame* NewFrame(int32_t sequence);

    // The sequence at `index`, appending empty sequences up to it first. A negative index
    // throws code 3 ("Out of range").
    PexaAnimSequence* GetSequence(int32_t index);
    // The sequence at `index`, or null when there is none.
    PexaAnimSequence* FindSequence(int32_t index) const;
    int32_t GetSequenceCount() const { return static_cast<int32_t>(fSequences.size()); }
    // Frames over all sequences.
    int32_t GetTotalFrameCount() const { return fTotalFrames; }

private:
    friend class PexaAnimFrame;

    void DeleteFrames(PexaAnimSequence& sequence);

    std::vector<std::unique_ptr<PexaAnimSequence>> fSequences;
    int32_t fTotalFrames = 0;
};
