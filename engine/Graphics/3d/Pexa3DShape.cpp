/*
 * Builds, measures, edits and stores polygon meshes whose corners index shared lists of positions,
 * normals and colours. Operations hold a scoped master lock and call one another while holding it,
 * so the locks nest. Face normals, vertex normals and enclosing spheres are derived data: edits to
 * positions do not refresh them on their own, and Update recomputes the ones its flags ask for.
 * Smoothing, merging and texture projection read the face normals, so those must be current first.
 * Entries that corners no longer use are dropped by one routine that also renumbers the corners. A
 * read accepts the native stream or hands foreign data to a converter.
 */
#include "engine/Graphics/3d/Pexa3DShape.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaTrigTables.h"
#include "engine/Graphics/Core/PexaVector3.h"
#include "engine/Stream/Converter/Pexa3DShapeConverter.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaStream.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Read and write are separate bits; 3 asks for both.
constexpr uint16_t kLockRead = 1;
constexpr uint16_t kLockWrite = 2;
constexpr uint16_t kLockReadWrite = 3;

// Holds one master lock for the life of a scope.
class MeshLock {
public:
    // The cast lets const methods such as GetMemorySize take a lock as well.
    MeshLock(const Pexa3DShape& shape, uint16_t mode) : fShape(const_cast<Pexa3DShape&>(shape))
    {
        fShape.PexaEngineImplementationMaster::Lock(mode);
    }
    ~MeshLock() { fShape.PexaEngineImplementationMaster::Unlock(); }
    MeshLock(const MeshLock&) = delete;
    MeshLock& operator=(const MeshLock&) = delete;

private:
    Pexa3DShape& fShape;
};

float FastLength(float x, float y, float z) { return PexaVector3(x, y, z).FastLength(); }

float Dot3(const PexaVector4& a, const PexaVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The three axis turns shared by the rotations, the texture projections and the sphere builder.
void TurnZ(PexaVector4& p, float s, float c)
{
    // The new x waits in a local because the next line still needs the old one. With s = 1 and c =
    // 0, (1, 0, 0) becomes (0, -1, 0). None of the three turns touches w, so points and directions
    // can share them.
    const float x = p.x * c + p.y * s;
    p.y = p.y * c - p.x * s;
    p.x = x;
}

void TurnX(PexaVector4& p, float s, float c)
{
    const float z = p.z * c - p.y * s;
    p.y = p.y * c + p.z * s;
    p.z = z;
}

void TurnY(PexaVector4& p, float s, float c)
{
    const float x = p.x * c - p.z * s;
    p.z = p.z * c + p.x * s;
    p.x = x;
}

// A sequence of up to three axis turns.
struct Turn {
    enum Axis { kX, kY, kZ };
    struct Step {
        Axis axis;
        float s, c;
    };
    Step steps[3];

    static Step Make(Axis axis, uint32_t angle)
    {
        // Angles count 16384 to the full turn, so 4096 is a quarter. Sine and cosine are looked up
        // once here and then reused for every point the turn is applied to.
        return {axis, PexaSin(int32_t(angle)), PexaCos(int32_t(angle))};
    }
    // Rotate's order: z, then x, then y.
    static Turn Forward(uint32_t ax, uint32_t ay, uint32_t az)
    {
        return {{Make(kZ, az), Make(kX, ax), Make(kY, ay)}};
    }
    // The angles are used as given, not negated. This order undoes Forward when the caller passes
    // the negated angles, which is the sequence PlanarMapTexture builds for its inverse case.
    static Turn Reverse(uint32_t ax, uint32_t ay, uint32_t az)
    {
        return {{Make(kY, ay), Make(kX, ax), Make(kZ, az)}};
    }
    void Apply(PexaVector4& p) const
    {
        for (const Step& step : steps) {
            if (step.axis == kX)
                TurnX(p, step.s, step.c);
            else if (step.axis == kY)
                TurnY(p, step.s, step.c);
            else
                TurnZ(p, step.s, step.c);
        }
    }
};

// Extends a bounding box by a point; `any` tells whether it holds one yet.
struct Box {
    // With no point added the limits stay zero, so an empty shape or selection has its bounds and
    // centre at the origin.
    bool any = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};

    void Add(const PexaVector4& p)
    {
        const float v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            // The mark is set after the loop, so the first point sets both limits on all three
            // axes, even when its values lie on the far side of the initial zeros.
            if (!any || v[i] < min[i])
                min[i] = v[i];
            if (!any || v[i] > max[i])
                max[i] = v[i];
        }
        any = true;
    }
    float Centre(int i) const { return min[i] + (max[i] - min[i]) * 0.5f; }
};

int64_t BytesLeft(PexaStream& stream)
{
    return int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
}

// A count read from the data must fit in the bytes that are left, at `bytesEach` at least.
uint32_t ReadCount(PexaStream& stream, int64_t bytesEach)
{
    uint32_t count = 0;
    stream >> count;
    // The product is taken in 64 bits, where a 32-bit count times the small record size cannot
    // overflow. A count of 100 positions at 12 bytes needs 1200 bytes left, and a damaged count
    // fails here instead of in a huge allocation.
    if (int64_t(count) * bytesEach > BytesLeft(stream))
        PEXA_THROW(kPexaErrBadFormat);
    return count;
}

void ReadSphere(PexaStream& stream, PexaSphere& sphere)
{
    stream >> sphere.centre.x >> sphere.centre.y >> sphere.centre.z >> sphere.radius;
    // A sphere takes 16 bytes in the stream; w is not among them and is set to 1 as for any point.
    sphere.centre.w = 1.0f;
}

void WriteSphere(PexaStream& stream, const PexaSphere& sphere)
{
    stream << sphere.centre.x << sphere.centre.y << sphere.centre.z << sphere.radius;
}

// The fewest bytes of one stored polygon record in each layout.
int64_t MinPolygonBytes(uint32_t version)
{
    // Version 5 without corners has flags 2, value 4, corner count 4, normal 12, null reference 2
    // and layer index 4, together 28 bytes. Versions 3 and 4 lack the layer index. Versions 1 and
    // 2 carry two floats more than version 0, hence 36 against 28.
    if (version >= 5)
        return 28;
    if (version >= 3)
        return 24;
    return version == 0 ? 28 : 36;
}

}  // namespace

Pexa3DShape::Pexa3DShape()
{
    fClassID = kPexa3DShapeClassID;
    fLevel = 6;
}

