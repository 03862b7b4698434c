/*
 * Builds a shape from the text of a 3D Studio ASCII export. NextKeyword moves from one starred
 * keyword to the next, and each block reader loops on it up to the closing brace, handing inner
 * blocks to other readers or to SkipBlock. Materials are collected first so that objects can refer
 * to them by number. Each object then appends to the shape's lists, and the base fields turn its
 * own numbers into shape-wide ones. Finish runs last to compute normals and bounds and to fold
 * away the positions ReadNormals duplicated; the destructor returns the material locks.
 */
#include "engine/Stream/Converter/PexaASEConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaMatrixInvert.h"
#include "engine/Stream/Database/PexaDataBase.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Groups nest; deeper nesting than this is taken as damaged text.
constexpr int32_t kMaxGroupDepth = 128;

// The 64-bit index lets a number from the text plus a base be tested without overflow, and a
// negative one is refused before the caller casts it to size_t.
bool InRange(int64_t index, size_t size) { return index >= 0 && index < int64_t(size); }

}  // namespace

PexaASEConverter::PexaASEConverter(PexaStream& stream, Pexa3DShape& shape) : PexaTextShapeConverter(stream, shape) {}

// Locks taken by FetchMaterial and SetMapMaterial are held until here, so the materials stay
// available through Parse and Finish.
PexaASEConverter::~PexaASEConverter()
{
    auto release = [this](Pexa3DMaterial* material, bool created) {
        if (!material)
            return;
        // Finish clears fVertexColours when the shape ended up without colours, so such a shape's
        // materials are not switched to the colour list. A material whose created flag is false
        // keeps its mode.
        if (fVertexColours && created)
            material->colourMode = kPexaColourList;
        material->Unlock();
    };
    for (MaterialEntry& entry : fMaterials) {
        release(entry.material, entry.created);
        // ReadMaterial pushes to subMaterials and subCreated together, so one index serves both.
        for (size_t i = 0; i < entry.subMaterials.size(); ++i)
            release(entry.subMaterials[i], entry.subCreated[i]);
    }
    for (MapEntry& map : fMaps)
        SetMapMaterial(map, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Keyword scanner
// ---------------------------------------------------------------------------------------------

bool PexaASEConverter::NextKeyword(std::string& keyword, bool& hasBlock)
{
    // Passes over leftover values, opening braces and quoted text up to the next star. A closing
    // brace ends the caller's block and gives false. There is no test for the end of the text, so
    // the loop depends on Peek or Step throwing there.
    for (uint8_t b = Peek(); b != '*'; b = Peek()) {
        if (b == '"') {
            SkipQuoted();
            Step();
        } else if (b == '}') {
            Step();
            return false;
        } else {
            Step();
        }
    }
    Step();
    const uint8_t* start = fCursor;
    // For *MESH_NUMFACES 12 the keyword is MESH_NUMFACES, one separator is passed, and the cursor
    // stands on the 1 for ReadInt, with hasBlock false. For *MESH { hasBlock is true and the
    // cursor stands on the brace, where SkipBlock expects it.
    for (uint8_t b = Peek(); b != ' ' && b != '\t'; b = Peek()) {
        if (b == '}')
            return false;
        Step();
    }
    keyword.assign(reinterpret_cast<const char*>(start), size_t(fCursor - start));
    Step();
    hasBlock = Peek() == '{';
    // A brace here closes the enclosing block; the false result makes the caller's loop end
    // without acting on the keyword just stored.
    if (Peek() == '}') {
        Step();
        return false;
    }
    return true;
}

// Call it with the cursor on the opening quote; it leaves the cursor just past the closing one.
// Escapes are not recognised, so the next quote always ends the text.
void PexaASEConverter::SkipQuoted()
{
    Step();
    while (Peek() != '"')
        Step();
    Step();
}

// Call it with the cursor on the block's opening brace. The first Step moves past that brace, so
// depth counts inner blocks only and a closing brace at depth 0 is the block's own. Quoted text is
// jumped over so that a brace inside a name does not upset the count.
void PexaASEConverter::SkipBlock()
{
    int32_t depth = 0;
    for (;;) {
        Step();
        const uint8_t b = Peek();
        if (b == '"') {
            SkipQuoted();
        } else if (b == '{') {
            ++depth;
        } else if (b == '}') {
            Step();
            if (depth == 0)
                return;
            --depth;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Objects and meshes
// ---------------------------------------------------------------------------------------------

void PexaASEConverter::Parse()
{
    // The guard unlocks the shape on every way out, including an exception from LoadText, which is
    // called outside the try.
    PexaShapeLock lock(fShape);
    LoadText();
    fVertexBase = fFaceBase = fColourBase = 0;
    std::string keyword;
    bool hasBlock = false;
    try {
        for (;;) {
            NextKeyword(keyword, hasBlock);
            if (keyword == "MATERIAL_LIST") {
                // FetchMaterial throws when there is no database, and that would end the whole
                // reading. Skipping the list lets the geometry still be read.
                if (GetDataBase())
                    ReadMaterialList();
                else if (hasBlock)
                    SkipBlock();
            } else if (keyword == "GEOMOBJECT") {
                ReadGeomObject();
            } else if (keyword == "GROUP") {
                ReadGroup(1);
            } else if (hasBlock) {
                SkipBlock();
            }
        }
    } catch (...) {
        // The first error, normally the end of the text, ends the reading.
    }
    FreeText();
    try {
        // Runs after damaged text too, so the objects read before the error still get their
        // normals and bounds. Its own errors do not reach the caller.
        Finish();
    } catch (...) {
    }
}

// Groups leave no trace in the shape: the name is read and dropped, and objects at any depth are
// appended as if they stood at the top level. The depth limit bounds the recursion, and exceeding
// it throws out through every level and ends the reading.
void PexaASEConverter::ReadGroup(int32_t depth)
{
    if (depth > kMaxGroupDepth)
        PEXA_THROW(kPexaErrBadFormat);
    std::string name;
    ReadQuoted(name);
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "GEOMOBJECT")
            ReadGeomObject();
        else if (keyword == "GROUP")
            ReadGroup(depth + 1);
        else if (hasBlock)
            SkipBlock();
    }
}

// Reads one object and appends it to the shape. The order in the text matters: NODE_TM must
// precede MESH, whose normals use the inverse matrix, and MATERIAL_REF must follow it, since
// AssignMaterials only touches polygons already read.
void PexaASEConverter::ReadGeomObject()
{
    // The pairs kept here belong to one object's faces and submaterials, so those of the previous
    // object must not remain.
    fMaterialIds.clear();
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "NODE_NAME") {
            std::string name;
            ReadQuoted(name);
            // Only a shape still without a name takes one, so with several objects the first name
            // that sticks wins.
            if (GetShapeName().empty())
                fShape.SetName(name);
        } else if (keyword == "NODE_TM") {
            ReadNodeMatrix();
        } else if (keyword == "MESH") {
            // Whatever rows were appended before the error stay in the shape, and the base fields
            // below still move past them.
            try {
                ReadMesh();
            } catch (...) {
                // A damaged mesh ends quietly; the object goes on.
            }
        } else if (keyword == "MATERIAL_REF") {
            AssignMaterials(ReadInt());
        } else if (hasBlock) {
            SkipBlock();
        }
    }
    // The next object's numbers start again at 0, so the bases move to the ends of the lists.
    // After an object leaving 8 positions, vertex 2 of the next is stored as 10. The position
    // count includes duplicates made by ReadNormals. Texture vertices are cleared instead, which
    // is why their indices need no base.
    fVertexBase = int32_t(fShape.positions.size());
    fFaceBase = int32_t(fShape.polygons.size());
    fColourBase = int32_t(fShape.colours.size());
    fTextureVertices.clear();
}

void PexaASEConverter::ReadNodeMatrix()
{
    fNodeMatrix.SetIdentity();
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        // TM_ROW3 gives row 3 and fills m[12] to m[14], the translation. The fourth column keeps
        // its identity values, as the text gives three numbers a row.
        if (keyword.size() == 7 && keyword.compare(0, 6, "TM_ROW") == 0 && keyword[6] >= '0' && keyword[6] <= '3') {
            const int row = keyword[6] - '0';
            for (int column = 0; column < 3; ++column)
                fNodeMatrix.m[4 * row + column] = ReadFloat();
            fNodeMatrix.kind = kPexaMatrixGeneral;
        } else if (hasBlock) {
            SkipBlock();
        }
    }
    fNodeMatrix.kind = kPexaMatrixGeneral;
    PexaMatrix inverse;
    // A matrix that cannot be inverted leaves the inverse from before in place.
    if (PexaInvertMatrix(fNodeMatrix, inverse))
        fInverseNodeMatrix = inverse;
}

