/*
 * The element shows either fImage, the database picture held by one extra lock, or fCopy, a
 * private duplicate made when the lines are first mirrored or cut. The database picture is never
 * written to. A cut destroys alpha in the copy, so undoing it means dropping the copy and, if
 * needed, mirroring a new one. Release returns the element to its unloaded state but keeps the
 * name, from which EnsureLoaded can load it again.
 */
#include "game/starstory/CStarObjImageOutline.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/starstory/CStarObjMaster.h"
#include "game/starstory/CStarWindow.h"
#include "game/starstory/StarStoryTypes.h"

#include <algorithm>

CStarObjImageOutline::CStarObjImageOutline() = default;

CStarObjImageOutline::~CStarObjImageOutline()
{
    Release();
}

void CStarObjImageOutline::SetName(const std::string& baseName, CStarWindow* board)
{
    fBaseName = baseName;
    fBoard = board;
}

bool CStarObjImageOutline::Load(const std::string& name)
{
    if (!fBoard || !fBoard->GetBuilder())
        return false;
    SetFixedSize(false);
    if (!fBoard->GetBuilder()->SetupImage(this, name, -1))
        return false;
    SetFixedSize(true);
    SetElementKind(kLxElementImage);
    SetBlendFactors(6, 7);
    SetElementName("OUTLINE");
    // Loading the same picture twice must not add a second lock, since Release gives back just
    // one.
    if (fImage != GetCanvas()) {
        if (fImage)
            fImage->PexaDBObject::Unlock();
        fImage = GetCanvas();
        fImage->PexaDBObject::Lock();
    }
    fImageWidth = fImage->GetWidth();
    fImageHeight = fImage->GetHeight();
    SetFlags(GetFlags() | kPexaCanvasElementNoPick);
    return true;
}

bool CStarObjImageOutline::LoadPlain()
{
    fPlain = true;
    return Load(fBaseName);
}

bool CStarObjImageOutline::LoadSized(int32_t size)
{
    RestoreClipped();
    fPlain = false;
    fSizePercent = size;
    const bool loaded = Load(fBaseName + "L" + std::to_string(size) + "_IMG");
    if (loaded)
        ClipToBoard();
    return loaded;
}

bool CStarObjImageOutline::EnsureLoaded()
{
    if (fImage)
        return true;
    return fPlain ? LoadPlain() : LoadSized(fSizePercent);
}

void CStarObjImageOutline::MakeCopy()
{
    if (fCopy || !fImage)
        return;
    fCopy = new PexaCanvas;
    fCopy->SetSize(fImage->GetWidth(), fImage->GetHeight(), fImage);
}

void CStarObjImageOutline::FreeCopy()
{
    if (!fCopy)
        return;
    // The element goes back to the database picture before the copy it shows is deleted.
    if (GetCanvas() == fCopy)
        SetCanvas(fImage);
    delete fCopy;
    fCopy = nullptr;
}

// A second flip mirrors the copy back rather than dropping it, so a cut already made in it
// survives.
void CStarObjImageOutline::Flip()
{
    fFlipped = !fFlipped;
    if (!EnsureLoaded())
        return;
    MakeCopy();
    SetCanvas(fCopy);
    CStarObjMaster::MirrorRows(fCopy);
}

void CStarObjImageOutline::SetFlipped(bool flipped)
{
    if (flipped != fFlipped)
        Flip();
}

void CStarObjImageOutline::ClipToBoard()
{
    if (fClipped)
        RestoreClipped();
    if (!EnsureLoaded())
        return;
    float x = 0, y = 0, z = 0;
    int16_t pitch = 0, yaw = 0, roll = 0;
    GetWorldPosition(x, y, z, pitch, yaw, roll);
    if (y >= kStarClipLine)
        return;
    MakeCopy();
    SetCanvas(fCopy);
    // y is the lower edge of the image, and the lowest rows are the last in memory. If that edge
    // lies 10.5 below the clip line, 10 rows go: at 40 wide and 80 high, clearing starts at pixel
    // 40 * 70 = 2800. An image wholly below the line loses every row and no more.
    const int32_t n = std::min(static_cast<int32_t>(kStarClipLine - y), fCopy->GetHeight());
    fCopy->Lock(kPexaLockWrite);
    uint8_t* pixels = fCopy->GetPixels();
    const size_t width = static_cast<size_t>(fCopy->GetWidth());
    const size_t first = width * static_cast<size_t>(fCopy->GetHeight() - n);
    for (size_t i = first; i < width * static_cast<size_t>(fCopy->GetHeight()); ++i)
        pixels[i * 4 + 3] = 0;
    fCopy->Unlock();
    fClipped = true;
}

void CStarObjImageOutline::RestoreClipped()
{
    if (!fClipped)
        return;
    // Cleared before EnsureLoaded, which can come back here through LoadSized.
    fClipped = false;
    if (!EnsureLoaded())
        return;
    SetCanvas(fImage);
    FreeCopy();
    if (fFlipped) {
        // Flip toggles the flag, so it is set to false to end up true again with a newly mirrored
        // copy.
        fFlipped = false;
        Flip();
    }
}

void CStarObjImageOutline::Release()
{
    SetFlipped(false);
    if (fClipped)
        RestoreClipped();
    // Detaching first keeps FreeCopy from showing fImage again, and the lock is given back only
    // when nothing here uses the picture.
    SetCanvas(nullptr);
    FreeCopy();
    if (fImage) {
        PexaCanvas* image = fImage;
        fImage = nullptr;
        image->PexaDBObject::Unlock();
    }
}