Pexa3DShape::~Pexa3DShape()
{
    try {
        // Saving has to happen while the lists are whole and WriteClassData is still this class's
        // override.
        Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    fModified = false;
    DeleteAllImplementations();
}

PexaDBObject* Pexa3DShape::Create() { return new Pexa3DShape; }


uint32_t Pexa3DShape::GetClassID() const { return kPexa3DShapeClassID; }

int32_t Pexa3DShape::GetMemorySize() const
{
    MeshLock lock(*this, kLockRead);
    // An estimate from fixed record sizes: a polygon counts 52 bytes however many corners it has,
    // and layer lists are left out. Eight positions, eight normals and six polygons give 208 + 256
    // + 312 = 776. Larger sums stop at INT32_MAX instead of wrapping negative.
    const int64_t size = 208 + 16 * int64_t(positions.size() + normals.size() + colours.size()) +
                         52 * int64_t(polygons.size()) + 20 * int64_t(spheres.size());
    return int32_t(std::min<int64_t>(size, INT32_MAX));
}

// as_const selects the const overload; a plain call here would call itself without end.
int32_t Pexa3DShape::GetMemorySize() { return std::as_const(*this).GetMemorySize(); }

// Hidden polygons are not treated specially: without selectedOnly every polygon takes part.
bool Pexa3DShape::Uses(const Pexa3DPolygon& polygon, bool selectedOnly) const
{
    return !selectedOnly || (polygon.flags & kPexaPolygonSelected) != 0;
}

// ---------------------------------------------------------------------------------------------
// Core operations
// ---------------------------------------------------------------------------------------------

void Pexa3DShape::Clear()
{
    MeshLock lock(*this, kLockReadWrite);
    DeleteAllImplementations();
    positions.clear();
    polygons.clear();
    spheres.clear();
    normals.clear();
    colours.clear();
    layerLists.clear();
    // The bounding and outer spheres are not reset here. Whoever refills the shape sets them too,
    // as the builders do through Update and ReadShapeData does from the stream.
    shapeFlags = 0;
}

uint32_t Pexa3DShape::FindPosition(const PexaVector4& position)
{
    MeshLock lock(*this, kLockReadWrite);
    // A linear search for exactly equal x, y and z; w is not compared, and a position containing a
    // not-a-number matches nothing and is appended. The cost grows with the list, so adding many
    // points one by one takes quadratic time.
    for (size_t i = 0; i < positions.size(); ++i) {
        const PexaVector4& p = positions[i];
        if (p.x == position.x && p.y == position.y && p.z == position.z)
            return uint32_t(i);
    }
    positions.push_back(position);
    return uint32_t(positions.size() - 1);
}

// Compacts one list in place, keeping the order of the surviving entries, and renumbers the
// corners to match. The lambda picks the corner index that belongs to the chosen list. The caller
// holds the lock.
void Pexa3DShape::RemoveUnreferenced(bool normalsList)
{
    std::vector<PexaVector4>& list = normalsList ? normals : positions;
    auto index = [normalsList](Pexa3DPolygonVertex& c) -> uint32_t& {
        return normalsList ? c.normal : c.position;
    };
    std::vector<bool> used(list.size(), false);
    for (Pexa3DPolygon& polygon : polygons)
        for (Pexa3DPolygonVertex& corner : polygon.corners)
            if (index(corner) < list.size())
                used[index(corner)] = true;
    // Each index drops by the number of unused entries below it (all of them, for an index
    // beyond the list), as when the entries are erased one by one from the lowest.
    std::vector<uint32_t> below(list.size() + 1, 0);
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // With entries 0, 2 and 4 of five in use, below holds 0, 0, 1, 1, 2, 2: index 2 becomes 1
        // and index 4 becomes 2.
        below[i + 1] = below[i] + (used[i] ? 0 : 1);
        if (used[i])
            list[kept++] = list[i];
    }
    const uint32_t removed = below[list.size()];
    if (removed == 0)
        return;
    // Corners are renumbered before the list shrinks, because the test below needs the old size.
    for (Pexa3DPolygon& polygon : polygons)
        for (Pexa3DPolygonVertex& corner : polygon.corners) {
            uint32_t& i = index(corner);
            i -= i < list.size() ? below[i] : removed;
        }
    list.resize(kept);
}

void Pexa3DShape::RemoveUnreferencedPositions()
{
    MeshLock lock(*this, kLockReadWrite);
    RemoveUnreferenced(false);
}

void Pexa3DShape::RemoveUnreferencedNormals()
{
    MeshLock lock(*this, kLockReadWrite);
    RemoveUnreferenced(true);
}

void Pexa3DShape::Update(int32_t flags)
{
    MeshLock lock(*this, kLockReadWrite);
    // Face normals go before vertex normals, which are averages of them.
    if (flags & kPexaUpdateFaceNormals)
        ComputeFaceNormals(false);
    if (flags & kPexaUpdateVertexNormals)
        ComputeVertexNormals(false);
    // The centre is the middle of the bounding box and the radius reaches the farthest position,
    // including positions no polygon uses. Points at x = 0 and x = 4 on one axis give centre 2 and
    // radius 2.
    if (flags & kPexaUpdateBoundingSphere) {
        PexaVector4& c = boundingSphere.centre;
        GetCentre(c.x, c.y, c.z);
        boundingSphere.radius = 0.0f;
        for (const PexaVector4& p : positions) {
            const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
            const float d = (flags & kPexaUpdateFastRadius) ? FastLength(dx, dy, dz)
                                                            : std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > boundingSphere.radius)
                boundingSphere.radius = d;
        }
    }
    if (flags & kPexaUpdateOuterSphere)
        ComputeOuterSphere();
    if (flags & kPexaUpdateTextureCoords) {
        // Corners 0 to 3 get the four corners of the texture in ring order. A triangle does
        // without the last of them, and corners from the fifth on keep their coordinates.
        static constexpr float kUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (Pexa3DPolygon& polygon : polygons)
            for (size_t i = 0; i < polygon.corners.size() && i < 4; ++i) {
                polygon.corners[i].u = kUV[i][0];
                polygon.corners[i].v = kUV[i][1];
            }
    }
}

void Pexa3DShape::GetCentre(float& x, float& y, float& z)
{
    MeshLock lock(*this, kLockRead);
    Box box;
    for (const PexaVector4& p : positions)
        box.Add(p);
    x = box.Centre(0);
    y = box.Centre(1);
    z = box.Centre(2);
}

PexaVector4& Pexa3DShape::GetPolygonCentre(PexaVector4& centre, bool selectedOnly)
{
    MeshLock lock(*this, kLockRead);
    // The middle of the box around the corners in use, not their average, so a position shared by
    // many polygons weighs no more than others. With nothing selected the centre is the origin.
    Box box;
    for (const Pexa3DPolygon& polygon : polygons)
        if (Uses(polygon, selectedOnly))
            for (const Pexa3DPolygonVertex& corner : polygon.corners)
                box.Add(positions[corner.position]);
    centre.x = box.Centre(0);
    centre.y = box.Centre(1);
    centre.z = box.Centre(2);
    return centre;
}

