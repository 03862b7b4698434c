// A sticker, character or princess picture on a page: it shows its own copy of the master
// picture at its size (50, 75 or 100 percent), with the line image in front (none for a
// princess picture), and is coloured region by region: a region is every pixel of one master
// colour, so a fill is one pass over the picture.
#pragma once

#include "game/starstory/CStarObject.h"

#include <cstdint>
#include <string>

class CStarObjImageOutline;
class CStarObjMaster;
class PexaCanvas;

class CStarObjImage : public CStarObject {
public:
    CStarObjImage();
    // Releases the images and deletes master and line image.
    ~CStarObjImage() override;

    void Flip() override;
    void Enlarge() override;
    void Reduce() override;
    void Remove() override;
    void ShowOutline(bool clipAfter) override;
    void ShowDefaultColors() override;
    void ApplySize() override;
    void FillAtPointer(int32_t unused) override;
    void FillRegion(uint32_t key, uint32_t colour) override;
    void RestoreClipped() override;
    void ClipToBoard() override;
    void SetPictureName(const std::string& name) override;
    void SetImageNames(const std::string& colour, const std::string& line) override;
    // False, with nothing shown, when the master or the line image of the size is missing.
    bool CreateImages() override;
    void ReleaseImages() override;

    PexaCanvas* GetLineCanvas() const override;
    bool IsFlipped() const override { return fFlipped; }

    void ListenToMessage(PexaMessageID id, void* data) override;

    CStarObjMaster* GetMaster() const { return fMaster; }
    CStarObjImageOutline* GetOutline() const { return fOutline; }

    // A pixel value: the four bytes red, green, blue, alpha read as one little-endian word.
    static uint32_t* GetPixelAddress(PexaCanvasElement* sprite, int32_t column, int32_t row);
    static bool IsBlack(uint32_t pixel) { return (pixel & 0x00FFFFFFu) == 0; }
    static bool IsFillable(uint32_t pixel) { return (pixel >> 24) != 0 && !IsBlack(pixel); }
    static void ReplaceKeyColour(PexaCanvasElement* master, PexaCanvasElement* object, uint32_t key, uint32_t colour);
    static uint32_t PixelValue(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }

protected:
    bool LoadMaster();
    void FreeOwnCanvas();

    CStarObjMaster* fMaster = nullptr;
    CStarObjImageOutline* fOutline = nullptr;
    bool fFlipped = false;
    PexaCanvas* fOwnCanvas = nullptr;
    int32_t fMadeSize = 0;  // the size the shown images were made at, 0 before any
};
