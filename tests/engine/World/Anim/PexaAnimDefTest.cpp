/*
 * Tests animation definitions, their numbered sequences and the frames in them, first as objects
 * in memory and then as chunk data. The object tests follow frames as they are made, moved,
 * detached and deleted, and check that the counts keep up. The chunk tests build the bytes by
 * hand, so that writing and reading are each checked against a fixed form and not just against
 * each other. Damaged counts must end in an error code.
 */
#include "engine/World/Anim/PexaAnimDef.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/Anim/PexaAnimFrame.h"
#include "tests/engine/World/Anim/AnimTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace AnimTest;

namespace {

// Reads the data into a fresh definition and returns the code of the PexaError thrown, or 0 when
// the read succeeds. Tables can thus list good and bad data together.
int32_t ReadError(const Bytes& data)
{
    PexaMemoryStream in;
    Fill(in, data);
    PexaAnimDef def;
    try {
        def.ReadClassData(in);
    } catch (const PexaError& e) {
        return e.code;
    }
    return 0;
}

}  // namespace

TEST(PexaAnimFrame, DefaultsAndRate)
{
    PexaAnimFrame frame;
    EXPECT_EQ(frame.GetDefinition(), nullptr);
    EXPECT_EQ(frame.GetStepCount(), 1);
    EXPECT_FLOAT_EQ(frame.GetDuration(), 40.0f);
    EXPECT_EQ(frame.GetOffsetX(), 0.0f);

    struct Case {
        float rate;
        float duration;
    } cases[] = {{0.0f, 0.0f}, {25.0f, 40.0f}, {10.0f, 100.0f}, {1000.0f, 1.0f}};
    // The duration is 1000 divided by the rate: 25 gives 40 and 10 gives 100. A rate of 0 gives a
    // duration of 0 in place of a division by zero.
    for (const Case& c : cases) {
        frame.SetRate(c.rate);
        EXPECT_FLOAT_EQ(frame.GetRate(), c.rate);
        EXPECT_FLOAT_EQ(frame.GetDuration(), c.duration) << "rate " << c.rate;
    }
}

TEST(PexaAnimDef, FramesJoinAndLeaveSequences)
{
    PexaAnimDef def;
    EXPECT_EQ(def.GetClassID(), kPexaAnimDefClassID);
    EXPECT_EQ(def.GetMemorySize(), 60);

    // A frame of sequence 2 makes the two sequences before it.
    PexaAnimFrame* a = def.NewFrame(2);
    EXPECT_EQ(def.GetSequenceCount(), 3);
    // Sequence 1 was made only to fill the gap below index 2 and carries the number 2, so number
    // cannot be relied on as a sequence's own index.
    EXPECT_EQ(def.FindSequence(1)->number, 2);  // the index asked for
    EXPECT_EQ(def.FindSequence(2)->frameCount, 1);
    EXPECT_EQ(a->GetDefinition(), &def);
    EXPECT_EQ(a->GetSequenceIndex(), 2);

    PexaAnimFrame* b = def.NewFrame(2);
    PexaAnimFrame* c = def.NewFrame(0);
    EXPECT_EQ(def.GetTotalFrameCount(), 3);

    // Moving a frame to another sequence leaves the first.
    b->Attach(&def, 0);
    EXPECT_EQ(def.FindSequence(2)->frameCount, 1);
    EXPECT_EQ(def.FindSequence(0)->frameCount, 2);
    // A moved frame goes to the end of its new sequence: c was there first, so b comes second.
    EXPECT_EQ(FrameOf(def, 0, 0), c);
    EXPECT_EQ(FrameOf(def, 0, 1), b);

    // The result is 1 when the frame left a sequence and 0 when it was in none, so detaching twice
    // does no harm.
    EXPECT_EQ(b->Detach(), 1);
    EXPECT_EQ(b->GetDefinition(), nullptr);
    EXPECT_EQ(b->Detach(), 0);
    // A detached frame no longer belongs to the definition, so the test has to delete it.
    delete b;
    EXPECT_EQ(def.GetTotalFrameCount(), 2);

    // A frame deleted by its owner leaves its sequence.
    delete c;
    // The frame's destructor takes it out of the list; otherwise the sequence would keep a pointer
    // to a deleted frame.
    EXPECT_EQ(def.FindSequence(0)->frameCount, 0);
    EXPECT_TRUE(def.FindSequence(0)->frames.empty());

    // Shrinking deletes the last sequences with their frames; growing appends empty ones.
    def.SetSequenceCount(2);
    EXPECT_EQ(def.GetSequenceCount(), 2);
    // Frame a was in sequence 2 and has been deleted with it, so the pointer must not be used from
    // here on.
    EXPECT_EQ(def.GetTotalFrameCount(), 0);
    def.SetSequenceCount(4);
    EXPECT_EQ(def.GetSequenceCount(), 4);
    EXPECT_EQ(def.FindSequence(3)->number, 3);
    // FindSequence answers an index outside the range with null, whereas GetSequence below throws
    // for a negative one.
    EXPECT_EQ(def.FindSequence(4), nullptr);
    EXPECT_EQ(def.FindSequence(-1), nullptr);

    try {
        def.GetSequence(-1);
        FAIL() << "a negative sequence index was accepted";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOutOfRange);
    }

    def.NewFrame(1);
    def.ClearSequences();
    EXPECT_EQ(def.GetSequenceCount(), 0);
    EXPECT_EQ(def.GetTotalFrameCount(), 0);
}

