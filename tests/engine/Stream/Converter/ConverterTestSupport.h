// Shared helpers of the model reader tests: model text read into a plain shape, or stored as
// a shape chunk of a resource database and loaded from there.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Converter/Pexa3DShapeConverter.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace converter_test {

inline std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(TRN2_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void Fill(PexaMemoryStream& stream, const std::string& text)
{
    stream.Write(text.data(), int32_t(text.size()));
    stream.Seek(0, kPexaSeekStart);
}

// Reads the text through the reader the converter factory picks; returns the error code
// (0 when none).
inline int32_t Read(Pexa3DShape& shape, const std::string& text)
{
    PexaMemoryStream stream;
    Fill(stream, text);
    try {
        EXPECT_TRUE(Pexa3DShapeConverter::ReadModel(shape, stream));
    } catch (const PexaError& e) {
        return e.code;
    }
    return 0;
}

inline void ExpectPoint(const PexaVector4& p, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
    EXPECT_FLOAT_EQ(p.w, w);
}

// Every corner names an entry of each list the shape has, as every shape operation expects.
inline void ExpectIndicesValid(const Pexa3DShape& shape)
{
    for (const Pexa3DPolygon& polygon : shape.polygons)
        for (const Pexa3DPolygonVertex& corner : polygon.corners) {
            EXPECT_LT(corner.position, shape.positions.size());
            if (!shape.normals.empty()) {
                EXPECT_LT(corner.normal, shape.normals.size());
            }
            if (!shape.colours.empty()) {
                EXPECT_LT(corner.colour, shape.colours.size());
            }
        }
}

// Stores given bytes as its chunk.
class RawChunk : public PexaDBObject {
public:
    explicit RawChunk(std::string data) : fData(std::move(data)) {}
    void WriteClassData(PexaStream& stream) override
    {
        BeginWrite(stream);
        stream.Write(fData.data(), int32_t(fData.size()));
    }

private:
    std::string fData;
};

// A resource database in memory with shapes, materials and canvases registered.
class ModelDataBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::RegisterClass(kPexa3DShapeClassID, Pexa3DShape::Create, 0);
        PexaDataBase::RegisterClass(kPexa3DMaterialClassID, Pexa3DMaterial::Create, 0);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, PexaCanvas::Create, 0);
        db = std::make_unique<PexaDataBase>(&file);
    }
    void TearDown() override
    {
        for (PexaDBObject* object : held)
            object->Unlock();
        if (shape)
            shape->PexaDBObject::Unlock();
        db.reset();
        PexaDataBase::UnregisterAllClasses();
    }

    void AddCanvas(const std::string& name)
    {
        PexaDBObject* canvas = db->GetOrCreateByName(kPexaCanvasClassID, name);
        canvas->SetModified();
        canvas->Unlock();
    }
    Pexa3DMaterial* AddMaterial(const std::string& name)
    {
        auto* material = dynamic_cast<Pexa3DMaterial*>(db->GetOrCreateByName(kPexa3DMaterialClassID, name));
        held.push_back(material);
        return material;
    }
    Pexa3DMaterial* Material(const std::string& name)
    {
        if (!db->ChunkExistsByName(kPexa3DMaterialClassID, name))
            return nullptr;
        return AddMaterial(name);
    }
    // Stores the text as shape chunk 1 and loads it, so the shape belongs to the database.
    Pexa3DShape* Load(const std::string& text)
    {
        if (shape)
            shape->PexaDBObject::Unlock();
        shape = nullptr;
        auto* raw = new RawChunk(text);
        db->ReplaceObject(raw, kPexa3DShapeClassID, 1);
        raw->SetModified();
        raw->Save();
        db->Unload(raw, true);
        shape = dynamic_cast<Pexa3DShape*>(db->GetOrCreateById(kPexa3DShapeClassID, 1));
        return shape;
    }

    PexaMemoryStream file;
    std::unique_ptr<PexaDataBase> db;
    std::vector<PexaDBObject*> held;
    Pexa3DShape* shape = nullptr;
};

}  // namespace converter_test
