/*
 * Builds 4x4 matrices and applies them to points, with each builder recording in kind what shape
 * the matrix has. Transform switches on that kind to leave out terms known to be 0 or 1, so the
 * kind and the sixteen numbers must agree after every change. Builders begin from SetIdentity or
 * SetProjectionBase, which reset both, and then write their own cells. Multiply marks its result
 * general, and SetRotation narrows that again because it knows what it multiplied.
 */
#include "engine/Graphics/Core/PexaMatrix.h"

#include "engine/Graphics/Core/PexaTrigTables.h"

void PexaMatrix::SetIdentity()
{
    // Cells 0, 5, 10 and 15 are the diagonal, the multiples of 5 below 16.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    kind = kPexaMatrixIdentity;
}

void PexaMatrix::SetTranslation(float x, float y, float z)
{
    SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    kind = kPexaMatrixTranslation;
}

void PexaMatrix::SetRotationX(int32_t angle)
{
    // The reset also sets the kind to identity, so the rotation kind has to be written after it.
    SetIdentity();
    const float c = PexaCos(angle), s = PexaSin(angle);
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
    kind = kPexaMatrixRotation;
}

void PexaMatrix::SetRotationY(int32_t angle)
{
    SetIdentity();
    const float c = PexaCos(angle), s = PexaSin(angle);
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
    kind = kPexaMatrixRotation;
}

void PexaMatrix::SetRotationZ(int32_t angle)
{
    SetIdentity();
    const float c = PexaCos(angle), s = PexaSin(angle);
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
    kind = kPexaMatrixRotation;
}

void PexaMatrix::SetRotation(int32_t pitch, int32_t yaw, int32_t roll)
{
    PexaMatrix ry, rx, rz;
    ry.SetRotationY(yaw);
    rx.SetRotationX(pitch);
    rz.SetRotationZ(roll);
    // Multiply puts its argument on the left, so the matrix that acts second is the one it is
    // called on.
    rx.Multiply(ry, *this);    // Ry * Rx
    rz.Multiply(*this, *this); // (Ry * Rx) * Rz
    // Multiply left the kind general; a product of rotations has no translation and keeps w, so
    // the shorter rotation case still gives the full result.
    kind = kPexaMatrixRotation;
}

void PexaMatrix::Multiply(const PexaMatrix& b, PexaMatrix& out) const
{
    // The product is gathered in a local array because out may be one of the two operands, as in
    // the second step of SetRotation.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = b.m[i * 4 + 0] * m[0 * 4 + j] + b.m[i * 4 + 1] * m[1 * 4 + j] +
                           b.m[i * 4 + 2] * m[2 * 4 + j] + b.m[i * 4 + 3] * m[3 * 4 + j];
    for (int i = 0; i < 16; ++i) out.m[i] = r[i];
    out.kind = kPexaMatrixGeneral;
}

void PexaMatrix::Transform(float& x, float& y, float& z, float& w) const
{
    // All results need the old coordinates, so they are saved before x is overwritten.
    const float px = x, py = y, pz = z, pw = w;
    switch (kind) {
    case kPexaMatrixGeneral:
        x = px * m[0] + py * m[4] + pz * m[8] + pw * m[12];
        y = px * m[1] + py * m[5] + pz * m[9] + pw * m[13];
        z = px * m[2] + py * m[6] + pz * m[10] + pw * m[14];
        w = px * m[3] + py * m[7] + pz * m[11] + pw * m[15];
        break;
    case kPexaMatrixIdentity:
        break;
    // This case and the other non-general ones that add m[12] to m[14] do so unscaled, taking the
    // incoming w to be 1.
    case kPexaMatrixScaleTranslation:
        x = px * m[0] + m[12];
        y = py * m[5] + m[13];
        z = pz * m[10] + m[14];
        break;
    case kPexaMatrixPerspective:
        x = px * m[0];
        y = py * m[5];
        z = pz * m[10] + m[14];
        // w becomes the depth times m[11], ready for a later divide; no case here divides by it.
        w = pz * m[11];
        break;
    case kPexaMatrixTranslation:
        x = px + m[12];
        y = py + m[13];
        z = pz + m[14];
        break;
    case kPexaMatrixRotation:
        x = px * m[0] + py * m[4] + pz * m[8];
        y = px * m[1] + py * m[5] + pz * m[9];
        z = px * m[2] + py * m[6] + pz * m[10];
        break;
    case kPexaMatrixAffine:
        x = px * m[0] + py * m[4] + pz * m[8] + m[12];
        y = px * m[1] + py * m[5] + pz * m[9] + m[13];
        z = px * m[2] + py * m[6] + pz * m[10] + m[14];
        break;
    default:
        break;  // no builder makes another kind; the point is left as it was
    }
}

