// Prints one picture on one page: centred on the printer's printable area, scaled from the
// screen's resolution to the printer's, with a one-line caption under it. The game keeps one
// job for the whole run (LxPrintJob::Global); a screen copies its canvas into it, sets the
// orientation, caption (SetCaption) and dialog flag, and prints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LxQTGWorld;
class PexaCanvas;

enum LxPrintStatus : int32_t {
    kLxPrintNoPicture = 0,
    kLxPrintBegun = 1,
    kLxPrintPrinted = 3,
    kLxPrintNoPrinter = 5,  // no printer, the dialog was cancelled, or the printer did not take the page
    kLxPrintNotYet = 8,
};

constexpr int32_t kLxPrintLandscape = 2;

class LxPrintJob {
public:
    LxPrintJob();
    ~LxPrintJob();
    LxPrintJob(const LxPrintJob&) = delete;
    LxPrintJob& operator=(const LxPrintJob&) = delete;

    // The game's one print job.
    static LxPrintJob& Global();

    // The picture becomes a copy of the canvas laid over white. The canvas itself is only read.
    void SetPicture(PexaCanvas* canvas);
    void FreePicture();
    // Prints the picture; the status (also kept): 0 no picture, 3 printed, 5 no printer, the
    // dialog cancelled, or the printer failed to take the document.
    int32_t Print();

    // The one line printed under the picture; empty prints none.
    void SetCaption(const std::string& text) { fCaption = text; }
    const std::string& GetCaption() const { return fCaption; }

    LxQTGWorld* GetPicture() const { return fPicture.get(); }
    int32_t GetStatus() const { return fStatus; }

    bool fShowDialog = true;
    bool fSecondFlag = true;       // kept for callers; printing does not read it
    int32_t fOrientation = kLxPrintLandscape;
    uint16_t fCaptionSize = 10;    // caption height in picture pixels
    float fScaleSetting = 0.0f;    // kept for callers; printing does not read it

private:
    std::string fCaption;
    int32_t fStatus = kLxPrintNotYet;
    std::unique_ptr<LxQTGWorld> fPicture;
};
