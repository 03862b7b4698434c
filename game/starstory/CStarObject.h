// A picture on a sticker-book page: a toolkit sprite that the drawing board owns and layers,
// with operations for sizing, flipping, colouring, clipping at the board's lower edge and
// dragging. Each object listens to its own broadcasts to run its drag and drop; every other
// message goes on to the board. The image side is CStarObjImage's.
//
// Coordinates are the board layer's: origin at the screen's centre, y upwards; the position
// is the lower-left corner. Smaller depths are drawn in front.
#pragma once

#include "LxToolsII/Sources/LxSprite.h"
#include "game/starstory/StarStoryTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CStarWindow;
class PexaCanvas;

class CStarObject : public LxSprite {
public:
    CStarObject();
    ~CStarObject() override;

    virtual void Flip() {}
    virtual void Enlarge() {}
    virtual void Reduce() {}
    virtual void Remove() {}
    virtual void ShowOutline(bool /*clipAfter*/) {}
    virtual void ShowDefaultColors() {}
    virtual void ApplySize();
    virtual void FillAtPointer(int32_t /*unused*/) {}
    virtual void FillRegion(uint32_t /*key*/, uint32_t /*colour*/) {}
    virtual void RestoreClipped();
    virtual void ClipToBoard();
    virtual void EndDrag();
    virtual void BeginDrag();
    virtual void SetPictureName(const std::string& /*name*/) {}
    virtual void SetImageNames(const std::string& /*colour*/, const std::string& /*line*/) {}
    virtual bool CreateImages() = 0;
    virtual void ReleaseImages() {}
    virtual void AttachToPointer();
    virtual void BringToFront();

    // The picture drawn over the object (none here), for printing.
    virtual PexaCanvas* GetLineCanvas() const { return nullptr; }
    virtual bool IsFlipped() const { return false; }

    void ListenToMessage(PexaMessageID id, void* data) override;

    // Stores the page board; with newId the object takes the board's next object id.
    void SetBoard(CStarWindow* board, bool newId);
    void SetCreatorBoard(CStarWindow* board) { fCreator = board; }
    // Whether the sprite's rectangle reaches into the board's area.
    static bool IsOnBoard(PexaCanvasElement* sprite);

    int32_t GetSizePercent() const { return fSizePercent; }
    void SetSizePercent(int32_t percent) { fSizePercent = percent; }
    int32_t GetMasterWidth() const { return fMasterWidth; }
    int32_t GetMasterHeight() const { return fMasterHeight; }
    float GetSavedDepth() const { return fSavedDepth; }
    bool HasPlainImages() const { return fPlainImages; }
    int32_t GetKind() const { return fKind; }
    void SetKind(int32_t kind) { fKind = kind; }
    int32_t GetObjectId() const { return fObjectId; }
    void SetObjectId(int32_t id) { fObjectId = id; }
    CStarWindow* GetBoard() const { return fBoard ? fBoard : fCreator; }
    const std::string& GetRecordName() const { return fRecordName; }
    void SetRecordName(const std::string& name) { fRecordName = name; }
    int32_t GetDragState() const { return fDragState; }
    bool IsClipped() const { return fClipped; }

    // The object's depth is its element's z.
    float GetZ() const { return mZ; }
    void SetZ(float z) { mZ = z; }

protected:
    void OnDragStart();
    void OnDrop();
    void PlayNewObjectSound(bool placed);

    int32_t fSizePercent = 75;
    int32_t fMasterWidth = 0;
    int32_t fMasterHeight = 0;
    float fSavedDepth = 0.0f;
    bool fPlainImages = false;
    int32_t fKind = -1;
    int32_t fObjectId = 0;
    CStarWindow* fCreator = nullptr;
    CStarWindow* fBoard = nullptr;
    std::string fRecordName = "UNKNOWN";
    int32_t fDragState = kStarDragIdle;
    bool fClipped = false;
    std::vector<uint8_t> fSavedAlpha;
};
