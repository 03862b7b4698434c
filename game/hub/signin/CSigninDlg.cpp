/*
 * Lets a child pick a snow globe or place a new one from the shelf, then delete that user or sign
 * in. BuildObjects and LoadSlots set up the shelf and the twelve slots, in that order, after the
 * builder is set. Mouse messages then reach handlers that change one shared selection: fSelection,
 * the selected slot and object, and a chosen or newly placed globe. DeleteUser and Confirm act on
 * that selection, while DoPeriodical disables both buttons when there is none. Slots and objects
 * are indexed from 0, but element names and user ids count from 1.
 */
#include "game/hub/signin/CSigninDlg.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "game/common/CCmnCtrlIdle.h"
#include "game/database/CTrn2Database.h"
#include "game/hub/signin/CSigninTimer.h"

namespace {

// Message numbers sort the elements by range: objects 1002 to 1013, slots 1014 to 1025, globes
// 2000 to 2011. Only the globes get theirs in this code, so the screen's own elements have to
// arrive with matching numbers.
constexpr int32_t kGlobeMessage = 2000;  // + object index
constexpr int32_t kFirstObjectMessage = 1002;
constexpr int32_t kFirstSlotMessage = 1014;
constexpr int32_t kDeleteMessage = 1026;
constexpr int32_t kDragonflyMessage = 1027;
constexpr int32_t kCount = 12;
constexpr float kFrontZ = -1000.0f;
const char kGlobePrefix[] = "SIGN_SNOWGLOBE";

bool Between(int32_t v, int32_t first, int32_t last)
{
    return v >= first && v <= last;
}

// "SIGN_OBJECT" + 01..12, "SIGN_EMPTYSG" + 01..12 + "_IMG".
std::string Numbered(const std::string& prefix, int32_t n, const std::string& suffix = {})
{
    return prefix + (n < 10 ? "0" : "") + std::to_string(n) + suffix;
}

// Shown whatever hide count the element had.
void ShowElement(PexaElement* element)
{
    while (element->GetHideCounter() > 0)
        element->Hide(false);
    while (element->GetHideCounter() < 0)
        element->Hide(true);
}

// Keeps the flags already set, while SetFlagsTo replaces them all; both skip a null element.
void AddFlags(PexaElement* element, uint32_t flags)
{
    if (element)
        element->SetFlags(element->GetFlags() | flags);
}

void SetFlagsTo(PexaElement* element, uint32_t flags)
{
    if (element)
        element->SetFlags(flags);
}

}  // namespace

CSigninDlg::CSigninDlg(CTrn2Database* database) : fDatabase(database) {}

CSigninDlg::~CSigninDlg()
{
    // The elements (shelf objects, empty-slot pictures, globes, the buttons) are children of the
    // dialog and go with it, each once.
    fIdle.reset();
    fTimer.reset();
    // The idle helper was given this player, so it is released first. The null tells PlayVoice and
    // CancelDrag that no player is left.
    delete s_voiceOver;
    s_voiceOver = nullptr;
}

