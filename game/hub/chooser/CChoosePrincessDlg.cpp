/*
 * Plays a princess choice as a chain: a leaving movie, an arriving movie, the princess's own
 * screen with her guide movie, and last a new picture in the snow globe. Movie end messages only
 * count and set flags in OnMovieEnd; DoPeriodical reads the flags and starts the next step.
 * fRunning is true from the click until Finish, and through IsInhibiting it holds the buttons
 * meanwhile. Guide end, missing guide and skip all leave the chain through Finish. SetBuilder has
 * to come before SetUpMovies, which cannot build the princess screens without a builder.
 */
#include "game/hub/chooser/CChoosePrincessDlg.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Engines/PexaSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/chooser/CChooseBtn.h"
#include "game/hub/chooser/CChoosePrincessTalk.h"

namespace {

// These tables and kNames run in parallel. Position 1, for example, joins VR, CHOO_VRICON and the
// second name voice. The position is also what Confirm stores as IDPrincess, so reordering them
// changes the meaning of saved users.
constexpr const char* kCodes[] = {"NY", "VR", "KS"};
constexpr const char* kButtons[] = {"CHOO_NYICON", "CHOO_VRICON", "CHOO_KSICON"};
constexpr const auto& kNames = CChoosePrincessDlg::kNameVoices;
constexpr const char* kPrompt = CChoosePrincessDlg::kPromptVoice;
constexpr uint32_t kNoPick = 0x10;
constexpr int32_t kSpace = 32;

// Hides are counted, so one Hide(false) may not be enough: a counter of 2 takes two rounds, and a
// negative counter is brought back up to zero as well.
void ShowElement(PexaElement* element)
{
    while (element->GetHideCounter() > 0)
        element->Hide(false);
    while (element->GetHideCounter() < 0)
        element->Hide(true);
}

// Acts only on a counter of zero, so repeated calls do not pile up hides. Null is accepted because
// GetPrincessScreen and fCurrentMovie can both be null.
void HideElement(PexaElement* element)
{
    if (element && element->GetHideCounter() == 0)
        element->Hide(true);
}

[[noreturn]] void Lacks(const std::string& what)
{
    throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "The princess chooser lacks " + what);
}

}  // namespace

CChoosePrincessDlg::CChoosePrincessDlg(CTrn2Database* database)
    : fDatabase(database), fTalk(std::make_unique<CChoosePrincessTalk>()), fButtons(std::make_unique<CChooseBtn>()),
      fVoice(std::make_unique<CGenVoiceOver>(this))
{
    if (fDatabase)
        fDatabase->GetCurrentUser(fUser);
    // The buttons are held by either of two sources: the talk while a locking voice plays, and
    // this dialog while a transition runs.
    fButtons->AddInhibitor(fTalk.get());
    fButtons->AddInhibitor(this);
}

CChoosePrincessDlg::~CChoosePrincessDlg()
{
    // The buttons keep pointers to the talk as inhibitor, so they go before it.
    fButtons.reset();
    fVoice.reset();
    fTalk.reset();
    for (auto& [code, screen] : fPrincessScreens)
        delete screen;
    fPrincessScreens.clear();
}

LxDlgUnknown* CChoosePrincessDlg::GetPrincessScreen(const std::string& code) const
{
    // A code without a screen gives null; the starting code GEN is one.
    const auto it = fPrincessScreens.find(code);
    return it == fPrincessScreens.end() ? nullptr : it->second;
}

void CChoosePrincessDlg::SetUpButtons(LxPXTDatabase* list)
{
    fList = list;
    // The static counter gives each set-up a group number of its own. The three entries share it,
    // so OnPrincessClick can stop their blinking with one call.
    const int32_t group = ++sGroupCounter;
    for (int32_t i = 0; i < 3; ++i) {
        LxButton* button = FindButton(kButtons[i]);
        if (!button)
            Lacks(std::string("its button ") + kButtons[i]);
        ChooseButtonEntry entry;
        entry.group = group;
        entry.enabled = true;
        entry.blink = true;
        entry.blinkCount = 5;
        entry.voice.list = list;
        entry.voice.key = kNames[i];
        entry.voice.lock = false;
        entry.code = kCodes[i];
        entry.index = i;
        fButtons->Register(button, entry);
    }
    fButtons->AddListener(this);
    fTalk->Talk(kPrompt, fList, -1, kVoiceEnd, false);
}