// The lists depend on each other: faces check their corners against the positions, texture and
// colour faces look up both the polygons and their own value lists, and normals may duplicate
// positions and redirect corners. They must therefore arrive in that order. The announced counts
// are read but not relied on, as the lists grow row by row.
void PexaASEConverter::ReadMesh()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_NUMVERTEX" || keyword == "MESH_NUMFACES" || keyword == "TIMEVALUE")
            ReadInt();
        else if (keyword == "MESH_NUMTVERTEX")
            ;
        else if (keyword == "MESH_VERTEX_LIST")
            ReadVertexList();
        else if (keyword == "MESH_FACE_LIST")
            ReadFaceList();
        else if (keyword == "MESH_TVERTLIST")
            ReadTextureVertices();
        else if (keyword == "MESH_TFACELIST")
            ReadTextureFaces();
        else if (keyword == "MESH_CVERTLIST")
            ReadColours();
        else if (keyword == "MESH_CFACELIST")
            ReadColourFaces();
        else if (keyword == "MESH_NORMALS")
            ReadNormals();
        else if (hasBlock)
            SkipBlock();
    }
}

void PexaASEConverter::ReadVertexList()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_VERTEX") {
            // The row's own number is dropped; a vertex is known by its place in the list, so rows
            // are expected in order from 0.
            ReadInt();
            const float x = ReadFloat();
            const float y = ReadFloat();
            const float z = ReadFloat();
            // Swaps the last two coordinates, turning the file's upward z into the shape's y: 1 2
            // 3 is stored as (1, 3, 2). ReadNormals swaps in the same way, and the two must agree.
            fShape.positions.emplace_back(x, z, y, 1.0f);
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

