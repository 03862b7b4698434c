/*
 * Checks how an animation definition whose frames show canvases shares those canvases and keeps
 * them in a database. Each frame holds one lock on its canvas, so the lock count is the main thing
 * watched as frames are set, deleted, stored and purged. The tests follow a definition from frames
 * built in memory, through its exact byte form and a second database on the same stream, to
 * references that can't be resolved to a canvas.
 */
#include "engine/World/Anim/PexaCanvasAnimDef.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/Anim/PexaCanvasAnimFrame.h"
#include "tests/engine/World/Anim/AnimTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace AnimTest;

namespace {

class PexaCanvasAnimDefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Class registration is shared by all databases, so each test starts from an empty table
        // and TearDown leaves it empty again.
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaAnimDefClassID, PexaAnimDef::Create, 0);
        PexaDataBase::RegisterClass(kPexaCanvasAnimDefClassID, PexaCanvasAnimDef::Create, 0);
        PexaDataBase::SetMemoryBudget(0);
    }
    void TearDown() override { PexaDataBase::UnregisterAllClasses(); }

    // Every call builds a new database over the same stream, so a later one reads what an earlier
    // one stored.
    std::unique_ptr<PexaDataBase> Open() { return std::make_unique<PexaDataBase>(&file); }

    PexaMemoryStream file;
};

}  // namespace

TEST_F(PexaCanvasAnimDefTest, FramesHoldTheirCanvases)
{
    PexaCanvasAnimDef def;
    EXPECT_EQ(def.GetClassID(), kPexaCanvasAnimDefClassID);
    EXPECT_EQ(def.GetMemorySize(), 60);
    PexaCanvas canvas;
    auto* a = dynamic_cast<PexaCanvasAnimFrame*>(def.NewFrame(0));
    auto* b = dynamic_cast<PexaCanvasAnimFrame*>(def.NewFrame(1));
    ASSERT_TRUE(a && b);
    // Frames count towards the definition's size: 60 + 2 * 44 = 148 here, and 104 once one is
    // deleted.
    EXPECT_EQ(def.GetMemorySize(), 60 + 2 * 44);
    a->SetCanvas(&canvas);
    b->SetCanvas(&canvas);
    // Setting the canvas a frame already has must not add a lock: two frames give 2, not 3.
    a->SetCanvas(&canvas);
    EXPECT_EQ(canvas.PexaDBObject::GetLockCount(), 2);
    delete b;
    EXPECT_EQ(canvas.PexaDBObject::GetLockCount(), 1);
    EXPECT_EQ(def.GetMemorySize(), 60 + 44);
    // The canvas is declared after the definition and so destroyed first; the last frame has to
    // release it before that.
    def.ClearSequences();
    EXPECT_EQ(canvas.PexaDBObject::GetLockCount(), 0);
}

