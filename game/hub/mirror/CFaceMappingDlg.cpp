/*
 * Runs the face-photo screen from two sides: messages from buttons and keyboard, and the
 * periodical tick. The constructor builds the screen, loads the faces and leaves the buttons
 * unpickable; the first tick starts the opening voice and the input lock, and a later tick lifts
 * the lock once that voice has ended or been cut. Hovering only queues a hint, which the tick
 * plays after a delay. Choosing, removing or going back sets the owner's done flag, and the first
 * two write the user record before that.
 */
#include "game/hub/mirror/CFaceMappingDlg.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/mirror/CFaceMapping.h"
#include "game/hub/mirror/MirrorFiles.h"

#include <memory>

namespace {

const char kScreenName[] = "FACEMAPPING";
const char kOpeningVoice[] = "CHWK_LGSELFACE_VOF";
const char kHelpVoice[] = "CHWK_LGREFHELPFILE_VOF";
const char kBackVoice[] = "CHWK_LGPMIRROR1_VOF";
const char kRemoveVoice[] = "CHWK_LGREMOVEFACE_VOF";

bool ChannelPlays(PexaSoundChannel* channel)
{
    // With no sound engine the channel is not queried and counts as silent, so nothing waits on
    // it.
    if (!channel || !LxSoundEngine::GetCurrent())
        return false;
    uint32_t position = 0, length = 0;
    channel->GetPosition(&position, &length);
    return position < length;
}

}  // namespace

CFaceMappingDlg::CFaceMappingDlg(LxDBInterface& builder, CFaceMapping* owner) : fOwner(owner), fBuilder(&builder)
{
    LxCApplication* app = LxCApplication::GetInstance();
    fDialog = std::make_unique<LxDlgUnknown>();
    fDialog->Attach(app->GetWorld(), app->GetViewport(), app->GetLayer(), app->GetWindow());
    fBuilder->BuildScreen(fDialog.get(), kScreenName, -1);
    // Hiding is counted, so a single Hide(false) may not be enough to show the screen.
    while (fDialog->GetHideCounter() > 0)
        fDialog->Hide(false);
    fDialog->SetPosition(0.0f, 0.0f, -1000.0f);

    auto thumb = std::make_unique<LxImage>();
    thumb->SetElementName("ThumbFace");
    thumb->SetPosition(-4.0f, 10.0f, -100.0f);
    thumb->SetFlags(thumb->GetFlags() | kPexaCanvasElementNoPick | 0x100u | 0x200u);
    thumb->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    thumb->SetBlendFactors(6, 7);
    // The plain pointer is kept before release hands the image to the screen, which owns it from
    // then on.
    fThumb = thumb.get();
    fDialog->AddChild(thumb.release());

    struct Wanted {
        LxButton** slot;
        const char* name;
    };
    const Wanted wanted[] = {{&fRight, "CHWK_FMRIGHT"},
                             {&fLeft, "CHWK_FMLEFT"},
                             {&fBack, "CHWK_FMPMIRROR"},
                             {&fRemove, "CHWK_FMREMOVE"},
                             {&fSelect, "CHWK_FMSLECTED"}};
    // All five buttons are found before a listener is added to any of them, so a missing one
    // throws with no button yet pointing at this half-built object.
    for (const Wanted& w : wanted) {
        *w.slot = fDialog->FindButton(w.name);
        if (!*w.slot)
            throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__,
                            std::string("the face-photo screen has no button ") + w.name);
    }
    for (const Wanted& w : wanted) {
        (*w.slot)->AddListener(this);
        (*w.slot)->SetFlags((*w.slot)->GetFlags() | kPexaCanvasElementNoPick);
    }
    LoadFaces();
    ShowThumb();
    if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
        keys->AddListener(this);
}

CFaceMappingDlg::~CFaceMappingDlg()
{
    DetachAll();
    if (fDialog)
        fDialog->Hide(true);
    fDialog.reset();
}

LxButton* CFaceMappingDlg::GetButton(int32_t which) const
{
    // Which and SetButtonsPickable loop from kRight to kSelect, so the enum values must stay
    // consecutive and each needs a case here.
    switch (which) {
    case kRight: return fRight;
    case kLeft: return fLeft;
    case kBack: return fBack;
    case kRemove: return fRemove;
    case kSelect: return fSelect;
    default: return nullptr;
    }
}

