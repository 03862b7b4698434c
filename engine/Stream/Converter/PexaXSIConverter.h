// Reads a dotXSI text: a tree of templates (a type word, an optional name, a block in braces
// of numbers and further templates). Meshes inside frames are transformed by the frames that
// enclose them and added to the one target shape; their materials are made in the shape's
// database. Unknown templates are skipped whole.
//
// Reading stops at the first error (normally the end of the text) and keeps what was built;
// Finish runs in every case.
#pragma once

#include "engine/Graphics/3d/PexaVector4.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Stream/Converter/PexaTextShapeConverter.h"

#include <cstdint>
#include <string>
#include <vector>

class PexaXSIConverter : public PexaTextShapeConverter {
public:
    using PexaTextShapeConverter::PexaTextShapeConverter;

    void Parse() override;
    // Face normals and spheres, smoothed normals when the text gave none, unused positions
    // removed.
    void Finish() override;

private:
    // The next word; true (word unchanged) when it met the '}' of the enclosing template.
    bool NextTemplateWord(std::string& word);
    void SkipTemplate();
    void SkipToOpenBrace();

    void ReadFrame(int32_t depth);
    void ReadFrameMatrix();
    void ReadMeshBody();
    void ReadMeshExtras();
    void ReadNormals();
    void ReadTextureCoords();
    void ReadMaterialList();
    PexaVector4 TransformPosition(float x, float y, float z) const;
    PexaVector4 TransformNormal(float x, float y, float z) const;

    int32_t fVertexBase = 0;
    int32_t fNormalBase = 0;
    int32_t fPolygonBase = 0;
    std::vector<PexaMatrix> fFrames;
    std::vector<PexaMatrix> fInverseFrames;
    bool fFirstMesh = true;
};