// Reads a two-digit number at a fixed place: SIGN_OBJECT07 at 11 gives 7. A short name or a
// non-digit gives -1, but 00 and 13 to 99 pass, so callers check for 1 to 12.
int32_t CSigninDlg::DigitsAt(const std::string& name, size_t at)
{
    if (name.size() < at + 2)
        return -1;
    const char a = name[at], b = name[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

template <typename T> T* CSigninDlg::Required(const std::string& name) const
{
    T* element = FindChildOf<T>(name);
    if (!element)
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "The sign-in screen lacks its element " + name);
    return element;
}

void CSigninDlg::BuildObjects()
{
    for (int32_t n = 1; n <= kCount; ++n) {
        LxButton* button = Required<LxButton>(Numbered("SIGN_OBJECT", n));
        const PexaVector3 at = button->GetPosition();
        // Entry n - 1 holds object n, with slot -1 while it is on the shelf. The home position
        // loses its fraction: 120.7 is kept as 120, and that is where the object returns.
        fObjects.push_back(SigninObject{int16_t(n), -1, button, int16_t(at.x), int16_t(at.y), int16_t(at.z)});
        button->SetDraggable(true, true);
    }
    InitControls();
}

void CSigninDlg::InitControls()
{
    delete s_voiceOver;
    s_voiceOver = new CGenVoiceOver(this);
    fDeleteButton = Required<LxButton>("SIGN_DELETE");
    fDragonfly = Required<LxButton>("GLOB_DRAGONFLY");
    DisableButtons(true);
    PlayAmbience("GLOB_GENERAL_AMB");
    fTimer = std::make_unique<CSigninTimer>("SIGN_ARDELAGAIN_VOF", fBuilder);
    fIdle = std::make_unique<CCmnCtrlIdle>(30000, "SIGN_ARSIGNIN2_VOF", s_voiceOver, fBuilder);
}

// Needs the objects listed by BuildObjects. User 4 with SIGN_SNOWGLOBE07 fills slot entry 3 with a
// globe that carries message 2006, hides object entry 6 and links it to slot entry 3.
void CSigninDlg::LoadSlots()
{
    fUsers.clear();
    fDatabase->GetUsers(fUsers);
    for (int32_t s = 1; s <= kCount; ++s) {
        LxImage* image = Required<LxImage>(Numbered("SIGN_EMPTYSG", s, "_IMG"));
        fEmptyImages.push_back(image);
        SigninSlot slot;
        for (const UserRecord& user : fUsers) {
            if (user.IDUser != s)
                continue;
            // The first user of the slot; a globe name without a globe number 01-12 leaves the
            // slot empty.
            const int32_t k = DigitsAt(user.SnowGlobe, 14);
            // The slot test also lets a globe be used once only: a later slot that names the same
            // globe stays empty.
            if (user.SnowGlobe.rfind(kGlobePrefix, 0) == 0 && user.SnowGlobe.size() == 16 && Between(k, 1, kCount) &&
                fObjects[size_t(k - 1)].slot < 0) {
                slot.globeName = user.SnowGlobe;
                slot.globe = CreateGlobe(user.SnowGlobe, image, int16_t(k - 1));
                slot.globe->SetToggle(true);
                fObjects[size_t(k - 1)].button->Hide(true);
                fObjects[size_t(k - 1)].slot = int16_t(s - 1);
                // A loaded slot keeps the user id here, a placed one the object index; the methods
                // here only test whether the value is -1 or negative.
                slot.occupant = int16_t(user.IDUser);
                slot.loadedUser = true;
            }
            break;
        }
        fSlots.push_back(slot);
    }
    PlayVoice(AllSlotsEmpty() ? "SIGN_ARSIGNIN1_VOF" : "SIGN_ARSIGNIN2_VOF", kEndExplained, 0);
}

LxButton* CSigninDlg::CreateGlobe(const std::string& name, LxImage* image, int16_t object)
{
    auto globe = std::make_unique<LxButton>();
    if (!fBuilder || !fBuilder->SetupButton(globe.get(), name, -1))
        throw PexaError(kPexaErrCantFind, 0, __FILE__, __LINE__, "The sign-in screen lacks the snow globe " + name);
    AddChild(globe.get());
    LxButton* button = globe.release();
    button->SetMessageNumber(kGlobeMessage + object);
    const PexaVector3 at = image->GetPosition();
    button->SetPosition(at.x, at.y, kFrontZ);
    ShowElement(button);
    return button;
}

// Clears just the pointer passed in; copies in fSlots, fChosenGlobe or fPlacedGlobe are the
// caller's to reset.
void CSigninDlg::DeleteGlobe(LxButton*& globe)
{
    delete globe;  // it leaves the dialog and the pointer state
    globe = nullptr;
}

// SIGN_OBJECT07 gives SIGN_SNOWGLOBE07; the shared two digits tie an object to its globe.
std::string CSigninDlg::GlobeName(LxSprite* object)
{
    const std::string& name = object->GetElementName();
    return kGlobePrefix + (name.size() >= 13 ? name.substr(11, 2) : std::string());
}

void CSigninDlg::ListenToMessage(PexaMessageID id, void* data)
{
    if (fLeaving)
        return;
    // Sees each message before the mouse cases, since the end of a spoken line arrives as an
    // ordinary message.
    VoiceEnded(id);
    auto* sprite = static_cast<LxSprite*>(data);
    switch (id) {
    case LxMsgMouseEnter: MouseEnter(sprite); break;
    case LxMsgMouseLeave: MouseLeave(sprite); break;
    case LxMsgMouseDown: MouseDown(sprite); break;
    case LxMsgClick: Click(sprite); break;
    case LxMsgDragStart: StartDrag(sprite); break;
    default: LxDlgUnknown::ListenToMessage(id, data); break;
    }
}

void CSigninDlg::RestartIdle()
{
    fIdle->Stop();
    fIdle->Start();
}

// Frees the button that the finished line had locked, or restarts the idle helper. Other messages
// return before fVoiceEnded is set.
void CSigninDlg::VoiceEnded(int32_t id)
{
    switch (id) {
    case kEndLockedDragonfly: SetFlagsTo(fDragonfly, 0); break;
    case kEndLockedDelete: SetFlagsTo(fDeleteButton, 0); break;
    case kEndExplained: RestartIdle(); break;
    default: return;
    }
    fVoiceEnded = true;
}

void CSigninDlg::MouseEnter(LxSprite* sprite)
{
    if (!sprite)
        return;
    const int32_t m = sprite->GetMessageNumber();
    if (Between(m, kGlobeMessage, kGlobeMessage + kCount - 1))
        PlayEffect("GLOB_PIXIE_SFX");
    else if (Between(m, kFirstObjectMessage, kFirstObjectMessage + kCount - 1))
        PlayEffect("SIGN_OBJECT_SFX");
    else if (m == kDeleteMessage && !fDeleteButton->IsDisabled() && fVoiceEnded) {
        fRollOverVoice = "SIGN_ARDELBTN_VOF";
        fRollOverWatch.Restart(0);
    }
}

void CSigninDlg::MouseLeave(LxSprite*)
{
    fRollOverWatch.Stop();
    RestartIdle();
}

// A drag ends with a press: on a slot it places the object, on another sprite it sends the object
// back to the shelf.
void CSigninDlg::MouseDown(LxSprite* sprite)
{
    if (!sprite)
        return;
    if (Between(sprite->GetMessageNumber(), kFirstSlotMessage, kFirstSlotMessage + kCount - 1))
        DropOnSlot(dynamic_cast<LxImage*>(sprite));
    else if (fDraggedObject)
        CancelDrag();
    fVoiceEnded = false;
    fRollOverWatch.Stop();
}

void CSigninDlg::Click(LxSprite* sprite)
{
    RestartIdle();
    if (!sprite)
        return;
    const int32_t m = sprite->GetMessageNumber();
    if (Between(m, kGlobeMessage, kGlobeMessage + kCount - 1)) {
        if (auto* globe = dynamic_cast<LxButton*>(sprite))
            ChooseGlobe(globe);
    } else if (m == kDeleteMessage) {
        if (fTimer->ConfirmDelete(fSelection))
            DeleteUser();
    } else if (m == kDragonflyMessage) {
        Confirm();
    }
    fVoiceEnded = false;
}

void CSigninDlg::StartDrag(LxSprite* sprite)
{
    if (!sprite || fDragging || !Between(sprite->GetMessageNumber(), kFirstObjectMessage, kFirstObjectMessage + kCount - 1))
        return;
    const int32_t n = DigitsAt(sprite->GetElementName(), 11);
    if (!Between(n, 1, kCount))
        return;
    fSelection = true;
    fDraggedIndex = int16_t(n - 1);
    fDragging = true;
    // Includes the dragged object itself, which would otherwise lie under the pointer and take the
    // press meant for a slot.
    LockObjects(true);
    const PexaVector3 at = sprite->GetPosition();
    sprite->SetPosition(at.x, at.y, kFrontZ);
    sprite->LinkToWorld(this);  // last among the dialog's elements, so it is drawn over the places
    sprite->SetKeepGrabOffset(false);
    if (LxCApplication* app = LxCApplication::GetInstance())
        if (LxMouseEvents* mouse = app->GetMouseEvents())
            mouse->Reset();
    fDraggedObject = fObjects[size_t(fDraggedIndex)].button;
    // The earlier selection ends here; its globe is unchecked and can be picked again.
    fChosenGlobe = nullptr;
    CheckSlot(fCheckedSlot, false);
    PlayVoice("SIGN_ARDRAG_VOF", kEndExplained, 0);
}

void CSigninDlg::CancelDrag()
{
    if (!fDragging)
        return;
    LockObjects(false);
    if (fDraggedObject) {
        const SigninObject& object = fObjects[size_t(fDraggedIndex)];
        fDraggedObject->SetDraggable(false, false);
        fDraggedObject->SetPosition(object.homeX, object.homeY, object.homeZ);
        ShowElement(fDraggedObject);
        fDraggedObject->SetDraggable(true, true);
    }
    fDraggedObject = nullptr;
    fDragging = false;
    fSelection = false;
    if (s_voiceOver)
        s_voiceOver->Stop();
}

void CSigninDlg::DropOnSlot(LxImage* image)
{
    LockObjects(false);
    if (!fDragging || !image)
        return;
    const int32_t s = DigitsAt(image->GetElementName(), 12);
    if (!Between(s, 1, kCount))
        return;
    // A delete begun for another selection must not carry over to this one.
    fTimer->Disarm();
    fSelectedSlot = int16_t(s - 1);
    // Done before PlaceObject, which may delete the checked globe. fCheckedSlot keeps its old
    // value until after that call, since PlaceObject needs it to empty the previous slot.
    CheckSlot(fCheckedSlot, false);
    PlaceObject(image);
    fCheckedSlot = fSelectedSlot;
    PlayEffect("SIGN_GLOBE_SFX");
    PlayVoice("SIGN_ARDRAGONFLY_VOF", kEndExplained, 0);
}

// Object 7 dropped on slot 4 is handled thus: object entry 6 gets slot 3, its globe is created at
// the slot's picture, and slot entry 3 stores the new globe. Only one new globe can stand at a
// time, so an earlier one is deleted first.
void CSigninDlg::PlaceObject(LxImage* image)
{
    if (!fDragging || !fDraggedObject)
        return;
    if (fPlacedGlobe)
        DeleteGlobe(fPlacedGlobe);
    fObjects[size_t(fDraggedIndex)].slot = fSelectedSlot;
    const std::string name = GlobeName(fDraggedObject);
    fPlacedGlobe = CreateGlobe(name, image, fDraggedIndex);
    fDraggedObject->SetDraggable(false, false);
    fDraggedObject->Hide(true);
    SigninSlot& slot = fSlots[size_t(fSelectedSlot)];
    slot.occupant = fDraggedIndex;
    slot.loadedUser = false;
    slot.globeName = name;
    slot.globe = fPlacedGlobe;
    fSelectedObject = fDraggedIndex;
    // The previous placement's object goes back to the shelf and its slot empties.
    ReturnObject(fPlacedIndex, fCheckedSlot != fSelectedSlot ? fCheckedSlot : int16_t(-1));
    // Updated after ReturnObject, which needed the earlier index. A drop on the same slot passed
    // -1 there so that the entry just written was not wiped.
    fPlacedIndex = fDraggedIndex;
    fDraggedObject = nullptr;
    fDragging = false;
    fPlacedGlobe->SetToggle(true);
    fPlacedGlobe->SetChecked(true);
    // The selected globe is not pickable, so a second click cannot choose it again until CheckSlot
    // unchecks it.
    AddFlags(fPlacedGlobe, kNoPick);
    DisableButtons(false);
}

// A negative object means nothing was placed and leaves the slot alone as well; slot -1 returns
// the object only. The globe pointer is dropped without a delete, so the caller has to delete the
// globe itself.
void CSigninDlg::ReturnObject(int16_t object, int16_t slot)
{
    if (object < 0 || size_t(object) >= fObjects.size())
        return;
    SigninObject& o = fObjects[size_t(object)];
    o.button->SetPosition(o.homeX, o.homeY, o.homeZ);
    ShowElement(o.button);
    o.button->SetDraggable(true, true);
    o.button->SetFlags(0);
    o.slot = -1;
    if (slot >= 0 && size_t(slot) < fSlots.size()) {
        fSlots[size_t(slot)].occupant = -1;
        fSlots[size_t(slot)].loadedUser = false;
        fSlots[size_t(slot)].globeName.clear();
        fSlots[size_t(slot)].globe = nullptr;
    }
}

void CSigninDlg::CheckSlot(int16_t slot, bool checked)
{
    if (slot < 0 || size_t(slot) >= fSlots.size() || fSlots[size_t(slot)].occupant == -1 || !fSlots[size_t(slot)].globe)
        return;
    LxButton* globe = fSlots[size_t(slot)].globe;
    globe->SetChecked(checked);
    if (checked)
        AddFlags(globe, kNoPick);
    else
        globe->SetFlags(0);
}

// Works from the globe's number to its object and from there to the slot, so loaded and newly
// placed globes are handled alike.
void CSigninDlg::ChooseGlobe(LxButton* globe)
{
    const int32_t k = DigitsAt(globe->GetElementName(), 14);
    if (!Between(k, 1, kCount) || fObjects[size_t(k - 1)].slot < 0)
        return;
    fTimer->Disarm();
    fSelection = true;
    fSelectedObject = int16_t(k - 1);
    fSelectedSlot = fObjects[size_t(k - 1)].slot;
    fChosenGlobe = globe;
    if (fPlacedGlobe && fPlacedGlobe != globe)
        CancelPlacement();
    // CancelPlacement has set fCheckedSlot to -1 if it ran, so the deleted globe is not touched
    // here.
    if (fCheckedSlot != fSelectedSlot)
        CheckSlot(fCheckedSlot, false);
    CheckSlot(fSelectedSlot, true);
    fCheckedSlot = fSelectedSlot;
    DisableButtons(false);
    PlayVoice("SIGN_ARSELECTION_VOF", kEndExplained, 0);
}

// Order matters: the slot is read from the object's entry before ReturnObject resets it to -1, and
// fPlacedIndex is cleared last.
void CSigninDlg::CancelPlacement()
{
    DeleteGlobe(fPlacedGlobe);
    fCheckedSlot = -1;
    if (fPlacedIndex >= 0)
        ReturnObject(fPlacedIndex, fObjects[size_t(fPlacedIndex)].slot);
    fPlacedIndex = -1;
}

void CSigninDlg::DeleteUser()
{
    if (!fSelection) {
        PlayVoice("SIGN_ARDELETE_VOF", kEndLockedDelete, 0);
        return;
    }
    PlayEffect("SIGN_DELETE_SFX");
    UserRecord user;
    FillUser(user, {});
    // Her pictures go with her rows: the model picture (and its e-mail copy), the outfit
    // thumbnails and the portraits.
    for (const UserRecord& u : fUsers)
        if (u.IDUser == user.IDUser) {
            user.RefImage = u.RefImage;
            break;
        }
    // User 4 without a picture name falls back to 4P, so the e-mail copy is 4P_Email.
    if (user.RefImage.empty())
        user.RefImage = std::to_string(user.IDUser) + "P";
    fDatabase->DeleteUser(user, fPictures);
    if (fPictures)
        CTrn2Database::DeleteCanvas(fPictures, user.RefImage + "_Email");
    fUsers.clear();
    fDatabase->GetUsers(fUsers);

    if (fChosenGlobe) {
        // Both pointers may name one globe; the placed one is cleared here because DeleteGlobe
        // resets only the pointer it gets.
        if (fChosenGlobe == fPlacedGlobe) {
            fPlacedGlobe = nullptr;
            fPlacedIndex = -1;
        }
        DeleteGlobe(fChosenGlobe);
    } else if (fPlacedGlobe) {
        DeleteGlobe(fPlacedGlobe);
        fPlacedIndex = -1;
    }
    ReturnObject(fSelectedObject, fSelectedSlot);
    fSelection = false;
    fCheckedSlot = -1;
}

void CSigninDlg::Confirm()
{
    LxButton* globe = fChosenGlobe ? fChosenGlobe : fPlacedGlobe;
    if (!fSelection || !globe) {
        PlayVoice("SIGN_ARSIGNIN2_VOF", kEndLockedDragonfly, 0);
        return;
    }
    fLeaving = true;
    LockControls();
    SignIn(globe->GetElementName());
}

void CSigninDlg::SignIn(const std::string& globeName)
{
    PlayEffect("GLOB_DRAGONFLY_SFX");
    AddFlags(fDragonfly, kNoPick);
    SessionRecord session;
    session.IDUser = fSelectedSlot + 1;
    session.Internet = fInternet;
    session.NewUser = IsNewUser();
    session.PrevModule.clear();
    fDatabase->SaveSession(session);
    UserRecord user;
    if (session.NewUser) {
        FillUser(user, globeName);
        fDatabase->SaveUser(user);
    } else {
        fDatabase->GetCurrentUser(user);
    }
    // A new child has princess -1 from FillUser and goes to the chooser; one with a princess goes
    // to the garden if Generated is set, else to the mirror.
    Finish(user.IDPrincess < 0 ? kGoChooser : user.Generated ? kGoGarden : kGoMirror);
}

void CSigninDlg::Finish(int32_t message)
{
    // The idle helper is used after the broadcast, so a listener must not delete the dialog in its
    // handler; CSignIn only starts its delay there.
    BroadcastMessage(message, nullptr);
    fIdle->Stop();
}

void CSigninDlg::FillUser(UserRecord& user, const std::string& globeName) const
{
    user = UserRecord{};
    user.IDUser = fSelectedSlot + 1;
    user.IDPrincess = -1;
    user.WornOutfit.IDOutfit = -1;
    user.SnowGlobe = globeName;
    user.Generated = false;
}

bool CSigninDlg::IsNewUser() const
{
    // A globe placed on this screen is a new child even when a row of that slot was left out
    // for a globe name the screen cannot show.
    if (fSelectedSlot >= 0 && size_t(fSelectedSlot) < fSlots.size() && fSlots[size_t(fSelectedSlot)].occupant != -1)
        return !fSlots[size_t(fSelectedSlot)].loadedUser;
    for (const UserRecord& u : fUsers)
        if (u.IDUser == fSelectedSlot + 1)
            return false;
    return true;
}

bool CSigninDlg::AllSlotsEmpty() const
{
    for (const SigninSlot& s : fSlots)
        if (s.occupant >= 0)
            return false;
    return true;
}

// The end message also decides the buttons while the line plays: a locking line blocks one and
// frees the other, kEndExplained frees both, and other values leave them alone. VoiceEnded lifts
// the lock when the message arrives.
void CSigninDlg::PlayVoice(const std::string& key, int32_t endMessage, uint32_t delay)
{
    if (s_voiceOver)
        s_voiceOver->Play(key, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, endMessage, delay);
    switch (endMessage) {
    case kEndLockedDragonfly:
        AddFlags(fDragonfly, kNoPick);
        SetFlagsTo(fDeleteButton, 0);
        break;
    case kEndLockedDelete:
        AddFlags(fDeleteButton, kNoPick);
        SetFlagsTo(fDragonfly, 0);
        break;
    case kEndExplained:
        SetFlagsTo(fDragonfly, 0);
        SetFlagsTo(fDeleteButton, 0);
        break;
    default: break;
    }
}

void CSigninDlg::PlayEffect(const std::string& key)
{
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->PlaySound(1, key, fBuilder ? fBuilder->GetResourceList() : nullptr, -1, false, false);
}

void CSigninDlg::PlayAmbience(const std::string& key)
{
    LxSoundEngine* sound = LxSoundEngine::GetCurrent();
    LxCApplication* app = LxCApplication::GetInstance();
    if (sound)
        sound->PlaySound(0, key, app ? app->GetResourceDatabases() : nullptr, -1, false, true);
}

// DoPeriodical calls this on each pass without a selection, so a button is changed only when its
// state differs.
void CSigninDlg::DisableButtons(bool disabled)
{
    for (LxButton* b : {fDeleteButton, fDragonfly})
        if (b && b->IsDisabled() != disabled)
            b->SetDisabled(disabled);
}

// Unlocking replaces all flags with the pixel hit instead of removing kNoPick alone.
void CSigninDlg::LockObjects(bool lock)
{
    for (SigninObject& o : fObjects) {
        if (lock)
            AddFlags(o.button, kNoPick);
        else
            o.button->SetFlags(kPixelHit);
    }
}

void CSigninDlg::LockControls()
{
    for (SigninObject& o : fObjects)
        AddFlags(o.button, kNoPick);
    AddFlags(fDeleteButton, kNoPick);
    AddFlags(fDragonfly, kNoPick);
    for (SigninSlot& s : fSlots)
        if (s.occupant != -1)
            AddFlags(s.globe, kNoPick);
}

void CSigninDlg::DoPeriodical()
{
    if (!fSelection)
        DisableButtons(true);
    if (fIdleStarted == 0) {
        fIdle->Start();
        fIdleStarted = 1;
    }
    // Spoken after more than 5000 ms, and only if no press on a sprite came since the last line
    // ended. Clearing the text keeps it from being said again until the pointer re-enters the
    // button.
    if (!fRollOverVoice.empty() && fRollOverWatch.Elapsed() > 5000 && fVoiceEnded) {
        PlayVoice(fRollOverVoice, 0, 0);
        fRollOverVoice.clear();
        fRollOverWatch.Stop();
    }
}
