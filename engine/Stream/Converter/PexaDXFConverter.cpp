/*
 * Turns DXF text into positions and polygons of the shape. The first pass makes a polygon for each
 * 3DFACE, sharing equal positions through a hash index, and appends mesh vertices unshared, noting
 * how many positions stood before each polyline. The second pass rereads the same buffer and uses
 * those noted bases to turn the indices of face records into triangles. Both passes move one
 * cursor over whole lines, so a reader that took a line too few or too many would misread what
 * follows. Finish runs only when both passes have succeeded.
 */
#include "engine/Stream/Converter/PexaDXFConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DShape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr size_t kWordLength = 255;
constexpr int32_t kFaceRecord = 128;
constexpr int32_t kMeshVertex = 192;

// Equal coordinates hash alike (both zeros as one); a coordinate that is not a number is
// equal to nothing and is never looked up.
uint64_t PositionKey(const PexaVector4& p)
{
    // The key only narrows the search: different positions may share one, so callers still compare
    // the coordinates.
    uint64_t key = 1469598103934665603ull;
    for (float v : {p.x, p.y, p.z}) {
        // Negative zero equals zero but has other bits. Y is negated on reading, so a y of 0
        // arrives here as -0.
        if (v == 0.0f)
            v = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        key = (key ^ bits) * 1099511628211ull;
    }
    return key;
}

bool HasNaN(const PexaVector4& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

}  // namespace

uint32_t PexaDXFConverter::FindPosition(const PexaVector4& position)
{
    if (!HasNaN(position)) {
        auto found = fPositionIndex.find(PositionKey(position));
        if (found != fPositionIndex.end())
            for (uint32_t i : found->second) {
                const PexaVector4& p = fShape.positions[i];
                if (p.x == position.x && p.y == position.y && p.z == position.z)
                    return i;
            }
    }
    AddPosition(position);
    return uint32_t(fShape.positions.size() - 1);
}

// Appends even when an equal position exists: face records address vertices by their order, and
// leaving one out would shift every later index.
void PexaDXFConverter::AddPosition(const PexaVector4& position)
{
    fShape.positions.push_back(position);
    if (HasNaN(position))
        return;
    std::vector<uint32_t>& same = fPositionIndex[PositionKey(position)];
    const uint32_t index = uint32_t(fShape.positions.size() - 1);
    for (uint32_t i : same) {
        const PexaVector4& p = fShape.positions[i];
        if (p.x == position.x && p.y == position.y && p.z == position.z)
            return;  // an earlier equal position stays the one found
    }
    same.push_back(index);
}

void PexaDXFConverter::SkipLine()
{
    if (fCursor >= fEnd)
        return;
    // A cursor already on the carriage return is at an empty line, and only that line is passed.
    if (*fCursor++ != kCR)
        while (fCursor < fEnd && *fCursor++ != kCR) {
        }
    if (fCursor < fEnd && *fCursor == kLF)
        ++fCursor;
}

void PexaDXFConverter::SkipSpaces()
{
    while (fCursor < fEnd && *fCursor == ' ')
        ++fCursor;
}

void PexaDXFConverter::ReadLineWord(std::string& word)
{
    word.clear();
    SkipSpaces();
    while (fCursor < fEnd && *fCursor != ' ' && *fCursor != kCR) {
        // Bytes beyond the limit are dropped from the word but still passed over, which keeps the
        // cursor in step with the lines.
        if (word.size() < kWordLength)
            word.push_back(char(*fCursor));
        ++fCursor;
    }
    if (fCursor < fEnd && *fCursor == kCR)
        ++fCursor;
    else
        SkipLine();
    if (fCursor < fEnd && *fCursor == kLF)
        ++fCursor;
}

float PexaDXFConverter::ReadLineFloat()
{
    std::string word;
    ReadLineWord(word);
    return PexaTextToFloat(word);
}

int32_t PexaDXFConverter::ReadLineLong()
{
    std::string word;
    ReadLineWord(word);
    return PexaTextToLong(word);
}

void PexaDXFConverter::ReadFace()
{
    Pexa3DPolygon polygon;
    int64_t previous = -1;
    SkipLine();
    SkipLine();
    // A corner is three pairs of lines, a code and a coordinate. The code before x is read because
    // 0 ends the face; those before y and z are passed over.
    int32_t code = ReadLineLong();
    while (code != 0) {
        const float x = ReadLineFloat();
        SkipLine();
        const float y = ReadLineFloat();
        SkipLine();
        const float z = ReadLineFloat();
        const uint32_t i = FindPosition(PexaVector4(x, -y, z, 1.0f));
        // A corner equal to the one just before it is dropped, so a triangle written as A, B, C, C
        // gets three corners. The last corner is not compared with the first.
        if (previous == -1 || int64_t(i) != previous) {
            Pexa3DPolygonVertex corner;
            corner.position = i;
            polygon.corners.push_back(corner);
            previous = i;
        }
        code = ReadLineLong();
    }
    fShape.polygons.push_back(std::move(polygon));
}

