/*
 * Answers yes-or-no geometry questions about triangles, spheres, rays, view volumes and boxes,
 * with hit parameters for the ray tests. The triangle pair test rejects by plane distances first,
 * then compares the stretches both triangles cover on the line where their planes meet, and falls
 * back to a two-dimensional test when they are coplanar. The sphere test relies on a
 * point-to-triangle distance, and the ray tests solve for the parameter along the direction. The
 * strip boxes and their overlap test compare only axis ranges. The functions keep no state between
 * calls.
 */
#include "engine/Graphics/Core/PexaIntersection.h"

#include <algorithm>
#include <cmath>

namespace {

using V = PexaVector3;

V Sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(const V& a, const V& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Get(const V& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Coplanar case: edge-edge crossing of the projections onto axes i0, i1.
bool EdgeEdge(const V& v0, const V& v1, const V& u0, const V& u1, int i0, int i1)
{
    const float ax = Get(v1, i0) - Get(v0, i0), ay = Get(v1, i1) - Get(v0, i1);
    const float bx = Get(u0, i0) - Get(u1, i0), by = Get(u0, i1) - Get(u1, i1);
    const float cx = Get(v0, i0) - Get(u0, i0), cy = Get(v0, i1) - Get(u0, i1);
    // The lines cross at d / f along the v edge and e / f along the u edge. Comparing d and e with
    // f, by its sign, tests both for 0 to 1 without dividing. Edges (0,0)-(2,0) and (1,-1)-(1,1)
    // give f = 4, d = 2 and e = 2, a crossing halfway along each. Parallel edges give f = 0 and
    // report no crossing.
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)) {
        const float e = ax * cy - ay * cx;
        if (f > 0) {
            if (e >= 0 && e <= f) return true;
        } else {
            if (e <= 0 && e >= f) return true;
        }
    }
    return false;
}

bool EdgeTriangle(const V& v0, const V& v1, const V& u0, const V& u1, const V& u2, int i0, int i1)
{
    return EdgeEdge(v0, v1, u0, u1, i0, i1) || EdgeEdge(v0, v1, u1, u2, i0, i1) ||
           EdgeEdge(v0, v1, u2, u0, i0, i1);
}

// The point is inside when it lies strictly on the same side of all three edge lines, so either
// winding works. A point exactly on an edge line gives a zero product and counts as outside.
bool PointInTriangle(const V& p, const V& u0, const V& u1, const V& u2, int i0, int i1)
{
    auto side = [&](const V& a, const V& b) {
        const float ea = Get(b, i1) - Get(a, i1);
        const float eb = -(Get(b, i0) - Get(a, i0));
        const float ec = -ea * Get(a, i0) - eb * Get(a, i1);
        return ea * Get(p, i0) + eb * Get(p, i1) + ec;
    };
    const float d0 = side(u0, u1), d1 = side(u1, u2), d2 = side(u2, u0);
    return d0 * d1 > 0.0f && d0 * d2 > 0.0f;
}

bool Coplanar(const V& n, const V& v0, const V& v1, const V& v2, const V& u0, const V& u1,
              const V& u2)
{
    // Project onto the plane of the two largest normal components.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The axis with the largest normal component is dropped and the other two are kept, so the
    // projected triangles do not collapse to a line. A normal of (0, 0, 5) selects x and y.
    int i0, i1;
    if (ax > ay) {
        if (ax > az) { i0 = 1; i1 = 2; } else { i0 = 0; i1 = 1; }
    } else {
        if (az > ay) { i0 = 0; i1 = 1; } else { i0 = 0; i1 = 2; }
    }
    if (EdgeTriangle(v0, v1, u0, u1, u2, i0, i1) || EdgeTriangle(v1, v2, u0, u1, u2, i0, i1) ||
        EdgeTriangle(v2, v0, u0, u1, u2, i0, i1))
        return true;
    // Reached only when no edges cross, so the triangles are either apart or one holds the other.
    // One vertex of each is then enough to tell.
    return PointInTriangle(v0, u0, u1, u2, i0, i1) || PointInTriangle(u0, v0, v1, v2, i0, i1);
}

// Interval of the triangle on the line of the two planes. False for the coplanar case.
bool Interval(float vv0, float vv1, float vv2, float d0, float d1, float d2, float d0d1,
              float d0d2, float& a, float& b, float& c, float& x0, float& x1)
{
    // Picks the vertex that is alone on its side of the other plane; a is its projection. The
    // triangle's edges from it cross the plane at a + b / x0 and a + c / x1, kept as fractions so
    // that the caller need not divide. Projections 0, 6, 3 with distances 1, 1, -2 give a = 3, b =
    // 6, c = -6 and x0 = x1 = -3, an interval from 1 to 5.
    if (d0d1 > 0.0f) {
        a = vv2; b = (vv0 - vv2) * d2; c = (vv1 - vv2) * d2; x0 = d2 - d0; x1 = d2 - d1;
    } else if (d0d2 > 0.0f) {
        a = vv1; b = (vv0 - vv1) * d1; c = (vv2 - vv1) * d1; x0 = d1 - d0; x1 = d1 - d2;
    } else if (d1 * d2 > 0.0f || d0 != 0.0f) {
        // Here vertex 0 is alone, or lies on the plane with the other two on one side. The
        // branches after it handle vertex 0 on the plane with the others not on a common side, and
        // three zero distances mean the triangle lies in the plane.
        a = vv0; b = (vv1 - vv0) * d0; c = (vv2 - vv0) * d0; x0 = d0 - d1; x1 = d0 - d2;
    } else if (d1 != 0.0f) {
        a = vv1; b = (vv0 - vv1) * d1; c = (vv2 - vv1) * d1; x0 = d1 - d0; x1 = d1 - d2;
    } else if (d2 != 0.0f) {
        a = vv2; b = (vv0 - vv2) * d2; c = (vv1 - vv2) * d2; x0 = d2 - d0; x1 = d2 - d1;
    } else {
        return false;
    }
    return true;
}

// Vertices very near the plane count as lying on it, which steadies the sign tests. The normals
// are not normalised, so the distances, and with them the effect of the epsilon, scale with the
// triangle's size.
float Snap(float d) { return std::fabs(d) < kPexaIntersectEpsilon ? 0.0f : d; }

}  // namespace

