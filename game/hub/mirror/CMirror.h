// The princess mirror, registered as "Mirror": the module that owns the mirror's files (the
// shared pictures, the mirror's pictures, effects and voices, its screen database), its screen
// and the princess's voice. Ending it saves the user's look, outfit and model picture.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"

#include <memory>

class CMirrorDlg;
class CMirrorPrincessTalk;

class CMirror : public LxModule, public PexaListener {
public:
    static LxModule* Create();

    CMirror();
    // Saves the user (an error there is shown, never thrown), then lets everything go.
    ~CMirror() override;

    // The dialog's own re-broadcasts are dropped; anything else goes to the dialog, then to
    // the module base.
    void ListenToMessage(PexaMessageID id, void* data) override;

    CMirrorDlg* GetDialog() const { return fDialog.get(); }
    LxPXTDatabase& Resources() { return fResources; }
    void SaveLook();

private:
    std::unique_ptr<CMirrorDlg> fDialog;
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDBInterface fBuilder;
    std::unique_ptr<CMirrorPrincessTalk> fTalk;
};
