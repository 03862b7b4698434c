// Reads arbitrary bytes as the class data of an element tree: the first byte chooses the root
// (an element, or a world with two viewports whose top-level elements join them), the rest is
// the chunk. A tree that reads, or that keeps the children read before one of an unknown
// class, must write back to bytes that read into the same tree; a tree that fails otherwise
// must be left without children. Either way the tree is rendered in both passes.
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaElementViewport.h"
#include "engine/World/PexaElementWorld.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class FuzzViewport : public PexaElementViewport {};

class FuzzWorld : public PexaElementWorld {
public:
    ~FuzzWorld() override { DeleteChildren(); }
    int32_t CountViewports() const override { return 2; }
    PexaElementViewport* GetViewport(int32_t index) const override
    {
        return index == 0 ? viewports[0] : index == 1 ? viewports[1] : nullptr;
    }
    PexaElementViewport* viewports[2] = {nullptr, nullptr};
};

class FuzzPipeline : public PexaRenderPipeline {
public:
    int32_t GetKind() override { return 0; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = PexaRect{0, 0, 641, 480};
        return out;
    }
    PexaPickRecord* GetPickMode() override { return nullptr; }
};

using FuzzSupport::ReadTree;
using FuzzSupport::Remembered;
using FuzzSupport::TreeRead;
using FuzzSupport::Written;

void RenderAll(PexaElementContainer& tree)
{
    FuzzPipeline pipeline;
    PexaMatrix ortho;
    ortho.kind = kPexaMatrixScaleTranslation;
    const PexaMatrix identity;
    for (PexaElement* top : tree.GetChildren())
        for (int32_t pass = 0; pass < 2; ++pass) {
            if (pass == 0)
                top->SetRenderMarks(0);
            PexaMatrix m;
            top->ApplyLocalTransform(identity, m);
            top->Render(&pipeline, m, identity, ortho, nullptr, nullptr, pass);
        }
    tree.FindElement(0x7FFFFFFF);
}

// Reads the tree; whatever it kept must store and read back whole into copy.
template <class Tree>
void ReadAndRender(Tree& tree, Tree& copy, const uint8_t* data, size_t size)
{
    if (ReadTree(tree, data, size) != TreeRead::kFailed) {
        const std::vector<uint8_t> first = Written(tree);
        if (ReadTree(copy, first.data(), first.size()) != TreeRead::kWhole)
            __builtin_trap();  // what the engine writes it reads back
        if (Written(copy) != first)
            __builtin_trap();
        if (copy.GetMemorySize() != tree.GetMemorySize())
            __builtin_trap();
    }
    RenderAll(tree);
}

int Setup()
{
    PexaDataBase::RegisterClass(kPexaElementClassID, Remembered<PexaElement::Create>, 0);
    PexaDataBase::RegisterClass(kPexaElementContainerClassID, PexaElementContainer::Create, 0);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int setup = Setup();
    (void)setup;
    if (size < 1 || size > (1u << 16))
        return 0;
    const bool asWorld = (data[0] & 1) != 0;
    ++data;
    --size;

    FuzzViewport v0, v1;
    if (asWorld) {
        FuzzWorld world, again;
        world.viewports[0] = again.viewports[0] = &v0;
        world.viewports[1] = again.viewports[1] = &v1;
        ReadAndRender(world, again, data, size);
    } else {
        PexaElement element, again;
        ReadAndRender(element, again, data, size);
    }
    return 0;
}
