// Reads a 3D Studio MAX ASCII export: a tree of '*' keywords, some opening blocks in braces.
// Every geometry object goes into the one target shape after the ones before it; the
// material list becomes materials of the shape's database, the objects' material references
// give the faces their materials, and diffuse maps name the materials' texture canvases.
//
// Reading stops at the first error (normally the end of the text) and keeps what was built;
// Finish runs in every case.
#pragma once

#include "engine/Graphics/3d/PexaVector4.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Stream/Converter/PexaTextShapeConverter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Pexa3DMaterial;

class PexaASEConverter : public PexaTextShapeConverter {
public:
    PexaASEConverter(PexaStream& stream, Pexa3DShape& shape);
    // Gives materials made by this conversion the colour list as colour source when the shape
    // has vertex colours, then lets go of every material.
    ~PexaASEConverter() override;

    void Parse() override;
    // Degenerate triangles dropped, textures attached, spheres and face normals, the
    // positions duplicated for split normals folded back, unused positions removed.
    void Finish() override;

private:
    struct MaterialEntry {
        bool created = false;
        Pexa3DMaterial* material = nullptr;
        std::vector<Pexa3DMaterial*> subMaterials;
        std::vector<bool> subCreated;
    };
    // Holds its own lock on its material.
    struct MapEntry {
        Pexa3DMaterial* material = nullptr;
        std::string name;
        std::string bitmap;
        float uOffset = 0.0f, vOffset = 0.0f, uTiling = 1.0f, vTiling = 1.0f;
    };

    bool NextKeyword(std::string& keyword, bool& hasBlock);
    void SkipQuoted();
    void SkipBlock();

    void ReadGroup(int32_t depth);
    void ReadGeomObject();
    void ReadNodeMatrix();
    void ReadMesh();
    void ReadVertexList();
    void ReadFaceList();
    void ReadTextureVertices();
    void ReadTextureFaces();
    void ReadColours();
    void ReadColourFaces();
    void ReadNormals();

    void ReadMaterialList();
    void ReadMaterial(bool topLevel);
    void ReadMap();
    void AssignMaterials(int32_t number);
    void AttachTextures();
    void SetMapMaterial(MapEntry& map, Pexa3DMaterial* material);
    void FillUndefinedNormals();
    void FoldSplitPositions();

    int32_t fVertexBase = 0;
    int32_t fFaceBase = 0;
    int32_t fColourBase = 0;
    bool fTextureFacesRead = false;
    std::vector<MaterialEntry> fMaterials;
    std::vector<std::pair<int32_t, int64_t>> fMaterialIds;  // (material number, polygon)
    std::vector<MapEntry> fMaps;
    std::vector<PexaVector4> fTextureVertices;
    std::vector<std::pair<uint32_t, uint32_t>> fSplits;  // (kept position, duplicate)
    PexaMatrix fNodeMatrix;
    PexaMatrix fInverseNodeMatrix;
    int64_t fParentEntry = -1;
    bool fDoubleSided = false;
    int32_t fSubMaterialNumber = 0;
    std::string fTopName;
    bool fVertexColours = true;
    // Normals made only to give every position one, whose value comes from the faces.
    std::vector<bool> fUndefinedNormals;
};
