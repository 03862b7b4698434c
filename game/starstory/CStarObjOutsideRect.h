// The selection frame around the chosen page object: four thin lines six units outside the
// picture and four buttons on its corners (flip, reduce, remove, enlarge), all child elements
// of the object so that they move with it. Where the picture reaches past the visible area the
// lines are shortened and the buttons pulled in, so every button stays clickable.
#pragma once

#include "engine/Core/PexaListener.h"

#include <string>

class CStarObject;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class LxImage;
class LxSprite;

class CStarObjOutsideRect : public PexaListener {
public:
    enum Position : int32_t {
        kFlip = 1, kReduce = 2, kClose = 3, kEnlarge = 4,
        kTop = 5, kBottom = 6, kLeft = 7, kRight = 8,
    };

    CStarObjOutsideRect(CStarObject* object, LxDBInterface* builder, LxDlgUnknown* dialog);
    ~CStarObjOutsideRect() override;

    void UpdateLayout();
    bool IsFrameButton(const LxSprite* element) const;
    void ListenToMessage(PexaMessageID id, void* data) override;

    CStarObject* GetObject() const { return fObject; }
    LxImage* GetLine(int32_t position) const;
    LxButton* GetButton(int32_t position) const;

private:
    LxImage* MakeLine(const std::string& picture, int32_t position, LxDlgUnknown* dialog, LxDBInterface* builder);
    LxButton* MakeButton(const std::string& description, int32_t position, const std::string& name,
                         LxDlgUnknown* dialog, LxDBInterface* builder);
    void PlaceLine(LxImage* line, int32_t position);
    void PlaceButton(LxButton* button, int32_t position);
    void KeepInside();

    CStarObject* fObject;
    LxImage* fLeft = nullptr;
    LxImage* fRight = nullptr;
    LxImage* fTop = nullptr;
    LxImage* fBottom = nullptr;
    LxButton* fClose = nullptr;
    LxButton* fReduce = nullptr;
    LxButton* fFlip = nullptr;
    LxButton* fEnlarge = nullptr;
};
