// Base of the video engines: the display devices found when the engine was built, the
// renderers it can link, the linked renderer and the offscreen buffers it made. Derived
// engines fill in the device-facing operations; the base answers none, false, zero or nothing.
//
// Messages it broadcasts (the engine as data): -505 before a card is unlinked, -506 when the
// engine goes away, and -350 from the engine base.
#pragma once

#include "engine/Engines/PexaEngine.h"
#include "engine/Engines/PexaRendererDef.h"
#include "engine/Engines/PexaVideoCard.h"
#include "engine/Engines/PexaVideoMode.h"
#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class PexaOffscreenBuffer;
class PexaRenderer;

enum PexaVideoEngineFlags : uint16_t {
    kPexaVideoCardLinked = 1,   // a video card is linked
    kPexaVideoModeChanged = 2,  // the current mode differs from the one found at link time
};

// Pixel formats of offscreen buffers.
enum PexaOffscreenFormat : int32_t {
    kPexaOffscreen16 = 0,  // 1-5-5-5 little-endian words
    kPexaOffscreen32 = 1,  // 0x00RRGGBB little-endian words
};

class PexaVideoEngine : public PexaEngine {
public:
    PexaVideoEngine(int32_t engineID, PexaEngineOwner* owner);
    // Unlinks like the base UnlinkVideoCard (-505), broadcasts -506, and destroys the cards
    // and definitions. Buffers still listed (made while no card was linked) belong to their
    // users; they are detached from the engine, not deleted.
    ~PexaVideoEngine() override;

    virtual const PexaVideoMode* GetCurrentVideoMode();
    virtual bool IsFlipped();
    virtual void LinkVideoCard(PexaVideoCard* card);
    // Broadcasts -505 with the engine as data, then UnlinkRenderer.
    virtual void UnlinkVideoCard();
    virtual void SetVideoMode(const PexaVideoMode* mode);
    virtual void GetScreenRect(PexaRect& out);
    virtual void LinkRenderer(const PexaRendererDef* definition, int32_t flag);
    virtual void UnlinkRenderer();
    virtual PexaOffscreenBuffer* CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format);
    virtual void Flip();
    // Deletes the buffers, first to last (each unlinks itself).
    virtual void DeleteOffscreenBuffers();

    uint16_t GetFlags() const { return mFlags; }
    const std::vector<std::unique_ptr<PexaVideoCard>>& GetVideoCards() const { return mCards; }
    const std::vector<PexaRendererDef>& GetRendererDefs() const { return mRendererDefs; }
    PexaRenderer* GetLinkedRenderer() const { return mRenderer; }
    int32_t CountOffscreenBuffers() const { return static_cast<int32_t>(mBuffers.size()); }
    const std::list<PexaOffscreenBuffer*>& GetOffscreenBuffers() const { return mBuffers; }
    const PexaVideoMode* GetStartMode() const { return mStartMode; }
    PexaVideoCard* GetLinkedCard() const { return mLinkedCard; }

protected:
    // The screen rectangle of a mode on its card: the card's desktop position and the mode's
    // size; all zero without a card or a mode.
    static PexaRect ScreenRectOf(const PexaVideoCard* card, const PexaVideoMode* mode);

    // Helpers for the derived engines, which keep the linked card and its modes below.
    // The start of linking a card: unlinks another card that is linked, then marks the card as
    // the linked one. False (nothing to do) for the card already linked or for none.
    bool TakeCard(PexaVideoCard* card);
    // Makes the mode current and marks whether it differs from the start mode.
    void NoteCurrentMode(const PexaVideoMode* mode);
    // Deletes the linked renderer (if any) and broadcasts -703.
    void DeleteRenderer();
    // Deletes the linked renderer, links the software renderer when the definition is of that
    // kind (no other kind links anything), and broadcasts -703.
    void LinkSoftwareRenderer(const PexaRendererDef* definition, int32_t flag);
    // -701 with the linked renderer as data: the renderer is gone, forget it.
    void ForgetGoneRenderer(PexaMessageID id, void* data);

    uint16_t mFlags = 0;
    std::vector<std::unique_ptr<PexaVideoCard>> mCards;
    std::vector<PexaRendererDef> mRendererDefs;
    PexaRenderer* mRenderer = nullptr;  // owned; deleted by the derived engine's UnlinkRenderer
    const PexaVideoMode* mStartMode = nullptr;    // the card's mode when it was linked
    const PexaVideoMode* mCurrentMode = nullptr;  // the mode the card shows now
    PexaVideoCard* mLinkedCard = nullptr;

private:
    friend class PexaOffscreenBuffer;
    std::list<PexaOffscreenBuffer*> mBuffers;
};