void CChoosePrincessDlg::SetUpMovies()
{
    fSnowGlobe = FindImage("CHOO_SNOWGLOBE_IMG");
    if (!fSnowGlobe)
        Lacks("its snow globe CHOO_SNOWGLOBE_IMG");
    if (!FindImage("CHOO_SNOWGLOBGLASS_IMG"))
        Lacks("the snow globe's glass CHOO_SNOWGLOBGLASS_IMG");
    // The transition movies take the globe's depth because PlayMovie hides the globe and shows
    // them in its place.
    const float z = fSnowGlobe->GetPosition().z;
    for (LxMovie** movie : {&fLeavingMovie, &fArrivingMovie}) {
        auto m = std::make_unique<LxMovie>();
        m->SetPosition(-226.0f, -145.0f, z);
        m->SetFlags(m->GetFlags() | kNoPick);
        AddChild(m.get());
        *movie = m.release();
    }
    LxCApplication* app = LxCApplication::GetInstance();
    for (const char* code : kCodes) {
        auto screen = std::make_unique<LxDlgUnknown>();
        const std::string name = std::string("CHOOSE") + code;
        if (!fBuilder || !fBuilder->BuildScreen(screen.get(), name, -1))
            Lacks("the screen " + name);
        // The three screens share one id, so the end of whichever guide movie plays arrives under
        // the same case in ListenToMessage.
        screen->SetDialogId(kPrincessScreenId);
        if (app)
            screen->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
        screen->AddListener(this);
        screen->Hide(true);
        fPrincessScreens[code] = screen.release();
    }
}

