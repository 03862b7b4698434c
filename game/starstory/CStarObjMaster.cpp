/*
 * Each use runs load, mirror if needed, read, Release. The mirroring is done in the loaded picture
 * itself rather than in a copy, so fFlipped describes the state of pixels that others may share,
 * and a skipped Release would leave them reversed.
 */
#include "game/starstory/CStarObjMaster.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/starstory/CStarWindow.h"

#include <cstring>
#include <utility>

CStarObjMaster::CStarObjMaster() = default;

CStarObjMaster::~CStarObjMaster()
{
    Release();
}

void CStarObjMaster::SetName(CStarWindow* board, const std::string& baseName)
{
    fBoard = board;
    fBaseName = baseName;
}

bool CStarObjMaster::Load(const std::string& name)
{
    if (!fBoard || !fBoard->GetBuilder())
        return false;
    if (!fBoard->GetBuilder()->SetupImage(this, name, -1))
        return false;
    SetElementKind(kLxElementImage);
    SetBlendFactors(6, 7);
    SetElementName("MASTER");
    SetFlags(GetFlags() | kPexaCanvasElementNoPick);
    return true;
}

bool CStarObjMaster::LoadPlain()
{
    return Load(fBaseName);
}

bool CStarObjMaster::LoadSized(int32_t size, bool picture)
{
    return Load(picture ? fBaseName + std::to_string(size) : fBaseName + "C" + std::to_string(size) + "_IMG");
}

// Swaps pixels from both ends inward, so at width 5 columns 0 and 4, then 1 and 3 change places
// and column 2 stays. Running it twice restores the canvas, which Flip and Release rely on.
void CStarObjMaster::MirrorRows(PexaCanvas* canvas)
{
    if (!canvas || canvas->GetWidth() <= 1)
        return;
    canvas->Lock(kPexaLockWrite);
    const int32_t w = canvas->GetWidth(), h = canvas->GetHeight();
    uint32_t* pixels = reinterpret_cast<uint32_t*>(canvas->GetPixels());
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t i = 0, j = w - 1; i < j; ++i, --j)
            std::swap(row[i], row[j]);
    }
    canvas->Unlock();
}

void CStarObjMaster::Flip()
{
    fFlipped = !fFlipped;
    MirrorRows(GetCanvas());
}

void CStarObjMaster::SetFlipped(bool flipped)
{
    if (flipped != fFlipped)
        Flip();
}

void CStarObjMaster::Release()
{
    // Unmirroring has to come first, while the canvas is still attached.
    SetFlipped(false);
    SetCanvas(nullptr);
}
