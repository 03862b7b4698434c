// The line image of a page object: the black lines drawn in front of its picture, a child
// element of the object. It shows the loaded picture as it is, or its own copy while mirrored
// or cut at the board's lower edge.
#pragma once

#include "LxToolsII/Sources/LxImage.h"

#include <cstdint>
#include <string>

class CStarWindow;
class PexaCanvas;

class CStarObjImageOutline : public LxImage {
public:
    CStarObjImageOutline();
    ~CStarObjImageOutline() override;

    using LxImage::SetName;
    void SetName(const std::string& baseName, CStarWindow* board);
    // False when the picture is missing.
    bool LoadPlain();
    bool LoadSized(int32_t size);
    void SetFlipped(bool flipped);
    void Flip();
    virtual void RestoreClipped();
    virtual void ClipToBoard();
    void Release();

    bool IsLoaded() const { return fImage != nullptr; }
    bool IsFlipped() const { return fFlipped; }
    bool IsClipped() const { return fClipped; }
    PexaCanvas* GetImage() const { return fImage; }
    int32_t GetSizePercent() const { return fSizePercent; }

private:
    bool Load(const std::string& name);
    bool EnsureLoaded();
    void MakeCopy();
    void FreeCopy();

    CStarWindow* fBoard = nullptr;
    std::string fBaseName;
    bool fClipped = false;
    bool fFlipped = false;
    int32_t fImageWidth = 0;
    int32_t fImageHeight = 0;
    int32_t fSizePercent = 0;
    bool fPlain = false;
    PexaCanvas* fImage = nullptr;  // one extra database lock
    PexaCanvas* fCopy = nullptr;   // owned
};
