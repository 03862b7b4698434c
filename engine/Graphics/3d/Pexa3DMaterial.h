// The surface of a 3D polygon as the pipelines draw it: fill, shade and colour modes, blend
// factors, the lighting colours and an optional texture. A resource-database object of class
// '3DMa', shared by lock counts; polygons hold one lock on their material.
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Stream/Database/PexaDBObject.h"

#include <cstdint>

class PexaCanvas;
class PexaDBObjectRef;
class PexaStream;

constexpr uint32_t kPexa3DMaterialClassID = PexaFourCC("3DMa");

enum Pexa3DMaterialColourMode : int32_t {
    kPexaColourDiffuse = 0,  // the diffuse colour at every corner
    kPexaColourList = 1,     // each corner's entry of the shape's colour list
    kPexaColourLit = 2,      // lighting with the material colours and the normals
};

constexpr uint16_t kPexa3DMaterialTransparent = 1;

class Pexa3DMaterial : public PexaDBObject {
public:
    // A material as Clear leaves it.
    Pexa3DMaterial();
    // Saves the material when it is linked and modified, then lets go of its texture.
    ~Pexa3DMaterial() override;
    Pexa3DMaterial(const Pexa3DMaterial&) = delete;
    Pexa3DMaterial& operator=(const Pexa3DMaterial&) = delete;

    // The class-registry creator for '3DMa'.
    static PexaDBObject* Create();

    uint32_t GetClassID() const override;
    int32_t GetMemorySize() const override;

    // Reads a database-object reference into ref, accepting only the null reference or one of
    // the given class; any other class throws code 4 before anything is loaded, so that
    // references from a shape reach no further than its materials and their textures.
    static void ReadReference(PexaStream& stream, uint32_t classId, PexaDBObjectRef& ref);

    // Every field back to its default: filled, gouraud, lit, blend (1, 0), opaque, white
    // diffuse and ambient, black emissive and specular, power 0, no texture, wrapping,
    // modulated.
    virtual void Clear();
    // Holds one lock on the new texture instead of the old one (null for none).
    virtual void SetTexture(PexaCanvas* texture);
    PexaCanvas* GetTexture() const { return fTexture; }

    // Stored form: u32 version 1, fill, shade and colour modes and the two blend factors as i32,
    // flags as u16, emissive, diffuse, specular and ambient as 4 floats each, power, the
    // texture as a database-object reference, wrap and texture mode as i32.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    int32_t fillMode = 2;
    int32_t shadeMode = 1;
    int32_t colourMode = kPexaColourLit;
    int32_t srcBlend = 1;
    int32_t dstBlend = 0;
    uint16_t flags = 0;
    PexaFloatColor emissive{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    PexaFloatColor specular{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor ambient{1.0f, 1.0f, 1.0f, 1.0f};
    float power = 0.0f;
    int32_t textureWrap = 1;
    int32_t textureMode = 1;

private:
    PexaCanvas* fTexture = nullptr;
};