void PexaDXFConverter::ReadVertex(bool firstPass)
{
    SkipLine();
    SkipLine();
    SkipLine();
    const float x = ReadLineFloat();
    SkipLine();
    const float y = ReadLineFloat();
    SkipLine();
    const float z = ReadLineFloat();
    SkipLine();
    const int32_t flags = ReadLineLong();
    if (firstPass) {
        // Only these vertices are stored, and only in the first pass, so that the second finds
        // every position in place.
        if (flags == kMeshVertex)
            AddPosition(PexaVector4(x, -y, z, 1.0f));
        return;
    }
    if (flags != kFaceRecord)
        return;
    int64_t index[3];
    for (int64_t& i : index) {
        SkipLine();
        // The sign is dropped. Widening to 64 bits comes first, so even the lowest 32-bit value
        // has an absolute value.
        i = std::llabs(ReadLineLong());
    }
    if (index[0] == index[1] || index[0] == index[2] || index[1] == index[2])
        return;
    const int64_t count = int64_t(fShape.positions.size());
    for (int64_t& i : index) {
        // The file counts a polyline's vertices from 1.
        i += int64_t(fPolylineBase) - 1;
        // With 8 positions before the polyline, index 1 becomes 8 and index 3 becomes 10. One
        // index outside the shape drops the whole face.
        if (i < 0 || i >= count)
            return;
    }
    auto same = [this](int64_t a, int64_t b) {
        const PexaVector4& p = fShape.positions[size_t(a)];
        const PexaVector4& q = fShape.positions[size_t(b)];
        return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w;
    };
    // Different indices may still name equal coordinates, because AddPosition keeps duplicates;
    // such a triangle would have no area.
    if (same(index[0], index[1]) || same(index[0], index[2]) || same(index[1], index[2]))
        return;
    Pexa3DPolygon polygon;
    polygon.MakeTriangle();
    for (uint16_t k = 0; k < 3; ++k)
        polygon.SetCorner(k, uint32_t(index[k]), true);
    fShape.polygons.push_back(std::move(polygon));
}

void PexaDXFConverter::Parse()
{
    PexaShapeLock lock(fShape);
    try {
        ParseText();
    } catch (const std::bad_alloc&) {
        PEXA_THROW(kPexaErrOutOfMemory);
    }
}

void PexaDXFConverter::ParseText()
{
    std::vector<uint8_t> text = ReadWholeText();
    fEnd = text.data() + text.size();
    std::vector<int32_t> bases;
    std::string word;

    fCursor = text.data();
    bool ended = false;
    while (!ended && fCursor < fEnd) {
        ReadLineWord(word);
        if (word == "3DFACE") {
            ReadFace();
        } else if (word == "POLYLINE") {
            SkipLine();
            std::string name;
            ReadLineWord(name);
            if (bases.empty())
                fShape.SetName(name);
            // Taken before the polyline's own vertices are added, so it is the index its first
            // vertex will get.
            bases.push_back(int32_t(fShape.positions.size()));
        } else if (word == "VERTEX") {
            ReadVertex(true);
        } else if (word == "EOF") {
            ended = true;
        }
    }
    // Without an EOF line Finish is not reached, and the shape keeps what this pass has added.
    if (!ended)
        PEXA_THROW(kPexaErrBadDXFFormat);

    fCursor = text.data();
    fPolylineBase = 0;
    size_t k = 0;
    ended = false;
    while (!ended && fCursor < fEnd) {
        ReadLineWord(word);
        if (word == "VERTEX") {
            ReadVertex(false);
        } else if (word == "POLYLINE") {
            // A value line that spells POLYLINE is a polyline only to this pass; it keeps the
            // base it had.
            if (k < bases.size())
                fPolylineBase = bases[k];
            ++k;
        } else if (word == "EOF") {
            ended = true;
        }
    }
    if (!ended)
        PEXA_THROW(kPexaErrBadDXFFormat);
    // Swapping with an empty vector gives the memory back before Finish, where clearing could keep
    // it. The cursors pointed into that buffer and go with it.
    std::vector<uint8_t>().swap(text);
    fCursor = fEnd = nullptr;
    Finish();
}

void PexaDXFConverter::Finish()
{
    fShape.Update(kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateTextureCoords |
                  kPexaUpdateBoundingSphere);
    fShape.SmoothNormals(0.3f, false);
    fShape.RemoveUnreferencedPositions();
    fShape.SetModified();
}
