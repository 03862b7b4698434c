/*
 * Keeps one polygon's corners and material lock, and reads its record in any of the stored layouts
 * while writing the newest. The layout for ReadClassData comes from a shared variable that the
 * owning shape sets through a VersionScope, since the streaming interface has no parameter for it.
 * Counts from the stream are checked against the bytes left before memory is reserved. Copies take
 * a material lock of their own, and moves hand the existing one over.
 */
#include "engine/Graphics/3d/Pexa3DPolygon.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaStream.h"

namespace {

// Shared by all polygon reads, so a scope must cover just the records of the shape that set it.
int32_t gReadVersion = Pexa3DPolygon::kStreamVersion;

// The fewest bytes one stored corner takes in each layout, so that a corner or pair count is
// never taken beyond what the data can hold.
int64_t MinCornerBytes(int32_t version)
{
    // Version 5 stores three indices, u, v and a pair count: 12 + 8 + 4 = 24 bytes. Versions 3 and
    // 4 lack the pair count, version 2 has position, u, v and normal, and older ones drop the
    // normal as well.
    if (version >= 5)
        return 24;
    if (version >= 3)
        return 20;
    return version == 2 ? 16 : 12;
}

int64_t BytesLeft(PexaStream& stream)
{
    return int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
}

void CheckCount(PexaStream& stream, int64_t count, int64_t bytesEach)
{
    // The 64-bit product cannot overflow for the 32-bit counts passed in. A count that fills the
    // remaining bytes exactly is accepted.
    if (count < 0 || count * bytesEach > BytesLeft(stream))
        PEXA_THROW(kPexaErrBadFormat);
}

Pexa3DMaterial* ReadMaterial(PexaStream& stream, PexaDBObjectRef& ref)
{
    Pexa3DMaterial::ReadReference(stream, kPexa3DMaterialClassID, ref);
    if (!ref.GetObject())
        return nullptr;
    auto* material = dynamic_cast<Pexa3DMaterial*>(ref.GetObject());
    if (!material)
        PEXA_THROW(kPexaErrBadFormat);  // the reference names something that is no material
    return material;
}

}  // namespace

Pexa3DPolygon::VersionScope::VersionScope(int32_t version) : fPrevious(gReadVersion)
{
    gReadVersion = version;
}

Pexa3DPolygon::VersionScope::~VersionScope()
{
    // Putting back the previous value, not the default, lets scopes nest: a version 5 scope inside
    // a version 2 scope returns to 2 when it ends.
    gReadVersion = fPrevious;
}

Pexa3DPolygon::Pexa3DPolygon(const Pexa3DPolygon& other) : Pexa3DPolygon()
{
    *this = other;
}

Pexa3DPolygon& Pexa3DPolygon::operator=(const Pexa3DPolygon& other)
{
    if (this != &other) {
        // Through SetMaterial the copy gets its own lock, so either polygon can be destroyed
        // first.
        SetMaterial(other.fMaterial);
        flags = other.flags;
        corners = other.corners;
        userValue = other.userValue;
        faceNormal = other.faceNormal;
        layerList = other.layerList;
    }
    return *this;
}

Pexa3DPolygon::Pexa3DPolygon(Pexa3DPolygon&& other) noexcept
    : faceNormal(other.faceNormal),
      userValue(other.userValue),
      flags(other.flags),
      layerList(other.layerList),
      corners(std::move(other.corners)),
      fMaterial(other.fMaterial)
{
    // The lock now belongs to this polygon; without the null the source's destructor would release
    // it a second time.
    other.fMaterial = nullptr;
}

Pexa3DPolygon& Pexa3DPolygon::operator=(Pexa3DPolygon&& other) noexcept
{
    if (this != &other) {
        // The old material's lock is released last, when this polygon no longer points to it.
        Pexa3DMaterial* previous = fMaterial;
        fMaterial = other.fMaterial;
        other.fMaterial = nullptr;
        faceNormal = other.faceNormal;
        userValue = other.userValue;
        flags = other.flags;
        layerList = other.layerList;
        corners = std::move(other.corners);
        if (previous)
            previous->Unlock();
    }
    return *this;
}

Pexa3DPolygon::~Pexa3DPolygon()
{
    SetMaterial(nullptr);
}

void Pexa3DPolygon::Resize(size_t count)
{
    while (corners.size() < count)
        corners.emplace_back();
    while (corners.size() > count)
        corners.pop_back();
}

void Pexa3DPolygon::MakeQuad() { Resize(4); }

void Pexa3DPolygon::MakeTriangle() { Resize(3); }

