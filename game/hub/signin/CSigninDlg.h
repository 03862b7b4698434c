// The sign-in screen: twelve snow-globe slots and a shelf of twelve objects. A returning child
// clicks her globe; a new child drags a free object into an empty slot, which makes her globe;
// the dragonfly signs the chosen child in, the delete button (clicked twice within 5000 ms)
// deletes her. Voices explain each step and an idle prompt repeats the invitation.
//
// The dialog tells its module where to go with 7010 (princess chooser), 7020 (garden) and
// 7030 (mirror).
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCmnCtrlIdle;
class CGenVoiceOver;
class CSigninTimer;
class CTrn2Database;
class LxButton;
class LxDBInterface;
class LxImage;
class PexaDataBase;

struct SigninObject {
    int16_t number = 0;  // 1 to 12
    int16_t slot = -1;   // slot index of its globe, -1 on the shelf
    LxButton* button = nullptr;
    int16_t homeX = 0, homeY = 0, homeZ = 0;
};

struct SigninSlot {
    int16_t occupant = -1;   // -1 empty; a loaded user's IDUser; a placed globe's object index
    bool loadedUser = false; // the occupant is a user read from the game database
    std::string globeName;
    LxButton* globe = nullptr;  // meaningful while occupied
};

class CSigninDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    static constexpr int32_t kDialogId = 1001;
    static constexpr int32_t kGoChooser = 7010;
    static constexpr int32_t kGoGarden = 7020;
    static constexpr int32_t kGoMirror = 7030;
    static constexpr int32_t kEndLockedDragonfly = 8000;
    static constexpr int32_t kEndLockedDelete = 8010;
    static constexpr int32_t kEndExplained = 8020;
    static constexpr uint32_t kNoPick = 0x10;
    static constexpr uint32_t kPixelHit = 0x20;

    // The screen's voice player, shared with the delete confirmation.
    static inline CGenVoiceOver* s_voiceOver = nullptr;

    explicit CSigninDlg(CTrn2Database* database);
    ~CSigninDlg() override;

    void SetInternet(bool internet) { fInternet = internet; }
    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    // The resource database where a deleted child's pictures are removed (LxData.pxt).
    void SetPictureDatabase(PexaDataBase* pictures) { fPictures = pictures; }

    // The shelf objects and the controls; then the slots from the game database's users and
    // the greeting. A required element the screen lacks is a PexaError naming it.
    void BuildObjects();
    void LoadSlots();

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    // What tests and the module look at.
    const std::vector<SigninSlot>& Slots() const { return fSlots; }
    const std::vector<SigninObject>& Objects() const { return fObjects; }
    LxButton* GetDeleteButton() const { return fDeleteButton; }
    LxButton* GetDragonfly() const { return fDragonfly; }
    LxImage* GetEmptySlotImage(int32_t slot) const { return fEmptyImages.at(size_t(slot)); }
    CCmnCtrlIdle* GetIdlePrompt() const { return fIdle.get(); }
    CSigninTimer* GetDeleteTimer() const { return fTimer.get(); }
    bool HasSelection() const { return fSelection; }
    bool IsLeaving() const { return fLeaving; }
    int16_t GetSelectedSlot() const { return fSelectedSlot; }

    // The two digits at that place of a name as a number, or -1 when they are not two digits.
    static int32_t DigitsAt(const std::string& name, size_t at);

private:
    template <typename T> T* Required(const std::string& name) const;
    void InitControls();
    void VoiceEnded(int32_t id);
    // The screen's own handlers of its sprites' messages; the sprite's own reactions of the same
    // names stay visible beside them.
    using LxDlgUnknown::MouseEnter;
    using LxDlgUnknown::MouseLeave;
    using LxDlgUnknown::MouseDown;
    using LxDlgUnknown::Click;
    void MouseEnter(LxSprite* sprite);
    void MouseLeave(LxSprite* sprite);
    void MouseDown(LxSprite* sprite);
    void Click(LxSprite* sprite);
    void StartDrag(LxSprite* sprite);
    void CancelDrag();
    void DropOnSlot(LxImage* image);
    void PlaceObject(LxImage* image);
    void ChooseGlobe(LxButton* globe);
    void CancelPlacement();
    void ReturnObject(int16_t object, int16_t slot);
    void CheckSlot(int16_t slot, bool checked);
    LxButton* CreateGlobe(const std::string& name, LxImage* image, int16_t object);
    void DeleteGlobe(LxButton*& globe);
    static std::string GlobeName(LxSprite* object);
    void DeleteUser();
    void Confirm();
    void SignIn(const std::string& globeName);
    void Finish(int32_t message);
    void FillUser(UserRecord& user, const std::string& globeName) const;
    bool IsNewUser() const;
    bool AllSlotsEmpty() const;
    void PlayVoice(const std::string& key, int32_t endMessage, uint32_t delay);
    void PlayEffect(const std::string& key);
    void PlayAmbience(const std::string& key);
    void DisableButtons(bool disabled);
    void LockObjects(bool lock);
    void LockControls();
    void RestartIdle();

    bool fInternet = false;
    CTrn2Database* fDatabase;
    LxDBInterface* fBuilder = nullptr;
    PexaDataBase* fPictures = nullptr;
    LxButton* fDraggedObject = nullptr;
    LxButton* fPlacedGlobe = nullptr;
    LxButton* fChosenGlobe = nullptr;
    LxButton* fDragonfly = nullptr;     // elements of the dialog, which deletes them
    LxButton* fDeleteButton = nullptr;
    std::unique_ptr<CSigninTimer> fTimer;
    std::unique_ptr<CCmnCtrlIdle> fIdle;
    Stopwatch fRollOverWatch;
    std::vector<UserRecord> fUsers;
    std::vector<SigninObject> fObjects;
    std::vector<LxImage*> fEmptyImages;  // elements of the dialog
    std::vector<SigninSlot> fSlots;
    bool fDragging = false;
    bool fSelection = false;
    bool fVoiceEnded = false;
    int16_t fDraggedIndex = -1;
    int16_t fPlacedIndex = -1;
    int16_t fSelectedSlot = -1;
    int16_t fCheckedSlot = -1;
    int16_t fSelectedObject = -1;
    int16_t fIdleStarted = 0;
    std::string fRollOverVoice;
    bool fLeaving = false;
};