void Pexa3DShape::GetPolygonSphere(PexaSphere& sphere, bool selectedOnly)
{
    MeshLock lock(*this, kLockRead);
    // The same selection must be used for the centre and for the radius loop, or the sphere would
    // not fit the polygons it is meant to enclose.
    GetPolygonCentre(sphere.centre, selectedOnly);
    sphere.radius = 0.0f;
    const PexaVector4& c = sphere.centre;
    for (const Pexa3DPolygon& polygon : polygons)
        if (Uses(polygon, selectedOnly))
            for (const Pexa3DPolygonVertex& corner : polygon.corners) {
                const PexaVector4& p = positions[corner.position];
                sphere.radius = std::max(sphere.radius, FastLength(p.x - c.x, p.y - c.y, p.z - c.z));
            }
}

void Pexa3DShape::GetBounds(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ)
{
    MeshLock lock(*this, kLockRead);
    Box box;
    for (const PexaVector4& p : positions)
        box.Add(p);
    minX = box.min[0];
    minY = box.min[1];
    minZ = box.min[2];
    maxX = box.max[0];
    maxY = box.max[1];
    maxZ = box.max[2];
}

void Pexa3DShape::CentreOnOrigin()
{
    // Moves the middle of the bounding box, not the average of the positions, to the origin; the
    // stored spheres go along through Translate.
    float x, y, z;
    GetCentre(x, y, z);
    Translate(-x, -y, -z);
}

