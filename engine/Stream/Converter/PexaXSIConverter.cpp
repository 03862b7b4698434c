/*
 * Builds the shape from nested Frame templates, carrying each mesh's vertices and normals through
 * the matrices of the frames around it. NextTemplateWord drives the loops: it yields the next
 * word, passes over blocks nobody opened and reports a closing brace. ReadFrame calls itself for
 * inner frames and reads a mesh as a body followed by its extras, whose indices count from the
 * bases noted when the mesh began. Errors travel up as exceptions to Parse, which keeps what was
 * built and calls Finish.
 */
#include "engine/Stream/Converter/PexaXSIConverter.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaMatrixInvert.h"

#include <exception>
#include <limits>

namespace {

// Frames nest; deeper nesting than this is taken as damaged text.
constexpr int32_t kMaxFrameDepth = 128;
// A polygon's corners are counted in 16 bits.
constexpr int32_t kMaxCorners = std::numeric_limits<uint16_t>::max();

bool InRange(int64_t index, size_t size) { return index >= 0 && index < int64_t(size); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Template scanner
// ---------------------------------------------------------------------------------------------

bool PexaXSIConverter::NextTemplateWord(std::string& word)
{
    // Returns true once it has stepped past a closing brace, leaving word unchanged. A block met
    // where a word is due is skipped whole, so a reader that ignores a template's name also passes
    // over its content.
    for (;;) {
        while (IsWhite(Peek()))
            Step();
        if (Peek() == '}') {
            Step();
            return true;
        }
        if (Peek() != '{')
            break;
        SkipTemplate();
    }
    const uint8_t* start = fCursor;
    while (!IsWhite(Peek()) && Peek() != '{')
        Step();
    word.assign(reinterpret_cast<const char*>(start), size_t(fCursor - start));
    return false;
}

// The cursor must be on the opening brace. In "{a{b}c}" the inner pair takes depth to 1 and back
// to 0, and the last brace, met at depth 0, ends the skip.
void PexaXSIConverter::SkipTemplate()
{
    Step();
    int32_t depth = 0;
    for (;;) {
        const uint8_t b = Peek();
        if (b == '{') {
            ++depth;
        } else if (b == '}') {
            if (depth == 0) {
                Step();
                return;
            }
            --depth;
        }
        Step();
    }
}

void PexaXSIConverter::SkipToOpenBrace()
{
    SkipTo('{');
    Step();
}

// ---------------------------------------------------------------------------------------------
// Frames and meshes
// ---------------------------------------------------------------------------------------------

void PexaXSIConverter::Parse()
{
    PexaShapeLock lock(fShape);
    PexaShapeLock reading(fShape);
    // Loading stands outside the try block, so a failure here goes to the caller and Finish does
    // not run.
    LoadText();
    try {
        std::string word, name;
        while (fCursor < fEnd) {
            NextTemplateWord(word);
            if (word == "Frame") {
                NextTemplateWord(name);
                SkipToOpenBrace();
                ReadFrame(1);
            }
        }
    } catch (...) {
        // The first error, normally the end of the text, ends the reading.
    }
    // An exception leaves the entries of the frames it passed through, since ReadFrame removes its
    // own only on a normal return.
    fFrames.clear();
    fInverseFrames.clear();
    FreeText();
    Finish();
}

void PexaXSIConverter::ReadFrame(int32_t depth)
{
    // The outermost frame has depth 1. The error ends the reading in Parse like any other, and
    // earlier meshes stay.
    if (depth > kMaxFrameDepth)
        PEXA_THROW(kPexaErrBadFormat);
    fFrames.emplace_back();
    fInverseFrames.emplace_back();
    std::string word;
    bool end = NextTemplateWord(word);
    while (!end) {
        if (word == "Frame") {
            std::string name;
            NextTemplateWord(name);
            SkipToOpenBrace();
            ReadFrame(depth + 1);
        } else if (word == "FrameTransformMatrix") {
            ReadFrameMatrix();
        } else if (word == "Mesh") {
            std::string name;
            NextTemplateWord(name);
            SkipToOpenBrace();
            // The first mesh keeps the bases it started with; each later one starts where the
            // lists now end. They must be set before the body is read, because everything in the
            // mesh is numbered from 0.
            if (fFirstMesh) {
                fFirstMesh = false;
            } else {
                fVertexBase = int32_t(fShape.positions.size());
                fNormalBase = int32_t(fShape.normals.size());
                fPolygonBase = int32_t(fShape.polygons.size());
            }
            // Set before the extras, where material names are built from the shape's name. The
            // shape ends up with the name of the last mesh.
            fShape.SetName(name);
            ReadMeshBody();
            ReadMeshExtras();
        }
        // Passes one byte: the closing brace on which an inner loop stopped, or else the byte
        // after what was last read. If a closing brace follows, this frame ends on it, and the
        // caller steps over it.
        Step();
        if (Peek() == '}')
            break;
        end = NextTemplateWord(word);
    }
    fFrames.pop_back();
    fInverseFrames.pop_back();
}

void PexaXSIConverter::ReadFrameMatrix()
{
    SkipToOpenBrace();
    PexaMatrix& frame = fFrames.back();
    for (float& value : frame.m)
        value = ReadFloat();
    frame.kind = kPexaMatrixGeneral;
    // A matrix without an inverse is replaced by the identity in both lists, so that positions and
    // normals still go through matching transforms.
    if (!PexaInvertMatrix(frame, fInverseFrames.back())) {
        frame.SetIdentity();
        fInverseFrames.back().SetIdentity();
    }
    std::string word;
    while (!NextTemplateWord(word)) {
    }
}

PexaVector4 PexaXSIConverter::TransformPosition(float x, float y, float z) const
{
    // The innermost frame is applied first, then outwards. Z is negated only after the last one,
    // since the matrices are given in the text's own axes.
    float w = 1.0f;
    for (auto it = fFrames.rbegin(); it != fFrames.rend(); ++it)
        it->Transform(x, y, z, w);
    return PexaVector4(x, y, -z, w);
}

PexaVector4 PexaXSIConverter::TransformNormal(float x, float y, float z) const
{
    // Normals use the inverse matrices, also from the innermost outwards. Elements 3, 7, 11 and 12
    // to 15 are not used, so a frame's translation leaves normals alone. The length is not
    // restored: with an inverse that scales by 0.5, (0, 0, 1) becomes (0, 0, -0.5).
    for (auto it = fInverseFrames.rbegin(); it != fInverseFrames.rend(); ++it) {
        const float* m = it->m;
        const float nx = m[0] * x + m[1] * y + m[2] * z;
        const float ny = m[4] * x + m[5] * y + m[6] * z;
        const float nz = m[8] * x + m[9] * y + m[10] * z;
        x = nx;
        y = ny;
        z = nz;
    }
    return PexaVector4(x, y, -z, 0.0f);
}

void PexaXSIConverter::ReadMeshBody()
{
    const int32_t vertices = ReadInt();
    for (int32_t i = 0; i < vertices; ++i) {
        const float x = ReadFloat();
        const float y = ReadFloat();
        const float z = ReadFloat();
        fShape.positions.push_back(TransformPosition(x, y, z));
    }
    const int32_t faces = ReadInt();
    std::vector<uint32_t> indices;
    for (int32_t f = 0; f < faces; ++f) {
        const int32_t corners = ReadInt();
        if (corners > kMaxCorners)
            PEXA_THROW(kPexaErrBadFormat);
        indices.clear();
        for (int32_t i = 0; i < corners; ++i) {
            // With 8 positions before the mesh, index 3 becomes 11. The sum is made in 64 bits so
            // that it cannot overflow before the range check.
            const int64_t index = int64_t(ReadInt()) + fVertexBase;
            // A corner must name a position of the shape: a face that does not is damaged
            // text and ends the reading.
            if (!InRange(index, fShape.positions.size()))
                PEXA_THROW(kPexaErrBadFormat);
            indices.push_back(uint32_t(index));
        }
        Pexa3DPolygon polygon;
        polygon.corners.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            polygon.corners[i].position = indices[i];
        // A face is added only after all its corners have been read and checked. One with no
        // corners is added too, which keeps later face numbers in step with the polygons.
        fShape.polygons.push_back(std::move(polygon));
    }
}

void PexaXSIConverter::ReadMeshExtras()
{
    std::string word;
    bool end = NextTemplateWord(word);
    while (!end) {
        if (word == "SI_MeshNormals") {
            SkipToOpenBrace();
            ReadNormals();
        } else if (word == "SI_MeshTextureCoords") {
            SkipToOpenBrace();
            // Without a database to hold materials the list is not opened, and its block is passed
            // over like an unknown template.
            ReadTextureCoords();
        } else if (word == "MeshMaterialList" && GetDataBase()) {
            SkipToOpenBrace();
            ReadMaterialList();
        }
        Step();
        if (Peek() == '}')
            break;
        end = NextTemplateWord(word);
    }
}

void PexaXSIConverter::ReadNormals()
{
    const int32_t count = ReadInt();
    for (int32_t i = 0; i < count; ++i) {
        const float x = ReadFloat();
        const float y = ReadFloat();
        const float z = ReadFloat();
        fShape.normals.push_back(TransformNormal(x, y, z));
    }
    const int32_t faces = ReadInt();
    for (int32_t n = 0; n < faces; ++n) {
        const int64_t f = int64_t(ReadInt()) + fPolygonBase;
        // The face number counts within the mesh. For a polygon that does not exist, the indices
        // below are still read, because the next face's numbers follow them.
        Pexa3DPolygon* face = InRange(f, fShape.polygons.size()) ? &fShape.polygons[size_t(f)] : nullptr;
        const int32_t corners = ReadInt();
        for (int32_t i = 0; i < corners; ++i) {
            const int64_t e = int64_t(ReadInt()) + fNormalBase;
            // A normal index outside the normal list is ignored like a face that is not there.
            if (face && i < int32_t(face->corners.size()) && InRange(e, fShape.normals.size()))
                face->SetCornerNormal(uint16_t(i), uint32_t(e));
        }
    }
    std::string word;
    while (!NextTemplateWord(word)) {
    }
}

void PexaXSIConverter::ReadTextureCoords()
{
    std::vector<PexaVector4> coords;
    const int32_t count = ReadInt();
    for (int32_t i = 0; i < count; ++i) {
        const float u = ReadFloat();
        const float v = ReadFloat();
        // V changes sign, so 0.25 is stored as -0.25.
        coords.emplace_back(u, -v, 0.0f, 0.0f);
    }
    const int32_t faces = ReadInt();
    for (int32_t n = 0; n < faces; ++n) {
        const int64_t f = int64_t(ReadInt()) + fPolygonBase;
        Pexa3DPolygon* face = InRange(f, fShape.polygons.size()) ? &fShape.polygons[size_t(f)] : nullptr;
        const int32_t corners = ReadInt();
        for (int32_t i = 0; i < corners; ++i) {
            const int32_t t = ReadInt();
            // The coordinates are local to this block, so t has no base added. They are copied to
            // the corner, not the position, so faces sharing a position can have different ones.
            if (face && i < int32_t(face->corners.size()) && InRange(t, coords.size())) {
                face->corners[size_t(i)].u = coords[size_t(t)].x;
                face->corners[size_t(i)].v = coords[size_t(t)].y;
            }
        }
    }
}

void PexaXSIConverter::ReadMaterialList()
{
    std::vector<int32_t> faceMaterials;
    std::vector<Pexa3DMaterial*> materials;
    std::exception_ptr error;
    try {
        // The first number is read only to get past it; the list takes its length from the
        // SI_Material blocks found.
        ReadInt();
        const int32_t faces = ReadInt();
        for (int32_t i = 0; i < faces; ++i)
            faceMaterials.push_back(ReadInt());
        const std::string baseName = GetShapeName();
        int32_t j = 0;
        std::string word;
        bool end = NextTemplateWord(word);
        while (!end) {
            if (word == "SI_Material") {
                SkipToOpenBrace();
                float face[4], specular[3], emissive[3], ambient[3];
                for (float& v : face)
                    v = ReadFloat();
                const float power = ReadFloat();
                for (float& v : specular)
                    v = ReadFloat();
                for (float& v : emissive)
                    v = ReadFloat();
                const int32_t model = ReadInt();
                for (float& v : ambient)
                    v = ReadFloat();
                // The whole block, texture name included, is read before the material is fetched,
                // so text that ends inside it leaves no half-filled material.
                std::string texture, inner;
                while (!NextTemplateWord(inner)) {
                    if (inner == "SI_Texture2D") {
                        SkipToOpenBrace();
                        ReadQuoted(texture);
                        while (!NextTemplateWord(inner)) {
                        }
                    }
                }
                bool created = false;
                // Names number the blocks in order: a shape called Box gives Box.0, then Box.1. A
                // material that already existed is used as it stands; only a new one takes the
                // values read.
                Pexa3DMaterial* material = FetchMaterial(baseName + "." + PexaLongToString(j), created);
                materials.push_back(material);
                if (created) {
                    material->Clear();
                    material->emissive = {emissive[0], emissive[1], emissive[2], 1.0f};
                    material->diffuse = {face[0], face[1], face[2], face[3]};
                    // Model 0 keeps the specular colour and uses the diffuse colour mode, model 1
                    // has black specular and is lit, and other values keep the specular colour and
                    // are lit.
                    material->specular = model == 1 ? PexaFloatColor{0.0f, 0.0f, 0.0f, 1.0f}
                                                    : PexaFloatColor{specular[0], specular[1], specular[2], 1.0f};
                    material->ambient = {ambient[0], ambient[1], ambient[2], 1.0f};
                    material->shadeMode = 1;
                    material->power = power;
                    material->colourMode = model == 0 ? kPexaColourDiffuse : kPexaColourLit;
                    if (PexaCanvas* canvas = FindTexture(texture)) {
                        material->SetTexture(canvas);
                        // Gives back the lock that came with the lookup, once the material has the
                        // canvas.
                        canvas->PexaDBObject::Unlock();
                    }
                    material->SetModified();
                }
                ++j;
            }
            Step();
            if (Peek() == '}')
                break;
            end = NextTemplateWord(word);
        }
    } catch (...) {
        // The error is held back so that the materials read so far still reach their faces and are
        // unlocked; it is then thrown again to end the reading.
        error = std::current_exception();
    }
    for (size_t i = 0; i < faceMaterials.size(); ++i) {
        const int64_t p = int64_t(fPolygonBase) + int64_t(i);
        if (!InRange(p, fShape.polygons.size()))
            break;
        // The number picks a block in the order read. A face whose number has no block keeps the
        // material state it had.
        if (InRange(faceMaterials[i], materials.size()))
            fShape.polygons[size_t(p)].SetMaterial(materials[size_t(faceMaterials[i])]);
    }
    // These locks are held until the faces have their materials, and each list entry is unlocked
    // once.
    for (Pexa3DMaterial* material : materials)
        material->Unlock();
    if (error)
        std::rethrow_exception(error);
}

void PexaXSIConverter::Finish()
{
    fShape.Update(kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateBoundingSphere);
    // Normals from the text are kept. If even one mesh supplied some, no smoothing is done for the
    // others.
    if (fShape.normals.empty())
        fShape.SmoothNormals(0.3f, false);
    fShape.RemoveUnreferencedPositions();
    fShape.SetModified();
}
