// Reads arbitrary bytes as the content of an 'Aabs' or 'Acnv' animation chunk (the first byte
// chooses the class and how a player runs over it; canvas references resolve against a small
// resource database), then plays the definition, writes it back and reads that again.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/Anim/PexaAnim.h"
#include "engine/World/Anim/PexaAnimDef.h"
#include "engine/World/Anim/PexaAnimFrame.h"
#include "engine/World/Anim/PexaCanvasAnimDef.h"
#include "engine/World/Anim/PexaCanvasAnimFrame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct World {
    PexaMemoryStream file;
    PexaDataBase* db = nullptr;
    PexaCanvas* canvas = nullptr;
    PexaAnimDef* plain = nullptr;
    PexaAnimDef* withCanvases = nullptr;

    World()
    {
        PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaAnimDefClassID, PexaAnimDef::Create, 0);
        PexaDataBase::RegisterClass(kPexaCanvasAnimDefClassID, PexaCanvasAnimDef::Create, 0);
        db = new PexaDataBase(&file);
        PexaDataBase::SetMemoryBudget(0);
        canvas = static_cast<PexaCanvas*>(db->GetOrCreateById(kPexaCanvasClassID, 1));
        canvas->SetSize(2, 2, nullptr);
        plain = static_cast<PexaAnimDef*>(db->GetOrCreateById(kPexaAnimDefClassID, 2));
        withCanvases = static_cast<PexaAnimDef*>(db->GetOrCreateById(kPexaCanvasAnimDefClassID, 3));
    }
};

World& TheWorld()
{
    static World* world = new World();
    return *world;
}

// A player is never left on a frame outside its definition's current sequence.
void CheckPlayer(PexaAnim& anim, PexaAnimDef* def)
{
    PexaAnimFrame* current = anim.GetCurrentFrame();
    if (!current)
        return;
    if (current->GetDefinition() != def || current->GetSequenceIndex() != anim.GetSequenceIndex())
        __builtin_trap();
    PexaAnimSequence* seq = def->FindSequence(anim.GetSequenceIndex());
    if (!seq || anim.FrameIndex() >= seq->frameCount)
        __builtin_trap();
    PexaAnimFrame* next = anim.GetNextFrame();
    if (next && next->GetDefinition() != def)
        __builtin_trap();
}

void Play(PexaAnimDef* def, uint8_t control)
{
    static const float kElapsed[] = {0.0f, 16.0f, 40.0f, 1e6f, 1e-3f, 33.3f, 250.0f, 3e9f};
    PexaAnim anim;
    anim.SetAnimDef(def);
    anim.SetLoop(control & 0x02);
    anim.SetPingPong(control & 0x04);
    anim.SetBackward(control & 0x08);
    anim.SetTimeBased(!(control & 0x10));
    anim.SetSequence(control >> 5, control & 0x01);
    for (int i = 0; i < 40; ++i) {
        anim.Step(kElapsed[(i + control) % 8]);
        CheckPlayer(anim, def);
        switch ((i * 7 + control) % 11) {
        case 0:
            anim.Advance(i & 1);
            break;
        case 1:
            anim.SetFrameIndex(i % 5, (i * 3) % 7);
            break;
        case 2:
            anim.SetSequence(i % 4, i & 2);
            break;
        case 3:
            anim.Pause(true);
            anim.Step(100.0f);
            anim.Pause(false);
            break;
        case 4:
            anim.Restart();
            break;
        case 5:
            anim.SetFrame(anim.GetNextFrame());
            break;
        default:
            break;
        }
        CheckPlayer(anim, def);
    }
    anim.SetAnimDef(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    World& w = TheWorld();
    const uint8_t control = data[0];
    PexaAnimDef* def = (control & 0x80) ? w.withCanvases : w.plain;
    PexaMemoryStream in;
    if (size > 1)
        in.Write(data + 1, int32_t(size - 1));
    in.Seek(0, kPexaSeekStart);
    try {
        w.db->ReadObject(in, def);
    } catch (const PexaError&) {
        // What was read before the failure stays, and is played below.
    }
    Play(def, control);

    // What is written is always well-formed and reads back as the same frames.
    std::vector<bool> canvases;
    for (int32_t i = 0; i < def->GetSequenceCount(); ++i)
        for (PexaAnimFrame* f : def->FindSequence(i)->frames) {
            auto* cf = dynamic_cast<PexaCanvasAnimFrame*>(f);
            canvases.push_back(cf && cf->GetCanvas());
        }
    PexaMemoryStream out;
    out.SetTag(def);
    def->WriteClassData(out);
    out.SetTag(nullptr);
    out.Flush();
    out.Seek(0, kPexaSeekStart);
    try {
        w.db->ReadObject(out, def);
    } catch (const PexaError&) {
        __builtin_trap();
    }
    size_t at = 0;
    for (int32_t i = 0; i < def->GetSequenceCount(); ++i)
        for (PexaAnimFrame* f : def->FindSequence(i)->frames) {
            auto* cf = dynamic_cast<PexaCanvasAnimFrame*>(f);
            if (at >= canvases.size() || canvases[at++] != bool(cf && cf->GetCanvas()))
                __builtin_trap();
        }
    if (at != canvases.size())
        __builtin_trap();
    if (def->GetMemorySize() < 60)
        __builtin_trap();

    // Letting go of the frames gives back every canvas lock they took.
    w.plain->ClearSequences();
    w.withCanvases->ClearSequences();
    if (w.canvas->PexaDBObject::GetLockCount() != 1)
        __builtin_trap();
    return 0;
}
