/*
 * Runs the mirror screen from set-up to saving. Init builds the model, panels, button set and
 * pictures, and has to run before choices or a confirmation arrive, since those use the model. The
 * button set and the panels then report to ListenToMessage, which changes the look, moves the
 * first-visit steps on, or notes an action in fPendingAction. DoPeriodical carries that action out
 * once the click sound is over, and also watches the face mapping and the spoken reminder.
 * fFirstVisit, fGenerated and fCurrentStep decide which buttons are open and what the princess
 * says.
 */
#include "game/hub/mirror/CMirrorDlg.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/hub/mirror/CFaceMapping.h"
#include "game/hub/mirror/CMirrorBtn.h"
#include "game/hub/mirror/CMirrorPrincessTalk.h"
#include "game/hub/mirror/CMirrorSubDlg.h"
#include "game/hub/mirror/MirrorFiles.h"

#include <algorithm>
#include <memory>

// Gives each radio group a fresh number, so that a click in one group does not uncheck the buttons
// of another.
int32_t CMirrorDlg::sGroupCounter = 0;

namespace {

const char kBodyShape[] = "CHWK_BODYSHAPE";
const char kHairStyle[] = "CHWK_HAIRSTYLE";
const char kEyeShape[] = "CHWK_EYESHAPE";
const char kImportPict[] = "CHWK_IMPORTPICT";
const char kGemstone[] = "CHWK_GEMSTONE";
const char kDragonfly[] = "GLOB_DRAGONFLY";
const char kTowerButton[] = "CHWK_STOWER";
const char* const kSteps[3] = {kBodyShape, kHairStyle, kEyeShape};
// The order matters: StepVoice picks the word at kind * 2 + which, so kind 1 with which 0 gives
// HAIRCOLOR. Greet takes the last word by its index, 5.
const char* const kStepWords[6] = {"SKINTONE", "HAIRSTYLE", "HAIRCOLOR", "EYESHAPE", "EYECOLOR", "REALPRINC"};
const char* const kVisitWords[2] = {"MODIFY", "BODYSHAPE"};
const char* const kPanelScreens[3] = {"BODY", "HAIR", "EYE"};
const int32_t kPanelIds[3] = {5001, 5101, 5201};
const int32_t kLookLayers[3] = {kDolBody, kDolHair, kDolHead};  // look index 0, 1, 2
// One count lasts two flash steps of 750 ms, so a million counts run for about 17 days.
constexpr int32_t kFlashForever = 1000000;

// Key("SKINTONE", 0) gives "CHWK_NYSKINTONE_VOF".
std::string Key(const char* word, int32_t princess)
{
    return std::string("CHWK_") + CMirrorDlg::PrincessCode(princess) + word + "_VOF";
}

bool ChannelPlays(PexaSoundChannel* channel)
{
    // No channel or no sound engine counts as finished, so an action waiting for the click sound
    // cannot wait forever.
    if (!channel || !LxSoundEngine::GetCurrent())
        return false;
    uint32_t position = 0, length = 0;
    channel->GetPosition(&position, &length);
    return position < length;
}

}  // namespace

int32_t CMirrorDlg::PrincessIndex(int32_t idPrincess)
{
    return std::clamp(idPrincess, 0, 2);
}

const char* CMirrorDlg::PrincessCode(int32_t princess)
{
    static const char* const kCodes[3] = {"NY", "VR", "KS"};
    return kCodes[PrincessIndex(princess)];
}

CMirrorDlg::CMirrorDlg(CMirrorPrincessTalk* talk) : fTalk(talk)
{
    // Step voices are grouped by word, then princess: HAIRCOLOR (2) for princess 1 is slot 2 * 3 +
    // 1 = 7. The visit voices below are grouped the other way round, by princess and then word:
    // BODYSHAPE (1) for princess 2 is slot 2 * 2 + 1 = 5.
    for (int32_t kind = 0; kind < 6; ++kind)
        for (int32_t princess = 0; princess < 3; ++princess)
            fStepVoices[kind * 3 + princess] = Key(kStepWords[kind], princess);
    for (int32_t princess = 0; princess < 3; ++princess)
        for (int32_t kind = 0; kind < 2; ++kind)
            fVisitVoices[princess * 2 + kind] = Key(kVisitWords[kind], princess);
    fButtons = std::make_unique<CMirrorBtn>();
    // The talk object is also the inhibitor: while a locking line is spoken, the button set
    // ignores the pointer.
    fButtons->SetInhibitor(talk);
}

