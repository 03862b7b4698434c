// The princess guide of the garden: the shown and the current princess, the garden background,
// the princess's decoration and the princess button; the hint spoken for the element under the
// pointer; the arrows that step through the princesses and the two clicks on the princess
// button that change to the one shown. The user's new princess is saved when the guide goes.
#pragma once

#include "game/database/Trn2Records.h"
#include "game/hub/garden/CPrincessData.h"

#include <cstdint>
#include <string>
#include <vector>

class CGardenDlg;
class CTrn2Database;
class LxButton;
class LxDBInterface;
class LxImage;

class CGardenPrincessGuide {
public:
    static constexpr int32_t kPrincessButton = 1007;
    static constexpr int32_t kBackground = 1013;
    static constexpr uint32_t kHintDelay = 1000;  // ms

    CGardenPrincessGuide(CGardenDlg* dialog, LxDBInterface* builder, CTrn2Database* database);
    // Saves the user (a save that fails is reported, never thrown); the sprites stay with the
    // dialog.
    virtual ~CGardenPrincessGuide();

    void Init();
    void ReadUser();
    void ResetIndices();
    void CreateSprites();

    void Next();
    void Previous();
    // True when this click confirmed a change to the princess shown.
    bool ClickPrincess();
    void RollOver(int32_t message);

    std::string GetIdleVoice() const { return fKeys.GetIdleVoice(fShown); }
    std::string GetQuitVoice() const { return fKeys.GetQuitVoice(fShown); }
    std::string GetGoodbyeVoice() const { return fKeys.GetGoodbyeVoice(fShown); }
    std::string GetWelcomeVoice() const { return fKeys.GetWelcomeVoice(fShown); }
    std::vector<std::string> GetFirstVisitVoices() const { return fKeys.GetFirstVisitVoices(fShown); }
    std::string GetAmbience() const { return fKeys.GetAmbience(fShown); }
    std::string GetCode() const { return fTable[fShown].code; }

    int16_t GetShown() const { return fShown; }
    int16_t GetCurrent() const { return fCurrent; }
    bool IsConfirmPending() const { return fConfirmPending != 0; }
    const UserRecord& GetUser() const { return fUser; }
    LxImage* GetBackground() const { return fBackground; }
    LxImage* GetDecoration() const { return fDecoration; }
    LxButton* GetPrincessButton() const { return fPrincessButton; }

private:
    void PlayNow(const std::string& key);
    void ShowPrincessButton();

    int16_t fShown = 0;
    int16_t fCurrent = 0;
    int16_t fConfirmPending = 0;
    std::vector<GardenPrincessEntry> fTable;
    CPrincessData fKeys;
    CGardenDlg* fDialog;
    LxDBInterface* fBuilder;
    LxImage* fBackground = nullptr;
    LxImage* fDecoration = nullptr;
    LxButton* fPrincessButton = nullptr;
    CTrn2Database* fDatabase;
    UserRecord fUser;
    bool fUserRead = false;  // only a user read from the database is written back
};