void PexaASEConverter::ReadFaceList()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_FACE") {
            Pexa3DPolygon polygon;
            polygon.MakeTriangle();
            // In a row such as 5: A: 3 B: 7 C: 4, the first colon ends the face number and each
            // later one precedes a corner. With fVertexBase 8 the corners become 11, 15 and 12.
            // The edge flags that follow are passed over by NextKeyword.
            SkipTo(':');
            Step();
            for (uint16_t k = 0; k < 3; ++k) {
                SkipTo(':');
                Step();
                const int64_t index = int64_t(ReadInt()) + fVertexBase;
                // A corner must name a position read before it: a face that does not is
                // damaged text and ends the mesh.
                if (!InRange(index, fShape.positions.size()))
                    PEXA_THROW(kPexaErrBadFormat);
                polygon.SetCorner(k, uint32_t(index), true);
            }
            fShape.polygons.push_back(std::move(polygon));
        } else if (keyword == "MESH_SMOOTHING") {
        } else if (keyword == "MESH_MTLID") {
            const int32_t m = ReadInt();
            // The id follows its face on the same row, so it belongs to the polygon just pushed.
            // With no polygon yet the index is -1, which AssignMaterials refuses.
            fMaterialIds.emplace_back(m, int64_t(fShape.polygons.size()) - 1);
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

void PexaASEConverter::ReadTextureVertices()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_TVERT") {
            ReadInt();
            const float u = ReadFloat();
            const float v = ReadFloat();
            const float w = ReadFloat();
            fTextureVertices.emplace_back(u, v, w, 0.0f);
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

// Writes texture coordinates straight into the corners of polygons that ReadFaceList made. A face
// number outside the list is ignored, while a bad texture index gives that corner (0, 0).
void PexaASEConverter::ReadTextureFaces()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_TFACE") {
            const int64_t f = int64_t(ReadInt()) + fFaceBase;
            int32_t t[3];
            for (int32_t& value : t)
                value = ReadInt();
            if (!InRange(f, fShape.polygons.size()))
                continue;
            Pexa3DPolygon& polygon = fShape.polygons[size_t(f)];
            for (size_t k = 0; k < 3 && k < polygon.corners.size(); ++k) {
                Pexa3DPolygonVertex& corner = polygon.corners[k];
                if (InRange(t[k], fTextureVertices.size())) {
                    corner.u = fTextureVertices[size_t(t[k])].x;
                    // The sign of v is turned, so a pair 0.25 0.75 is stored as 0.25 and -0.75.
                    corner.v = -fTextureVertices[size_t(t[k])].y;
                } else {
                    corner.u = corner.v = 0.0f;
                }
            }
            // One accepted row in any object is enough: Finish then leaves texture coordinates out
            // of the update for the whole shape, which would otherwise be asked for them.
            fTextureFacesRead = true;
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

void PexaASEConverter::ReadColours()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_VERTCOL") {
            ReadInt();
            const float r = ReadFloat();
            const float g = ReadFloat();
            const float b = ReadFloat();
            // Rows carry three components, so alpha is set to 1. As with positions, the place in
            // the list and not the row number identifies the colour.
            fShape.colours.emplace_back(r, g, b, 1.0f);
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

// A face takes all three colours or none, because a single bad index drops the row. Both the face
// number and the colour indices count from the object's start and are raised by their bases.
void PexaASEConverter::ReadColourFaces()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_CFACE") {
            const int64_t f = int64_t(ReadInt()) + fFaceBase;
            int64_t c[3];
            bool valid = true;
            for (int64_t& value : c) {
                value = int64_t(ReadInt()) + fColourBase;
                valid = valid && InRange(value, fShape.colours.size());
            }
            // A colour index outside the colour list is ignored like a face number that names
            // no face.
            if (!valid || !InRange(f, fShape.polygons.size()))
                continue;
            Pexa3DPolygon& polygon = fShape.polygons[size_t(f)];
            for (uint16_t k = 0; k < 3 && k < polygon.corners.size(); ++k)
                polygon.SetCornerColour(k, uint32_t(c[k]));
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

// Gathers the object's vertex normals first and stores them afterwards. A position keeps the first
// normal it was given; each further one gets a duplicate position, and the corners of its face are
// moved there. A cube of 8 vertices and 12 triangles with a normal per corner lists 36, so 28
// duplicates are added. FoldSplitPositions removes them again.
void PexaASEConverter::ReadNormals()
{
    struct Entry {
        PexaVector4 normal;
        int64_t polygon;
    };
    // Taken before any duplicate is added, so indices from the text can only name positions that
    // already belong to this object.
    const size_t n = fShape.positions.size() - size_t(fVertexBase);
    // By vertex, in increasing order; only vertices given a normal take room.
    std::map<size_t, std::vector<Entry>> entries;
    // Vertex normals belong to the last face normal read. Before the first one the face is -1,
    // which matches no polygon.
    int64_t face = -1;
    bool any = false;
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MESH_FACENORMAL") {
            face = int64_t(ReadInt()) + fFaceBase;
        } else if (keyword == "MESH_VERTEXNORMAL") {
            const int32_t i = ReadInt();
            const float x = ReadFloat();
            const float y = ReadFloat();
            const float z = ReadFloat();
            const float* m = fInverseNodeMatrix.m;
            // Each result is a row of the inverse dotted with the normal. As the node matrix holds
            // row vectors, this equals multiplying by its inverse transpose, which keeps normals
            // upright to surfaces under uneven scaling: doubling x turns (1, 1, 0) into (0.5, 1,
            // 0). Translation plays no part.
            const float r0 = m[0] * x + m[1] * y + m[2] * z;
            const float r1 = m[4] * x + m[5] * y + m[6] * z;
            const float r2 = m[8] * x + m[9] * y + m[10] * z;
            any = true;
            if (InRange(i, n))
                entries[size_t(i)].push_back({PexaVector4(r0, r2, r1, 0.0f), face});
        } else if (hasBlock) {
            SkipBlock();
        }
    }
    if (!any)
        return;
    std::vector<PexaVector4>& normals = fShape.normals;
    std::vector<PexaVector4>& positions = fShape.positions;
    if (normals.size() < positions.size()) {
        // The order of the two resizes matters. The first marks normals already stored but not yet
        // flagged, such as earlier duplicates, as defined; the second marks the placeholders added
        // below as undefined. If 8 positions came without normals and 4 follow with them, all 12
        // start undefined and the loop clears the last ones as it fills them.
        fUndefinedNormals.resize(normals.size(), false);
        fUndefinedNormals.resize(positions.size(), true);
        normals.resize(positions.size(), PexaVector4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    for (auto& [i, list] : entries) {
        const uint32_t kept = uint32_t(fVertexBase + i);
        normals[kept] = list[0].normal;
        if (kept < fUndefinedNormals.size())
            fUndefinedNormals[kept] = false;
        for (size_t e = 1; e < list.size(); ++e) {
            // The duplicate has the same index in both lists.
            if (normals.size() < positions.size())
                normals.resize(positions.size(), PexaVector4(0.0f, 0.0f, 1.0f, 0.0f));
            const uint32_t d = uint32_t(positions.size());
            const PexaVector4 copy = positions[kept];
            positions.push_back(copy);
            normals.push_back(list[e].normal);
            // The pair records copy and source by index, for FoldSplitPositions to undo after the
            // normals are finished.
            fSplits.emplace_back(kept, d);
            const int64_t p = list[e].polygon;
            if (!InRange(p, fShape.polygons.size()))
                continue;
            Pexa3DPolygon& polygon = fShape.polygons[size_t(p)];
            // Only corners still on the kept position move; the face of the first normal has no
            // entry in this loop and stays where it was.
            for (uint16_t k = 0; k < polygon.corners.size(); ++k)
                if (polygon.corners[k].position == kept)
                    polygon.SetCorner(k, d, true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Finishing
// ---------------------------------------------------------------------------------------------

void PexaASEConverter::Finish()
{
    std::vector<Pexa3DPolygon>& polygons = fShape.polygons;
    // Triangles using one position twice have no area and so no face normal to offer. Removing
    // them shifts polygon indices, so the ones in fMaterialIds no longer hold and are cleared
    // below.
    polygons.erase(std::remove_if(polygons.begin(), polygons.end(),
                                  [](const Pexa3DPolygon& polygon) {
                                      const auto& c = polygon.corners;
                                      return c.size() >= 3 && (c[0].position == c[1].position ||
                                                               c[0].position == c[2].position ||
                                                               c[1].position == c[2].position);
                                  }),
                   polygons.end());
    try {
        AttachTextures();
    } catch (...) {
        // A texture that cannot be had leaves its material without one; the shape is still
        // finished.
    }
    // Face normals must be ready before FillUndefinedNormals, which sums them.
    fShape.Update(fTextureFacesRead ? kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateBoundingSphere
                                    : kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateBoundingSphere |
                                          kPexaUpdateTextureCoords);
    FillUndefinedNormals();
    // Folding comes after the filling, because the filling sizes the normal list by the position
    // count and that count must still include the duplicates. Unreferenced positions go last, once
    // the corners have their final indices.
    FoldSplitPositions();
    fShape.RemoveUnreferencedPositions();
    fTextureFacesRead = false;
    fVertexBase = fFaceBase = fColourBase = 0;
    fMaterialIds.clear();
    fTextureVertices.clear();
    fSplits.clear();
    // The destructor reads this flag to decide on the materials' colour mode.
    if (fShape.colours.empty())
        fVertexColours = false;
    fShape.SetModified();
}

// Every corner names a normal once the shape has any: objects read without normals and the
// positions no vertex normal was given for get the mean of the faces that use them.
void PexaASEConverter::FillUndefinedNormals()
{
    // A shape with no normals at all is left so; padding starts only once some object has supplied
    // them.
    std::vector<PexaVector4>& normals = fShape.normals;
    if (normals.empty())
        return;
    // Normals beyond the flags were appended with a given value, so they count as defined.
    // Positions beyond the normals then get undefined placeholders.
    fUndefinedNormals.resize(normals.size(), false);
    if (normals.size() < fShape.positions.size()) {
        fUndefinedNormals.resize(fShape.positions.size(), true);
        normals.resize(fShape.positions.size(), PexaVector4(0.0f, 0.0f, 1.0f, 0.0f));
    }
    std::vector<PexaVector4> sum(normals.size());
    for (const Pexa3DPolygon& polygon : fShape.polygons)
        for (const Pexa3DPolygonVertex& corner : polygon.corners)
            if (corner.normal < normals.size() && fUndefinedNormals[corner.normal]) {
                // Each corner adds its face's normal once, without weighing by area. Faces (1, 0,
                // 0) and (0, 1, 0) give about (0.707, 0.707, 0).
                sum[corner.normal].x += polygon.faceNormal.x;
                sum[corner.normal].y += polygon.faceNormal.y;
                sum[corner.normal].z += polygon.faceNormal.z;
            }
    for (size_t i = 0; i < normals.size(); ++i) {
        if (!fUndefinedNormals[i])
            continue;
        const PexaVector4& s = sum[i];
        const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        // The sum is zero when no face uses the normal or when faces cancel out; dividing would
        // then fail, so a fixed direction is used.
        normals[i] = length > 0.0f ? PexaVector4(s.x / length, s.y / length, s.z / length, 0.0f)
                                   : PexaVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    fUndefinedNormals.clear();
}

// Corners on a duplicate go back to the position it copies (following copies of copies), and
// the duplicates leave the position list; normal indices stay.
void PexaASEConverter::FoldSplitPositions()
{
    if (fSplits.empty())
        return;
    std::vector<PexaVector4>& positions = fShape.positions;
    const size_t count = positions.size();
    std::vector<int64_t> original(count, -1);
    // From here original holds the source index for a duplicate and -1 for a position that stays.
    for (const auto& [kept, duplicate] : fSplits)
        if (duplicate < count && kept < count)
            original[duplicate] = kept;
    auto resolve = [&original](uint32_t index) {
        // A duplicate is appended after its source, so each step goes to a smaller index and the
        // walk ends.
        while (index < original.size() && original[index] >= 0)
            index = uint32_t(original[index]);
        return index;
    };
    // below[i] counts the removed positions before i. With 6 positions where 3 and 4 copy 1,
    // position 5 has two below it and becomes 3, while a corner on 4 resolves to 1 and stays 1.
    // Positions are compacted in place, which works as the write index never passes the read
    // index.
    std::vector<uint32_t> below(count + 1, 0);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool removed = original[i] >= 0;
        below[i + 1] = below[i] + (removed ? 1 : 0);
        if (!removed)
            positions[kept++] = positions[i];
    }
    positions.resize(kept);
    for (Pexa3DPolygon& polygon : fShape.polygons)
        for (Pexa3DPolygonVertex& corner : polygon.corners) {
            const uint32_t index = resolve(corner.position);
            corner.position = index < count ? index - below[index] : index;
        }
}

// ---------------------------------------------------------------------------------------------
// Materials and maps
// ---------------------------------------------------------------------------------------------

void PexaASEConverter::ReadMaterialList()
{
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MATERIAL") {
            fParentEntry = -1;
            fDoubleSided = false;
            ReadMaterial(true);
        } else if (hasBlock) {
            SkipBlock();
        }
    }
}

// Reads one material or, through a single level of recursion, a submaterial. Values are gathered
// in locals and applied after the closing brace, since the name and class decide which database
// object receives them.
void PexaASEConverter::ReadMaterial(bool topLevel)
{
    if (topLevel) {
        // The entry is added before the class is known, so that a material of an unused class
        // still takes its number and MATERIAL_REF keeps matching.
        fMaterials.emplace_back();
        fSubMaterialNumber = 0;
    }
    const size_t entry = fMaterials.size() - 1;
    std::string name, materialClass;
    PexaFloatColor ambient{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor specular{0.0f, 0.0f, 0.0f, 1.0f};
    float transparency = 0.0f;
    bool smooth = false, hasMap = false, usable = false;
    auto readColour = [this](PexaFloatColor& colour) {
        colour.red = ReadFloat();
        colour.green = ReadFloat();
        colour.blue = ReadFloat();
    };

    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        if (keyword == "MATERIAL_NAME") {
            ReadQuoted(name);
            if (topLevel)
                fTopName = name;
            else if (fDoubleSided)
                name = fTopName;
        } else if (keyword == "MATERIAL_CLASS") {
            ReadQuoted(materialClass);
            // At the top level only Standard is built directly; other classes serve through their
            // submaterials. A submaterial may have any class, but it must state one, and before
            // MAP_DIFFUSE for its map to be read.
            usable = materialClass == "Standard" || !topLevel;
            if (topLevel && materialClass == "Double Sided")
                fDoubleSided = true;
        } else if (keyword == "MATERIAL_AMBIENT") {
            readColour(ambient);
        } else if (keyword == "MATERIAL_DIFFUSE") {
            readColour(diffuse);
        } else if (keyword == "MATERIAL_SPECULAR") {
            readColour(specular);
        } else if (keyword == "MATERIAL_TRANSPARENCY") {
            transparency = ReadFloat();
        } else if (keyword == "MATERIAL_SHADING") {
            std::string word;
            ReadWord(word);
            smooth = word != "Constant";
        } else if (keyword == "SUBMATERIAL" && topLevel) {
            fParentEntry = int64_t(entry);
            ReadMaterial(false);
            ++fSubMaterialNumber;
            fParentEntry = -1;
        } else if (keyword == "MAP_DIFFUSE" && usable) {
            hasMap = true;
            ReadMap();
            // A mapped material gets a grey ambient, the mean of its three parts, and a white
            // diffuse: ambient 0.3 0.6 0.9 becomes 0.6 throughout.
            const float grey = (ambient.red + ambient.green + ambient.blue) * 0.33333334f;
            ambient = {grey, grey, grey, 1.0f};
            diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        } else if (hasBlock) {
            SkipBlock();
        }
    }
    if (!usable)
        return;

    MaterialEntry& last = fMaterials.back();
    // The second side of a double-sided material shares the first side's object, so it is not
    // fetched again and takes no further lock.
    const bool reused = !topLevel && fDoubleSided && fSubMaterialNumber > 0;
    Pexa3DMaterial* material = nullptr;
    bool created = true;
    if (reused) {
        material = last.material;
    } else {
        material = FetchMaterial(name, created);
        // A material already in the database keeps its settings; only a new one is filled. A
        // transparency of 0.25 gives a diffuse alpha of 0.75.
        if (created) {
            material->Clear();
            material->ambient = ambient;
            material->diffuse = diffuse;
            material->diffuse.alpha = 1.0f - transparency;
            material->specular = specular;
            material->shadeMode = smooth ? 1 : 0;
            material->colourMode = kPexaColourLit;
            material->SetModified();
        }
    }
    // Submaterials are kept in reading order, which is how the face ids from MESH_MTLID select
    // them. Sides of a double-sided material go to the entry itself and so cover the whole object.
    if (!topLevel && !fDoubleSided && InRange(fParentEntry, fMaterials.size())) {
        MaterialEntry& parent = fMaterials[size_t(fParentEntry)];
        parent.subMaterials.push_back(material);
        parent.subCreated.push_back(created);
    } else {
        // The entry's lock moves to the new object.
        if (!reused && last.material)
            last.material->Unlock();
        last.material = material;
        last.created = created;
    }
    // ReadMap appended this material's map last. The second side's map stays without a material,
    // and AttachTextures passes over it.
    if (hasMap && !reused && !fMaps.empty())
        SetMapMaterial(fMaps.back(), material);
}

// The new lock is taken before the old one is released, so setting the same material again never
// drops its last lock. A null material just releases, as the destructor does.
void PexaASEConverter::SetMapMaterial(MapEntry& map, Pexa3DMaterial* material)
{
    if (material)
        material->Lock();
    if (map.material)
        map.material->Unlock();
    map.material = material;
}

void PexaASEConverter::ReadMap()
{
    fMaps.emplace_back();
    std::string keyword;
    bool hasBlock = false;
    while (NextKeyword(keyword, hasBlock)) {
        MapEntry& map = fMaps.back();
        if (keyword == "MAP_NAME")
            ReadQuoted(map.name);
        else if (keyword == "BITMAP")
            ReadQuoted(map.bitmap);
        else if (keyword == "UVW_U_OFFSET")
            map.uOffset = ReadFloat();
        else if (keyword == "UVW_V_OFFSET")
            map.vOffset = ReadFloat();
        else if (keyword == "UVW_U_TILING")
            map.uTiling = ReadFloat();
        else if (keyword == "UVW_V_TILING")
            map.vTiling = ReadFloat();
        else if (hasBlock)
            SkipBlock();
    }
}

// An entry with its own material covers every polygon from fFaceBase on, which is the current
// object alone. Otherwise each recorded face picks a submaterial by its id, so id 1 takes the
// second; an id outside the list leaves the face as it was.
void PexaASEConverter::AssignMaterials(int32_t number)
{
    if (!InRange(number, fMaterials.size()))
        return;
    const MaterialEntry& entry = fMaterials[size_t(number)];
    std::vector<Pexa3DPolygon>& polygons = fShape.polygons;
    if (entry.material) {
        for (size_t p = size_t(std::max(fFaceBase, 0)); p < polygons.size(); ++p)
            polygons[p].SetMaterial(entry.material);
        return;
    }
    for (const auto& [m, p] : fMaterialIds)
        if (InRange(m, entry.subMaterials.size()) && InRange(p, polygons.size()))
            polygons[size_t(p)].SetMaterial(entry.subMaterials[size_t(m)]);
}

void PexaASEConverter::AttachTextures()
{
    PexaDataBase* db = GetDataBase();
    if (!db)
        return;
    for (MapEntry& map : fMaps) {
        if (!map.material)
            continue;
        PexaCanvas* canvas = nullptr;
        // The map's name is checked first because FetchCanvas would create a canvas for an unknown
        // one. Otherwise the bitmap's file path is searched by FindTexture.
        if (!map.name.empty() && db->ChunkExistsByName(kPexaCanvasClassID, map.name))
            canvas = FetchCanvas(map.name);
        else
            canvas = FindTexture(map.bitmap);
        if (canvas) {
            map.material->SetTexture(canvas);
            // Gives back the lock that came with the fetch; the material was handed the canvas
            // before this.
            canvas->PexaDBObject::Unlock();
        }
    }
}