CMirrorDlg::~CMirrorDlg()
{
    // The panels were given the model in BuildPanels, so they are destroyed here, while the model
    // still exists; the base class removes the children only afterwards.
    fFaceMapping.reset();
    // The model and the pixie are children of the dialog and go with it.
    fPanels.clear();
    fButtons.reset();
}

// For buttons the screen cannot do without. Elsewhere a null from FindButton may be passed
// straight to the button set, whose Find has no entry for it and so changes nothing.
LxButton* CMirrorDlg::RequireButton(const std::string& name) const
{
    LxButton* button = FindButton(name);
    if (!button)
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "the mirror's screen has no button " + name);
    return button;
}

void CMirrorDlg::Init(LxPXTDatabase* resources, CTrn2Database& database, LxDBInterface* builder)
{
    fResources = resources;
    // Every element the set-up needs is looked for first, so that a screen that lacks one is
    // reported before anything is built on it.
    for (const char* name : {kBodyShape, kHairStyle, kEyeShape, kImportPict, kGemstone, kDragonfly})
        RequireButton(name);

    auto model = std::make_unique<CTrn2DolSprite>(database);
    // Empty references take the top, skirt and dress off the model for as long as the screen is
    // open; SaveUser sets the worn outfit again before it saves.
    for (int32_t layer : {kDolTop, kDolSkirt, kDolDresse})
        model->Engine().SetRef(layer, "");
    fModel = model.get();
    AddChild(model.release());

    UserRecord user;
    database.GetCurrentUser(user);
    // Needed before the panels, pictures and voices below, which are chosen by princess. The clamp
    // keeps it at 0 to 2, so it can index the three-element tables.
    fPrincess = PrincessIndex(user.IDPrincess);

    // The order of these three calls matters: SetStateFromUser enables buttons that must already
    // be in the set and calls EnableColours on panels that must already exist.
    SetUpCategoryButtons();
    BuildPanels(builder);
    SetStateFromUser(database);

    fModel->SetElementName("Model");
    Redress();
    fModel->SetPosition(-123.0f, -164.0f, 1.0f);

    MarkCurrentLook(database);
    fButtons->AddListener(this);

    auto pixie = std::make_unique<LxAnimation>();
    if (builder)
        builder->SetupAnimation(pixie.get(), "GLOB_BIGPIXIE_ANI", -1);
    // The z of -10 puts her in front of the frame at 0, the model at 1 and the background at 2
    // once StackByDepth has sorted the children.
    pixie->SetPosition(-30.0f, 5.0f, -10.0f);
    fPixie = pixie.get();
    AddChild(pixie.release());
    fPixie->SetLoop(false);
    fPixie->Hide(true);

    auto background = std::make_unique<LxImage>();
    if (builder)
        builder->SetupImage(background.get(), std::string("CHWK_") + PrincessCode(fPrincess) + "MIRROR_BKG", -1);
    background->SetElementName("Bkg");
    background->SetPosition(-320.0f, -240.0f, 2.0f);
    AddChild(background.release());

    auto frame = std::make_unique<LxImage>();
    if (builder)
        builder->SetupImage(frame.get(), std::string("CHWK_") + PrincessCode(fPrincess) + "FRAMEMIRROR_IMG", -1);
    frame->SetElementName("Frame");
    const float frameX[3] = {-299.0f, -302.0f, -291.0f};
    frame->SetPosition(frameX[fPrincess], -240.0f, 0.0f);
    AddChild(frame.release());

    SessionRecord session;
    database.GetSession(session);
    // SetUpReturnButton reads this to choose between the dragonfly and the tower, so it has to be
    // set first.
    fPreviousModule = session.PrevModule;

    SetUpReturnButton(builder);
    // Comes after the last AddChild, because a child added later would not take its place by
    // depth.
    StackByDepth();

    const std::pair<const char*, const char*> hovers[] = {
        {kBodyShape, "BSHAPEBTN_VOF"}, {kHairStyle, "HSTYLEBTN_VOF"}, {kEyeShape, "ESHAPE_VOF"}, {kImportPict, "IMPORT_VOF"}};
    // The entries were added without a hover voice, and the button set sends no rest message for a
    // button that has none. The gemstone is not in this list and so stays silent.
    for (const auto& [name, word] : hovers)
        if (MirrorButtonEntry* entry = fButtons->Find(FindButton(name)))
            entry->cue.hoverVoice = std::string("CHWK_") + PrincessCode(fPrincess) + word;

    Greet();
}

