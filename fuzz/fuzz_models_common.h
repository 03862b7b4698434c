// Shared driver of the model reader fuzz targets. The first byte chooses how the rest is
// read: bit 0 into a shape of a resource database that holds a canvas "wood" and a material
// "cube.0" (so materials and textures are fetched and made), otherwise into a plain shape.
// Whatever the text, every corner the reader leaves must name entries of the shape's lists,
// and the shape must store and read back.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Converter/Pexa3DShapeConverter.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz_models {

inline void CheckShape(Pexa3DShape& shape)
{
    for (const Pexa3DPolygon& polygon : shape.polygons)
        for (const Pexa3DPolygonVertex& corner : polygon.corners)
            if (corner.position >= shape.positions.size() ||
                (!shape.normals.empty() && corner.normal >= shape.normals.size()) ||
                (!shape.colours.empty() && corner.colour >= shape.colours.size()))
                __builtin_trap();
    PexaMemoryStream out;
    shape.WriteClassData(out);
    out.Seek(0, kPexaSeekStart);
    Pexa3DShape copy;
    try {
        copy.ReadClassData(out);
    } catch (const PexaError&) {
        __builtin_trap();  // what the engine writes it reads back
    }
    copy.SmoothNormals(0.3f, false);
    copy.Update(0x3F);
}

inline int Setup()
{
    PexaDataBase::RegisterClass(kPexa3DShapeClassID, Pexa3DShape::Create, 0);
    PexaDataBase::RegisterClass(kPexa3DMaterialClassID, Pexa3DMaterial::Create, 0);
    PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
    PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
    return 0;
}

// Makes the reader for a stream and a shape.
template <class Reader>
void Run(const uint8_t* data, size_t size)
{
    static const int setup = Setup();
    (void)setup;
    if (size < 1 || size > (1u << 16))
        return;
    const bool viaDataBase = (data[0] & 1) != 0;
    PexaMemoryStream text;
    text.Write(data + 1, int32_t(size - 1));
    text.Seek(0, kPexaSeekStart);
    auto read = [&](Pexa3DShape& shape) {
        Reader reader(text, shape);
        try {
            reader.Parse();
        } catch (const PexaError& e) {
            if (e.code != kPexaErrBadDXFFormat && e.code != kPexaErrBadFormat && e.code != kPexaErrOutOfMemory)
                __builtin_trap();
        }
        CheckShape(shape);
    };
    if (!viaDataBase) {
        Pexa3DShape shape;
        read(shape);
        return;
    }
    PexaMemoryStream file;
    PexaDataBase db(&file);
    PexaDBObject* canvas = db.GetOrCreateByName(kPexaCanvasClassID, "wood");
    canvas->SetModified();
    canvas->Unlock();
    db.GetOrCreateByName(kPexa3DMaterialClassID, "cube.0")->Unlock();
    auto* shape = dynamic_cast<Pexa3DShape*>(db.GetOrCreateByName(kPexa3DShapeClassID, "shape"));
    if (!shape)
        __builtin_trap();
    read(*shape);
    shape->PexaDBObject::Unlock();
    db.SaveAll();
}

}  // namespace fuzz_models
