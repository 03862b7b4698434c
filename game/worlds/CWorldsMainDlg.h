// The world scene of the current princess: a 1120 x 750 scene on the 640 x 480 screen that
// scrolls when the pointer nears an edge. It holds the collectable items and applies the
// collection rules (after every four normal finds a special item is revealed alone, with its
// hints), plays the princess's introduction, talks and prompts through the guide, answers the
// navigation panel's hovers and passes key presses and movie ends on.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/Trn2Records.h"
#include "game/worlds/CWorldsPrincess.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCollectableItem;
class CGenVoiceOver;
class CHint;
class CWorldAnimAmb;
class CWorldIdle;
class CWorldInactivity;
class LxAnimation;

class CWorldsMainDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    static constexpr int16_t kZoneX = 315;
    static constexpr int16_t kZoneY = 235;
    static constexpr int16_t kSceneWidth = 1120;
    static constexpr int16_t kSceneHeight = 750;
    static constexpr int16_t kScrollDivisor = 20;
    static constexpr uint32_t kScrollPeriodMs = 200;

    CWorldsMainDlg();
    ~CWorldsMainDlg() override;

    // Once, after the screen is built and attached.
    void Setup(const std::vector<ItemRecord>& items, const PrincessRecord& princess, const SessionRecord& session);

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    // The collection rules.
    void PlaceItems(const std::vector<ItemRecord>& items);
    void GetItemRecords(std::vector<ItemRecord>& out) const;
    void ClearItems();
    void BeginPlay();
    void RevealNormalItems();
    void RevealSpecialItem();
    void LockItems(bool lock);

    // One scroll step from the pointer position and the time since the last one; the
    // princess's movie element then is kept on the screen.
    void Scroll();

    int32_t GetState() const { return fState; }
    bool IsHuntStarted() const { return fHuntStarted; }
    int16_t GetLimitX() const { return fLimitX; }
    int16_t GetLimitY() const { return fLimitY; }
    CWorldsPrincess& Guide() { return fGuide; }
    CHint* GetHint() const { return fHint; }
    CWorldIdle* GetIdle() const { return fIdle; }
    CWorldInactivity* GetInactivity() const { return fInactivity; }
    CWorldAnimAmb* GetAmbient() const { return fAmbient; }
    const std::map<int32_t, CCollectableItem*>& Items() const { return fItems; }
    const std::vector<std::string>& TalkKeys() const { return fTalk; }
    int16_t GetTalkIndex() const { return fTalkIndex; }
    const PrincessRecord& Princess() const { return fPrincess; }
    LxAnimation* GetDust() const { return fDust; }
    // The key of a format with the princess code in both places.
    std::string Key(const char* format) const;

    static CGenVoiceOver* VoiceOver() { return sVoiceOver; }

private:
    void SetupGuideMovie();
    void KeepMovieInView();
    void FillTalkList();
    void PlayIntro();
    void PlayRandomTalk();
    void EndTalk();
    void OnClick(LxSprite* element);
    void OnNothingHidden();
    void OnPointerOverExit();
    void OnPointerOverPouch();
    void OnAllFound();
    void OnKey(PexaMessageID id, void* data);
    void SwitchMouse(bool on);
    bool HintBusy() const;

    int16_t fZoneLeft = -kZoneX, fZoneBottom = -kZoneY, fZoneRight = kZoneX, fZoneTop = kZoneY;
    int16_t fWidth = kSceneWidth, fHeight = kSceneHeight;
    int16_t fLimitX = 0, fLimitY = 0;
    Stopwatch fScrollStopwatch;
    float fMovieHomeX = 0, fMovieHomeY = 0;  // where the screen database puts the movie element
    int32_t fState;
    std::map<int32_t, CCollectableItem*> fItems;  // owned
    CWorldsPrincess fGuide;
    CHint* fHint = nullptr;
    PrincessRecord fPrincess;
    bool fHuntStarted = false;
    std::vector<std::string> fTalk;
    int16_t fTalkIndex = -1;
    CWorldIdle* fIdle = nullptr;
    CWorldInactivity* fInactivity = nullptr;
    CWorldAnimAmb* fAmbient = nullptr;
    bool fIntroPending = false;
    LxAnimation* fDust = nullptr;  // an element of the scene (or of an item it sits on)

    static CGenVoiceOver* sVoiceOver;
};
