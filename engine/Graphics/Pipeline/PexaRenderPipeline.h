// The drawing interface a render port offers to whatever draws into it (the data of -606).
// Only the queries the scene's elements make of it are declared here so far; the drawing
// operations join them with the pipelines that implement them.
#pragma once

#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>

struct PexaPickRecord;

// Answers of GetKind.
enum PexaPipelineKind : int32_t {
    kPexaPipelineSoftware = 0,
    kPexaPipelineDirect3D = 3,
};

class PexaRenderPipeline {
public:
    PexaRenderPipeline() = default;
    PexaRenderPipeline(const PexaRenderPipeline&) = delete;
    PexaRenderPipeline& operator=(const PexaRenderPipeline&) = delete;
    virtual ~PexaRenderPipeline();

    // 0 for the software pipeline, 3 for the Direct3D pipeline (bit 1 set).
    virtual int32_t GetKind() = 0;
    // Fills out with the port's drawing rectangle and returns out.
    virtual PexaRect* GetViewportRect(PexaRect* out) = 0;
    // The pick record of the running pick pass, or none while an ordinary frame is drawn.
    virtual PexaPickRecord* GetPickMode() = 0;
};
