// The face-photo screen opened over the mirror: its own screen database and pictures
// (Data\Main\MainGI.vdb and .pxt), the screen object, and the done flag the screen sets when
// the player has finished; the mirror then deletes it. Sounds, voices and the face pictures are
// looked up in the mirror's resource list.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaPeriodical.h"

#include <memory>

class CFaceMappingDlg;

class CFaceMapping : public PexaPeriodical {
public:
    // Opens the screen's files and builds the screen. A required element the screen lacks is a
    // PexaError naming it.
    explicit CFaceMapping(LxPXTDatabase* mirrorResources);
    ~CFaceMapping() override;

    LxPXTDatabase* GetMirrorResources() const { return fMirrorResources; }
    bool IsDone() const { return fDone; }
    void SetDone() { fDone = true; }
    CFaceMappingDlg* GetDialog() const { return fDialog.get(); }
    LxDBInterface& Builder() { return fBuilder; }

private:
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    LxPXTDatabase* fMirrorResources;
    bool fDone = false;
    std::unique_ptr<CFaceMappingDlg> fDialog;  // last, so that it goes first
};