bool PexaTriangleTriangle(const V& v0, const V& v1, const V& v2, const V& u0, const V& u1,
                          const V& u2)
{
    // Plane of the first triangle; distances of the second's vertices.
    const V n1 = Cross(Sub(v1, v0), Sub(v2, v0));
    const float d1 = -Dot(n1, v0);
    const float du0 = Snap(Dot(n1, u0) + d1), du1 = Snap(Dot(n1, u1) + d1), du2 = Snap(Dot(n1, u2) + d1);
    const float du0du1 = du0 * du1, du0du2 = du0 * du2;
    // Two positive products mean that all three vertices lie strictly on one side, so the
    // triangles cannot meet. A zero distance passes on to the later tests.
    if (du0du1 > 0.0f && du0du2 > 0.0f) return false;

    // Plane of the second triangle; distances of the first's vertices.
    const V n2 = Cross(Sub(u1, u0), Sub(u2, u0));
    const float d2 = -Dot(n2, u0);
    const float dv0 = Snap(Dot(n2, v0) + d2), dv1 = Snap(Dot(n2, v1) + d2), dv2 = Snap(Dot(n2, v2) + d2);
    const float dv0dv1 = dv0 * dv1, dv0dv2 = dv0 * dv2;
    if (dv0dv1 > 0.0f && dv0dv2 > 0.0f) return false;

    // Direction of the intersection line; project onto its largest axis.
    const V dir = Cross(n1, n2);
    // Only the order of points along the line matters, so one coordinate stands in for a full
    // projection. The largest component is used because the points spread furthest along that
    // axis.
    float mx = std::fabs(dir.x);
    int index = 0;
    if (std::fabs(dir.y) > mx) { mx = std::fabs(dir.y); index = 1; }
    if (std::fabs(dir.z) > mx) index = 2;
    const float vp0 = Get(v0, index), vp1 = Get(v1, index), vp2 = Get(v2, index);
    const float up0 = Get(u0, index), up1 = Get(u1, index), up2 = Get(u2, index);

    float a, b, c, x0, x1;
    if (!Interval(vp0, vp1, vp2, dv0, dv1, dv2, dv0dv1, dv0dv2, a, b, c, x0, x1))
        return Coplanar(n1, v0, v1, v2, u0, u1, u2);
    float d, e, f, y0, y1;
    if (!Interval(up0, up1, up2, du0, du1, du2, du0du1, du0du2, d, e, f, y0, y1))
        return Coplanar(n1, v0, v1, v2, u0, u1, u2);

    // Both intervals are multiplied by the common factor xxyy, which clears the divisions: a + b /
    // x0 becomes a * xxyy + b * x1 * yy. The scaled ends can then be compared directly.
    const float xx = x0 * x1, yy = y0 * y1, xxyy = xx * yy;
    float tmp = a * xxyy;
    float is1[2] = {tmp + b * x1 * yy, tmp + c * x0 * yy};
    tmp = d * xxyy;
    float is2[2] = {tmp + e * xx * y1, tmp + f * xx * y0};
    // The ends come in no fixed order, so they are sorted before the comparison.
    if (is1[0] > is1[1]) std::swap(is1[0], is1[1]);
    if (is2[0] > is2[1]) std::swap(is2[0], is2[1]);
    // Intervals that share just an end point overlap, so touching triangles count as intersecting.
    return !(is1[1] < is2[0] || is2[1] < is1[0]);
}

