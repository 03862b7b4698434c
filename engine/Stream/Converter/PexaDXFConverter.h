// Reads the 3D faces and polyface meshes of a text DXF drawing. It does not interpret group
// codes in general: after each of the words 3DFACE, POLYLINE, VERTEX and EOF it reads the
// lines that follow in one fixed order and passes over everything else. Lines end with a
// carriage return, optionally followed by a line feed.
#pragma once

#include "engine/Graphics/3d/PexaVector4.h"
#include "engine/Stream/Converter/Pexa3DShapeConverter.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class PexaDXFConverter : public Pexa3DShapeConverter {
public:
    using Pexa3DShapeConverter::Pexa3DShapeConverter;

    // Two passes over the text, each of which must reach an EOF line (else code 37): 3D faces,
    // polyline vertices and where each polyline starts, then the polyface face records.
    void Parse() override;
    // Face normals, spheres and default texture coordinates, smoothed vertex normals, unused
    // positions removed.
    void Finish() override;

private:
    void ParseText();
    void SkipLine();
    void SkipSpaces();
    void ReadLineWord(std::string& word);
    float ReadLineFloat();
    int32_t ReadLineLong();
    void ReadFace();
    void ReadVertex(bool firstPass);

    uint32_t FindPosition(const PexaVector4& position);
    void AddPosition(const PexaVector4& position);

    // The first position of each (x, y, z), as the shape's own search finds it, without a
    // scan of every position per corner.
    std::unordered_map<uint64_t, std::vector<uint32_t>> fPositionIndex;
    const uint8_t* fCursor = nullptr;
    const uint8_t* fEnd = nullptr;
    int32_t fPolylineBase = 0;
};
