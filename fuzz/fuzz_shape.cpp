// Reads arbitrary bytes as the chunk of a 3D shape. The first byte chooses how: bit 0 through
// a resource database that holds a material ('3DMa' 1) and a canvas ('Canv' 1) that references
// may name, otherwise from a plain memory stream. A shape that reads must write bytes that
// read back into the same bytes, and must survive every editing operation; a shape that fails
// must be left empty.
#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores given bytes as its chunk.
class RawChunk : public PexaDBObject {
public:
    RawChunk(const uint8_t* data, size_t size) : fData(data, data + size) {}
    void WriteClassData(PexaStream& stream) override
    {
        BeginWrite(stream);
        stream.Write(fData.data(), int32_t(fData.size()));
    }

private:
    Bytes fData;
};

using FuzzSupport::Written;

bool IsEmpty(const Pexa3DShape& s)
{
    return s.positions.empty() && s.polygons.empty() && s.normals.empty() && s.colours.empty() &&
           s.spheres.empty() && s.layerLists.empty();
}

bool ReadPlain(Pexa3DShape& shape, const uint8_t* data, size_t size)
{
    return FuzzSupport::Read(shape, data, size, IsEmpty);
}

void Edit(Pexa3DShape& s)
{
    s.Update(0x3F);
    PexaSphere sphere;
    s.GetPolygonSphere(sphere, true);
    s.ComputeVertexNormals(true);
    s.SmoothNormals(0.3f, true);
    s.FlipPolygons(true);
    s.BoxMapTexture(0, 0, 1, 1, false);
    s.RotateTexture(1000, 0.5f, 0.5f, false);
    s.Rotate(100, 200, 300);
    s.AlignMinY();
    s.CentreOnOrigin();
    // The quadratic operations on small meshes only, to keep each run short.
    if (s.positions.size() + s.normals.size() + s.polygons.size() < 400) {
        s.WeldPositions(0.01f, false);
        s.WeldNormals(false);
        s.MergeTriangles(0.1f, false);
        s.DetachSelected();
        s.SmoothNormals(0.5f, false);
    }
    s.RemoveUnreferencedNormals();
    s.RemoveUnreferencedPositions();
    s.ComputeVertexNormals(false);
    // Whatever the operations did, the shape still stores and reads back whole.
    const Bytes after = Written(s);
    Pexa3DShape again;
    if (!ReadPlain(again, after.data(), after.size()))
        __builtin_trap();
}

void CheckShape(Pexa3DShape& shape)
{
    const Bytes first = Written(shape);
    Pexa3DShape copy;
    if (!ReadPlain(copy, first.data(), first.size()))
        __builtin_trap();  // what the engine writes it reads back
    if (Written(copy) != first || copy.GetMemorySize() != shape.GetMemorySize())
        __builtin_trap();
    Edit(copy);
}

void ThroughDataBase(const uint8_t* data, size_t size)
{
    PexaMemoryStream file;
    PexaDataBase db(&file);
    auto* canvas = new PexaCanvas;
    canvas->SetSize(1, 1, nullptr);
    db.ReplaceObject(canvas, kPexaCanvasClassID, 1);
    db.ReplaceObject(new Pexa3DMaterial, kPexa3DMaterialClassID, 1);
    auto* raw = new RawChunk(data, size);
    db.ReplaceObject(raw, kPexa3DShapeClassID, 1);
    db.SaveAll();
    db.Unload(raw, true);
    PexaDBObject* object = nullptr;
    try {
        object = db.GetOrCreateById(kPexa3DShapeClassID, 1);
    } catch (const PexaError&) {
        return;
    }
    auto* shape = dynamic_cast<Pexa3DShape*>(object);
    if (!shape)
        __builtin_trap();
    CheckShape(*shape);
    shape->PexaDBObject::Unlock();
}

int Setup()
{
    PexaDataBase::RegisterClass(kPexa3DShapeClassID, Pexa3DShape::Create, 0);
    PexaDataBase::RegisterClass(kPexa3DMaterialClassID, Pexa3DMaterial::Create, 0);
    PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
    PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int setup = Setup();
    (void)setup;
    if (size < 1 || size > (1u << 16))
        return 0;
    const bool viaDataBase = (data[0] & 1) != 0;
    ++data;
    --size;
    if (viaDataBase) {
        ThroughDataBase(data, size);
        return 0;
    }
    Pexa3DShape shape;
    if (ReadPlain(shape, data, size))
        CheckShape(shape);
    return 0;
}
