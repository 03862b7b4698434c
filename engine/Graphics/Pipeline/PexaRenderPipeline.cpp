/*
 * Supplies the do-nothing defaults behind the drawing interface, so a concrete pipeline overrides
 * just the operations it takes up. The defaults hold no state, read none of their arguments and
 * write through no pointer, so calling one leaves the caller's data as it was. The kind, viewport
 * and pick mode queries have no default here, which keeps the class abstract. The defaults that
 * return a value answer 0 or null.
 */
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"

PexaRenderPipeline::~PexaRenderPipeline() = default;

// Does not forward to ClearColour and ClearZBuffer: a pipeline that overrides those two still
// needs its own Clear.
void PexaRenderPipeline::Clear(const PexaFloatColor*) {}
void PexaRenderPipeline::ClearColour(const PexaFloatColor*, const PexaRect*) {}
void PexaRenderPipeline::ClearZBuffer(const PexaRect*) {}
void PexaRenderPipeline::SetZWrite(int32_t) {}
void PexaRenderPipeline::SetZTest(int32_t) {}
void PexaRenderPipeline::SetZFunc(int32_t) {}
void PexaRenderPipeline::SetModelMatrix(const PexaMatrix*) {}
void PexaRenderPipeline::SetProjectionMatrix(const PexaMatrix*) {}
void PexaRenderPipeline::EnableLighting() {}
void PexaRenderPipeline::DisableLighting() {}
// With 0 lights, a loop bounded by this answer runs no passes.
int32_t PexaRenderPipeline::GetMaxLights() { return 0; }
void PexaRenderPipeline::ReservedNoOp() {}
void PexaRenderPipeline::CommitLights() {}
void PexaRenderPipeline::EnableLight(int32_t) {}
void PexaRenderPipeline::DisableLight(int32_t) {}
void PexaRenderPipeline::SetLightType(int32_t, int32_t) {}
void PexaRenderPipeline::SetLightPosition(int32_t, const PexaVector4*) {}
void PexaRenderPipeline::SetLightDirection(int32_t, const PexaVector4*) {}
void PexaRenderPipeline::SetLightAmbient(int32_t, const PexaFloatColor*) {}
void PexaRenderPipeline::SetLightDiffuse(int32_t, const PexaFloatColor*) {}
void PexaRenderPipeline::SetLightSpecular(int32_t, const PexaFloatColor*) {}
void PexaRenderPipeline::SetLightAttenuation(int32_t, float, float, float, float) {}
void PexaRenderPipeline::SetLightSpotAngle(int32_t, float) {}
void PexaRenderPipeline::SetLightSpotFalloff(int32_t, float) {}
void PexaRenderPipeline::SetAmbientLight(const PexaFloatColor*) {}
void PexaRenderPipeline::SetMaterial(const PexaFloatColor*, const PexaFloatColor*, const PexaFloatColor*,
                                     const PexaFloatColor*, float)
{
}
void PexaRenderPipeline::EnableBlending(int32_t) {}
void PexaRenderPipeline::SetBlendFactors(int32_t, int32_t) {}
void PexaRenderPipeline::LockFillMode(int32_t) {}
void PexaRenderPipeline::SetFillMode(int32_t) {}
void PexaRenderPipeline::SetShadeMode(int32_t) {}
void PexaRenderPipeline::EnableCulling() {}
void PexaRenderPipeline::DisableCulling() {}
void PexaRenderPipeline::SetTexture(PexaCanvas*) {}
void PexaRenderPipeline::SetExtraTextures(const std::vector<PexaTextureLayer>*) {}
int32_t PexaRenderPipeline::ReservedQuery() { return 0; }
void PexaRenderPipeline::SetTextureWrap(int32_t) {}
void PexaRenderPipeline::SetTextureModulate(int32_t) {}
void PexaRenderPipeline::DrawVertices(const std::vector<PexaPipelineVertex>*, int32_t) {}
void PexaRenderPipeline::DrawCanvas(PexaCanvas*, float, float, float, float, float, const PexaFloatColor*) {}
// passFlag stays untouched, so a caller that reads it back finds the value it passed in.
void PexaRenderPipeline::DrawShape(Pexa3DShape*, uint8_t*, const std::vector<PexaVector4>* const*) {}
void PexaRenderPipeline::BeginPick(int32_t) {}
// Null rather than an empty list: callers have to test the pointer before they walk the records.
std::vector<PexaPipelinePick>* PexaRenderPipeline::EndPick() { return nullptr; }
void PexaRenderPipeline::SetPickId(int32_t) {}
void PexaRenderPipeline::Flush() {}