void CMirrorDlg::StackByDepth()
{
    // Children draw in list order: the farthest (largest z) first, so that the background lies
    // under the model, the model under the frame and the frame under the buttons.
    std::vector<PexaElement*> children(GetChildren().begin(), GetChildren().end());
    // The sort is stable, so children with the same z keep the order in which they were added.
    std::stable_sort(children.begin(), children.end(),
                     [](const PexaElement* a, const PexaElement* b) { return a->GetPosition().z > b->GetPosition().z; });
    // The walk goes over the copied vector, because unlinking and linking change the dialog's own
    // child list.
    for (PexaElement* child : children) {
        child->Unlink();
        child->LinkToWorld(this);
    }
}

void CMirrorDlg::SetUpCategoryButtons()
{
    const int32_t group = ++sGroupCounter;
    for (const char* name : {kBodyShape, kHairStyle, kEyeShape, kImportPict, kGemstone}) {
        MirrorButtonEntry entry;
        entry.group = group;
        // Only the body category starts open; SetStateFromUser, AdvanceStep and Confirm change the
        // others as the look progresses.
        entry.enabled = std::string(name) == kBodyShape;
        entry.flashing = false;
        entry.flashCount = kFlashForever;
        entry.cue.resources = fResources;
        entry.cue.clickSound = "CHWK_CATEG_SFX";
        entry.cue.lockInput = false;
        fButtons->AddButton(RequireButton(name), entry);
    }
}

void CMirrorDlg::BuildPanels(LxDBInterface* builder)
{
    LxCApplication* app = LxCApplication::GetInstance();
    // The position in fPanels is the panel's kind. ShowPanel and ApplyChoice index by it, and the
    // ids 5001, 5101 and 5201 follow the same order, so panels must be added in this sequence.
    for (int32_t kind = 0; kind < 3; ++kind) {
        auto panel = std::make_unique<CMirrorSubDlg>(fFirstVisit, fTalk);
        CMirrorSubDlg* p = panel.get();
        fPanels.push_back(std::move(panel));
        p->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
        p->SetDialogId(kPanelIds[kind]);
        p->AddListener(this);
        p->HidePanel();
        if (builder)
            builder->BuildScreen(p, kPanelScreens[kind], -1);
        p->Build(kind, fModel, fResources, fPrincess, builder);
    }
}

void CMirrorDlg::SetStateFromUser(CTrn2Database& database)
{
    UserRecord user;
    database.GetCurrentUser(user);
    fFirstVisit = !user.Generated;
    fGenerated = user.Generated;
    fButtons->SetEnabled(FindButton(kBodyShape), true);
    CTrn2DolEngine& rules = fModel->Engine();
    // A layer counts as filled only when it has both a reference and a colour; a shape without a
    // colour leaves its step open.
    auto filled = [&](int32_t layer) { return !rules.Layer(layer).Ref.empty() && !rules.GetValue(layer, kDolKindColour).empty(); };
    // Each filled layer opens the next category and moves the step on. With body and hair filled
    // but no head, fCurrentStep goes from 0 to 1 to 2, the colours of panels 0 and 1 are enabled,
    // and the eye step is the current one.
    if (filled(kDolBody)) {
        fButtons->SetEnabled(FindButton(kHairStyle), true);
        fPanels[size_t(fCurrentStep)]->EnableColours();
        ++fCurrentStep;
        fProgressed = true;
    }
    if (filled(kDolHair)) {
        fButtons->SetEnabled(FindButton(kEyeShape), true);
        fButtons->SetEnabled(FindButton(kImportPict), true);
        fPanels[size_t(fCurrentStep)]->EnableColours();
        ++fCurrentStep;
        fProgressed = true;
    }
    // The head does not raise fCurrentStep, which therefore stays at 2 or below and remains a
    // valid index into fPanels for the next block.
    if (filled(kDolHead)) {
        fPanels[size_t(fCurrentStep)]->EnableColours();
        fProgressed = true;
    }
    // The look was completed earlier but never confirmed, so the gemstone is offered at once.
    if (!fGenerated && rules.IsLookComplete()) {
        fPanels[size_t(fCurrentStep)]->EnableColours();
        fButtons->SetFlashing(FindButton(kGemstone), true);
        fButtons->SetEnabled(FindButton(kGemstone), true);
    }
    if (!fProgressed)
        fButtons->SetFlashing(FindButton(kBodyShape), true);
}

