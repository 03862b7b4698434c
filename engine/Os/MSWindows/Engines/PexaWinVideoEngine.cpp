/*
 * Presents the desktop as a single card with a single mode and keeps the link, mode and renderer
 * bookkeeping for it without touching the display. Linking makes that mode both the start and the
 * current one, then lists the software renderer. Unlinking reverses this in a fixed order, since
 * the mode reset still needs the linked card. Messages tell listeners before and after a mode
 * change.
 */
#include "engine/Os/MSWindows/Engines/PexaWinVideoEngine.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Os/MSWindows/Graphics/Core/PexaWinOffscreenBuffer.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32.h"

namespace {
const char kSource[] = "Os\\MSWindows\\Engines\\PexaWinVideoEngine";
}

PexaWinVideoEngine::PexaWinVideoEngine(PexaEngineOwner* owner)
    : PexaVideoEngine(kPexaEngineWindows, owner)
{
    mDisplay = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!mDisplay)
        throw PexaError(kPexaErrOSError, static_cast<int32_t>(GetLastError()), kSource, __LINE__);
    auto card = std::make_unique<PexaVideoCard>();
    card->name = "MS-Windows GUI";
    card->flags = kPexaCardPrimary;
    card->deviceWord = static_cast<int32_t>(reinterpret_cast<intptr_t>(mDisplay));
    PexaVideoMode mode;
    mode.width = static_cast<int16_t>(GetDeviceCaps(mDisplay, HORZRES));
    mode.height = static_cast<int16_t>(GetDeviceCaps(mDisplay, VERTRES));
    mode.depth = static_cast<int16_t>(GetDeviceCaps(mDisplay, BITSPIXEL));
    // 16-bit pixels are taken as 5-6-5, with six bits of green, and 32-bit ones as eight bits per
    // channel. For other depths no masks are set here.
    if (mode.depth == 16) {
        mode.redMask = 0xF800;
        mode.greenMask = 0x7E0;
        mode.blueMask = 0x1F;
    } else if (mode.depth == 32) {
        mode.redMask = 0xFF0000;
        mode.greenMask = 0xFF00;
        mode.blueMask = 0xFF;
    }
    card->AddMode(mode);
    mCards.push_back(std::move(card));
}

PexaWinVideoEngine::~PexaWinVideoEngine()
{
    // Unlinking does nothing when no card is linked, so it can be called here in either case.
    UnlinkVideoCard();
    DeleteDC(mDisplay);
}

void PexaWinVideoEngine::ListenToMessage(PexaMessageID id, void* data)
{
    ForgetGoneRenderer(id, data);
}

const PexaVideoMode* PexaWinVideoEngine::GetCurrentVideoMode()
{
    if (!mLinkedCard)
        throw PexaError(kPexaErrNoVideoCardLinked, 0, kSource, __LINE__);
    return mCurrentMode;
}

bool PexaWinVideoEngine::IsFlipped()
{
    return false;
}

void PexaWinVideoEngine::LinkVideoCard(PexaVideoCard* card)
{
    if (!TakeCard(card))
        return;
    mStartMode = mCurrentMode = card->modes.empty() ? nullptr : &card->modes.front();
    RebuildRendererDefs();
    BroadcastMessage(PexaMsgVideoCardLinked, static_cast<PexaVideoEngine*>(this));
}

void PexaWinVideoEngine::UnlinkVideoCard()
{
    if (!mLinkedCard)
        return;
    BroadcastMessage(PexaMsgVideoCardUnlinking, static_cast<PexaVideoEngine*>(this));
    DeleteOffscreenBuffers();
    // Has to run before the fields below are cleared, because SetVideoMode throws without a linked
    // card and takes its mode from mStartMode.
    if (mFlags & kPexaVideoModeChanged)
        SetVideoMode(nullptr);
    mStartMode = mCurrentMode = nullptr;
    // Cleared before RebuildRendererDefs, which then leaves the list empty.
    mLinkedCard = nullptr;
    mFlags = 0;
    UnlinkRenderer();
    RebuildRendererDefs();
}

void PexaWinVideoEngine::SetVideoMode(const PexaVideoMode* mode)
{
    if (!mLinkedCard)
        throw PexaError(kPexaErrNoVideoCardLinked, 0, kSource, __LINE__);
    // A null mode passes this test, so a reset to the start mode runs in full even when that mode
    // is current.
    if (mode && mode == mCurrentMode)
        return;
    // The renderer is deleted and not linked again here; that is left to the caller.
    UnlinkRenderer();
    if (!mode)
        mode = mStartMode;
    BroadcastMessage(PexaMsgVideoModeChanging, static_cast<PexaVideoEngine*>(this));
    NoteCurrentMode(mode);
    RebuildRendererDefs();
    BroadcastMessage(PexaMsgVideoModeChanged, static_cast<PexaVideoEngine*>(this));
}

void PexaWinVideoEngine::GetScreenRect(PexaRect& out)
{
    out = ScreenRectOf(mLinkedCard, mCurrentMode);
}

void PexaWinVideoEngine::LinkRenderer(const PexaRendererDef* definition, int32_t flag)
{
    LinkSoftwareRenderer(definition, flag);
}

void PexaWinVideoEngine::UnlinkRenderer()
{
    DeleteRenderer();
}

PexaOffscreenBuffer* PexaWinVideoEngine::CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format)
{
    return new PexaWinOffscreenBuffer(this, width, height, format);
}

void PexaWinVideoEngine::Flip() {}

void PexaWinVideoEngine::RebuildRendererDefs()
{
    mRendererDefs.clear();
    if (mLinkedCard)
        mRendererDefs.push_back(PexaPXTRenderer::GetDefinition());
}
