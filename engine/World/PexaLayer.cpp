/*
 * Shows a world in a window rectangle and turns mouse buttons into picks. The window's render
 * targets get ports that this object listens to; a port's draw message leads to DrawWorld, which
 * draws the matching viewports with one camera matrix. Picking reuses that path: Pick publishes
 * its record, runs the render clock once so that the viewports fill in hits, then chooses among
 * them. A window must be set before a requested rectangle resolves to anything but zero.
 */
#include "engine/World/PexaLayer.h"

#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaFocus.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaElementWorld.h"
#include "engine/World/PexaViewport.h"

#include <limits>

namespace {

// The element's pixel test for a hit: a canvas element tests the canvas it was drawn with.
bool PixelHit(const PexaPickHit& hit)
{
    if (auto* canvasElement = dynamic_cast<PexaCanvasElement*>(hit.element))
        return canvasElement->HitPixel(hit);
    return hit.element->HitPixel(hit.u, hit.v);
}

}  // namespace

PexaLayer::PexaLayer(PexaSupervisor* supervisor, uint16_t eventFlags)
    : PexaSupervisor(supervisor), mEventFlags(eventFlags)
{
    if (PexaWinEventSource* source = PexaWinEventSource::GetCurrent())
        source->GetMouseBroadcaster().AddListener(this);
}

PexaLayer::~PexaLayer()
{
    DetachWindow();
}

void PexaLayer::SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    mAnchors[0] = left;
    mAnchors[1] = top;
    mAnchors[2] = right;
    mAnchors[3] = bottom;
}

void PexaLayer::SetRectangle(const PexaRect& rect)
{
    // The request is kept unresolved, so a window move can resolve it again from the new client
    // size.
    mRequested = rect;
    if (mWindow) {
        const int32_t w = mWindow->GetClientWidth(), h = mWindow->GetClientHeight();
        // An anchored side is an offset from the far edge: in a client area 800 wide, a right side
        // of -10 becomes 790 with anchor 1 and stays -10 with anchor 0.
        mRect.left = mAnchors[0] == 1 ? w + rect.left : rect.left;
        mRect.top = mAnchors[1] == 1 ? h + rect.top : rect.top;
        mRect.right = mAnchors[2] == 1 ? w + rect.right : rect.right;
        mRect.bottom = mAnchors[3] == 1 ? h + rect.bottom : rect.bottom;
    } else {
        mRect = PexaRect{0, 0, 0, 0};
    }
    for (PexaRenderPort* port : mPorts)
        port->SetViewportRect(mRect);
}

void PexaLayer::AddPorts()
{
    if (!mWindow)
        return;
    for (const PexaWinDevice& device : mWindow->GetDevices()) {
        if (!device.target)
            continue;
        PexaRenderPort* port = device.target->CreatePort();
        if (!port)
            continue;
        port->AddListener(this);
        port->SetViewportRect(mRect);
        mPorts.push_back(port);
    }
}

void PexaLayer::DeletePorts()
{
    while (!mPorts.empty()) {
        PexaRenderPort* port = mPorts.front();
        mPorts.pop_front();
        delete port;  // its -702 finds it gone from the list already
    }
}

void PexaLayer::SetWindow(PexaWinWindow* window)
{
    DetachWindow();
    // AddPorts reads mWindow, so it is set first. The new ports start with the old rectangle until
    // SetRectangle below resolves the request for this window and passes it on.
    mWindow = window;
    if (mWindow) {
        mWindow->PexaBroadcaster::AddListener(this);
        AddPorts();
    }
    SetRectangle(mRequested);
}

void PexaLayer::DetachWindow()
{
    if (mWindow)
        CountSceneChange();  // a layer without a window answers no pick
    DeletePorts();
    if (mWindow)
        mWindow->PexaBroadcaster::RemoveListener(this);
    mWindow = nullptr;
}

void PexaLayer::RebuildPorts()
{
    DeletePorts();
    AddPorts();
}

