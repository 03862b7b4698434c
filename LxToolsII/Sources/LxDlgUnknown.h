// The container of one screen's elements, and the base of every screen dialog. It holds the
// elements built from the screen database or added by code, deletes them with itself, listens
// to each of them and passes their pointer, animation and movie messages (8, 3000-3060,
// 3300-3320, 3400-3420) on under its own dialog id with an LxDlgCallback as data, so that a
// screen's module listens to one broadcaster per dialog. Other messages of the children
// (keys 3100/3110, frame sounds 3330) are dropped.
//
// A dialog is centred on its position; its children are placed relative to it.
#pragma once

#include "LxToolsII/Sources/LxSprite.h"

#include <cstdint>
#include <string>

class LxAnimation;
class LxButton;
class LxImage;
class LxMovie;
class PexaLayer;
class PexaViewport;
class PexaWinWindow;
class PexaWorld;

class LxDlgUnknown : public LxSprite {
public:
    LxDlgUnknown();
    // Deletes the picture MakeFrame made, if any; the children go with the element.
    ~LxDlgUnknown() override;

    // Stores the four and links the dialog into the world as a top-level element shown by the
    // viewport. Screens pass the application's world and viewport and no layer or window.
    void Attach(PexaWorld* world, PexaViewport* viewport, PexaLayer* layer, PexaWinWindow* window);
    // Links the element under the dialog (the dialog owns it from then on) and listens to it.
    bool AddChild(LxSprite* element);
    // The first direct child, in the order they were added, of exactly that name, or none.
    LxSprite* FindChild(const std::string& name) const;
    // FindChild, as that class (none for a child of another class). FindImage also finds
    // buttons, animations and every other image.
    template <typename T>
    T* FindChildOf(const std::string& name) const { return dynamic_cast<T*>(FindChild(name)); }
    LxAnimation* FindAnimation(const std::string& name) const;
    LxButton* FindButton(const std::string& name) const;
    LxImage* FindImage(const std::string& name) const;
    LxMovie* FindMovie(const std::string& name) const;

    void ListenToMessage(PexaMessageID id, void* data) override;

    // Draws a plain dialog look into a picture of its own: grey face, light top and left
    // edges, dark right and bottom edges, a title bar with the title in the font "default",
    // and with closeButton a close button (message 8) at the bar's right end; the dialog
    // becomes draggable then.
    virtual void MakeFrame(const std::string& title, uint16_t width, uint16_t height, bool closeButton);

    int32_t GetDialogId() const { return fDialogId; }
    void SetDialogId(int32_t id) { fDialogId = id; }
    PexaWorld* GetAttachedWorld() const { return fWorld; }
    PexaViewport* GetAttachedViewport() const { return fViewport; }

protected:
    PexaWorld* fWorld = nullptr;
    PexaViewport* fViewport = nullptr;
    PexaLayer* fLayer = nullptr;
    PexaWinWindow* fWindow = nullptr;
    int32_t fDialogId = 0;

private:
    PexaCanvas* fFrame = nullptr;  // the picture MakeFrame made, owned
};
