// The magic pouch ("Pouch"): the "MAGICPOUCH" screen with the current princess and a picture
// of every item of hers that is in the pouch. The secret tower and the worlds come here after
// storing their name in the session's PrevModule; the knot string leads back there. Going
// back to the tower takes every item out of the pouch, so the tower can offer its garments.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaListener.h"
#include "game/database/CTrn2Database.h"

#include <cstdint>
#include <string>
#include <vector>

class LxButton;
class LxDlgUnknown;
class LxSprite;

class CPouch : public LxModule, public PexaListener {
public:
    // The live pouch when there is one, else a new one (which becomes the live one).
    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    // The voices are opened once the screen is built.
    static constexpr const char* kResourceFiles[] = {"Data\\Main\\MainGI.pxt", "Data\\Pouch\\PouchVOF.pxt"};
    static constexpr const char* kScreenFile = "Data\\Main\\MainGI.vdb";
    static CPouch* Live() { return sLive; }

    CPouch();
    ~CPouch() override;

    // 3040 from the knot string (unless closing) leaves; every message then goes to LxModule.
    void ListenToMessage(PexaMessageID id, void* data) override;
    void OnClick(LxSprite* element);

    LxDlgUnknown* Dialog() const { return fDialog; }
    const std::vector<std::string>& PouchNames() const { return fPouchNames; }
    int32_t Princess() const { return fPrincess; }
    bool IsClosing() const { return fClosing; }

    // The princess code of princess 0, 1 or 2; empty for any other.
    static std::string PrincessCode(int32_t princess);

private:
    void ShowPrincess();
    void HidePouchElements();
    void ShowPouchItems();
    void ShowElements(const std::vector<std::string>& names);
    void CheckPouchNames(const std::vector<ItemRecord>& items) const;
    void EmptyPouch();

    CTrn2Database fDatabase;
    SessionRecord fSession;
    int32_t fPrincess = -1;
    std::vector<std::string> fPouchNames;
    LxDBInterface fBuilder;
    std::vector<LxButton*> fCloseButtons;  // the knot string; not owned
    LxPXTDatabase fResources;
    LxVDKDatabase fScreens;
    LxDlgUnknown* fDialog = nullptr;
    bool fClosing = false;

    static CPouch* sLive;
};