void CChoosePrincessDlg::ListenToMessage(PexaMessageID id, void* data)
{
    switch (id) {
    case LxMsgKeyDown: {
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event && (event->character == kSpace || event->key == kSpace))
            Skip();
        return;
    }
    case LxMsgClick: {
        auto* element = static_cast<LxSprite*>(data);
        if (element && element->GetElementName() == "CHOO_SNOWGLOBGLASS_IMG") {
            // A click on the glass during a transition ends it and still confirms. StartTransition
            // has already set fSelectedIndex, so the princess just clicked is the one stored.
            if (fRunning)
                Skip();
            Confirm();
            return;
        }
        break;
    }
    case LxMsgMovieStopped:
    case LxMsgMovieEnded:
        if (data == fLeavingMovie || data == fArrivingMovie) {
            // A stop caused by Skip ends the whole chain, while an ordinary end only moves it one
            // step on.
            if (fSkipRequested) {
                Finish();
                fSkipRequested = false;
            } else {
                OnMovieEnd();
            }
            return;
        }
        break;
    case kPrincessScreenId: {
        const auto* callback = static_cast<const LxDlgCallback*>(data);
        if (callback && (callback->messageId == LxMsgMovieStopped || callback->messageId == LxMsgMovieEnded)) {
            fSkipRequested = false;
            Finish();
        }
        return;
    }
    case CChooseBtn::kEntered: fHovered = static_cast<ChooseButtonEntry*>(data)->button; return;
    // Forgetting the last voiced button lets the same name be spoken again on the next visit.
    case CChooseBtn::kLeft: fLastVoiced = 0; return;
    case CChooseBtn::kClicked: OnPrincessClick(static_cast<ChooseButtonEntry*>(data)); return;
    case CChooseBtn::kRested: SayPrincessName(static_cast<ChooseButtonEntry*>(data)); return;
    default: break;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

void CChoosePrincessDlg::OnPrincessClick(ChooseButtonEntry* entry)
{
    if (!entry || entry->button == fSelectedButton)
        return;
    fButtons->SetBlinkGroup(entry->group, false);
    fSelectedButton = entry->button;
    StartTransition(entry);
}

void CChoosePrincessDlg::StartTransition(ChooseButtonEntry* entry)
{
    if (fRunning)
        return;
    fRunning = true;
    // The leaving key needs the old code, so it is built before fCurrentCode changes. Going from
    // GEN to VR gives CHOO_GENTRANSITION_AQT and CHOO_TRANSITIONVR_AQT.
    fLeavingKey = "CHOO_" + fCurrentCode + "TRANSITION_AQT";
    fArrivingKey = "CHOO_TRANSITION" + entry->code + "_AQT";
    fCurrentCode = entry->code;
    fSelectedIndex = entry->index;
    for (auto [movie, key] : {std::pair{fLeavingMovie, fLeavingKey}, std::pair{fArrivingMovie, fArrivingKey}}) {
        if (fBuilder)
            fBuilder->SetupMovie(movie, key, -1);
        movie->SetFlags(movie->GetFlags() | kNoPick);
        movie->SetPlayer(nullptr);  // a movie that does not open must not replay the last one
        movie->Open(false);
        HideElement(movie);
    }
    for (auto& [code, screen] : fPrincessScreens)
        HideElement(screen);
    PlayMovie(fLeavingMovie);
}

void CChoosePrincessDlg::PlayMovie(LxMovie* movie)
{
    HideElement(fSnowGlobe);
    movie->LinkToWorld(this);
    ShowElement(movie);
    // Both are set before Play, because the end may be reported during that call and the next step
    // relies on them.
    fCurrentMovie = movie;
    fRunning = true;
    ShowElement(this);
    // A movie that cannot be played reports its end at once.
    movie->Play(true);
}

void CChoosePrincessDlg::OnMovieEnd()
{
    // The first end makes the count 1 and asks for the arriving movie; the second makes it 2,
    // resets it and asks for the guide. Nothing is started here, since this can run while Play is
    // still on the stack.
    if (++fMovieEnds < 2) {
        fSecondMovieDue = fArrivingKey;
    } else {
        fMovieEnds = 0;
        fGuideDue = true;
    }
}

void CChoosePrincessDlg::DoPeriodical()
{
    if (!fSecondMovieDue.empty()) {
        HideElement(fCurrentMovie);
        fSecondMovieDue.clear();
        // If this movie ends at once, OnMovieEnd sets fGuideDue during the call and the test below
        // shows the guide in the same pass.
        PlayMovie(fArrivingMovie);
    }
    if (fGuideDue)
        ShowGuide();
}

void CChoosePrincessDlg::ShowGuide()
{
    HideElement(fCurrentMovie);
    fGuideDue = false;
    LxDlgUnknown* screen = GetPrincessScreen(fCurrentCode);
    // For NY the name is CHOO_NYPRINCGUIDE_AQT. fRunning stays true until the guide's end message
    // arrives through kPrincessScreenId.
    LxMovie* guide = screen ? screen->FindMovie("CHOO_" + fCurrentCode + "PRINCGUIDE_AQT") : nullptr;
    if (screen)
        ShowElement(screen);
    if (!guide) {
        fCurrentMovie = nullptr;
        Finish();
        return;
    }
    guide->SetFlags(guide->GetFlags() | kNoPick);
    fCurrentMovie = guide;
    ShowElement(guide);
    // A guide movie that cannot be opened counts as ended: the chooser never stays held.
    guide->SetPlayer(nullptr);
    if (!guide->Open(true))
        Finish();
}

void CChoosePrincessDlg::Finish()
{
    // Dropping the pending steps keeps DoPeriodical from starting a later movie after a skip.
    fSecondMovieDue.clear();
    fGuideDue = false;
    fMovieEnds = 0;
    HideElement(GetPrincessScreen(fCurrentCode));
    HideElement(fCurrentMovie);
    if (fBuilder && fSnowGlobe)
        fBuilder->SetupImage(fSnowGlobe, "CHOO_" + fCurrentCode + "SNOWGLOBE_IMG", -1);
    if (fSnowGlobe)
        ShowElement(fSnowGlobe);
    fRunning = false;
}

void CChoosePrincessDlg::Skip()
{
    fMovieEnds = 0;
    fTalk->StopTalk();
    if (fRunning) {
        // Set before Stop, whose message may come back during the call. The handler then finishes
        // and clears the flag, so the test below does not finish twice.
        fSkipRequested = true;
        if (fCurrentMovie) {
            fCurrentMovie->Stop();
        }
        // A movie that never opened sends no stop: the transition ends here.
        if (fSkipRequested) {
            fSkipRequested = false;
            Finish();
        }
    }
}

void CChoosePrincessDlg::SayPrincessName(ChooseButtonEntry* entry)
{
    // Resting on a button speaks its name once; kLeft resets fLastVoiced.
    if (!entry || !fHovered || fHovered->GetMessageNumber() == fLastVoiced)
        return;
    fLastVoiced = fHovered->GetMessageNumber();
    fTalk->Talk(entry->voice.key, entry->voice.list, -1, kVoiceEnd, entry->voice.lock);
}

void CChoosePrincessDlg::Confirm()
{
    if (fConfirmed)
        return;
    if (fSelectedIndex < 0) {
        fTalk->Talk(kPrompt, fList, -1, kVoiceEnd, false);
        return;
    }
    fUser.IDPrincess = fSelectedIndex;
    // Set before saving and broadcasting, so a further click on the glass cannot confirm again. It
    // is not reset in this dialog.
    fConfirmed = true;
    PlayEffect("GLOB_GLOBE_SFX");
    fDatabase->SaveUser(fUser);
    BroadcastMessage(kConfirmed, nullptr);
}

void CChoosePrincessDlg::PlayEffect(const std::string& key)
{
    LxSoundEngine* sound = LxSoundEngine::GetCurrent();
    if (!sound)
        return;
    if (fEffectChannel) {
        // StopChannel wants an index but PlaySound returned a pointer, so channels 0 to 12 are
        // searched for the last effect.
        for (int32_t c = 0; c < 13; ++c)
            if (sound->GetEngine() && sound->GetEngine()->GetChannel(c) == fEffectChannel)
                sound->StopChannel(c);
    }
    fEffectChannel = sound->PlaySound(1, key, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, false, false);
}