namespace {

// Squared distance from p to the triangle b + s * e0 + t * e1 (s, t >= 0, s + t <= 1): the
// quadratic in s and t minimised over the seven regions of the parameter plane.
float TriangleDistanceSquared(const V& b, const V& e0, const V& e1, const V& p)
{
    const V diff = Sub(b, p);
    const float a00 = Dot(e0, e0), a01 = Dot(e0, e1), a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0), b1 = Dot(diff, e1), c = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // These are the unconstrained minimum's parameters multiplied by det. Their signs and the
    // comparison with det choose the region, and the division waits until region 0 needs it.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    float d2;
    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {  // region 4
                // b0 is half the slope of the squared distance along e0 at corner b. A negative
                // value means that the distance falls along that edge, so the nearest point is on
                // it; otherwise edge e1 is tried.
                if (b0 < 0.0f) {
                    t = 0.0f;
                    // The edge's minimum is at s = -b0 / a00, held to 1 at the far corner. Putting
                    // it into the quadratic leaves b0 * s + c: with a00 = 16 and b0 = -4, s is
                    // 0.25 and d2 is c - 1.
                    if (-b0 >= a00) { s = 1.0f; d2 = a00 + 2.0f * b0 + c; }
                    else { s = -b0 / a00; d2 = b0 * s + c; }
                } else {
                    s = 0.0f;
                    if (b1 >= 0.0f) { t = 0.0f; d2 = c; }
                    else if (-b1 >= a11) { t = 1.0f; d2 = a11 + 2.0f * b1 + c; }
                    else { t = -b1 / a11; d2 = b1 * t + c; }
                }
            } else {  // region 3
                s = 0.0f;
                if (b1 >= 0.0f) { t = 0.0f; d2 = c; }
                else if (-b1 >= a11) { t = 1.0f; d2 = a11 + 2.0f * b1 + c; }
                else { t = -b1 / a11; d2 = b1 * t + c; }
            }
        } else if (t < 0.0f) {  // region 5
            t = 0.0f;
            if (b0 >= 0.0f) { s = 0.0f; d2 = c; }
            else if (-b0 >= a00) { s = 1.0f; d2 = a00 + 2.0f * b0 + c; }
            else { s = -b0 / a00; d2 = b0 * s + c; }
        } else {  // region 0: inside
            const float inv = 1.0f / det;
            s *= inv;
            t *= inv;
            d2 = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
        }
    } else {
        if (s < 0.0f) {  // region 2
            // The nearest point is on the slanted edge s + t = 1 or on the edge s = 0. A tmp1
            // above tmp0 means that the distance falls when leaving the corner t = 1 along the
            // slanted edge; numer / denom is then the s of its minimum.
            const float tmp0 = a01 + b0, tmp1 = a11 + b1;
            if (tmp1 > tmp0) {
                const float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
                if (numer >= denom) { s = 1.0f; t = 0.0f; d2 = a00 + 2.0f * b0 + c; }
                else {
                    s = numer / denom;
                    t = 1.0f - s;
                    d2 = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
                }
            } else {
                s = 0.0f;
                if (tmp1 <= 0.0f) { t = 1.0f; d2 = a11 + 2.0f * b1 + c; }
                else if (b1 >= 0.0f) { t = 0.0f; d2 = c; }
                else { t = -b1 / a11; d2 = b1 * t + c; }
            }
        } else if (t < 0.0f) {  // region 6
            // The mirror of region 2 with s and t exchanged: the choice is between the slanted
            // edge and the edge t = 0, starting from the corner s = 1.
            const float tmp0 = a01 + b1, tmp1 = a00 + b0;
            if (tmp1 > tmp0) {
                const float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
                if (numer >= denom) { t = 1.0f; s = 0.0f; d2 = a11 + 2.0f * b1 + c; }
                else {
                    t = numer / denom;
                    s = 1.0f - t;
                    d2 = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
                }
            } else {
                t = 0.0f;
                if (tmp1 <= 0.0f) { s = 1.0f; d2 = a00 + 2.0f * b0 + c; }
                else if (b0 >= 0.0f) { s = 0.0f; d2 = c; }
                else { s = -b0 / a00; d2 = b0 * s + c; }
            }
        } else {  // region 1
            // Only the slanted edge can be nearest here. A numer of zero or less holds the point
            // at the corner t = 1, and one of denom or more at the corner s = 1.
            const float numer = a11 + b1 - a01 - b0;
            if (numer <= 0.0f) { s = 0.0f; t = 1.0f; d2 = a11 + 2.0f * b1 + c; }
            else {
                const float denom = a00 - 2.0f * a01 + a11;
                if (numer >= denom) { s = 1.0f; t = 0.0f; d2 = a00 + 2.0f * b0 + c; }
                else {
                    s = numer / denom;
                    t = 1.0f - s;
                    d2 = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
                }
            }
        }
    }
    return d2 < 0.0f ? 0.0f : d2;  // rounding can take it just below zero
}

}  // namespace

