#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"

PexaRenderPipeline::~PexaRenderPipeline() = default;