PexaVector3 PexaMatrix::Transform(const PexaVector3& p) const
{
    float x = p.x, y = p.y, z = p.z, w = 1.0f;
    Transform(x, y, z, w);
    return {x, y, z};
}

void PexaMatrix::RotateAboutAxis(int32_t axis, int32_t angle)
{
    if (angle == 0 || axis < 0 || axis > 2) return;
    const float c = PexaCos(angle), s = PexaSin(angle);
    // Rows are mixed, not columns, so the turn acts on a point before the old matrix does, and the
    // translation in m[12] to m[14] stays put. From an identity, axis 0 makes row 1 (0, c, s)
    // where SetRotationX makes (0, c, -s): equal angles turn opposite ways in the two.
    float* r0 = &m[0];
    float* r1 = &m[4];
    float* r2 = &m[8];
    for (int k = 0; k < 3; ++k) {
        const float a0 = r0[k], a1 = r1[k], a2 = r2[k];
        switch (axis) {
        case 0:
            r1[k] = c * a1 + s * a2;
            r2[k] = c * a2 - s * a1;
            break;
        case 1:
            r2[k] = c * a2 + s * a0;
            r0[k] = c * a0 - s * a2;
            break;
        case 2:
            r1[k] = c * a1 - s * a0;
            r0[k] = s * a1 + c * a0;
            break;
        }
    }
    // The 3x3 part is now a turn of what it was: the kind says so.
    switch (kind) {
    case kPexaMatrixIdentity:
        kind = kPexaMatrixRotation;
        break;
    case kPexaMatrixTranslation:
    case kPexaMatrixScaleTranslation:
        kind = kPexaMatrixAffine;
        break;
    case kPexaMatrixPerspective:
        kind = kPexaMatrixGeneral;
        break;
    default:
        break;  // rotation, affine and general stay what they are
    }
}

void PexaMatrix::SetProjectionBase()
{
    for (float& v : m) v = 0.0f;
    // Copies z into w, so that the divide by w shrinks things with distance.
    m[11] = 1.0f;
    kind = kPexaMatrixPerspective;
}

void PexaMatrix::SetPerspectiveFov(int32_t fov, float aspect, float nearZ, float farZ)
{
    SetProjectionBase();
    const int32_t half = (fov >> 1) & kPexaAngleMask;
    const float f = PexaCos(half) / PexaSin(half);
    m[0] = f * aspect;
    m[5] = f;
    // nearZ and farZ must differ. With near 1 and far 3 this is 2 and m[14] is -3: z = 1 gives -1
    // / 1 = -1, and z = 3 gives 3 / 3 = 1.
    m[10] = (nearZ + farZ) / (farZ - nearZ);
    m[14] = -(2.0f * nearZ * farZ) / (farZ - nearZ);
}

void PexaMatrix::SetPerspectiveFov01(int32_t fov, float aspect, float nearZ, float farZ)
{
    SetProjectionBase();
    const int32_t half = (fov >> 1) & kPexaAngleMask;
    const float f = PexaCos(half) / PexaSin(half);
    m[0] = f * aspect;
    m[5] = f;
    // With near 1 and far 3 this is 1.5 and m[14] is -1.5, so z = 1 gives 0 and z = 3 gives 3 / 3
    // = 1.
    m[10] = farZ / (farZ - nearZ);
    m[14] = -(nearZ * m[10]);
}

void PexaMatrix::SetPerspectiveSize(float w, float h, float aspect, float nearZ, float farZ)
{
    SetProjectionBase();
    // w and h measure the view at the near distance: x = w / 2 at z = nearZ comes out as aspect
    // after the divide.
    m[0] = 2.0f * nearZ / w * aspect;
    m[5] = 2.0f * nearZ / h;
    m[10] = (nearZ + farZ) / (farZ - nearZ);
    m[14] = -(2.0f * nearZ * farZ) / (farZ - nearZ);
}