void Pexa3DShape::AlignBy(int axis, bool toMax)
{
    MeshLock lock(*this, kLockReadWrite);
    float lo[3], hi[3], centre[3];
    GetBounds(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    GetCentre(centre[0], centre[1], centre[2]);
    const float half = (hi[axis] - lo[axis]) * 0.5f;
    float delta[3] = {0, 0, 0};
    // Brings the chosen side of the box to 0 on that axis. For y from 2 to 6, half is 2 and the
    // centre 4: aligning the maximum moves by -2 - 4 = -6, giving -4 to 0, and aligning the
    // minimum moves by 2 - 4 = -2, giving 0 to 4.
    delta[axis] = (toMax ? -half : half) - centre[axis];
    Translate(delta[0], delta[1], delta[2]);
}

void Pexa3DShape::AlignMaxY() { AlignBy(1, true); }
void Pexa3DShape::AlignMinY() { AlignBy(1, false); }
void Pexa3DShape::AlignMinX() { AlignBy(0, false); }
void Pexa3DShape::AlignMaxX() { AlignBy(0, true); }
void Pexa3DShape::AlignMinZ() { AlignBy(2, false); }
void Pexa3DShape::AlignMaxZ() { AlignBy(2, true); }

void Pexa3DShape::Translate(float dx, float dy, float dz)
{
    MeshLock lock(*this, kLockWrite);
    auto move = [&](PexaVector4& p) {
        p.x += dx;
        p.y += dy;
        p.z += dz;
    };
    for (PexaVector4& p : positions)
        move(p);
    // The spheres move with the positions, so no Update is needed afterwards. Normals are
    // directions and stay as they are.
    for (PexaSphere& s : spheres)
        move(s.centre);
    move(boundingSphere.centre);
    move(outerSphere.centre);
}

void Pexa3DShape::Scale(float sx, float sy, float sz)
{
    MeshLock lock(*this, kLockWrite);
    // A sphere cannot be stretched unevenly, so its radius takes the largest factor and still
    // covers the mesh: positive factors 1, 2 and 3 turn radius 5 into 15. Normals are not adjusted
    // here and need an Update after uneven scaling.
    const float largest = std::max(sx, std::max(sy, sz));
    auto scale = [&](PexaVector4& p) {
        p.x *= sx;
        p.y *= sy;
        p.z *= sz;
    };
    for (PexaVector4& p : positions)
        scale(p);
    for (PexaSphere& s : spheres) {
        scale(s.centre);
        s.radius *= largest;
    }
    for (PexaSphere* s : {&boundingSphere, &outerSphere}) {
        scale(s->centre);
        s->radius *= largest;
    }
}

namespace {

// Points and directions go through the same turn, so normals stay matched to the positions without
// being recomputed. A rotation leaves radii unchanged.
template <class Shape>
void TurnAll(Shape& shape, const Turn& turn)
{
    for (PexaVector4& p : shape.positions)
        turn.Apply(p);
    for (PexaVector4& n : shape.normals)
        turn.Apply(n);
    for (PexaSphere& s : shape.spheres)
        turn.Apply(s.centre);
    for (Pexa3DPolygon& polygon : shape.polygons)
        turn.Apply(polygon.faceNormal);
    turn.Apply(shape.boundingSphere.centre);
    turn.Apply(shape.outerSphere.centre);
}

}  // namespace

void Pexa3DShape::Rotate(uint32_t ax, uint32_t ay, uint32_t az)
{
    MeshLock lock(*this, kLockWrite);
    TurnAll(*this, Turn::Forward(ax, ay, az));
}

void Pexa3DShape::RotateReverse(uint32_t ax, uint32_t ay, uint32_t az)
{
    MeshLock lock(*this, kLockWrite);
    TurnAll(*this, Turn::Reverse(ax, ay, az));
}

void Pexa3DShape::ComputeFaceNormals(bool selectedOnly)
{
    MeshLock lock(*this, kLockWrite);
    for (Pexa3DPolygon& polygon : polygons) {
        if (!Uses(polygon, selectedOnly) || polygon.corners.size() < 3)
            continue;
        const PexaVector4& p0 = positions[polygon.corners[0].position];
        const PexaVector4& p1 = positions[polygon.corners[1].position];
        const PexaVector4& p2 = positions[polygon.corners[2].position];
        // The normal is the cross product (p2 - p0) x (p1 - p0), so the order of the first three
        // corners decides which side it points to. Corners (0, 0, 0), (0, 1, 0), (1, 0, 0) give
        // (0, 0, 1), and the reverse order gives (0, 0, -1). Further corners are not looked at,
        // and polygons with fewer than three keep the normal they had.
        const float ax = p2.x - p0.x, ay = p2.y - p0.y, az = p2.z - p0.z;
        const float bx = p1.x - p0.x, by = p1.y - p0.y, bz = p1.z - p0.z;
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const float length = FastLength(nx, ny, nz);
        // A polygon whose first corners are in one line has no direction: its normal is zero
        // rather than the not-a-number a division by zero would give.
        const float k = length > 0.0f ? 1.0f / length : 0.0f;
        polygon.faceNormal.x = nx * k;
        polygon.faceNormal.y = ny * k;
        polygon.faceNormal.z = nz * k;
    }
}

void Pexa3DShape::ComputeVertexNormals(bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    std::vector<PexaVector4> saved;
    if (selectedOnly)
        saved = normals;
    // The list is rebuilt with one normal per position, at the same index. That discards the
    // normals of unselected polygons too, which is why they were saved above. Positions no used
    // polygon touches keep (0, 0, 1).
    normals.assign(positions.size(), PexaVector4(0.0f, 0.0f, 1.0f, 0.0f));
    std::vector<int32_t> count(positions.size(), 0);
    for (Pexa3DPolygon& polygon : polygons) {
        if (!Uses(polygon, selectedOnly))
            continue;
        for (Pexa3DPolygonVertex& corner : polygon.corners) {
            const uint32_t i = corner.position;
            corner.normal = i;
            PexaVector4& n = normals[i];
            // The first face to arrive clears the default so that it does not enter the sum.
            if (count[i]++ == 0)
                n.x = n.y = n.z = 0.0f;
            n.x += polygon.faceNormal.x;
            n.y += polygon.faceNormal.y;
            n.z += polygon.faceNormal.z;
        }
    }
    for (size_t i = 0; i < normals.size(); ++i)
        if (count[i] > 0) {
            // A plain average, not brought back to unit length: faces (1, 0, 0) and (0, 1, 0) give
            // (0.5, 0.5, 0).
            const float k = 1.0f / float(count[i]);
            normals[i].x *= k;
            normals[i].y *= k;
            normals[i].z *= k;
        }
    if (!selectedOnly)
        return;
    // Unselected polygons get back the normals they had: in place where no selected polygon
    // took that slot, else as a new entry.
    std::vector<int64_t> mapping(saved.size(), -1);
    for (Pexa3DPolygon& polygon : polygons) {
        if (Uses(polygon, true))
            continue;
        for (Pexa3DPolygonVertex& corner : polygon.corners) {
            const uint32_t j = corner.normal;
            if (j >= saved.size())
                continue;  // it had no normal to give back
            if (mapping[j] < 0) {
                // The mapping makes corners that shared an old normal share its restored entry.
                // With 4 positions, old normal 2 returns to slot 2 if no selected polygon uses
                // position 2; otherwise it is appended, for instance at 4, and the unselected
                // corners that had 2 get 4.
                if (j < count.size() && count[j] == 0) {
                    normals[j] = saved[j];
                    mapping[j] = j;
                } else {
                    normals.push_back(saved[j]);
                    mapping[j] = int64_t(normals.size() - 1);
                }
            }
            corner.normal = uint32_t(mapping[j]);
        }
    }
    // From here on a normal's index need no longer equal its position's index; that match holds
    // only for the run over all polygons.
    RemoveUnreferencedNormals();
}

void Pexa3DShape::SetMaterialAll(Pexa3DMaterial* material)
{
    MeshLock lock(*this, kLockReadWrite);
    // Each polygon takes its own lock on the material, so the count rises by the number of
    // polygons that did not hold it already.
    for (Pexa3DPolygon& polygon : polygons)
        polygon.SetMaterial(material);
}

void Pexa3DShape::SetTwoSided(bool on)
{
    MeshLock lock(*this, kLockReadWrite);
    for (Pexa3DPolygon& polygon : polygons)
        polygon.flags = on ? uint16_t(polygon.flags | kPexaPolygonTwoSided)
                           : uint16_t(polygon.flags & ~kPexaPolygonTwoSided);
}

void Pexa3DShape::SelectAll()
{
    MeshLock lock(*this, kLockWrite);
    for (Pexa3DPolygon& polygon : polygons)
        polygon.flags |= kPexaPolygonSelected;
}

void Pexa3DShape::DeselectAll()
{
    MeshLock lock(*this, kLockWrite);
    for (Pexa3DPolygon& polygon : polygons)
        polygon.flags &= uint16_t(~kPexaPolygonSelected);
}

void Pexa3DShape::ComputeOuterSphere()
{
    MeshLock lock(*this, kLockRead);
    PexaVector4& c = outerSphere.centre;
    c.x = c.y = c.z = 0.0f;
    if (spheres.empty())
        return;
    for (const PexaSphere& s : spheres) {
        c.x += s.centre.x;
        c.y += s.centre.y;
        c.z += s.centre.z;
    }
    // The centre is the average of the sphere centres and the radius reaches the far side of the
    // outermost sphere. Two spheres of radius 1 at x = 0 and x = 4 give centre 2 and radius 3.
    const float k = 1.0f / float(spheres.size());
    c.x *= k;
    c.y *= k;
    c.z *= k;
    outerSphere.radius = 0.0f;
    for (const PexaSphere& s : spheres) {
        const float reach = FastLength(s.centre.x - c.x, s.centre.y - c.y, s.centre.z - c.z) + s.radius;
        outerSphere.radius = std::max(outerSphere.radius, reach);
    }
}

// ---------------------------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------------------------

void Pexa3DShape::SmoothNormals(float threshold, bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    // Puts the used corners at a position on one shared normal and thereby sets the starting point
    // for the splits below. The index is copied into the records because, with selectedOnly, it
    // may differ from the position's.
    ComputeVertexNormals(selectedOnly);
    struct Record {
        size_t polygon;
        uint32_t normal;  // the normal the corner was given above
        PexaVector4 sum;
        int32_t count;
        bool split;
    };
    std::vector<std::vector<Record>> records(positions.size());
    for (size_t p = 0; p < polygons.size(); ++p) {
        const Pexa3DPolygon& polygon = polygons[p];
        if (!Uses(polygon, selectedOnly))
            continue;
        for (const Pexa3DPolygonVertex& corner : polygon.corners)
            records[corner.position].push_back({p, corner.normal, polygon.faceNormal, 1, false});
    }
    for (std::vector<Record>& list : records) {
        if (list.empty())
            continue;
        for (size_t j = 0; j + 1 < list.size(); ++j)
            for (size_t k = j + 1; k < list.size(); ++k) {
                const PexaVector4& nj = polygons[list[j].polygon].faceNormal;
                const PexaVector4& nk = polygons[list[k].polygon].faceNormal;
                const float d = Dot3(nj, nk);
                // d is the cosine between two unit face normals. A threshold of 0.3 joins faces
                // whose cosine exceeds 0.7, about 45 degrees apart, and faces more than 90 degrees
                // apart are not joined at any threshold. The earlier record of a pair collects the
                // later one's normal; a later record that disagrees with an earlier one is marked
                // to get a normal of its own.
                if (threshold > 1.0f - d && d >= 0.0f) {
                    list[j].sum.x += nk.x;
                    list[j].sum.y += nk.y;
                    list[j].sum.z += nk.z;
                    ++list[j].count;
                } else {
                    list[k].split = true;
                }
            }
        // The first record cannot be marked as split, since k starts at 1. The shared normal
        // therefore becomes its average, and the unsplit corners at the position keep using it.
        const Record& first = list[0];
        if (first.normal < normals.size()) {
            const float k = 1.0f / float(first.count);
            PexaVector4& n = normals[first.normal];
            n.x = first.sum.x * k;
            n.y = first.sum.y * k;
            n.z = first.sum.z * k;
        }
    }
    // Splitting waits until the shared normals are written, and new entries go to the end, so the
    // indices kept in the records stay valid.
    for (size_t position = 0; position < records.size(); ++position)
        for (const Record& record : records[position]) {
            if (!record.split)
                continue;
            for (Pexa3DPolygonVertex& corner : polygons[record.polygon].corners)
                if (corner.position == position) {
                    const float k = 1.0f / float(record.count);
                    normals.emplace_back(record.sum.x * k, record.sum.y * k, record.sum.z * k, record.sum.w);
                    corner.normal = uint32_t(normals.size() - 1);
                    break;
                }
        }
}

void Pexa3DShape::WeldPositions(float tolerance, bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    // Lists the polygons at each position once, so that a weld visits just the polygons concerned
    // and not the whole mesh. The list needs no update as corners move: a corner moved to i is not
    // moved again, because later rounds take corners from positions above their own i.
    std::vector<std::vector<size_t>> users(positions.size());
    for (size_t p = 0; p < polygons.size(); ++p)
        if (Uses(polygons[p], selectedOnly))
            for (const Pexa3DPolygonVertex& corner : polygons[p].corners)
                if (users[corner.position].empty() || users[corner.position].back() != p)
                    users[corner.position].push_back(p);
    for (size_t i = 0; i < positions.size(); ++i)
        for (size_t j = i + 1; j < positions.size(); ++j) {
            const PexaVector4& a = positions[i];
            const PexaVector4& b = positions[j];
            // Axes are compared one by one, so positions that differ by 0.5 on all three still
            // match at tolerance 0.5, though they are about 0.87 apart.
            if (std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance ||
                std::fabs(a.z - b.z) > tolerance)
                continue;
            // The lower index survives with its coordinates unchanged. Chains are not followed to
            // the end: positions at x = 0, 1 and 2 with tolerance 1 end up on 0 and 1.
            for (size_t p : users[j])
                for (Pexa3DPolygonVertex& corner : polygons[p].corners)
                    if (corner.position == j)
                        corner.position = uint32_t(i);
        }
    // A position that unselected polygons still use is kept, since their corners were not moved.
    RemoveUnreferencedPositions();
}

void Pexa3DShape::WeldNormals(bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    // Corners whose normal index lies beyond the list are left out, as they have no normal to
    // compare.
    std::vector<std::vector<size_t>> users(normals.size());
    for (size_t p = 0; p < polygons.size(); ++p)
        if (Uses(polygons[p], selectedOnly))
            for (const Pexa3DPolygonVertex& corner : polygons[p].corners)
                if (corner.normal < normals.size() &&
                    (users[corner.normal].empty() || users[corner.normal].back() != p))
                    users[corner.normal].push_back(p);
    for (size_t i = 0; i < normals.size(); ++i)
        for (size_t j = i + 1; j < normals.size(); ++j) {
            const PexaVector4& a = normals[i];
            const PexaVector4& b = normals[j];
            // Normals must match exactly, w included; there is no tolerance here as there is for
            // positions.
            if (a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w)
                continue;
            for (size_t p : users[j])
                for (Pexa3DPolygonVertex& corner : polygons[p].corners)
                    if (corner.normal == j)
                        corner.normal = uint32_t(i);
        }
    RemoveUnreferencedNormals();
}

void Pexa3DShape::DetachSelected()
{
    MeshLock lock(*this, kLockReadWrite);
    std::vector<uint8_t> use(positions.size(), 0);  // bit 0 selected, bit 1 unselected
    for (const Pexa3DPolygon& polygon : polygons)
        for (const Pexa3DPolygonVertex& corner : polygon.corners)
            use[corner.position] |= (polygon.flags & kPexaPolygonSelected) ? 1 : 2;
    std::vector<int64_t> copy(positions.size(), -1);
    const size_t count = positions.size();
    // Value 3 means that selected and unselected polygons share the position, so it needs a copy.
    // The loop stops at the count taken beforehand and does not visit its own copies. With 4
    // positions and number 2 shared, the copy becomes number 4 and selected corners naming 2 now
    // name 4.
    for (size_t i = 0; i < count; ++i)
        if (use[i] == 3) {
            positions.push_back(positions[i]);
            copy[i] = int64_t(positions.size() - 1);
        }
    for (Pexa3DPolygon& polygon : polygons)
        if (polygon.flags & kPexaPolygonSelected)
            for (Pexa3DPolygonVertex& corner : polygon.corners)
                if (corner.position < count && copy[corner.position] >= 0)
                    corner.position = uint32_t(copy[corner.position]);
}

void Pexa3DShape::FlipPolygons(bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    for (Pexa3DPolygon& polygon : polygons) {
        if (!Uses(polygon, selectedOnly))
            continue;
        std::vector<Pexa3DPolygonVertex>& c = polygon.corners;
        // Swaps from both ends inwards: a quad swaps 0 with 3 and 1 with 2, and a triangle swaps 0
        // with 2 and leaves its middle corner. Texture coordinates stay in their slots and do not
        // follow the positions.
        for (size_t a = 0, b = c.size(); a + 1 < b; ++a, --b) {
            std::swap(c[a].position, c[b - 1].position);
            std::swap(c[a].normal, c[b - 1].normal);
            std::swap(c[a].colour, c[b - 1].colour);
        }
    }
    // The reversed corner order turns the face normal round, so it is computed again. Vertex
    // normals are not redone here.
    ComputeFaceNormals(selectedOnly);
}

void Pexa3DShape::MergeTriangles(float tolerance, bool selectedOnly)
{
    MeshLock lock(*this, kLockReadWrite);
    // Merged triangles are marked and dropped at the end, because erasing them here would shift
    // the indices both loops run on.
    std::vector<bool> removed(polygons.size(), false);
    for (size_t a = 0; a < polygons.size(); ++a) {
        if (!Uses(polygons[a], selectedOnly) || polygons[a].corners.size() != 3)
            continue;
        for (size_t b = a + 1; b < polygons.size(); ++b) {
            Pexa3DPolygon& A = polygons[a];
            Pexa3DPolygon& B = polygons[b];
            if (!Uses(B, selectedOnly) || B.corners.size() != 3)
                continue;
            const float d = Dot3(A.faceNormal, B.faceNormal);
            // Near-parallel unit normals have d close to 1; the second test keeps a large
            // tolerance from joining faces that point opposite ways.
            if (!(tolerance >= std::fabs(1.0f - d) && d > 0.0f))
                continue;
            int shared = 0;
            bool bShared[3] = {false, false, false};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if (A.corners[i].position == B.corners[j].position) {
                        ++shared;
                        bShared[j] = true;
                    }
            if (shared != 2)
                continue;
            // Finds the corner of B that is off the common edge; it becomes the fourth corner of
            // A.
            int bi = 0;
            while (bi < 3 && bShared[bi])
                ++bi;
            if (bi == 3)
                continue;  // both shared pairs fall on one corner of B
            // The corner after it in B lies on the common edge and so occurs in A too. Inserting
            // just before it keeps the winding: A = (0, 1, 2) and B = (2, 1, 3) give corner 3,
            // next 2, slot f = 2, and the quad (0, 1, 3, 2).
            const uint32_t next = B.corners[(bi + 1) % 3].position;
            int f = 0;
            while (f < 3 && A.corners[f].position != next)
                ++f;
            if (f == 3)
                continue;
            const Pexa3DPolygonVertex bCorner = B.corners[bi];
            A.MakeQuad();
            std::vector<Pexa3DPolygonVertex>& c = A.corners;
            c[3].position = c[2].position;
            c[3].normal = c[2].normal;
            // Makes room at slot f by moving corners up from the back, so none is overwritten
            // before it has been copied.
            for (int s = 1; s >= f; --s) {
                c[s + 1].position = c[s].position;
                c[s + 1].normal = c[s].normal;
            }
            c[f].position = bCorner.position;
            c[f].normal = bCorner.normal;
            c[f].u = bCorner.u;
            c[f].v = bCorner.v;
            // With four corners B no longer passes the triangle tests, so later rounds skip it
            // although it stays in the list until the end.
            B.MakeQuad();
            removed[b] = true;
            break;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < polygons.size(); ++i)
        if (!removed[i]) {
            // The move hands the material lock over and releases the one held by the polygon it
            // replaces.
            if (kept != i)
                polygons[kept] = std::move(polygons[i]);
            ++kept;
        }
    polygons.resize(kept);
}

// ---------------------------------------------------------------------------------------------
// Texture coordinates
// ---------------------------------------------------------------------------------------------

void Pexa3DShape::OffsetTexture(float du, float dv, bool selectedOnly)
{
    MeshLock lock(*this, kLockWrite);
    for (Pexa3DPolygon& polygon : polygons)
        if (Uses(polygon, selectedOnly))
            for (Pexa3DPolygonVertex& corner : polygon.corners) {
                // The further texture pairs of a corner are not changed, here or in the other
                // texture operations below.
                corner.u += du;
                corner.v += dv;
            }
}

void Pexa3DShape::RotateTexture(uint32_t angle, float centreU, float centreV, bool selectedOnly)
{
    MeshLock lock(*this, kLockWrite);
    const float s = PexaSin(int32_t(angle)), c = PexaCos(int32_t(angle));
    for (Pexa3DPolygon& polygon : polygons)
        if (Uses(polygon, selectedOnly))
            for (Pexa3DPolygonVertex& corner : polygon.corners) {
                // Both offsets are taken first, since v needs the old u. A quarter turn about
                // (0.5, 0.5) takes (1, 0.5) to (0.5, 0).
                const float du = corner.u - centreU, dv = corner.v - centreV;
                corner.u = centreU + du * c + dv * s;
                corner.v = centreV + dv * c - du * s;
            }
}

void Pexa3DShape::ScaleTexture(float centreU, float centreV, float factorU, float factorV, bool selectedOnly)
{
    MeshLock lock(*this, kLockWrite);
    for (Pexa3DPolygon& polygon : polygons)
        if (Uses(polygon, selectedOnly))
            for (Pexa3DPolygonVertex& corner : polygon.corners) {
                // The centre stays fixed: with centre 0.5 and factor 2, a coordinate of 0.25 goes
                // to 0.5 - 0.5 = 0.
                corner.u = centreU + (corner.u - centreU) * factorU;
                corner.v = centreV + (corner.v - centreV) * factorV;
            }
}

// Turns the mesh in thought so that the wanted direction lies along z, picks the polygons facing
// it, and stretches their common bounding box over the given texture rectangle. Positions are
// turned in copies, so the shape itself does not move. The face normals must be current, as they
// decide what is picked.
void Pexa3DShape::PlanarMapTexture(uint32_t ax, uint32_t ay, uint32_t az, float u, float v, float width,
                                   float height, float threshold, bool selectedOnly, bool inverse)
{
    MeshLock lock(*this, kLockWrite);
    // Subtracting from 0u negates the angle by unsigned wrap-around, and the conversion to a
    // signed angle in Make turns it back into the negative value.
    const Turn turn = inverse ? Turn{{Turn::Make(Turn::kY, 0u - ay), Turn::Make(Turn::kX, 0u - ax),
                                      Turn::Make(Turn::kZ, 0u - az)}}
                              : Turn::Forward(ax, ay, az);
    std::vector<size_t> picked;
    for (size_t p = 0; p < polygons.size(); ++p) {
        if (!Uses(polygons[p], selectedOnly))
            continue;
        PexaVector4 n = polygons[p].faceNormal;
        turn.Apply(n);
        // -n.z is the cosine between the turned normal and the -z direction; a threshold of 0.5
        // accepts faces up to 60 degrees off. The second test shuts out edge-on and averted faces
        // even at a threshold of 1 or more.
        if (-n.z >= 1.0f - threshold && -n.z > 0.0f)
            picked.push_back(p);
    }
    Box box;
    for (size_t p : picked)
        for (const Pexa3DPolygonVertex& corner : polygons[p].corners) {
            PexaVector4 q = positions[corner.position];
            turn.Apply(q);
            box.Add(q);
        }
    // A box without width or height would divide by zero below; the coordinates are left as they
    // were.
    if (picked.empty() || box.max[0] == box.min[0] || box.max[1] == box.min[1])
        return;
    const float spanX = box.max[0] - box.min[0], spanY = box.max[1] - box.min[1];
    for (size_t p : picked)
        for (Pexa3DPolygonVertex& corner : polygons[p].corners) {
            PexaVector4 q = positions[corner.position];
            turn.Apply(q);
            // Texture v runs downwards while y runs upwards. For a box from -1 to 1 on both axes
            // and the unit rectangle, the point (1, 1) gets u = 1 and v = 0, and (-1, -1) gets u =
            // 0 and v = 1.
            corner.u = u + (q.x - box.min[0]) * width / spanX;
            corner.v = v + height - (q.y - box.min[1]) * height / spanY;
        }
}

void Pexa3DShape::BoxMapTexture(float u, float v, float width, float height, bool selectedOnly)
{
    // Four quarter turns about y and two about x look at the six sides. At threshold 0.5 a slanted
    // polygon can be picked for more than one side, and the later row then overwrites its
    // coordinates, so the order of the rows matters.
    static constexpr uint32_t kFaces[6][3] = {{0, 0, 0},    {0, 4096, 0}, {0, 8192, 0},
                                              {0, 12288, 0}, {4096, 0, 0}, {12288, 0, 0}};
    for (const auto& a : kFaces)
        PlanarMapTexture(a[0], a[1], a[2], u, v, width, height, 0.5f, selectedOnly, true);
}

// ---------------------------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------------------------

void Pexa3DShape::BuildCube(float size, bool insideOut)
{
    MeshLock lock(*this, kLockWrite);
    Clear();
    const float h = size * 0.5f;
    static constexpr float kCorners[8][3] = {{1, -1, -1}, {1, -1, 1}, {1, 1, 1},  {1, 1, -1},
                                             {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}};
    for (const auto& c : kCorners)
        positions.emplace_back(c[0] * h, c[1] * h, c[2] * h, 1.0f);
    // The order within a row makes ComputeFaceNormals point away from the centre: corners 7, 4 and
    // 0 give (0, 0, -1) for the side at z = -h. The inward table lists the same sides in reverse
    // order.
    static constexpr uint32_t kOutward[6][4] = {{7, 4, 0, 3}, {6, 2, 1, 5}, {7, 3, 2, 6},
                                                {5, 1, 0, 4}, {0, 1, 2, 3}, {7, 6, 5, 4}};
    static constexpr uint32_t kInward[6][4] = {{7, 3, 0, 4}, {6, 5, 1, 2}, {7, 6, 2, 3},
                                               {5, 4, 0, 1}, {0, 3, 2, 1}, {7, 4, 5, 6}};
    for (const auto& quad : insideOut ? kInward : kOutward) {
        Pexa3DPolygon polygon;
        polygon.MakeQuad();
        for (uint16_t i = 0; i < 4; ++i)
            polygon.SetCorner(i, quad[i], true);
        polygons.push_back(std::move(polygon));
    }
    // Face normals have to exist before the next two calls, which both choose by them.
    Update(kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateBoundingSphere);
    // Neighbouring sides are at right angles, so 0.3 > 1 - 0 fails and they are split: at each of
    // the 8 positions one side keeps the shared normal and two get their own, 24 normals in all.
    SmoothNormals(0.3f, false);
    BoxMapTexture(0.0f, 0.0f, 1.0f, 1.0f, false);
}

void Pexa3DShape::BuildSphere(float radius, int16_t rings, int16_t segments)
{
    MeshLock lock(*this, kLockWrite);
    Clear();
    // Unusable arguments are replaced instead of refused: a radius of 0 or less becomes 1, and at
    // least one ring and three segments are built.
    const float r = radius > 0.0f ? radius : 1.0f;
    const int32_t R = rings > 0 ? rings : 1;
    const int32_t S = std::max<int32_t>(segments, 3);
    const float phi = 16384.0f / float(S);
    // The half circle from pole to pole has one step more than there are rings. With 3 rings theta
    // is 2048, so ring 2 lies at 4096, on the equator.
    const float theta = 8192.0f / float(R + 1);
    auto u = [&](int32_t k) { return float(k) * phi / 16384.0f; };
    auto v = [&](int32_t i) { return float(i) * theta / 8192.0f; };
    auto point = [&](int32_t i, int32_t k) -> uint32_t {
        // The column after the last is the first again, so the seam shares its positions. The
        // texture coordinate is computed outside from the unfolded k and reaches 1 there, which
        // keeps the last column from running backwards to 0.
        if (k == S)
            k = 0;
        // Starts at the upper pole, leans the point down to its ring about x and then swings it
        // round y to its segment. The same i and k give identical floats each time, so
        // FindPosition returns the existing entry.
        PexaVector4 p(0.0f, r, 0.0f, 1.0f);
        const int32_t a = int32_t(float(i) * theta);
        const int32_t b = int32_t(float(k) * phi);
        TurnX(p, PexaSin(a), PexaCos(a));
        TurnY(p, PexaSin(b), PexaCos(b));
        return FindPosition(p);
    };
    struct Corner {
        uint32_t position;
        float u, v;
    };
    auto add = [&](std::initializer_list<Corner> corners) {
        Pexa3DPolygon polygon;
        for (const Corner& c : corners) {
            Pexa3DPolygonVertex corner;
            // Normals take the position's index, which matches the list that the vertex normal
            // step of Update builds.
            corner.position = corner.normal = c.position;
            corner.u = c.u;
            corner.v = c.v;
            polygon.corners.push_back(corner);
        }
        polygons.push_back(std::move(polygon));
    };
    const uint32_t top = FindPosition(PexaVector4(0.0f, r, 0.0f, 1.0f));
    for (int32_t k = 0; k < S; ++k)
        add({{top, 0.0f, 0.0f}, {point(1, k), u(k), v(1)}, {point(1, k + 1), u(k + 1), v(1)}});
    const uint32_t bottom = FindPosition(PexaVector4(0.0f, -r, 0.0f, 1.0f));
    // The neighbours come in the opposite order from the upper fan, because the lower pole is seen
    // from the other side and the faces must still point outwards.
    for (int32_t k = 0; k < S; ++k)
        add({{bottom, 0.0f, 1.0f}, {point(R, k + 1), u(k + 1), v(R)}, {point(R, k), u(k), v(R)}});
    // With a single ring there are no quads, and both fans meet at that ring. Three rings and 8
    // segments give 16 triangles, 16 quads and 26 positions.
    for (int32_t i = 1; i < R; ++i)
        for (int32_t k = 0; k < S; ++k)
            add({{point(i, k), u(k), v(i)},
                 {point(i + 1, k), u(k), v(i + 1)},
                 {point(i + 1, k + 1), u(k + 1), v(i + 1)},
                 {point(i, k + 1), u(k + 1), v(i)}});
    Update(kPexaUpdateFaceNormals | kPexaUpdateOuterSphere | kPexaUpdateVertexNormals |
           kPexaUpdateBoundingSphere);
}

// ---------------------------------------------------------------------------------------------
// '3DSP' stream
// ---------------------------------------------------------------------------------------------

void Pexa3DShape::ReadClassData(PexaStream& stream)
{
    MeshLock lock(*this, kLockReadWrite);
    BeginRead(stream);
    uint32_t tag = 0;
    stream >> tag;
    if (tag != kStreamTag) {
        Clear();
        // Goes back over the tag, as the converter recognises a foreign format by its first bytes.
        stream.Seek(-4, kPexaSeekCurrent);
        bool read = false;
        try {
            read = Pexa3DShapeConverter::ReadModel(*this, stream);  // the reader its first bytes name
        } catch (...) {
            Clear();
            throw;
        }
        if (!read) {
            Clear();
            PEXA_THROW(kPexaErrBadFormat);
        }
        fLevel = 6;
        return;
    }
    // Older versions store no colours, shape flags or layer lists, so those members depend on
    // being emptied here.
    Clear();
    try {
        ReadShapeData(stream);
        // This has to wait until everything is read, since polygons come before the normals,
        // colours and layer lists they index.
        CheckIndices();
    } catch (...) {
        // Damaged data leaves nothing half-read behind.
        Clear();
        throw;
    }
}

void Pexa3DShape::ReadShapeData(PexaStream& stream)
{
    uint32_t version = 0;
    stream >> version;
    if (version > kStreamVersion)
        PEXA_THROW(kPexaErrBadFormat);
    ReadSphere(stream, boundingSphere);
    ReadSphere(stream, outerSphere);
    if (version == 1 || version == 2) {
        float ignoredFloat = 0.0f;
        bool ignoredBool = false;
        // Versions 1 and 2 carry these two values; they are read to keep the stream in step and
        // then dropped.
        stream >> ignoredFloat >> ignoredBool;
    }
    positions.resize(ReadCount(stream, 12));
    for (PexaVector4& p : positions) {
        stream >> p.x >> p.y >> p.z;
        // A stored position is three floats, hence the 12 bytes above; w is 1 for points and 0 for
        // the normals further down.
        p.w = 1.0f;
    }
    const uint32_t polygonCount = ReadCount(stream, MinPolygonBytes(version));
    polygons.reserve(polygonCount);
    {
        // ReadClassData takes no version, so the scope passes it on; without it old polygon
        // records would be read in the current layout. It ends with the block, before anything
        // else is read.
        Pexa3DPolygon::VersionScope scope{int32_t(version)};
        for (uint32_t i = 0; i < polygonCount; ++i) {
            polygons.emplace_back();
            polygons.back().ReadClassData(stream);
        }
    }
    spheres.resize(ReadCount(stream, 16));
    for (PexaSphere& s : spheres)
        ReadSphere(stream, s);
    normals.resize(ReadCount(stream, 12));
    for (PexaVector4& n : normals) {
        stream >> n.x >> n.y >> n.z;
        n.w = 0.0f;
    }
    if (version >= 3) {
        colours.resize(ReadCount(stream, 16));
        for (PexaVector4& c : colours)
            stream >> c.x >> c.y >> c.z >> c.w;
    }
    if (version >= 4)
        stream >> shapeFlags;
    if (version >= 5) {
        layerLists.resize(ReadCount(stream, 4));
        for (TextureLayerList& list : layerLists) {
            // The smallest layer is a null reference of 2 bytes and two 16-bit values, 6 together;
            // the smallest list above is its own 4-byte count.
            list.resize(ReadCount(stream, 6));
            for (PexaTextureLayer& layer : list) {
                PexaDBObjectRef ref;
                Pexa3DMaterial::ReadReference(stream, kPexaCanvasClassID, ref);
                PexaCanvas* canvas = nullptr;
                if (ref.GetObject()) {
                    canvas = dynamic_cast<PexaCanvas*>(ref.GetObject());
                    if (!canvas)
                        PEXA_THROW(kPexaErrBadFormat);  // the reference names something that is no canvas
                }
                layer.SetCanvas(canvas);
                int16_t wrap = 0;
                int16_t modulate = 0;
                stream >> wrap >> modulate;
                layer.wrap = wrap;
                layer.modulate = modulate;
            }
        }
    }
}

// Every operation indexes the lists by the corners without checking, so stored corners must
// index positions that exist, and normals and colours that exist whenever there are any;
// a polygon's layer list must exist or be -1.
void Pexa3DShape::CheckIndices() const
{
    for (const Pexa3DPolygon& polygon : polygons) {
        // The size is cast to a signed type because -1 compared with an unsigned size would become
        // a huge number and be refused.
        if (polygon.layerList < -1 || polygon.layerList >= int64_t(layerLists.size()))
            PEXA_THROW(kPexaErrBadFormat);
        for (const Pexa3DPolygonVertex& corner : polygon.corners) {
            if (corner.position >= positions.size())
                PEXA_THROW(kPexaErrBadFormat);
            // Without any normals the indices pass unchecked, so code that follows a corner's
            // normal has to test it against the list, as WeldNormals and ComputeVertexNormals do.
            if (!normals.empty() && corner.normal >= normals.size())
                PEXA_THROW(kPexaErrBadFormat);
            if (!colours.empty() && corner.colour >= colours.size())
                PEXA_THROW(kPexaErrBadFormat);
        }
    }
}

void Pexa3DShape::WriteClassData(PexaStream& stream)
{
    MeshLock lock(*this, kLockRead);
    BeginWrite(stream);
    // The order below must mirror ReadShapeData at the newest version. Empty lists still write
    // their count of 0.
    stream << kStreamTag << kStreamVersion;
    WriteSphere(stream, boundingSphere);
    WriteSphere(stream, outerSphere);
    stream << uint32_t(positions.size());
    for (const PexaVector4& p : positions)
        stream << p.x << p.y << p.z;
    stream << uint32_t(polygons.size());
    for (Pexa3DPolygon& polygon : polygons)
        polygon.WriteClassData(stream);
    stream << uint32_t(spheres.size());
    for (const PexaSphere& s : spheres)
        WriteSphere(stream, s);
    stream << uint32_t(normals.size());
    for (const PexaVector4& n : normals)
        stream << n.x << n.y << n.z;
    // Colours keep all four components, while positions and normals leave out w, which the reader
    // fills in.
    stream << uint32_t(colours.size());
    for (const PexaVector4& c : colours)
        stream << c.x << c.y << c.z << c.w;
    stream << shapeFlags << uint32_t(layerLists.size());
    for (TextureLayerList& list : layerLists) {
        stream << uint32_t(list.size());
        for (PexaTextureLayer& layer : list) {
            PexaDBObjectRef ref;
            ref.SetObject(layer.GetCanvas());
            ref.WriteClassData(stream);
            // Both values are narrowed to 16 bits, the width the reader expects.
            stream << int16_t(layer.wrap) << int16_t(layer.modulate);
        }
    }
}