// Besides checking the buttons of the current look, this fills fSwatches, the table ApplyChoice
// needs to turn a clicked button into a layer value. It needs the panels built and the look
// loaded.
void CMirrorDlg::MarkCurrentLook(CTrn2Database& database)
{
    DolLayerValue look[4];
    fModel->Engine().GetLook(look);
    for (size_t i = 0; i < 3; ++i) {
        const int32_t layer = kLookLayers[i];
        for (int32_t kind = 0; kind <= 1; ++kind) {
            std::vector<DolRefRecord> rows;
            database.GetDolRefs(rows, layer, kind);
            // Kind 0 rows are compared with the layer's reference and kind 1 rows with its colour;
            // ApplyChoice later passes the same kind to SetValue.
            const std::string& value = kind == 0 ? look[i].Ref : look[i].Colour;
            for (const DolRefRecord& row : rows) {
                // Keyed by thumbnail name, which is also the element name of the panel's button.
                // Stored before the comparison, so choices that are not current are known too; a
                // repeated name keeps its last row.
                fSwatches[row.RefThumb] = {row.Ref, layer, kind};
                if (row.Ref != value)
                    continue;
                for (auto& panel : fPanels)
                    if (LxButton* button = panel->FindButton(row.RefThumb)) {
                        button->SetChecked(true);
                        break;
                    }
            }
        }
    }
}

void CMirrorDlg::SetUpReturnButton(LxDBInterface* builder)
{
    LxButton* button = RequireButton(kDragonfly);
    fReturnButtonName = kDragonfly;
    const bool fromTower = fPreviousModule == "Tower";
    std::string clickSound = "GLOB_DRAGONFLY_SFX";
    if (fromTower) {
        // The dragonfly's button is dressed and renamed as the tower button, so from here on it
        // can only be found under fReturnButtonName.
        fReturnButtonName = kTowerButton;
        if (builder)
            builder->SetupButton(button, kTowerButton, -1);
        button->SetElementName(kTowerButton);
        clickSound = "GLOB_STOWER_SFX";
    }
    const bool towerVoice = fromTower || (!fFirstVisit && fPreviousModule != "Garden");
    MirrorButtonEntry entry;
    // A group of its own, so that clicking it leaves the checked category as it is.
    entry.group = ++sGroupCounter;
    entry.enabled = false;
    entry.flashing = false;
    entry.flashCount = kFlashForever;
    entry.cue.resources = fResources;
    entry.cue.hoverVoice = towerVoice ? Key("STOWER", fPrincess) : std::string("GLOB_") + PrincessCode(fPrincess) + "DRAGON_VOF";
    entry.cue.clickSound = clickSound;
    entry.cue.lockInput = false;
    fButtons->AddButton(button, entry);
    // On a first visit the button stays disabled until Confirm, so the screen cannot be left
    // through it before a look is confirmed.
    if (!fFirstVisit)
        fButtons->SetEnabled(button, true);
}

void CMirrorDlg::Greet()
{
    const bool complete = fModel->Engine().IsLookComplete();
    // A first visit with a complete look only lacks the confirmation and gets word 5, REALPRINC;
    // for princess 1 that is slot 16. With an incomplete look the princess asks for the body
    // shape, as she does on a later visit.
    if (fFirstVisit)
        Say(complete ? fStepVoices[5 * 3 + fPrincess] : fVisitVoices[fPrincess * 2 + 1]);
    else
        Say(fVisitVoices[fPrincess * 2 + (complete ? 0 : 1)]);
}