TEST_F(PexaCanvasAnimDefTest, StoredWithCanvasReferences)
{
    {
        auto db = Open();
        auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateById(kPexaCanvasClassID, 7));
        canvas->SetSize(2, 3, nullptr);
        canvas->SetModified();
        auto* def = dynamic_cast<PexaCanvasAnimDef*>(db->GetOrCreateById(kPexaCanvasAnimDefClassID, 1));
        ASSERT_NE(def, nullptr);
        for (int i = 0; i < 3; ++i) {
            auto* frame = static_cast<PexaCanvasAnimFrame*>(def->NewFrame(0));
            frame->SetRate(float(10 + i));
            if (i < 2)
                frame->SetCanvas(canvas);
        }
        // One lock comes from GetOrCreateById and one from each of the two frames with a canvas.
        EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 3);

        // The chunk form: each frame's data, then its reference (present, class, id).
        PexaMemoryStream out;
        out.SetTag(def);
        def->WriteClassData(out);
        Bytes expected;
        Put32(expected, 0);
        Put32(expected, 1);
        Put32(expected, 3);
        for (int i = 0; i < 3; ++i) {
            // The duration follows from the rate: 10 frames a second give 1000 / 10 = 100 ms.
            PutFrame(expected, 0, 0, 0, 1, 1000.0f / float(10 + i), float(10 + i));
            if (i < 2) {
                Put16(expected, 1);
                Put32(expected, kPexaCanvasClassID);
                Put32(expected, 7);
            } else {
                // An absent reference is the 16-bit 0 alone, with no class or id after it.
                Put16(expected, 0);
            }
        }
        EXPECT_EQ(Contents(out), expected);

        def->SetModified();
        def->Unlock();
        canvas->PexaDBObject::Unlock();
    }
    auto db = Open();
    auto* def = dynamic_cast<PexaCanvasAnimDef*>(db->GetOrCreateById(kPexaCanvasAnimDefClassID, 1));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->GetTotalFrameCount(), 3);
    auto* first = static_cast<PexaCanvasAnimFrame*>(FrameOf(*def, 0, 0));
    auto* second = static_cast<PexaCanvasAnimFrame*>(FrameOf(*def, 0, 1));
    auto* third = static_cast<PexaCanvasAnimFrame*>(FrameOf(*def, 0, 2));
    ASSERT_NE(first->GetCanvas(), nullptr);
    EXPECT_EQ(first->GetCanvas(), second->GetCanvas());
    EXPECT_EQ(third->GetCanvas(), nullptr);
    EXPECT_EQ(first->GetCanvas()->GetWidth(), 2);
    EXPECT_EQ(first->GetCanvas()->GetHeight(), 3);
    // Nobody fetched the canvas directly this time, so only the two frames' locks remain.
    EXPECT_EQ(first->GetCanvas()->PexaDBObject::GetLockCount(), 2);
    EXPECT_FLOAT_EQ(third->GetRate(), 12.0f);
    // Taken now because the frame that leads to the canvas goes with its definition.
    PexaCanvas* canvas = first->GetCanvas();
    def->Unlock();
    db->PurgeUnlocked(0);  // the definition goes, releasing the canvas
    EXPECT_FALSE(db->IsLoaded(kPexaCanvasAnimDefClassID, 1));
    ASSERT_TRUE(db->IsLoaded(kPexaCanvasClassID, 7));
    EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 0);
}

TEST_F(PexaCanvasAnimDefTest, AReferenceToAnotherClassGivesNoCanvas)
{
    auto db = Open();
    auto* plain = db->GetOrCreateById(kPexaAnimDefClassID, 3);
    auto* def = static_cast<PexaCanvasAnimDef*>(db->GetOrCreateById(kPexaCanvasAnimDefClassID, 1));
    Bytes data;
    Put32(data, 0);
    Put32(data, 1);
    Put32(data, 2);
    PutFrame(data, 0, 0, 0, 1, 40, 25);
    Put16(data, 1);
    // This object exists but is a plain definition, not a canvas.
    Put32(data, kPexaAnimDefClassID);
    Put32(data, 3);
    PutFrame(data, 0, 0, 0, 1, 40, 25);
    Put16(data, 1);
    Put32(data, kPexaCanvasClassID);
    Put32(data, 99);  // no such chunk
    PexaMemoryStream in;
    Fill(in, data);
    db->ReadObject(in, def);
    // Both frames arrive, so an unusable reference neither stops the read nor shifts the data
    // after it.
    ASSERT_EQ(def->GetTotalFrameCount(), 2);
    EXPECT_EQ(static_cast<PexaCanvasAnimFrame*>(FrameOf(*def, 0, 0))->GetCanvas(), nullptr);
    EXPECT_EQ(static_cast<PexaCanvasAnimFrame*>(FrameOf(*def, 0, 1))->GetCanvas(), nullptr);
    EXPECT_EQ(plain->GetLockCount(), 1);  // only the lock taken above
    def->Unlock();
    plain->Unlock();
}
