/*
 * Provides the entry points for textured runs into a 16-bit target. Each function copies its
 * arguments into an Args record and passes it to Run, where the template arguments fix the target,
 * the texel format, the shading kind and whether depth is used; no pixel is touched here and
 * nothing is kept between calls. The twelve functions are the combinations of two texel formats,
 * three shading kinds, and depth or no depth. Their names follow that pattern: Z marks the depth
 * versions, and the last number, 32 or 16, goes with Texels32 or Texels1555.
 */
#include "engine/Graphics/Renderers/PexaTexSpan16.h"

#include "engine/Graphics/Renderers/PexaTexSpanCore.h"

using namespace PexaTexSpanCore;

// This version fills every Args field that is set anywhere in these functions, so it serves as the
// reference when comparing the shorter ones. The argument groups keep one order throughout:
// texture, coordinates, shading values with their steps, depth, count, blend factors; a version
// that lacks a group simply skips it.
void PexaTexSpanGouraudZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor)
{
    // The empty braces initialise the whole record, so a field that a function does not assign
    // holds its initial value instead of an indeterminate one. The flat, decal and depthless
    // versions depend on this.
    Args a{};
    // Assigning by name keeps these functions independent of the field order in Args; in a
    // positional list two swapped integers would compile without complaint.
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.dA = dA;
    a.dR = dR; a.dG = dG; a.dB = dB; a.SR = SR; a.SG = SG; a.SB = SB; a.dSR = dSR; a.dSG = dSG; a.dSB = dSB;
    a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc; a.ztest = ztest; a.zwrite = zwrite; a.count = count;
    a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    // The final true goes with the zrow, z, dz, zfunc, ztest and zwrite assignments and has to
    // agree with them: true without them would ask for a depth run with no depth row supplied.
    Run<Target16, Texels32, Shade::Gouraud, true>(a);
}

// A, R, G, B and SR, SG, SB are taken once for the whole run, without steps, so the seven step
// fields stay at their initial values.
void PexaTexSpanFlatZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.SR = SR;
    a.SG = SG; a.SB = SB; a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc; a.ztest = ztest; a.zwrite = zwrite;
    a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels32, Shade::Flat, true>(a);
}

// Decal runs take no shading arguments, so the fourteen value and step fields are left as
// initialised, and Shade::Decal tells Run which kind of run this is.
void PexaTexSpanDecalZ16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc;
    a.ztest = ztest; a.zwrite = zwrite; a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels32, Shade::Decal, true>(a);
}

// The GouraudZ arguments without the depth group: zrow and its five companions are not parameters
// here, and their fields keep the initial values that go with the false below.
void PexaTexSpanGouraud16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.dA = dA;
    a.dR = dR; a.dG = dG; a.dB = dB; a.SR = SR; a.SG = SG; a.SB = SB; a.dSR = dSR; a.dSG = dSG; a.dSB = dSB;
    // count is signed and goes on unchanged; the low-16-bit mask that the untextured fillers apply
    // at their start is not applied at this level.
    a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels32, Shade::Gouraud, false>(a);
}

// Both the steps and the depth group are absent. A caller moving over from the gouraud version
// must drop dA to dB as well as dSR to dSB, since SR follows B directly here.
void PexaTexSpanFlat16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.SR = SR;
    a.SG = SG; a.SB = SB; a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels32, Shade::Flat, false>(a);
}

// The shortest argument list: texture, coordinates, count and the two blend factors. The factors
// are passed even though the run has no shading of its own.
void PexaTexSpanDecal16x32(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.count = count; a.srcFactor = srcFactor;
    a.dstFactor = dstFactor;
    Run<Target16, Texels32, Shade::Decal, false>(a);
}

// From here on the texels go through Texels1555. The parameter list equals that of the 16x32
// version and texels is an untyped pointer, so calling the wrong one of the two compiles; the
// caller has to pick by the texture's format.
void PexaTexSpanGouraudZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                              int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                              int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                              int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, void* zrow,
                              uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                              int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.dA = dA;
    a.dR = dR; a.dG = dG; a.dB = dB; a.SR = SR; a.SG = SG; a.SB = SB; a.dSR = dSR; a.dSG = dSG; a.dSB = dSB;
    a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc; a.ztest = ztest; a.zwrite = zwrite; a.count = count;
    a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    // Only the second template argument differs from the 16x32 twin, so a new Args field that
    // gouraud runs need has to be assigned in both.
    Run<Target16, Texels1555, Shade::Gouraud, true>(a);
}

// As in the untextured fillers, z is unsigned and its step dz signed, so depth can fall as well as
// rise along the run.
void PexaTexSpanFlatZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                           int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, void* zrow,
                           uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                           int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.SR = SR;
    a.SG = SG; a.SB = SB; a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc; a.ztest = ztest; a.zwrite = zwrite;
    a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels1555, Shade::Flat, true>(a);
}

// Depth is independent of shading: the six depth values are passed on here although no shading
// value is.
void PexaTexSpanDecalZ16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                            int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, void* zrow,
                            uint32_t z, int32_t dz, int32_t zfunc, int32_t ztest, int32_t zwrite, int32_t count,
                            int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.zrow = zrow; a.z = z; a.dz = dz; a.zfunc = zfunc;
    a.ztest = ztest; a.zwrite = zwrite; a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels1555, Shade::Decal, true>(a);
}

void PexaTexSpanGouraud16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                             int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                             int32_t R, int32_t G, int32_t B, int32_t dA, int32_t dR, int32_t dG, int32_t dB,
                             int32_t SR, int32_t SG, int32_t SB, int32_t dSR, int32_t dSG, int32_t dSB, int32_t count,
                             int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.dA = dA;
    a.dR = dR; a.dG = dG; a.dB = dB; a.SR = SR; a.SG = SG; a.SB = SB; a.dSR = dSR; a.dSG = dSG; a.dSB = dSB;
    a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels1555, Shade::Gouraud, false>(a);
}

void PexaTexSpanFlat16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                          int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t A,
                          int32_t R, int32_t G, int32_t B, int32_t SR, int32_t SG, int32_t SB, int32_t count,
                          int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.A = A; a.R = R; a.G = G; a.B = B; a.SR = SR;
    a.SG = SG; a.SB = SB; a.count = count; a.srcFactor = srcFactor; a.dstFactor = dstFactor;
    Run<Target16, Texels1555, Shade::Flat, false>(a);
}

// Twenty fields keep their initial values here, fourteen for shading and its steps and six for
// depth; Shade::Decal and the final false have to stay in line with that.
void PexaTexSpanDecal16x16(void* dst, const void* texels, int32_t umask, int32_t vmask, int32_t pitchShift,
                           int32_t uw0, int32_t vw0, int32_t w0, int32_t uw1, int32_t vw1, int32_t w1, int32_t count,
                           int32_t srcFactor, int32_t dstFactor)
{
    Args a{};
    a.dst = dst; a.texels = texels; a.umask = umask; a.vmask = vmask; a.pitchShift = pitchShift; a.uw0 = uw0;
    a.vw0 = vw0; a.w0 = w0; a.uw1 = uw1; a.vw1 = vw1; a.w1 = w1; a.count = count; a.srcFactor = srcFactor;
    a.dstFactor = dstFactor;
    Run<Target16, Texels1555, Shade::Decal, false>(a);
}
