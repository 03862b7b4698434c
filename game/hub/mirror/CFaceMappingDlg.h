// The face-photo screen "FACEMAPPING": the faces of the face database, imported once into the
// shared pictures, shown one thumbnail at a time with left and right arrows; the player takes
// the face shown, removes her face, or goes back unchanged. An opening voice explains the
// screen (the buttons wait for it; space cuts it) and resting on the back or remove button
// speaks a hint 1.5 s later.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFaceMapping;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class LxImage;
class PexaSoundChannel;

class CFaceMappingDlg : public PexaListener, public PexaPeriodical {
public:
    enum Button : int32_t { kRight = 10, kLeft = 11, kBack = 12, kRemove = 13, kSelect = 14 };
    static constexpr uint32_t kQueueMs = 1500;
    static constexpr uint32_t kFlashMs = 500;
    static constexpr int32_t kFlashes = 12;

    CFaceMappingDlg(LxDBInterface& builder, CFaceMapping* owner);
    ~CFaceMappingDlg() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    void LoadFaces();
    void ShowThumb();
    // The user's face: the face's IDFace with colour "x", or none.
    void SelectFace(const FaceRecord* face);

    const std::vector<FaceRecord>& GetFaces() const { return fFaces; }
    int32_t GetIndex() const { return fIndex; }
    bool IsInputLocked() const { return fInputLocked; }
    bool IsFlashing() const { return fFlashing; }
    const std::string& GetQueuedVoice() const { return fQueuedVoice; }
    LxDlgUnknown* GetScreen() const { return fDialog.get(); }
    LxButton* GetButton(int32_t which) const;
    LxImage* GetThumb() const { return fThumb; }

private:
    void QueueVoice(const std::string& voice, bool interruptible);
    void RunVoiceQueue();
    void PlayVoice(const std::string& voice);
    void PlaySound(const std::string& sound);
    void SetButtonsPickable(bool pickable);
    void ToggleRemove();
    int32_t Which(void* data) const;

    CFaceMapping* fOwner;
    LxDBInterface* fBuilder;
    LxButton* fRight = nullptr;
    LxButton* fLeft = nullptr;
    LxButton* fBack = nullptr;
    LxButton* fRemove = nullptr;
    LxButton* fSelect = nullptr;
    std::unique_ptr<LxDlgUnknown> fDialog;
    LxImage* fThumb = nullptr;  // a child of the screen
    Stopwatch fQueueClock;
    std::string fQueuedVoice;
    bool fVoiceInterruptible = true;
    bool fQueuedInterruptible = true;
    bool fStartPending = true;
    bool fInputLocked = false;
    std::vector<FaceRecord> fFaces;
    int32_t fIndex = 0;
    PexaSoundChannel* fVoiceChannel = nullptr;
    bool fFlashing = false;
    Stopwatch fFlashClock;
    int32_t fFlashCounter = 0;
};