int32_t CFaceMappingDlg::Which(void* data) const
{
    // The sender arrives as an untyped pointer, so both sides are compared as LxSprite. The result
    // 0 means none of these buttons, which is free because the numbers run from 10 to 14.
    for (int32_t which = kRight; which <= kSelect; ++which)
        if (static_cast<LxSprite*>(GetButton(which)) == static_cast<LxSprite*>(data))
            return which;
    return 0;
}

void CFaceMappingDlg::LoadFaces()
{
    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    fFaces.clear();
    try {
        database.GetFaces(fFaces);
    } catch (const PexaError&) {
        // Clearing again drops any rows read before the failure.
        fFaces.clear();  // no face database: no faces
    }
    if (LxPXTDatabase* list = fOwner->GetMirrorResources())
        for (FaceRecord& face : fFaces)
            database.ImportFace(face, *list);
}

void CFaceMappingDlg::ShowThumb()
{
    if (!fThumb || fIndex < 0 || fIndex >= int32_t(fFaces.size()))
        return;
    LxPXTDatabase* list = fOwner->GetMirrorResources();
    if (!list)
        return;
    // If the picture is not found, the thumbnail shown before stays in place.
    auto* canvas = static_cast<PexaCanvas*>(list->FindByName(kPexaCanvasClassID, fFaces[size_t(fIndex)].ExportThumbail, 0));
    if (!canvas)
        return;
    fThumb->SetCanvas(canvas);
    canvas->PexaDBObject::Unlock();  // the image holds its own lock
    // Shown at four fifths of its size: a 100 by 150 picture becomes 80 by 120.
    fThumb->SetSize(0.8f * float(canvas->GetWidth()), 0.8f * float(canvas->GetHeight()));
    fThumb->Align();
}

void CFaceMappingDlg::SelectFace(const FaceRecord* face)
{
    CTrn2Database database(MirrorFiles::kGameDatabase, kLxSearchPath);
    UserRecord user;
    // The record is read afresh and only its face entry is changed, so the rest of the look is
    // written back as stored. With a null face both fields stay empty, which removes the face;
    // IDFace 12 gives Ref "12".
    database.GetCurrentUser(user);
    user.Look[kLookFace].Ref.clear();
    user.Look[kLookFace].Colour.clear();
    if (face) {
        user.Look[kLookFace].Ref = std::to_string(face->IDFace);
        // Moved in rather than copied from a literal, on which GCC 12 warns of an overlap
        // that cannot happen.
        user.Look[kLookFace].Colour = std::string(1, 'x');
    }
    database.SaveUser(user);
}

void CFaceMappingDlg::ListenToMessage(PexaMessageID id, void* data)
{
    // Key presses pass the lock, because space must be able to cut the opening voice that holds
    // it.
    if (fInputLocked && id != LxMsgKeyDown)
        return;
    if (id == LxMsgKeyDown) {
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event && event->character == ' ' && fVoiceChannel) {
            if (LxSoundEngine::GetCurrent())
                fVoiceChannel->Stop();
            // Dropping the channel is also what lets the next tick release the buttons.
            fVoiceChannel = nullptr;
        }
        return;
    }
    if (id != LxMsgMouseEnter && id != LxMsgMouseLeave && id != LxMsgClick)
        return;
    const int32_t which = Which(data);
    if (which == 0)
        return;
    if (id == LxMsgMouseEnter) {
        if (which == kBack)
            QueueVoice(kBackVoice, true);
        else if (which == kRemove)
            QueueVoice(kRemoveVoice, true);
        else
            QueueVoice("", true);
        // Entering a button without a hint still clears the queue, so a hint from the previous
        // button is not spoken late.
        return;
    }
    if (id == LxMsgMouseLeave) {
        QueueVoice("", true);
        return;
    }
    const int32_t count = int32_t(fFaces.size());
    switch (which) {
    case kRight:
        if (count == 0)
            return;  // nothing to turn to
        PlaySound("CHWK_ARROW_SFX");
        // Wraps round: with three faces, right goes from 2 to 0 and left from 0 to 2. A single
        // face stays at 0.
        fIndex = fIndex >= count - 1 ? 0 : fIndex + 1;
        ShowThumb();
        break;
    case kLeft:
        if (count == 0)
            return;
        PlaySound("CHWK_ARROW_SFX");
        fIndex = fIndex <= 0 ? count - 1 : fIndex - 1;
        ShowThumb();
        break;
    case kBack:
        PlaySound("CHWK_PMIRROR_SFX");
        // Only a flag is set, since deleting the screen here would destroy this object inside its
        // own handler.
        fOwner->SetDone();
        break;
    case kRemove:
        PlaySound("CHWK_DELETE_SFX");
        SelectFace(nullptr);
        fOwner->SetDone();
        break;
    case kSelect:
        PlaySound("CHWK_CHOOSE_SFX");
        // With no faces loaded this passes null, which clears the user's face just as the remove
        // button does.
        SelectFace(fIndex >= 0 && fIndex < count ? &fFaces[size_t(fIndex)] : nullptr);
        fOwner->SetDone();
        break;
    default:
        break;
    }
}

