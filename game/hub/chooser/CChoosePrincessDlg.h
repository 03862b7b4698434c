// The princess chooser's screen: three princess buttons blink while a voice asks the child to
// choose; resting on a button speaks the princess's name; a click plays two snow-globe movies
// (leaving the previous princess, arriving at the new one), then shows the princess's own
// screen with her guide movie, after which the snow globe shows her picture. A click on the
// globe's glass confirms: the user's princess is stored and the dialog tells its module (7000).
// Space skips a transition. A movie that cannot be played counts as ended.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "game/database/Trn2Records.h"
#include "game/hub/chooser/CChooseInhibiteur.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CChooseBtn;
class CChoosePrincessTalk;
class CGenVoiceOver;
class CTrn2Database;
class LxDBInterface;
class LxMovie;
class LxPXTDatabase;
class PexaSoundChannel;
struct ChooseButtonEntry;

class CChoosePrincessDlg : public LxDlgUnknown, public PexaPeriodical, public CChooseInhibiteur {
public:
    // The guide says each princess's name (in princess order), and asks the child to choose.
    static constexpr const char* kNameVoices[] = {"CHOO_NYNERYS_VOF", "CHOO_NYVIRRA_VOF", "CHOO_NYKESSALY_VOF"};
    static constexpr const char* kPromptVoice = "CHOO_NYCHOOSE_VOF";
    static constexpr int32_t kDialogId = 1001;
    static constexpr int32_t kPrincessScreenId = 7777;
    static constexpr int32_t kConfirmed = 7000;
    static constexpr int32_t kVoiceEnd = 5999;

    explicit CChoosePrincessDlg(CTrn2Database* database);
    ~CChoosePrincessDlg() override;

    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    // The three princess buttons and the prompt; the snow globe, the two transition movies and
    // the three princess screens. A required element the screens lack is a PexaError naming it.
    void SetUpButtons(LxPXTDatabase* list);
    void SetUpMovies();

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;
    bool IsInhibiting() override { return fRunning; }

    // What tests look at.
    bool IsRunning() const { return fRunning; }
    bool IsConfirmed() const { return fConfirmed; }
    int32_t GetSelectedIndex() const { return fSelectedIndex; }
    const std::string& GetCurrentCode() const { return fCurrentCode; }
    LxMovie* GetCurrentMovie() const { return fCurrentMovie; }
    LxDlgUnknown* GetPrincessScreen(const std::string& code) const;
    LxImage* GetSnowGlobe() const { return fSnowGlobe; }
    CChooseBtn* GetButtons() const { return fButtons.get(); }
    CChoosePrincessTalk* GetTalk() const { return fTalk.get(); }
    const UserRecord& GetUser() const { return fUser; }

private:
    void Skip();
    void Confirm();
    void OnMovieEnd();
    void OnPrincessClick(ChooseButtonEntry* entry);
    void SayPrincessName(ChooseButtonEntry* entry);
    void StartTransition(ChooseButtonEntry* entry);
    void PlayMovie(LxMovie* movie);
    void ShowGuide();
    void Finish();
    void PlayEffect(const std::string& key);

    UserRecord fUser;
    CTrn2Database* fDatabase;
    LxDBInterface* fBuilder = nullptr;
    PexaSoundChannel* fEffectChannel = nullptr;
    LxPXTDatabase* fList = nullptr;
    std::unique_ptr<CChoosePrincessTalk> fTalk;
    std::unique_ptr<CChooseBtn> fButtons;
    std::unique_ptr<CGenVoiceOver> fVoice;
    int32_t fLastVoiced = 0;
    LxButton* fHovered = nullptr;
    std::string fCurrentCode = "GEN";
    std::string fSecondMovieDue;
    std::map<std::string, LxDlgUnknown*> fPrincessScreens;  // owned
    bool fRunning = false;
    bool fConfirmed = false;
    LxButton* fSelectedButton = nullptr;
    LxMovie* fCurrentMovie = nullptr;
    LxMovie* fLeavingMovie = nullptr;   // children of the dialog
    LxMovie* fArrivingMovie = nullptr;
    int32_t fSelectedIndex = -1;
    LxImage* fSnowGlobe = nullptr;
    bool fSkipRequested = false;
    int32_t fMovieEnds = 0;
    std::string fLeavingKey;
    std::string fArrivingKey;
    bool fGuideDue = false;

    static inline int32_t sGroupCounter = 0;
};