// The cheap vertex tests come first and accept a vertex at exactly the radius. The distance test
// after them is strict, so a sphere that only grazes an edge or the face does not count.
bool PexaTriangleSphere(const V& t0, const V& t1, const V& t2, const V& centre, float radius)
{
    const float r2 = radius * radius;
    for (const V* p : {&t0, &t1, &t2}) {
        const V d = Sub(*p, centre);
        if (Dot(d, d) <= r2) return true;
    }
    return TriangleDistanceSquared(t0, Sub(t1, t0), Sub(t2, t0), centre) < r2;
}

// Solves origin + t * direction = t0 + u * e1 + v * e2, leaving as soon as one parameter is out of
// range. A ray from (1,1,5) along (0,0,-10) to the triangle (0,0,0), (4,0,0), (0,4,0) has det 160,
// u = v = 0.25 and t = 0.5. The outputs are written only on a hit.
bool PexaSegmentTriangle(const V& origin, const V& direction, const V& t0, const V& t1,
                         const V& t2, float& outT, float& outU, float& outV)
{
    const V e1 = Sub(t1, t0), e2 = Sub(t2, t0);
    const V p = Cross(direction, e2);
    const float det = Dot(e1, p);
    // A det near zero means a direction almost parallel to the plane, or a triangle with hardly
    // any area. Both signs pass, so the triangle is hit from either side.
    if (det > -kPexaIntersectEpsilon && det < kPexaIntersectEpsilon) return false;
    const float inv = 1.0f / det;
    const V s = Sub(origin, t0);
    const float u = Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const V q = Cross(s, e1);
    const float v = Dot(direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float t = Dot(e2, q) * inv;
    // t has no upper limit: a value above 1 lies beyond origin + direction, and a caller that
    // wants a bounded segment has to compare it.
    if (t < 0.0f) return false;
    outT = t;
    outU = u;
    outV = v;
    return true;
}

// Solves the quadratic for the points at distance radius from the centre. An origin of (-5,0,0)
// with direction (10,0,0) and a unit sphere at zero gives a = 100, b = -100, c = 24 and disc =
// 400, so t is 0.4 and 0.6. As in the triangle test, t is not limited to 1.
bool PexaSegmentSphere(const V& origin, const V& direction, const V& centre, float radius,
                       int32_t& outKind, float outT[2])
{
    const V oc = Sub(origin, centre);
    const float a = Dot(direction, direction);
    const float b = 2.0f * Dot(direction, oc);
    const float c = Dot(oc, oc) - radius * radius;
    const float disc = b * b - 4.0f * a * c;
    // Written as a negation so that a disc that is not a number also returns false.
    if (!(disc >= 0.0f)) return false;
    if (disc > 0.0f) {
        const float root = std::sqrt(disc);
        const float tNear = (-b - root) / (2.0f * a);
        const float tFar = (-b + root) / (2.0f * a);
        if (tNear >= 0.0f) {
            outKind = 2;
            outT[0] = tNear;
            outT[1] = tFar;
            return true;
        }
        // The near crossing is behind the origin, so the origin is inside the sphere and only the
        // exit is reported; outT[1] is not written.
        if (tFar >= 0.0f) {
            outKind = 1;
            outT[0] = tFar;
            return true;
        }
        return false;
    }
    // One touching point. A zero direction also ends here, with 0 / 0, which fails the comparison
    // below and returns false.
    const float t = -b / (2.0f * a);
    if (t >= 0.0f) {
        outKind = 1;
        outT[0] = t;
        return true;
    }
    return false;
}

// Tests the box of half-size r around the centre against the six clip planes, one corner for each.
// Only the scale, translation and w terms of the matrix are read, so the centre must already be in
// the space that the projection starts from.
bool PexaSphereOutsideView(const V& centre, float radius, const PexaMatrix& pm)
{
    const float* m = pm.m;
    const float x = centre.x, y = centre.y, z = centre.z, r = radius;
    const float zf = z + r;
    // The side planes use w at the deeper end z + r. With m[0] = m[11] = 1, the other terms 0, z =
    // 3 and r = 1, wf is 4: x = 5 passes the right plane as 4 <= 4, while x = 6 gives 5 and is
    // outside.
    const float wf = zf * m[11] + m[15];
    const float zn = z - r;
    // Each test is written so that a value that is not a number counts as outside.
    if (!((x + r) * m[0] + m[12] >= -wf)) return true;
    if (!((x - r) * m[0] + m[12] <= wf)) return true;
    if (!((y - r) * m[5] + m[13] <= wf)) return true;
    if (!((y + r) * m[5] + m[13] >= -wf)) return true;
    if (!(zf * m[10] + m[14] >= -wf)) return true;
    if (!(zn * m[11] + m[15] >= zn * m[10] + m[14])) return true;
    return false;
}

// Adds one box for each run of three consecutive indices, so n indices give n - 2 boxes and fewer
// than three give none. Strip triangles without area get a box too, which keeps box k in step with
// triangle k.
void PexaAppendStripBoxes(const V* positions, const int32_t* indices, int32_t count,
                          std::vector<PexaTriangleBox>& boxes)
{
    for (int32_t i = 0; i + 2 < count; ++i) {
        const V& a = positions[indices[i]];
        const V& b = positions[indices[i + 1]];
        const V& c = positions[indices[i + 2]];
        boxes.push_back({{std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}),
                          std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}),
                          std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z})}});
    }
}

// Each axis keeps its minimum at 2 * axis and its maximum right after it. One axis with a gap
// settles the answer, and boxes that only touch still overlap.
bool PexaBoxesOverlap(const PexaTriangleBox& a, const PexaTriangleBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a.v[2 * axis + 1] < b.v[2 * axis] || b.v[2 * axis + 1] < a.v[2 * axis]) return false;
    return true;
}