void CMirrorDlg::Say(const std::string& key)
{
    // Spoken without a lock, so the buttons keep working while she talks. Talk drops the line if
    // an earlier one still holds the lock.
    if (fTalk)
        fTalk->Talk(key, fResources, -1, kMirrorVoiceEnd, false);
}

void CMirrorDlg::Redress()
{
    PexaDataBase* shared = fResources ? fResources->GetDatabase(0) : nullptr;
    // The bare look draws the face with the key it last had; keying the look first gives a
    // face chosen while the look is being made its own picture at once, not only once the
    // look is confirmed.
    if (!fGenerated && !fModel->Engine().Layer(kDolFace).Ref.empty())
        fModel->Engine().BuildAllKeys(kDolLook, kDolFront);
    fModel->Redress(fGenerated ? kDolLook : kDolLookDefaults, kDolFront, shared);
}

void CMirrorDlg::ListenToMessage(PexaMessageID id, void* data)
{
    // Once leaving or the face photo has been requested, a second click during the click sound can
    // neither replace the request nor change the look.
    if (fPendingAction != 0)
        return;
    // Tested before the face mapping check below, which would swallow it: losing the window closes
    // the face mapping without taking over its result.
    if (id == PexaMsgWindowEvent) {
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event && event->kind == kPexaEventDeactivate && event->window) {
            CloseFaceMapping(false);
            return;
        }
    }
    if (fFaceMapping)
        return;
    switch (id) {
    // The ids 0 to 2 are the panel kinds themselves, and the data is the entry of the clicked
    // choice button.
    case 0:
    case 1:
    case 2:
        ApplyChoice(id, data);
        break;
    case kShowBody:
    case kShowHair:
    case kShowEyes:
        ShowPanel(id - kShowBody);
        break;
    case kImportFace:
        for (auto& panel : fPanels)
            panel->HidePanel();
        // The button set broadcasts the click message before the button's own number, so the click
        // sound has already been started when this is set, and DoPeriodical finds a channel to
        // wait for.
        fPendingAction = kImportFace;
        break;
    case kConfirm:
        Confirm();
        break;
    case kLeave:
        fPendingAction = kLeave;
        break;
    case LxMsgKeyDown: {
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event && event->character == ' ' && fTalk)
            fTalk->StopTalk();
        break;
    }
    case kMirrorMsgStepVoice:
        if (fFirstVisit)
            StepVoice(data);
        break;
    case kMirrorMsgEnter:
        if (const auto* entry = static_cast<const MirrorButtonEntry*>(data))
            fHoveredButton = entry->button;
        break;
    case kMirrorMsgLeave:
        // Forgetting the voiced button lets its voice play again the next time the pointer rests
        // there. A click has the same effect, because the button set sends a leave message first.
        fVoicedMessage = 0;
        break;
    case kMirrorMsgClick: {
        if (fTalk)
            fTalk->StopTalk();
        const auto* entry = static_cast<const MirrorButtonEntry*>(data);
        if (entry && !entry->cue.clickSound.empty())
            if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
                fClickChannel = sound->PlaySound(kLxSoundEffects, entry->cue.clickSound, entry->cue.resources, -1, false, false);
        break;
    }
    case kMirrorMsgRest:
        HoverVoice(data);
        break;
    default:
        LxDlgUnknown::ListenToMessage(id, data);
        break;
    }
}

void CMirrorDlg::ShowPanel(int32_t kind)
{
    for (int32_t k = 0; k < int32_t(fPanels.size()); ++k)
        if (k == kind)
            fPanels[size_t(k)]->ShowPanel();
        else
            fPanels[size_t(k)]->HidePanel();
}

