// 4x4 float matrix, row-major, points as row vectors on the left (p' = p * M), translation in
// m[12], m[13], m[14]. The kind tells transforms which multiplications they can skip.
#pragma once

#include "engine/Graphics/Core/PexaVector3.h"

#include <cstdint>

enum PexaMatrixKind : int32_t {
    kPexaMatrixGeneral = 0,
    kPexaMatrixIdentity = 1,
    kPexaMatrixScaleTranslation = 2,
    kPexaMatrixPerspective = 3,
    kPexaMatrixTranslation = 4,
    kPexaMatrixRotation = 5,
    kPexaMatrixAffine = 6,
};

struct PexaMatrix {
    float m[16];
    int32_t kind;

    PexaMatrix() { SetIdentity(); }

    void SetIdentity();
    void SetTranslation(float x, float y, float z);
    void SetRotationX(int32_t angle);
    void SetRotationY(int32_t angle);
    void SetRotationZ(int32_t angle);
    // Yaw acts first, then pitch, then roll.
    void SetRotation(int32_t pitch, int32_t yaw, int32_t roll);

    // out = b * this: b acts first, this second. out may be this or b. out is general.
    void Multiply(const PexaMatrix& b, PexaMatrix& out) const;

    // Transforms (x, y, z, w) in place, doing only what the kind needs.
    void Transform(float& x, float& y, float& z, float& w) const;
    // The point (x, y, z, 1); the resulting w is dropped.
    PexaVector3 Transform(const PexaVector3& p) const;

    // Rotates the 3x3 part in place about axis 0 (x), 1 (y) or 2 (z). The kind follows: an
    // identity becomes a rotation, a translation or scale-translation an affine matrix, a
    // perspective one general. A zero angle or another axis changes nothing.
    void RotateAboutAxis(int32_t axis, int32_t angle);

    // Perspective projections (kind 3). fov is an angle; near and far are clip distances.
    void SetPerspectiveFov(int32_t fov, float aspect, float nearZ, float farZ);     // depth -1..1
    void SetPerspectiveFov01(int32_t fov, float aspect, float nearZ, float farZ);   // depth 0..1
    void SetPerspectiveSize(float w, float h, float aspect, float nearZ, float farZ);

private:
    void SetProjectionBase();
};