TEST(PexaAnimDef, ChunkDataMatchesTheHandWrittenForm)
{
    // Sequence 0: two frames; sequence 1: none; sequence 2: one frame.
    Bytes expected;
    // The form is a zero, the sequence count, then for each sequence its frame count followed by
    // its frames. Here that makes 8 + (4 + 48) + 4 + (4 + 24) = 92 bytes.
    Put32(expected, 0);
    Put32(expected, 3);
    Put32(expected, 2);
    PutFrame(expected, 1.5f, -2.0f, 0.25f, 3, 40.0f, 25.0f);
    // A new frame has zero offsets and one step; setting its rate to 0 also turns the default
    // duration of 40 into 0.
    PutFrame(expected, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f);
    Put32(expected, 0);
    Put32(expected, 1);
    PutFrame(expected, 7.0f, 8.0f, 9.0f, 2, 100.0f, 10.0f);

    PexaAnimDef def;
    PexaAnimFrame* f = def.NewFrame(0);
    f->SetOffset(1.5f, -2.0f, 0.25f);
    f->SetStepCount(3);
    f->SetRate(25.0f);
    def.NewFrame(0)->SetRate(0.0f);
    // Asking for index 2 also makes sequence 1, which is written as a frame count of 0.
    f = def.NewFrame(2);
    f->SetOffset(7.0f, 8.0f, 9.0f);
    f->SetStepCount(2);
    f->SetRate(10.0f);

    PexaMemoryStream out;
    def.WriteClassData(out);
    EXPECT_EQ(Contents(out), expected);

    PexaMemoryStream in;
    Fill(in, expected);
    PexaAnimDef back;
    back.NewFrame(5);  // cleared by the read
    back.ReadClassData(in);
    // Stops the test on a wrong count, since the lines below use the found sequences and frames
    // without a null check.
    ASSERT_EQ(back.GetSequenceCount(), 3);
    EXPECT_EQ(back.GetTotalFrameCount(), 3);
    EXPECT_EQ(back.FindSequence(1)->frameCount, 0);
    PexaAnimFrame* g = FrameOf(back, 0, 0);
    EXPECT_EQ(g->GetOffsetX(), 1.5f);
    EXPECT_EQ(g->GetOffsetY(), -2.0f);
    EXPECT_EQ(g->GetOffsetZ(), 0.25f);
    EXPECT_EQ(g->GetStepCount(), 3);
    EXPECT_EQ(g->GetDuration(), 40.0f);
    EXPECT_EQ(g->GetRate(), 25.0f);
    EXPECT_EQ(FrameOf(back, 2, 0)->GetDuration(), 100.0f);

    // Writing the loaded definition again shows that the read lost nothing, the empty middle
    // sequence included.
    PexaMemoryStream again;
    back.WriteClassData(again);
    EXPECT_EQ(Contents(again), expected);
}