void CMirrorDlg::ApplyChoice(int32_t kind, void* data)
{
    const auto* entry = static_cast<const MirrorButtonEntry*>(data);
    if (!entry || !entry->button || kind < 0 || kind >= int32_t(fPanels.size()))
        return;
    // The choice is looked up by the button's element name, the key under which MarkCurrentLook
    // stored it.
    auto it = fSwatches.find(entry->button->GetElementName());
    if (it == fSwatches.end())
        return;  // a button no choice belongs to leaves the look as it was
    const Swatch& swatch = it->second;
    fModel->Engine().SetValue(swatch.layer, swatch.kind, swatch.Ref);
    CMirrorSubDlg& panel = *fPanels[size_t(kind)];
    if (panel.IsComplete()) {
        // The step moves on only the first time the panel becomes complete. SetStepDone follows
        // the test, so trying another colour later does not advance again.
        if (fFirstVisit && !panel.IsStepDone())
            AdvanceStep();
        panel.SetStepDone(true);
    }
    Redress();
}

void CMirrorDlg::AdvanceStep()
{
    // After the eye step fCurrentStep is 3, one past the end of kSteps, and this guard stops any
    // further call.
    if (fCurrentStep > fLastStep)
        return;
    LxButton* step = FindButton(kSteps[fCurrentStep]);
    fButtons->SetFlashing(step, false);
    if (step)
        step->SetChecked(false);
    // Finishing step 0 makes the hair category flash and opens it. Finishing step 2 instead opens
    // the face photo and the gemstone and starts the reminder.
    const int32_t old = fCurrentStep++;
    if (old < fLastStep) {
        LxButton* next = FindButton(kSteps[fCurrentStep]);
        fButtons->SetFlashing(next, true);
        fButtons->SetEnabled(next, true);
    } else {
        fButtons->SetEnabled(FindButton(kImportPict), true);
        fButtons->SetEnabled(FindButton(kGemstone), true);
        fButtons->SetFlashing(FindButton(kGemstone), true);
        fReminderOn = true;
        fReminderClock.Restart();
    }
}

void CMirrorDlg::StepVoice(const void* data)
{
    const auto* choice = static_cast<const MirrorChoice*>(data);
    if (!choice || choice->kind < 0 || choice->kind > 2 || choice->which < 0 || choice->which > 1)
        return;
    // Kind 1, which 1 and princess 2 give (1 * 2 + 1) * 3 + 2 = 11, and the highest possible index
    // is 17, the last slot.
    std::string& voice = fStepVoices[(choice->kind * 2 + choice->which) * 3 + fPrincess];
    if (voice.empty())
        return;
    Say(voice);
    // An emptied slot marks the line as spoken, so each is said once. It is cleared after Say
    // because voice refers to the slot itself.
    voice.clear();
}

void CMirrorDlg::HoverVoice(const void* data)
{
    const auto* entry = static_cast<const MirrorButtonEntry*>(data);
    if (!entry || !fHoveredButton)
        return;
    const int32_t message = fHoveredButton->GetMessageNumber();
    // Prevents the same button from being voiced twice before a leave message resets
    // fVoicedMessage. Zero means none voiced yet, so a button whose message number is 0 gets no
    // voice.
    if (message == fVoicedMessage)
        return;
    fVoicedMessage = message;
    if (fTalk)
        fTalk->Talk(entry->cue.hoverVoice, fResources, -1, kMirrorVoiceEnd, entry->cue.lockInput);
}

void CMirrorDlg::ShowPixie()
{
    // From the first frame of her sequence: selecting the sequence she is on would leave her
    // where she stopped (she runs through it unseen while the look is made).
    fPixie->SetFrameIndex(0, 0);
    fPixie->Pause(false);
    // Hiding is counted, so she is shown again until the counter is back at zero.
    while (fPixie->GetHideCounter() > 0)
        fPixie->Hide(false);
    PexaPeriodical::RunAll();
}

void CMirrorDlg::Confirm()
{
    fReminderOn = false;
    fGenerated = true;
    // Looked up by the stored name, since the button may have been renamed to the tower button.
    fButtons->SetEnabled(FindButton(fReturnButtonName), true);
    if (fFirstVisit) {
        ShowPixie();
        Say(Key("CONGRA", fPrincess));
    }
    if (fModel->Engine().IsLookComplete())
        fModel->Redress(kDolLook, kDolFront, fResources ? fResources->GetDatabase(0) : nullptr);
    fButtons->SetEnabled(FindButton(kGemstone), false);
    // Cleared last, because the branch above still has to see the first visit; a later
    // confirmation brings neither the pixie nor the congratulation.
    fFirstVisit = false;
}

