// The engine's 3D mesh: positions, normals and vertex colours shared by a list of polygons,
// bounding spheres, two summary spheres and lists of further texture layers. A resource-
// database object of class '3DSh' and an engine-implementation master, so that renderers
// can keep their own prepared form of it; they are told whenever an operation changed it.
//
// Every operation brackets its work with a master lock: 1 reads only, 2 changes the mesh,
// 3 both. Angles are engine angles (1/16384 of a turn, low 14 bits used). Selected-only
// arguments restrict an operation to polygons with the selected flag.
#pragma once

#include "engine/Engines/PexaEngineImplementationMaster.h"
#include "engine/Graphics/3d/Pexa3DPolygon.h"
#include "engine/Graphics/3d/PexaSphere.h"
#include "engine/Graphics/3d/PexaTextureLayer.h"
#include "engine/Graphics/3d/PexaVector4.h"
#include "engine/Stream/Database/PexaDBObject.h"

#include <cstdint>
#include <vector>

class Pexa3DMaterial;
class PexaStream;

constexpr uint32_t kPexa3DShapeClassID = PexaFourCC("3DSh");

// Flags of Update.
enum Pexa3DShapeUpdate : int32_t {
    kPexaUpdateBoundingSphere = 1,
    kPexaUpdateVertexNormals = 2,
    kPexaUpdateTextureCoords = 4,
    kPexaUpdateFastRadius = 8,
    kPexaUpdateOuterSphere = 0x10,
    kPexaUpdateFaceNormals = 0x20,
};

// Shape flag: the Direct3D pipeline draws the shape through its cached polygon batch.
constexpr uint16_t kPexaShapeBatched = 1;

class Pexa3DShape : public PexaDBObject, public PexaEngineImplementationMaster {
public:
    using TextureLayerList = std::vector<PexaTextureLayer>;

    static constexpr uint32_t kStreamTag = PexaFourCC("3DSP");
    static constexpr uint32_t kStreamVersion = 5;

    // Empty lists, both spheres at the origin with radius 0, flags 0, compression level 6.
    Pexa3DShape();
    // Saves the shape when it is linked and modified, then lets go of everything it holds.
    ~Pexa3DShape() override;
    Pexa3DShape(const Pexa3DShape&) = delete;
    Pexa3DShape& operator=(const Pexa3DShape&) = delete;

    // The class-registry creator for '3DSh'.
    static PexaDBObject* Create();

    uint32_t GetClassID() const override;
    // 208 + 16 per position, normal and colour + 52 per polygon + 20 per sphere.
    int32_t GetMemorySize() const override;
    int32_t GetMemorySize() override;

    // Deletes the engine implementations, empties every list and clears the shape flags; the
    // summary spheres keep their values.
    virtual void Clear();
    // Index of the first position equal in x, y and z; else the position is appended.
    virtual uint32_t FindPosition(const PexaVector4& position);
    virtual void RemoveUnreferencedPositions();
    virtual void Update(int32_t flags);
    virtual void CentreOnOrigin();
    virtual void Translate(float dx, float dy, float dz);
    // Positions and sphere centres component-wise; radii by the largest factor.
    virtual void Scale(float sx, float sy, float sz);
    // About z, then x, then y (Rotate); about y, then x, then z (RotateReverse).
    virtual void Rotate(uint32_t ax, uint32_t ay, uint32_t az);
    virtual void RotateReverse(uint32_t ax, uint32_t ay, uint32_t az);
    virtual void GetPolygonSphere(PexaSphere& sphere, bool selectedOnly);
    // All six are 0 when there is no position.
    virtual void GetBounds(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ);
    virtual void AlignMaxY();
    virtual void AlignMinY();
    virtual void AlignMinX();
    virtual void AlignMaxX();
    virtual void AlignMinZ();
    virtual void AlignMaxZ();
    virtual void WeldPositions(float tolerance, bool selectedOnly);
    virtual void DetachSelected();
    virtual void FlipPolygons(bool selectedOnly);
    virtual void MergeTriangles(float tolerance, bool selectedOnly);
    virtual void SetMaterialAll(Pexa3DMaterial* material);
    virtual void SetTwoSided(bool on);
    virtual void ComputeFaceNormals(bool selectedOnly);
    // Normals shared across edges whose faces differ by less than the threshold (1 - cosine),
    // split across sharper creases.
    virtual void SmoothNormals(float threshold, bool selectedOnly);
    virtual void ComputeVertexNormals(bool selectedOnly);
    virtual void RemoveUnreferencedNormals();
    virtual void WeldNormals(bool selectedOnly);
    virtual void SelectAll();
    virtual void DeselectAll();
    virtual void BoxMapTexture(float u, float v, float width, float height, bool selectedOnly);
    virtual void PlanarMapTexture(uint32_t ax, uint32_t ay, uint32_t az, float u, float v, float width,
                                  float height, float threshold, bool selectedOnly, bool inverse);
    virtual void RotateTexture(uint32_t angle, float centreU, float centreV, bool selectedOnly);
    // u = centreU + (u - centreU) * factorU, and v likewise.
    virtual void ScaleTexture(float centreU, float centreV, float factorU, float factorV, bool selectedOnly);
    virtual void OffsetTexture(float du, float dv, bool selectedOnly);
    virtual void BuildCube(float size, bool insideOut);
    virtual void BuildSphere(float radius, int16_t rings, int16_t segments);
    // Centre of the bounding box of the positions the (selected) polygons use; only x, y, z
    // are written (0 when there is none).
    virtual PexaVector4& GetPolygonCentre(PexaVector4& centre, bool selectedOnly);
    // Centre of the bounding box of all positions (0 when there is none).
    virtual void GetCentre(float& x, float& y, float& z);
    virtual void ComputeOuterSphere();

    // The '3DSP' stream. Reading checks every count against the data and every corner's
    // indices against the lists it reads; damaged data leaves the shape empty.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    PexaSphere boundingSphere;
    PexaSphere outerSphere;
    std::vector<PexaVector4> positions;
    std::vector<PexaVector4> normals;
    std::vector<Pexa3DPolygon> polygons;
    std::vector<PexaSphere> spheres;
    std::vector<PexaVector4> colours;
    std::vector<TextureLayerList> layerLists;
    uint16_t shapeFlags = 0;

private:
    void ReadShapeData(PexaStream& stream);
    void CheckIndices() const;
    bool Uses(const Pexa3DPolygon& polygon, bool selectedOnly) const;
    void AlignBy(int axis, bool toMax);
    void RemoveUnreferenced(bool normalsList);
};