void PexaLayer::CameraMatrix(float x, float y, float z, int16_t pitch, int16_t yaw, int16_t roll, PexaMatrix& out)
{
    if (x == 0.0f && y == 0.0f && z == 0.0f && pitch == 0 && yaw == 0 && roll == 0) {
        out.SetIdentity();
        return;
    }
    // The view matrix undoes the camera's pose: with the camera at x = 100, a point at x = 130
    // moves to 30 before the turns. Angles are negated in 32 bits, so -32768 becomes 32768.
    PexaMatrix move;
    move.SetTranslation(-x, -y, -z);
    PexaMatrix turn;
    turn.SetRotation(-int32_t(pitch), -int32_t(yaw), -int32_t(roll));
    turn.Multiply(move, out);  // the translation first, then the turns
    out.kind = kPexaMatrixAffine;
}

void PexaLayer::DrawWorld(PexaRenderPipeline* pipeline)
{
    PexaElementWorld* world = GetWorld();
    if (!world || !pipeline)
        return;
    PexaPickRecord* pick = pipeline->GetPickMode();
    // An ordinary pass has no record and goes on; a pick pass goes on only in a layer whose
    // mPickRecord is that same record.
    if (pick && pick != mPickRecord)
        return;

    PexaMatrix camera;
    if (mCamera) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int16_t pitch = 0, yaw = 0, roll = 0;
        mCamera->GetWorldPosition(x, y, z, pitch, yaw, roll);
        CameraMatrix(x, y, z, pitch, yaw, roll, camera);
        camera.kind = kPexaMatrixAffine;
    } else {
        CameraMatrix(mX, mY, mZ, mPitch, mYaw, mRoll, camera);
    }
    const int32_t count = world->CountViewports();
    for (int32_t i = 0; i < count; ++i) {
        auto* viewport = dynamic_cast<PexaViewport*>(world->GetViewport(i));
        // One shared bit is enough: a viewport mask of 0x2 passes a layer mask of 0x3, while 0x4
        // does not. A mask of 0 hides the viewport from every layer.
        if (viewport && (viewport->mask & mMask) != 0)
            viewport->Draw(pipeline, mRect, camera);
    }
}

void PexaLayer::Pick(PexaPickRecord* record)
{
    if (!record)
        return;
    // Both values are saved so that a pick started inside another one hands the outer record back
    // when it ends.
    PexaPickRecord* const outerLayer = mPickRecord;
    PexaPickRecord* const outerPass = PexaRenderClock::GetPickPass();
    mPickRecord = record;
    PexaRenderClock::SetPickPass(record);
    if (PexaRenderClock* clock = PexaRenderClock::Get())
        clock->DoPeriodical();
    mPickRecord = outerLayer;
    PexaRenderClock::SetPickPass(outerPass);

    const PexaPickHit* best = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    const bool insideOnly = record->mode == kPexaPickLocate && (record->flags & kPexaPickInsideOnly);
    for (const PexaPickHit& hit : record->hits) {
        // Written as a negated comparison, this also drops a depth that is not a number; of equal
        // depths the earlier accepted hit stays.
        if (!hit.element || !(hit.nearest < nearest))
            continue;
        if (insideOnly && !hit.found)
            continue;
        // The pixel test comes last and a failure leaves nearest alone, so hits behind a failed
        // one still count. With depths 0.4, 0.2 and 0.3, where 0.2 fails its test, 0.4 is taken
        // first and 0.3 then replaces it.
        if (PixelHit(hit)) {
            best = &hit;
            nearest = hit.nearest;
        }
    }
    if (best) {
        record->result = *best;
        record->kind = 1;
    } else {
        record->result = PexaPickHit();
        record->kind = 0;
    }
}

void PexaLayer::AnswerPickRequest(PexaPickRecord* record)
{
    if (!mWindow || !record)
        return;
    record->mode = kPexaPickLocate;
    record->flags = kPexaPickInsideOnly;
    // From screen to client area to rectangle: screenX 500 with the client area at 100 and the
    // rectangle's left at 50 gives 350.
    record->x = float(record->screenX - mWindow->GetClientX() - mRect.left);
    record->y = float(record->screenY - mWindow->GetClientY() - mRect.top);
    record->pickWidth = 0.5f;
    record->pickHeight = 0.5f;
    record->answered = 1;
    Pick(record);
}

void PexaLayer::Snapshot(PexaCanvas* canvas, bool keepAlpha)
{
    if (!canvas)
        return;
    canvas->SetSize(mRect.Width() > 0 ? mRect.Width() : 0, mRect.Height() > 0 ? mRect.Height() : 0, nullptr);
    for (PexaRenderPort* port : mPorts)
        port->CopyToCanvas(canvas);
    if (!keepAlpha)
        canvas->SetAlpha(255, nullptr);
}

