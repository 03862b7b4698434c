// An element of a world that shows the world in a rectangle of an engine window. It is the
// camera (or follows a camera element), keeps one render port per render target of the window
// and draws the world's viewports into them when a port asks (-606). It answers the world's
// pick requests (-607) by running a pick pass, turns left-button events inside its rectangle
// into picks and -600 / -601, and hands every message it sees to the keyboard-focus holder.
#pragma once

#include "engine/Core/PexaSupervisor.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaPickRecord.h"

#include <cstdint>
#include <list>

class PexaCanvas;
class PexaRenderPort;
class PexaWinWindow;
struct PexaEvent;

// Event flags.
enum : uint16_t {
    kPexaLayerSendMouseDown = 0x1,  // -600 on a left button down inside
    kPexaLayerSendMouseUp = 0x2,    // -601 on a left button up inside
    kPexaLayerTakeTop = 0x4,        // become the top supervisor on a left button down inside
};

class PexaLayer : public PexaElement, public PexaSupervisor {
public:
    // Listens to the event source's mouse broadcaster; no window, rectangle 0, mask -1.
    explicit PexaLayer(PexaSupervisor* supervisor, uint16_t eventFlags = 0);
    // Deletes its ports and stops listening to its window.
    ~PexaLayer() override;

    // Resolves the rectangle against the window (anchored sides from its client size) and
    // gives it to every port.
    virtual void SetRectangle(const PexaRect& rect);
    virtual void SetWindow(PexaWinWindow* window);
    virtual void DetachWindow();
    // Draws the world's viewports that share a mask bit, unless another layer is picking.
    virtual void DrawWorld(PexaRenderPipeline* pipeline);
    // Runs a pick pass for the record and chooses the nearest hit whose pixel test passes.
    virtual void Pick(PexaPickRecord* record);
    // The ports' image in the canvas, sized to the rectangle; opaque unless keepAlpha.
    virtual void Snapshot(PexaCanvas* canvas, bool keepAlpha);
    virtual void TakeTopIfInside(const PexaEvent* event);
    // A left button inside the rectangle: pick, tell the element hit, move the focus, send
    // the message with the pick record to the top supervisor.
    virtual void MouseButton(const PexaEvent* event, PexaMessageID message);
    virtual void RebuildPorts();
    // The world's request: the pointer placed in the rectangle, then a pick pass.
    virtual void AnswerPickRequest(PexaPickRecord* record);

    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    // Anchors per side (left, top, right, bottom): 1 = an offset from the window's width or
    // height.
    void SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom);
    const PexaRect& GetRequestedRectangle() const { return mRequested; }
    const PexaRect& GetRectangle() const { return mRect; }
    PexaWinWindow* GetWindow() const { return mWindow; }
    const std::list<PexaRenderPort*>& GetPorts() const { return mPorts; }
    uint32_t GetMask() const { return mMask; }
    void SetMask(uint32_t mask) { mMask = mask; }
    PexaElement* GetCameraElement() const { return mCamera; }
    void SetCameraElement(PexaElement* camera) { mCamera = camera; }
    uint16_t GetEventFlags() const { return mEventFlags; }
    void SetEventFlags(uint16_t flags) { mEventFlags = flags; }
    PexaPickRecord* GetPickRecord() const { return mPickRecord; }
    // The record of the last mouse button pick.
    const PexaPickRecord& GetMouseRecord() const { return mMouse; }

    // Translation by minus the position, then the turns by minus the angles (kind 6); the
    // identity when all six are 0.
    static void CameraMatrix(float x, float y, float z, int16_t pitch, int16_t yaw, int16_t roll, PexaMatrix& out);

private:
    bool Inside(const PexaEvent* event) const;
    void AddPorts();
    void DeletePorts();

    PexaWinWindow* mWindow = nullptr;
    std::list<PexaRenderPort*> mPorts;
    PexaRect mRequested;
    int32_t mAnchors[4] = {0, 0, 0, 0};
    PexaRect mRect;
    uint32_t mMask = 0xFFFFFFFFu;
    PexaElement* mCamera = nullptr;
    PexaPickRecord* mPickRecord = nullptr;
    uint16_t mEventFlags = 0;
    PexaPickRecord mMouse;
};
