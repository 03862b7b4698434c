// One collectable item of a world: its game-database record bound to the scene's animation
// named by the record's RefItem. A click on it (the find) plays the item's find movie through
// the guide, the magic dust over it and its being-collected sequence, and tells the scene when
// the found sequence is over so that the collection rules can go on.
//
// Animation sequences: 0 rest (not findable), 1 findable, 2 being collected.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/Trn2Records.h"

#include <cstdint>

class CWorldsMainDlg;
class CWorldsPrincess;
class LxAnimation;
class LxMovie;

class CCollectableItem : public PexaPeriodical, public PexaBroadcaster, public PexaListener {
public:
    // How long a found sequence lasts at least, from the click.
    static constexpr uint32_t kFoundMs = 5000;

    // The scene listens to the item.
    CCollectableItem(CWorldsMainDlg* scene, CWorldsPrincess* guide, LxAnimation* dust);
    // Clears the class-wide counts and the found-sequence flag.
    ~CCollectableItem() override;

    // Keeps the record and binds the scene's animation named RefItem: message number IDItem,
    // at rest and unpickable. A collected item counts as found. Without such an animation the
    // item is never findable and not counted.
    void SetRecord(const ItemRecord& record);
    // Keeps the record only: the item has no sprite (a record the scene refuses).
    void KeepRecord(const ItemRecord& record) { fRecord = record; }
    ItemRecord GetRecord() const { return fRecord; }
    const ItemRecord& Record() const { return fRecord; }

    // Findable (sequence 1, pickable on its opaque pixels) or at rest (sequence 0, unpickable).
    void Reveal(bool reveal);
    // The find: counts it, marks the record collected and in the pouch, and starts the found
    // sequence.
    void OnFound();

    void DoPeriodical() override;
    // 3400 and 3420 passed on by the guide.
    void ListenToMessage(PexaMessageID id, void* data) override;

    LxAnimation* GetSprite() const { return fSprite; }
    bool IsFoundSequenceRunning() const { return fFoundRunning; }
    bool IsWaitingForMovie() const { return fWaitingForMovie; }

    // Shared by the items of the scene.
    static uint16_t sNormalFound;
    static uint16_t sSpecialFound;
    static bool sFoundSequence;

private:
    void PlaceDust();
    void FinishStep();
    void OnMovieEnd(LxMovie* movie);

    ItemRecord fRecord;
    LxAnimation* fSprite = nullptr;  // the scene's, not owned
    LxAnimation* fDust;              // shared, the scene's
    CWorldsPrincess* fGuide;
    CWorldsMainDlg* fScene;
    bool fFoundRunning = false;
    Stopwatch fFoundStopwatch;
    bool fWaitingForMovie = false;
    bool fDustPending = false;
    bool fSpriteLoop = false;
    bool fMovieStopped = false;
};
