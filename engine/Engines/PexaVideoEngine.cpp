/*
 * Keeps track of the card, mode and renderer a video engine has in use, and tells listeners before
 * a card is unlinked and after the renderer changes. Taking another card first unlinks the one
 * before it, which in turn unlinks the renderer. The base versions of the link, mode and flip
 * calls do nothing or give empty results, while the later methods do the shared bookkeeping.
 */
#include "engine/Engines/PexaVideoEngine.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"

PexaVideoEngine::PexaVideoEngine(int32_t engineID, PexaEngineOwner* owner) : PexaEngine(engineID, owner) {}

PexaVideoEngine::~PexaVideoEngine()
{
    PexaVideoEngine::UnlinkVideoCard();
    BroadcastMessage(PexaMsgVideoEngineGone, static_cast<PexaVideoEngine*>(this));
    // The buffers are detached, not deleted, so they can outlive the engine without pointing at
    // it.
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
    // A card at left 1920, top 0 with a 1280 x 1024 mode gives 1920, 0, 3200, 1024.
    return PexaRect{card->left, card->top, card->left + mode->width, card->top + mode->height};
}

// Answers true only when a card other than the linked one was taken; the same card gives false,
// and so does null, after any linked card has been unlinked.
bool PexaVideoEngine::TakeCard(PexaVideoCard* card)
{
    if (mLinkedCard) {
        if (mLinkedCard == card)
            return false;
        UnlinkVideoCard();
    }
    if (!card)
        return false;
    mFlags |= kPexaVideoCardLinked;
    mLinkedCard = card;
    return true;
}

void PexaVideoEngine::NoteCurrentMode(const PexaVideoMode* mode)
{
    mCurrentMode = mode;
    // Compared by address, so an equal mode held in another object still counts as changed.
    if (mode != mStartMode)
        mFlags |= kPexaVideoModeChanged;
    else
        mFlags &= static_cast<uint16_t>(~kPexaVideoModeChanged);
}

void PexaVideoEngine::DeleteRenderer()
{
    PexaRenderer* renderer = mRenderer;
    // Cleared before the delete, so code reached from the renderer's destructor finds no renderer
    // here.
    mRenderer = nullptr;
    delete renderer;
    BroadcastMessage(PexaMsgRendererLinked, static_cast<PexaVideoEngine*>(this));
}

void PexaVideoEngine::LinkSoftwareRenderer(const PexaRendererDef* definition, int32_t flag)
{
    UnlinkRenderer();
    if (definition && definition->kind == kPexaRendererSoftware)
        mRenderer = new PexaPXTRenderer(this, definition, flag);
    // Sent even when the definition is null or of another kind and no renderer was made.
    BroadcastMessage(PexaMsgRendererLinked, static_cast<PexaVideoEngine*>(this));
}

void PexaVideoEngine::ForgetGoneRenderer(PexaMessageID id, void* data)
{
    // The data must be the address held in mRenderer; news of another renderer changes nothing.
    if (id == PexaMsgRendererGone && data == static_cast<void*>(mRenderer))
        mRenderer = nullptr;
}