void CMirrorDlg::SetMainButtonsPickable(bool pickable)
{
    // The return button has only one of the two last names, so both are tried and the missing one
    // is skipped.
    for (const char* name : {kGemstone, kBodyShape, kDragonfly, kTowerButton})
        if (LxButton* button = FindButton(name))
            button->SetFlags(pickable ? 0u : (button->GetFlags() | kPexaCanvasElementNoPick));
}

void CMirrorDlg::OpenFaceMapping()
{
    fButtons->SetFlashing(FindButton(kEyeShape), false);
    if (fTalk)
        fTalk->StopTalk();
    for (const char* name : {kImportPict, kEyeShape})
        if (LxButton* button = FindButton(name))
            button->SetChecked(false);
    {
        // The look is saved before the face mapping is made, because CloseFaceMapping reads the
        // user's look back from this database. The block ends the database object before
        // CFaceMapping is constructed.
        CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
        database.SaveUserModel(&fModel->Engine(), nullptr, true, false);
    }
    if (!fFaceMapping) {
        fFaceMapping = std::make_unique<CFaceMapping>(fResources);
        SetMainButtonsPickable(false);
    }
    // Until this point ListenToMessage ignores everything; from here the open face mapping takes
    // over that role.
    fPendingAction = 0;
}

void CMirrorDlg::CloseFaceMapping(bool applyLook)
{
    fFaceMapping.reset();
    SetMainButtonsPickable(true);
    // Without applyLook the model keeps the look it had. Otherwise the look is read from the
    // user's record and replaces the one in the engine.
    if (!applyLook)
        return;
    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    UserRecord user;
    database.GetCurrentUser(user);
    fModel->Engine().SetLook(user.Look);
    Redress();
}

void CMirrorDlg::Leave()
{
    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    SessionRecord session;
    database.GetSession(session);
    LxCApplication* app = LxCApplication::GetInstance();
    const std::string& previous = session.PrevModule;
    // With no previous screen, or one of the two that come before the game proper, the way out
    // leads to the garden.
    if (previous.empty() || previous == "ChoosePrincess" || previous == "SignIn") {
        app->GoToModule("Garden");
    } else {
        app->GoToModule(previous);
        if (!app->GetNextModule())
            app->GoToModule("Garden");  // a name no screen has
    }
    app->SetTransition("Transition", 1);
    // Sent last, when the next module and the transition are already set.
    BroadcastMessage(PexaMsgQuit, nullptr);
}

void CMirrorDlg::DoPeriodical()
{
    // Dropping the finished channel is what releases a pending action below.
    if (fClickChannel && !ChannelPlays(fClickChannel))
        fClickChannel = nullptr;
    if (fPendingAction != 0 && !fClickChannel) {
        const int32_t action = fPendingAction;
        if (action == kImportFace) {
            OpenFaceMapping();
        } else if (action == kLeave) {
            // Cleared here because Leave does not do it; OpenFaceMapping clears its own.
            fPendingAction = 0;
            Leave();
        }
        return;
    }
    if (fFaceMapping && fFaceMapping->IsDone()) {
        CloseFaceMapping(true);
        return;
    }
    // The last line is repeated after more than 15 s, and again after each further 15 s, until
    // Confirm turns the reminder off. It is held back while the face mapping is open.
    if (!fFaceMapping && fReminderOn && fReminderClock.Elapsed() > kReminderMs) {
        if (fTalk)
            fTalk->Repeat();
        fReminderClock.Restart();
    }
}

void CMirrorDlg::SaveUser(CTrn2Database& database)
{
    UserRecord user;
    // The stored record is read first, so that only Generated changes and the other fields are
    // written back as they were.
    database.GetCurrentUser(user);
    user.Generated = fGenerated;
    database.SaveUser(user);
    OutfitRecord outfit;
    // Puts the worn outfit into the engine before the model is saved, since Init took off the top,
    // skirt and dress. Without a current outfit the model is saved as it stands.
    if (database.GetCurrentOutfit(outfit))
        fModel->Engine().SetOutfit(outfit);
    PexaDataBase* shared = fResources ? fResources->GetDatabase(0) : nullptr;
    database.SaveUserModel(&fModel->Engine(), shared, true, true);
}
