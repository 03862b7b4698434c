// Pieces the fuzz targets share: reading bytes as class data and back, reading bytes as an
// element tree, and reading bytes as a picture through one of the canvas readers.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Canvas/PexaCanvasConverter_test.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaElementContainer.h"
#include "engine/World/PexaElementViewport.h"
#include "engine/World/PexaElementWorld.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzSupport {

// The bytes an object writes as its class data.
template <class T>
std::vector<uint8_t> Written(T& object)
{
    PexaMemoryStream out;
    object.WriteClassData(out);
    std::vector<uint8_t> bytes(size_t(out.GetSize()));
    out.Seek(0, kPexaSeekStart);
    out.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Reads the bytes as the object's class data and says whether they read. Damaged data must
// leave nothing half-read: after a failure isEmpty(object) has to hold.
template <class T, class IsEmpty>
bool Read(T& object, const uint8_t* data, size_t size, IsEmpty isEmpty)
{
    PexaMemoryStream in;
    in.Write(data, int32_t(size));
    in.Seek(0, kPexaSeekStart);
    try {
        object.ReadClassData(in);
    } catch (const PexaError&) {
        if (!isEmpty(object))
            __builtin_trap();
        return false;
    }
    return true;
}

// The elements the class registry has made since the last ReadTree began, in the order made.
inline std::vector<const void*>& MadeElements()
{
    static std::vector<const void*> made;
    return made;
}

// A creation function for the class registry that remembers what it makes; register the
// element classes through it for ReadTree.
template <PexaDBObject* (*Create)()>
PexaDBObject* Remembered()
{
    PexaDBObject* object = Create();
    MadeElements().push_back(object);
    return object;
}

// Appends the elements under owner in depth-first order (the order a read makes them) and
// traps on one that is not linked where it is listed: in owner's list, under parent (none
// for a world's top-level elements), with its tree's world, and in a viewport only at the
// top level of a world, as one of that world's viewports and in that viewport's list.
inline void CollectLinked(const PexaElementContainer& owner, const PexaElement* parent, const PexaElementWorld* world,
                          std::vector<const void*>& out)
{
    for (PexaElement* child : owner.GetChildren()) {
        if (child->GetListOwner() != &owner || child->GetParent() != parent || child->GetWorld() != world)
            __builtin_trap();
        if (const PexaElementViewport* viewport = child->GetViewport()) {
            const auto& listed = viewport->GetElements();
            if (parent || !world || world->IndexOfViewport(viewport) < 0 ||
                std::count(listed.begin(), listed.end(), child) != 1)
                __builtin_trap();
        }
        out.push_back(child);
        CollectLinked(*child, child, world, out);
    }
}

enum class TreeRead { kWhole, kKeptBeforeUnknownClass, kFailed };

// Reads the bytes as the class data of an element tree (an element, or a world with its
// top-level elements), as constructed and with its element classes registered through
// Remembered, and holds the read to what it keeps:
// - a tree that reads holds every element the read made, each linked where it is listed;
// - a child of a class the program does not know ends the read, and the tree keeps every
//   element made before it (those whose read it cut short too), all linked, and nothing else
//   of the data: the root's own fields, which come after its children, are a blank tree's;
// - any other failure leaves the tree without children.
template <class Tree>
TreeRead ReadTree(Tree& tree, const uint8_t* data, size_t size)
{
    PexaMemoryStream in;
    in.Write(data, int32_t(size));
    in.Seek(0, kPexaSeekStart);
    MadeElements().clear();
    TreeRead result = TreeRead::kWhole;
    try {
        tree.ReadClassData(in);
    } catch (const PexaError& error) {
        if (error.code != kPexaErrUnregisteredChunkType) {
            if (tree.CountChildren() != 0)
                __builtin_trap();
            return TreeRead::kFailed;
        }
        result = TreeRead::kKeptBeforeUnknownClass;
    }
    auto* element = dynamic_cast<PexaElement*>(static_cast<PexaElementContainer*>(&tree));
    const PexaElementWorld* world = element ? element->GetWorld() : dynamic_cast<PexaElementWorld*>(&tree);
    std::vector<const void*> linked;
    CollectLinked(tree, element, world, linked);
    if (linked != MadeElements())
        __builtin_trap();
    if (result == TreeRead::kKeptBeforeUnknownClass) {
        // The written data is the container's reserved word and count, the children, then the
        // root's own fields: those have to be a blank tree's.
        Tree blank;
        const std::vector<uint8_t> own = Written(blank);
        const std::vector<uint8_t> kept = Written(tree);
        if (own.size() < 8 || kept.size() < own.size() ||
            !std::equal(own.begin() + 8, own.end(), kept.end() - long(own.size() - 8)))
            __builtin_trap();
    }
    return result;
}

// Reads every pixel's bytes here and there, so a canvas left with too little memory shows.
inline void TouchPixels(PexaCanvas& canvas)
{
    if (canvas.GetWidth() == 0 || canvas.GetHeight() == 0)
        return;
    canvas.Lock(kPexaLockRead);
    const uint8_t* p = canvas.GetPixels();
    const size_t n = size_t(canvas.GetWidth()) * size_t(canvas.GetHeight()) * 4;
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < n; i += 61)
        sum = sum + p[i];
    sum = sum + p[n - 1];
    canvas.Unlock();
}

// Reads arbitrary bytes as a picture through Reader. The first four bytes stand for the
// signature the reader factory has already checked, so mutations of them still reach the
// decoder. Whatever happens, the canvas is left unlocked with all its pixels readable.
template <class Reader>
int ReadPicture(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    PexaCanvasConverterTest::SetPixelLimit(1 << 18);
    PexaMemoryStream stream;
    stream.Write(data, int32_t(size));
    stream.Seek(4, kPexaSeekStart);
    PexaCanvas canvas;
    try {
        Reader reader(stream, canvas);
        reader.Convert();
    } catch (const PexaError&) {
    }
    if (canvas.GetLockCount() != 0)
        __builtin_trap();
    TouchPixels(canvas);
    return 0;
}

}  // namespace FuzzSupport