bool PexaLayer::Inside(const PexaEvent* event) const
{
    // Right and bottom are exclusive: a rectangle from 10 to 20 takes 10 through 19, so adjoining
    // rectangles share no pixel.
    return event && event->windowX >= mRect.left && event->windowX < mRect.right && event->windowY >= mRect.top &&
           event->windowY < mRect.bottom;
}

void PexaLayer::TakeTopIfInside(const PexaEvent* event)
{
    if (Inside(event))
        SetTopSupervisor(this);
}

void PexaLayer::MouseButton(const PexaEvent* event, PexaMessageID message)
{
    if (!Inside(event))
        return;
    // A fresh record holds no hits from the last button pick. Its flags stay 0, so Pick does not
    // require found here, unlike for a world request.
    mMouse = PexaPickRecord();
    mMouse.mode = kPexaPickLocate;
    mMouse.x = float(event->windowX - mRect.left);
    mMouse.y = float(event->windowY - mRect.top);
    mMouse.screenX = int16_t(event->screenX);
    mMouse.screenY = int16_t(event->screenY);
    mMouse.buttons = message == PexaMsgLayerMouseDown ? 1u : 0u;
    Pick(&mMouse);

    bool accepted = false;
    if (mMouse.kind == 1 && mMouse.result.element) {
        PexaElement* element = mMouse.result.element;
        element->Picked(&mMouse, message == PexaMsgLayerMouseDown);
        // The element answers through this byte; leaving it 0 counts as a refusal, and a refusal
        // or a miss takes the focus from its holder.
        uint8_t answer = 0;
        element->ListenToMessage(PexaMsgAcceptFocus, &answer);
        accepted = answer != 0;
    }
    if (!accepted)
        if (PexaFocus* holder = PexaFocus::GetHolder())
            holder->SetFocus(false);
    // Sent on a miss too, with kind 0. The receiver gets a pointer to mMouse, which the next
    // button pick overwrites.
    if (PexaSupervisor* top = GetTopSupervisor())
        top->ListenToMessage(message, &mMouse);
}

void PexaLayer::ListenToMessage(PexaMessageID id, void* data)
{
    auto* event = static_cast<PexaEvent*>(data);
    switch (id) {
    case PexaMsgRenderPortGone:
        mPorts.remove(static_cast<PexaRenderPort*>(data));
        break;
    case PexaMsgPickRequest:
        AnswerPickRequest(static_cast<PexaPickRecord*>(data));
        break;
    case PexaMsgRenderPortDraw:
        DrawWorld(static_cast<PexaRenderPipeline*>(data));
        break;
    case PexaMsgWindowMoved:
        SetRectangle(mRequested);
        break;
    case PexaMsgWindowTargetsChanged:
        if (mWindow && data == static_cast<void*>(mWindow))
            RebuildPorts();
        break;
    case PexaMsgWindowGone:
        if (mWindow && data == static_cast<void*>(mWindow))
            DetachWindow();
        break;
    case PexaMsgMouseDown:
        if (event && event->kind == kPexaEventLeftButtonDown && (mEventFlags & kPexaLayerTakeTop))
            TakeTopIfInside(event);
        break;
    case PexaMsgWindowEvent:
        if (event && event->kind == kPexaEventLeftButtonDown && (mEventFlags & kPexaLayerSendMouseDown))
            MouseButton(event, PexaMsgLayerMouseDown);
        else if (event && event->kind == kPexaEventLeftButtonUp && (mEventFlags & kPexaLayerSendMouseUp))
            MouseButton(event, PexaMsgLayerMouseUp);
        PexaSupervisor::ListenToMessage(id, data);
        break;
    default:
        PexaSupervisor::ListenToMessage(id, data);
        break;
    }
    // Looked up after the switch, because handling a button may have changed the holder.
    if (PexaFocus* holder = PexaFocus::GetHolder())
        holder->ListenToMessage(id, data);
}

bool PexaLayer::QueryMessage(PexaMessageID id, void* out, int32_t extra)
{
    return PexaSupervisor::QueryMessage(id, out, extra);
}