Pexa3DPolygonVertex& Pexa3DPolygon::Corner(uint16_t index)
{
    // The check comes before any corner is touched, which is why the setters change nothing when
    // they throw.
    if (index >= corners.size())
        PEXA_THROW(kPexaErrOutOfRange);
    return corners[index];
}

void Pexa3DPolygon::SetCorner(uint16_t index, uint32_t position, bool alsoNormal)
{
    Pexa3DPolygonVertex& corner = Corner(index);
    corner.position = position;
    if (alsoNormal)
        corner.normal = position;
}

void Pexa3DPolygon::SetCornerNormal(uint16_t index, uint32_t normal)
{
    Corner(index).normal = normal;
}

void Pexa3DPolygon::SetCornerColour(uint16_t index, uint32_t colour)
{
    Corner(index).colour = colour;
}

void Pexa3DPolygon::SetMaterial(Pexa3DMaterial* material)
{
    // Locking before unlocking keeps the count from dropping in between when the same material is
    // set again.
    if (material)
        material->Lock();
    Pexa3DMaterial* previous = fMaterial;
    fMaterial = material;
    if (previous)
        previous->Unlock();
}

void Pexa3DPolygon::ReadClassData(PexaStream& stream)
{
    ReadVersion(stream, gReadVersion);
}

void Pexa3DPolygon::ReadVersion(PexaStream& stream, int32_t version)
{
    corners.clear();
    // Declared out here so that the reference outlives the SetMaterial call, which takes the
    // polygon's own lock on the material.
    PexaDBObjectRef ref;
    if (version >= 3) {
        int32_t count = 0;
        stream >> flags >> userValue >> count;
        CheckCount(stream, count, MinCornerBytes(version));
        corners.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            Pexa3DPolygonVertex corner;
            stream >> corner.position >> corner.normal >> corner.colour >> corner.u >> corner.v;
            if (version >= 5) {
                int32_t pairs = 0;
                stream >> pairs;
                // A pair is two floats, 8 bytes.
                CheckCount(stream, pairs, 8);
                corner.extra.resize(size_t(pairs));
                for (PexaTexturePair& pair : corner.extra)
                    stream >> pair.u >> pair.v;
            }
            corners.push_back(std::move(corner));
        }
        stream >> faceNormal.x >> faceNormal.y >> faceNormal.z;
        SetMaterial(ReadMaterial(stream, ref));
        layerList = -1;
        if (version >= 5)
            stream >> layerList;
        return;
    }

    // Versions 0 to 2 keep two booleans where later ones have the flags word. The values read into
    // the ignored variables have no member to go to, but must be consumed to keep the stream in
    // step.
    bool twoSided = false;
    bool selected = false;
    int16_t ignored16 = 0;
    float ignoredFloat = 0.0f;
    stream >> twoSided >> selected >> ignored16 >> userValue;
    if (version >= 1)
        stream >> ignoredFloat >> ignoredFloat;
    uint16_t count = 0;
    stream >> ignored16 >> count;
    flags = uint16_t((twoSided ? kPexaPolygonTwoSided : 0) | (selected ? kPexaPolygonSelected : 0));
    CheckCount(stream, count, MinCornerBytes(version));
    corners.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        Pexa3DPolygonVertex corner;
        stream >> corner.position >> corner.u >> corner.v;
        // Versions 0 and 1 store no normal index, so the position index serves for both. The
        // colour index is absent from all three old layouts and stays 0.
        if (version == 2)
            stream >> corner.normal;
        else
            corner.normal = corner.position;
        corners.push_back(std::move(corner));
    }
    stream >> faceNormal.x >> faceNormal.y >> faceNormal.z;
    bool hasMaterial = false;
    stream >> hasMaterial;
    // When the boolean is false no reference follows in the stream, unlike the newer layouts,
    // where a null reference is stored.
    SetMaterial(hasMaterial ? ReadMaterial(stream, ref) : nullptr);
    layerList = -1;
}

void Pexa3DPolygon::WriteClassData(PexaStream& stream)
{
    // This must stay in step with kStreamVersion and the version 5 branch of ReadVersion. A corner
    // without further pairs still writes a pair count of 0.
    stream << flags << userValue << int32_t(corners.size());
    for (const Pexa3DPolygonVertex& corner : corners) {
        stream << corner.position << corner.normal << corner.colour << corner.u << corner.v
               << int32_t(corner.extra.size());
        for (const PexaTexturePair& pair : corner.extra)
            stream << pair.u << pair.v;
    }
    stream << faceNormal.x << faceNormal.y << faceNormal.z;
    PexaDBObjectRef ref;
    ref.SetObject(fMaterial);
    ref.WriteClassData(stream);
    stream << layerList;
}
