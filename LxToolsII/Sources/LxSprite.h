// The base of every element the game toolkit puts on a screen: a canvas element with a name,
// an element kind, a message number and a drag state, which tells its listeners (normally the
// dialog that holds it) what the pointer does to it. LxMouseEvents calls the pointer
// reactions; subclasses override them and call the sprite's own to keep the broadcasts.
//
// Broadcasts, each with the sprite (LxSprite*) as data: 3000 pointer entered, 3010 left,
// 3020 pressed, 3030 released, 3040 clicked, 3050 drag started (instead of 3020 for a
// draggable sprite), 3060 dropped.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/World/PexaCanvasElement.h"

#include <cstdint>
#include <string>

enum LxElementKind : int32_t {
    kLxElementSprite = -1,
    kLxElementImage = 0,
    kLxElementAnimation = 1,
    kLxElementButton = 2,
    kLxElementMovie = 3,
    kLxElementText = 4,
    kLxElementStdButton = 7,
};

class LxSprite : public PexaCanvasElement, public PexaBroadcaster {
public:
    LxSprite();
    // Takes itself out of the pointer state (hovered, pressed, dragged).
    ~LxSprite() override;

    // Sets both flags; a sprite that is dragging stops when click-toggle goes off.
    virtual void SetDraggable(bool draggable, bool clickToggle);
    virtual void MouseLeave();
    // Called right after MouseLeave when the hover moves away; nothing here.
    virtual void AfterMouseLeave();
    virtual void MouseEnter();
    // Not draggable: 3020. Draggable: 3050, the sprite becomes the dragged one and, in
    // click-toggle mode, its dragging flag flips.
    virtual void MouseDown();
    virtual void MouseUp();
    virtual void Click();

    // On every pick while this is the dragged sprite: follows the pointer while dragging,
    // else drops (3060) and stops being the dragged sprite.
    void FollowMouse();

    // A sprite listens to nothing.
    void ListenToMessage(PexaMessageID id, void* data) override;

    const std::string& GetElementName() const { return fName; }
    void SetElementName(const std::string& name) { fName = name; }
    int32_t GetElementKind() const { return fKind; }
    void SetElementKind(int32_t kind) { fKind = kind; }
    int32_t GetMessageNumber() const { return fMessage; }
    void SetMessageNumber(int32_t message) { fMessage = message; }
    bool IsDraggable() const { return fDraggable; }
    bool IsClickToggle() const { return fClickToggle; }
    bool IsDragging() const { return fDragging; }
    bool KeepsGrabOffset() const { return fKeepGrabOffset; }
    void SetKeepGrabOffset(bool keep) { fKeepGrabOffset = keep; }
    int32_t GetGrabOffsetX() const { return fGrabX; }
    int32_t GetGrabOffsetY() const { return fGrabY; }

    static constexpr const char* kUnnamed = "NOT USED YET";

protected:
    std::string fName = kUnnamed;
    int32_t fKind = kLxElementSprite;
    int32_t fMessage = 0;
    bool fDraggable = false;
    bool fClickToggle = false;
    bool fDragging = false;
    bool fKeepGrabOffset = true;
    int32_t fGrabX = 0;
    int32_t fGrabY = 0;
};
