/*
 * Caches world-space matrices, spheres and triangles per element, so that repeated collision tests
 * do not work them out again. Live contexts form a chain from gCurrent outwards through mOuter,
 * joined in the constructor and left in the destructor. Get finds or makes a record, and World,
 * BoundingSphere, Spheres and Mesh each fill their part on first request and mark it done. A
 * record is not refreshed when its element moves, so Reset must come between passes.
 */
#include "engine/World/PexaCollisionContext.h"

#include "engine/World/PexaElement.h"

namespace {
PexaCollisionContext* gCurrent = nullptr;
}

PexaCollisionContext::PexaCollisionContext() : mOuter(gCurrent)
{
    gCurrent = this;
}

PexaCollisionContext::~PexaCollisionContext()
{
    // Contexts are scoped, so the one ending is the innermost.
    if (gCurrent == this)
        gCurrent = mOuter;
}

PexaCollisionContext* PexaCollisionContext::Current()
{
    return gCurrent;
}

void PexaCollisionContext::ForgetEverywhere(const PexaElement* element)
{
    // The pointer is cleared but the record stays, so a Record reference a caller still holds
    // remains valid. Parts already computed can still be read; the rest are no longer filled in.
    for (PexaCollisionContext* c = gCurrent; c; c = c->mOuter)
        for (auto& r : c->mRecords)
            if (r->element == element)
                r->element = nullptr;
}

PexaCollisionContext::Record& PexaCollisionContext::Get(PexaElement* element)
{
    for (auto& r : mRecords)
        if (r->element == element)
            return *r;
    // Records are allocated one by one, so growing the vector does not move them. Collide relies
    // on this when it holds two records at once.
    mRecords.push_back(std::make_unique<Record>());
    mRecords.back()->element = element;
    return *mRecords.back();
}

void PexaCollisionContext::Reset()
{
    mRecords.clear();
}

PexaVector3 PexaCollisionContext::ToWorld(const PexaMatrix& m, const PexaVector3& p)
{
    // The point is a row vector and elements 12 to 14 hold the translation: with a pure move of
    // (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
    const float* a = m.m;
    return PexaVector3(p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
                       p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]);
}

const PexaMatrix& PexaCollisionContext::World(Record& record)
{
    if (!record.worldDone && record.element) {
        record.element->ComputeWorldMatrix(record.world);
        record.worldDone = true;
    }
    return record.world;
}

bool PexaCollisionContext::BoundingSphere(Record& record)
{
    if (!record.sphereDone && record.element) {
        PexaCollisionSphere s;
        record.hasSphere = record.element->GetBoundingSphere(s);
        // Only the centre goes through the matrix; the radius is taken over unchanged.
        if (record.hasSphere)
            record.sphere = PexaCollisionSphere{ToWorld(World(record), s.centre), s.radius};
        // Marked done even when the element has no sphere, so that answer is cached too.
        record.sphereDone = true;
    }
    return record.hasSphere;
}

bool PexaCollisionContext::Spheres(Record& record)
{
    if (!record.spheresDone && record.element) {
        std::vector<PexaCollisionSphere> local;
        record.hasSpheres = record.element->GetCollisionSpheres(local);
        record.spheres.clear();
        if (record.hasSpheres) {
            const PexaMatrix& w = World(record);
            for (const PexaCollisionSphere& s : local)
                record.spheres.push_back(PexaCollisionSphere{ToWorld(w, s.centre), s.radius});
        }
        record.spheresDone = true;
    }
    return record.hasSpheres;
}

bool PexaCollisionContext::Mesh(Record& record)
{
    if (!record.meshDone && record.element) {
        PexaCollisionMesh local;
        record.hasMesh = record.element->GetCollisionMesh(local);
        record.triangles.clear();
        record.boxes.clear();
        if (record.hasMesh) {
            const PexaMatrix& w = World(record);
            std::vector<PexaVector3> positions;
            positions.reserve(local.positions.size());
            for (const PexaVector3& p : local.positions)
                positions.push_back(ToWorld(w, p));
            const auto n = static_cast<int64_t>(positions.size());
            for (const std::vector<int32_t>& strip : local.strips) {
                // A strip 0, 1, 2, 3 gives (0, 1, 2) and (1, 2, 3); one with fewer than three
                // indices gives nothing.
                for (size_t i = 0; i + 2 < strip.size(); ++i) {
                    const int32_t idx[3] = {strip[i], strip[i + 1], strip[i + 2]};
                    if (idx[0] < 0 || idx[0] >= n || idx[1] < 0 || idx[1] >= n || idx[2] < 0 || idx[2] >= n)
                        continue;
                    const size_t first = record.triangles.size();
                    for (int32_t k : idx)
                        record.triangles.push_back(positions[size_t(k)]);
                    const int32_t tri[3] = {int32_t(first), int32_t(first + 1), int32_t(first + 2)};
                    // Corners and box are added together, and a triangle with a bad index adds
                    // neither, so box i belongs to corners 3i to 3i + 2, as Collide assumes.
                    PexaAppendStripBoxes(record.triangles.data(), tri, 3, record.boxes);
                }
            }
        }
        record.meshDone = true;
    }
    return record.hasMesh;
}