void CFaceMappingDlg::QueueVoice(const std::string& voice, bool interruptible)
{
    // There is one slot: a new hint replaces the waiting one and restarts its delay. A stopped
    // clock is what marks the queue as empty, so an empty name must stop it.
    fQueuedVoice = voice;
    fQueuedInterruptible = interruptible;
    if (voice.empty()) {
        fQueueClock.Stop();
        fQueueClock.value = 0;
    } else {
        fQueueClock.Restart();
    }
}

void CFaceMappingDlg::RunVoiceQueue()
{
    if (fQueueClock.stopped || fQueueClock.Elapsed() < kQueueMs)
        return;
    if (ChannelPlays(fVoiceChannel)) {
        // The queue is left untouched, so the hint starts on the first tick after the line ends,
        // without a second delay.
        if (!fVoiceInterruptible)
            return;  // the queued hint waits for the line to end
        fVoiceChannel->Stop();
        fVoiceChannel = nullptr;
    }
    // The setting moves from the queued hint to the playing one only now, as it still had to
    // describe the old line above.
    fVoiceInterruptible = fQueuedInterruptible;
    const std::string voice = fQueuedVoice;
    PlayVoice(voice);
    QueueVoice("", true);
}

void CFaceMappingDlg::PlayVoice(const std::string& voice)
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        fVoiceChannel = sound->PlaySound(kLxSoundVoice, voice, fOwner->GetMirrorResources(), -1, false, false);
}

void CFaceMappingDlg::PlaySound(const std::string& sound)
{
    // The channel of an effect is not kept, so effects neither hold the input lock nor get cut by
    // hints.
    if (LxSoundEngine* engine = LxSoundEngine::GetCurrent())
        engine->PlaySound(kLxSoundEffects, sound, fOwner->GetMirrorResources(), -1, false, false);
}

void CFaceMappingDlg::SetButtonsPickable(bool pickable)
{
    for (int32_t which = kRight; which <= kSelect; ++which)
        if (LxButton* button = GetButton(which))
            button->SetFlags(pickable ? 0u : (button->GetFlags() | kPexaCanvasElementNoPick));
}

void CFaceMappingDlg::ToggleRemove()
{
    fRemove->SetToggle(true);
    fRemove->SetChecked(!fRemove->IsChecked());
}

void CFaceMappingDlg::DoPeriodical()
{
    RunVoiceQueue();
    // A finished channel must be forgotten before the lock is tested below, as the lock lifts only
    // when the pointer is null.
    if (fVoiceChannel && !ChannelPlays(fVoiceChannel))
        fVoiceChannel = nullptr;
    if (fFlashing && fFlashClock.Elapsed() >= kFlashMs) {
        // Starting from 12, twelve expiries toggle the button and the thirteenth takes the counter
        // to -1 and restores it, so flashing lasts about 13 times 500 ms, or 6.5 s.
        if (--fFlashCounter >= 0) {
            fFlashClock.Restart();
            ToggleRemove();
        } else {
            fRemove->SetChecked(false);
            fRemove->SetToggle(false);
            fFlashing = false;
        }
    }
    if (fInputLocked && !fVoiceChannel) {
        fInputLocked = false;
        SetButtonsPickable(true);
    }
    // Placed after the lock test, so the lock set here holds at least until the next tick. If no
    // voice could be started, that tick releases it.
    if (fStartPending) {
        fStartPending = false;
        fVoiceInterruptible = false;
        fInputLocked = true;
        SetButtonsPickable(false);
        // Flashing and the opening voice need at least two faces; with none or one the help voice
        // plays instead.
        if (fFaces.size() > 1) {
            PlayVoice(kOpeningVoice);
            fFlashing = true;
            fFlashClock.Restart();
            fFlashCounter = kFlashes;
            ToggleRemove();
        } else {
            PlayVoice(kHelpVoice);
        }
    }
}
