// The enchanted worlds' screen module ("Worlds"): opens the worlds' data files, builds the
// world scene of the current princess ("EW" + her code) and the navigation panel
// ("EW_NAVIG"), wires them to each other, starts her ambience, and when it is deleted writes
// the items found and its own name into the game database. The panel leads out, to the garden
// (with the transition) or to the magic pouch.
#pragma once

#include "LxToolsII/Sources/LxModule.h"
#include "engine/Core/PexaListener.h"

#include <cstdint>
#include <string>

class CWorldsMainDlg;
class CWorldsPanelDlg;
class LxDBInterface;
class LxPXTDatabase;
class LxVDKDatabase;

class CWorlds : public LxModule, public PexaListener {
public:
    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order (pictures, sound
    // effects, voice-overs), and its screen database. The pictures are opened before the
    // screen database, the other two after it.
    static constexpr const char* kResourceFiles[] = {"Data\\EnchantedWorld\\EnchantedWorldGI.pxt",
                                                     "Data\\EnchantedWorld\\EnchantedWorldSFX.pxt",
                                                     "Data\\EnchantedWorld\\EnchantedWorldVOF.pxt"};
    static constexpr const char* kScreenFile = "Data\\EnchantedWorld\\EnchantedWorldGI.vdb";

    CWorlds();
    ~CWorlds() override;

    // 5001 and 5002 (the dialogs' re-broadcasts of their elements' events) are dropped; the
    // rest goes to LxModule, so -100 ends the run.
    void ListenToMessage(PexaMessageID id, void* data) override;

    // The ambience of the princess code, cross-faded in from the application's list; an
    // unknown code (or a missing sound) leaves the ambience that plays.
    static void PlayAmbience(const std::string& code);
    static std::string AmbienceKey(const std::string& code);

    CWorldsMainDlg* Scene() const { return fScene; }
    CWorldsPanelDlg* Panel() const { return fPanel; }

private:
    void OpenData();
    void Enter();
    void Close();

    CWorldsMainDlg* fScene = nullptr;
    CWorldsPanelDlg* fPanel = nullptr;
    LxPXTDatabase* fResources = nullptr;
    LxVDKDatabase* fScreens = nullptr;
    int32_t fSceneDepth = 200;
    int32_t fPanelDepth = 0;
    LxDBInterface* fBuilder = nullptr;
};
