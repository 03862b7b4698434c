/*
 * Holds a material's drawing state and moves it to and from the resource database. The texture is
 * kept by one database lock, which SetTexture takes and releases for the reader, Clear and the
 * destructor alike. References are checked for their class by ReadReference before they are
 * resolved, and the canvas type is checked again afterwards.
 */
#include "engine/Graphics/3d/Pexa3DMaterial.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaStream.h"

namespace {

constexpr uint32_t kMaterialVersion = 1;

void ReadColour(PexaStream& stream, PexaFloatColor& c)
{
    stream >> c.red >> c.green >> c.blue >> c.alpha;
}

void WriteColour(PexaStream& stream, const PexaFloatColor& c)
{
    stream << c.red << c.green << c.blue << c.alpha;
}

}  // namespace

Pexa3DMaterial::Pexa3DMaterial()
{
    fClassID = kPexa3DMaterialClassID;
}

Pexa3DMaterial::~Pexa3DMaterial()
{
    try {
        // Saving comes first because the stored form names the texture, and because virtual calls
        // no longer reach this class's WriteClassData once this destructor has ended.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    fModified = false;
    SetTexture(nullptr);
}

PexaDBObject* Pexa3DMaterial::Create() { return new Pexa3DMaterial; }

void Pexa3DMaterial::ReadReference(PexaStream& stream, uint32_t classId, PexaDBObjectRef& ref)
{
    int16_t present = 0;
    stream >> present;
    int32_t read = 2;
    if (present) {
        uint32_t stored = 0;
        stream >> stored;
        read += 4;
        if (stored != classId)
            PEXA_THROW(kPexaErrBadFormat);
    }
    // The peek took 2 bytes for a null reference and 2 + 4 = 6 otherwise; stepping back by that
    // much lets ReadClassData see the whole reference from its start.
    stream.Seek(-read, kPexaSeekCurrent);
    ref.ReadClassData(stream);
}

uint32_t Pexa3DMaterial::GetClassID() const { return kPexa3DMaterialClassID; }

int32_t Pexa3DMaterial::GetMemorySize() const { return int32_t(sizeof(Pexa3DMaterial)); }

void Pexa3DMaterial::Clear()
{
    // These values repeat the member initialisers in the header, which the constructor relies on
    // instead of calling Clear, so change both together.
    fillMode = 2;
    shadeMode = 1;
    colourMode = kPexaColourLit;
    srcBlend = 1;
    dstBlend = 0;
    flags = 0;
    emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    specular = {0.0f, 0.0f, 0.0f, 1.0f};
    ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    power = 0.0f;
    textureWrap = 1;
    textureMode = 1;
    SetTexture(nullptr);
}

void Pexa3DMaterial::SetTexture(PexaCanvas* texture)
{
    // The new texture is locked before the old one is unlocked, so setting the same texture again
    // does not let its count drop in between.
    if (texture)
        texture->PexaDBObject::Lock();
    PexaCanvas* previous = fTexture;
    fTexture = texture;
    if (previous)
        previous->PexaDBObject::Unlock();
}

void Pexa3DMaterial::ReadClassData(PexaStream& stream)
{
    BeginRead(stream);
    uint32_t version = 0;
    stream >> version;
    if (version != kMaterialVersion)
        PEXA_THROW(kPexaErrBadFormat);
    stream >> fillMode >> shadeMode >> colourMode >> srcBlend >> dstBlend >> flags;
    ReadColour(stream, emissive);
    ReadColour(stream, diffuse);
    ReadColour(stream, specular);
    ReadColour(stream, ambient);
    stream >> power;
    PexaDBObjectRef ref;
    ReadReference(stream, kPexaCanvasClassID, ref);
    PexaCanvas* texture = nullptr;
    if (ref.GetObject()) {
        texture = dynamic_cast<PexaCanvas*>(ref.GetObject());
        if (!texture)
            PEXA_THROW(kPexaErrBadFormat);  // the reference names something that is no canvas
    }
    // SetTexture takes its own lock while ref is still in scope. An exception before this point
    // leaves the old texture in place, but the fields read so far are already overwritten.
    SetTexture(texture);
    stream >> textureWrap >> textureMode;
}

void Pexa3DMaterial::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    // The order and widths must match ReadClassData: flags takes two bytes, the modes and blend
    // factors four each.
    stream << kMaterialVersion << fillMode << shadeMode << colourMode << srcBlend << dstBlend << flags;
    WriteColour(stream, emissive);
    WriteColour(stream, diffuse);
    WriteColour(stream, specular);
    WriteColour(stream, ambient);
    stream << power;
    PexaDBObjectRef ref;
    ref.SetObject(fTexture);
    ref.WriteClassData(stream);
    stream << textureWrap << textureMode;
}
