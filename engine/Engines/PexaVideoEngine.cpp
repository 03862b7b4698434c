#include "engine/Engines/PexaVideoEngine.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"

PexaVideoEngine::PexaVideoEngine(int32_t engineID, PexaEngineOwner* owner) : PexaEngine(engineID, owner) {}

PexaVideoEngine::~PexaVideoEngine()
{
    PexaVideoEngine::UnlinkVideoCard();
    BroadcastMessage(PexaMsgVideoEngineGone, static_cast<PexaVideoEngine*>(this));
    for (PexaOffscreenBuffer* buffer : mBuffers)
        buffer->mEngine = nullptr;
    mBuffers.clear();
    mRendererDefs.clear();
    mCards.clear();
}

const PexaVideoMode* PexaVideoEngine::GetCurrentVideoMode()
{
    return nullptr;
}

bool PexaVideoEngine::IsFlipped()
{
    return false;
}

void PexaVideoEngine::LinkVideoCard(PexaVideoCard*) {}

void PexaVideoEngine::UnlinkVideoCard()
{
    BroadcastMessage(PexaMsgVideoCardUnlinking, static_cast<PexaVideoEngine*>(this));
    UnlinkRenderer();
}

void PexaVideoEngine::SetVideoMode(const PexaVideoMode*) {}

void PexaVideoEngine::GetScreenRect(PexaRect& out)
{
    out = PexaRect{};
}

void PexaVideoEngine::LinkRenderer(const PexaRendererDef*, int32_t) {}

void PexaVideoEngine::UnlinkRenderer() {}

PexaOffscreenBuffer* PexaVideoEngine::CreateOffscreenBuffer(int32_t, int32_t, int32_t)
{
    return nullptr;
}

void PexaVideoEngine::Flip() {}

void PexaVideoEngine::DeleteOffscreenBuffers()
{
    while (!mBuffers.empty())
        delete mBuffers.front();
}

PexaRect PexaVideoEngine::ScreenRectOf(const PexaVideoCard* card, const PexaVideoMode* mode)
{
    if (!card || !mode)
        return PexaRect{};
    return PexaRect{card->left, card->top, card->left + mode->width, card->top + mode->height};
}