TEST(PexaAnimDef, TrailingEmptySequencesAreNotMadeByARead)
{
    Bytes data;
    Put32(data, 0);
    Put32(data, 4);
    Put32(data, 1);
    PutFrame(data, 0, 0, 0, 1, 40, 25);
    Put32(data, 1);
    PutFrame(data, 0, 0, 0, 1, 40, 25);
    Put32(data, 0);
    Put32(data, 0);
    PexaMemoryStream in;
    Fill(in, data);
    PexaAnimDef def;
    def.ReadClassData(in);
    // The data names four sequences, but the last two have no frames. The empty one in the test
    // above does exist after its read, because a later sequence there has a frame.
    EXPECT_EQ(def.GetSequenceCount(), 2);
    EXPECT_EQ(def.GetTotalFrameCount(), 2);
}

TEST(PexaAnimDef, CountsAreBoundedByTheData)
{
    auto header = [](int32_t sequences) {
        Bytes b;
        Put32(b, 0);
        Put32(b, uint32_t(sequences));
        return b;
    };
    struct Case {
        const char* name;
        Bytes data;
        int32_t code;
    };
    std::vector<Case> cases;
    // With no bytes at all the first read already runs past the end, hence a different code from
    // the bad counts below.
    cases.push_back({"empty", {}, kPexaErrOutOfRange});
    cases.push_back({"no sequences", header(0), 0});
    cases.push_back({"negative sequence count", header(-1), kPexaErrBadFormat});
    cases.push_back({"huge sequence count", header(0x7FFFFFFF), kPexaErrBadFormat});
    {
        // Two sequences need at least two frame counts, eight bytes, and only four follow.
        Bytes b = header(2);
        Put32(b, 0);
        cases.push_back({"sequence count past the data", b, kPexaErrBadFormat});
    }
    {
        Bytes b = header(1);
        // Read as a signed number this is -1.
        Put32(b, 0xFFFFFFFF);
        cases.push_back({"negative frame count", b, kPexaErrBadFormat});
    }
    {
        Bytes b = header(1);
        // 0x10000000 frames of 24 bytes come to 0x180000000, which does not fit in 32 bits. A
        // product cut to 32 bits would be negative when signed and could pass a check against the
        // bytes left.
        Put32(b, 0x10000000);
        PutFrame(b, 0, 0, 0, 1, 40, 25);
        cases.push_back({"huge frame count", b, kPexaErrBadFormat});
    }
    {
        Bytes b = header(1);
        // Two frames need 48 bytes and only 24 follow.
        Put32(b, 2);
        PutFrame(b, 0, 0, 0, 1, 40, 25);
        cases.push_back({"frame count past the data", b, kPexaErrBadFormat});
    }
    {
        Bytes b = header(1);
        Put32(b, 1);
        PutFrame(b, 0, 0, 0, 1, 40, 25);
        // Leaves 23 of the frame's 24 bytes, the smallest possible shortage.
        b.pop_back();
        cases.push_back({"frame cut short", b, kPexaErrBadFormat});
    }
    {
        // The counterpart of the case above: data that ends exactly with the last frame must be
        // accepted, so the bound may not be one too strict.
        Bytes b = header(1);
        Put32(b, 1);
        PutFrame(b, 0, 0, 0, 1, 40, 25);
        cases.push_back({"exact", b, 0});
    }
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.data), c.code) << c.name;
}
