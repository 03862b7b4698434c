// The master image of a page object: the picture in its printed colours at the object's size,
// which keys its colour regions. It is never drawn; it shows its canvas only while one
// operation needs it and mirrors the shared picture in place while the object is flipped.
#pragma once

#include "LxToolsII/Sources/LxImage.h"

#include <string>

class CStarWindow;

class CStarObjMaster : public LxImage {
public:
    CStarObjMaster();
    ~CStarObjMaster() override;

    using LxImage::SetName;
    void SetName(CStarWindow* board, const std::string& baseName);
    // The picture of the base name unchanged (backgrounds).
    bool LoadPlain();
    // name + "C" + size + "_IMG", or for a princess picture name + size.
    bool LoadSized(int32_t size, bool picture);
    void SetFlipped(bool flipped);
    void Flip();
    // Unmirrors the shared picture and shows none.
    void Release();

    bool IsFlipped() const { return fFlipped; }
    const std::string& GetBaseName() const { return fBaseName; }

    // Mirrors every row of a canvas.
    static void MirrorRows(PexaCanvas* canvas);

private:
    bool Load(const std::string& name);

    CStarWindow* fBoard = nullptr;
    std::string fBaseName;
    bool fFlipped = false;
};
