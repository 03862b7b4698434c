/*
 * Turns messages and periodic calls into the course of the hunt. Setup prepares the guide, the
 * helpers and the items; then either BeginPlay runs at once or the next DoPeriodical plays an
 * introduction, whose end leads to BeginPlay. From there the find counters kept in
 * CCollectableItem decide whether normal items or one special item are revealed. Clicks, hovers,
 * hints and prompts share a single guide, so handlers check what it is playing before they use it.
 */
#include "game/worlds/CWorldsMainDlg.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "engine/Core/PexaEvent.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaLayer.h"
#include "game/worlds/CCollectableItem.h"
#include "game/worlds/CHint.h"
#include "game/worlds/CWorldAnimAmb.h"
#include "game/worlds/CWorldIdle.h"
#include "game/worlds/CWorldInactivity.h"
#include "game/worlds/WorldsMessages.h"
#include "game/worlds/WorldsSupport.h"

#include <algorithm>
#include <cmath>
#include <set>

// Made by the constructor and deleted by the destructor, so two scenes must not exist at once: the
// second would overwrite the first one's pointer.
CGenVoiceOver* CWorldsMainDlg::sVoiceOver = nullptr;

namespace {

constexpr int32_t kSpaceBar = 32;

// A new position within -limit..limit.
float Clamped(float position, int32_t step, int32_t limit)
{
    // The fraction is dropped before the step is added: 100.7 with step -15 gives 85. With a limit
    // of 240, a target of 250 stops at 240.
    const int32_t target = static_cast<int32_t>(std::trunc(position)) + step;
    // A scene smaller than the layer gives a negative limit. It counts as 0 because std::clamp
    // needs a low bound that is not above the high one.
    const int32_t travel = std::max(limit, int32_t(0));
    return static_cast<float>(std::clamp(target, -travel, travel));
}

// The position nearest to home at which a span of the given size, shifted by shift, lies
// within -half..half (its low end at -half when it is larger than that).
float Into(float home, float shift, float size, float half)
{
    // With home 300, shift 100, size 50 and half 320 the high end would be at 450, so the result
    // is 320 - 50 - 100 = 170. The low end is tested second so that it wins when both cannot fit.
    float at = home;
    if (shift + at + size > half)
        at = half - size - shift;
    if (shift + at < -half)
        at = -half - shift;
    return at;
}

}  // namespace

CWorldsMainDlg::CWorldsMainDlg() : fState(WorldSceneBuilding)
{
    if (LxCApplication* app = LxCApplication::GetInstance()) {
        if (PexaLayer* layer = app->GetLayer()) {
            const PexaRect& rect = layer->GetRectangle();
            // The travel on each side of the centre: 1120 / 2 - 640 / 2 = 240 across and 750 / 2 -
            // 480 / 2 = 135 up and down. Without a layer both limits stay 0 and the scene cannot
            // move.
            fLimitX = static_cast<int16_t>(fWidth / 2 - rect.Width() / 2);
            fLimitY = static_cast<int16_t>(fHeight / 2 - rect.Height() / 2);
        }
    }
    sVoiceOver = new CGenVoiceOver;
}

CWorldsMainDlg::~CWorldsMainDlg()
{
    // The pointer may be off for a talk or the introduction when the screen goes: the next
    // screen gets it back.
    SwitchMouse(true);
    // The hint, idle and inactivity helpers and the items were given a pointer to fGuide. They are
    // deleted in the destructor body, while that member still exists.
    delete fHint;
    fHint = nullptr;
    delete fIdle;
    fIdle = nullptr;
    delete fAmbient;
    fAmbient = nullptr;
    delete fInactivity;
    fInactivity = nullptr;
    ClearItems();
    delete sVoiceOver;
    sVoiceOver = nullptr;
}

// For the code NY, "EW%s_%sMAGITEM1_AQT" becomes "EWNY_NYMAGITEM1_AQT".
std::string CWorldsMainDlg::Key(const char* format) const
{
    return WorldsKey(format, fPrincess.Prefix);
}

void CWorldsMainDlg::SwitchMouse(bool on)
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        if (LxMouseEvents* mouse = app->GetMouseEvents())
            mouse->Enable(!on);
}

void CWorldsMainDlg::Setup(const std::vector<ItemRecord>& items, const PrincessRecord& princess,
                           const SessionRecord& session)
{
    fTalkIndex = -1;
    fHuntStarted = false;
    SwitchMouse(false);
    // Needed before SetupGuideMovie and the helpers below, which build their keys from the
    // princess code.
    fPrincess = princess;
    SetupGuideMovie();
    fHint = new CHint(&fGuide);
    fIdle = new CWorldIdle(fPrincess.Prefix, &fGuide, CWorldIdle::kDelayMs);
    fInactivity = new CWorldInactivity(fPrincess.Prefix, &fGuide, CWorldInactivity::kDelayMs);
    fAmbient = new CWorldAnimAmb(this, fPrincess.Prefix);
    // From here on DoPeriodical scrolls the scene.
    fState = WorldSceneReady;
    PlaceItems(items);
    FillTalkList();
    // Coming back from the pouch skips the introduction and resumes the hunt at once. BeginPlay
    // reveals items, so PlaceItems must have run.
    if (session.PrevModule == "Pouch")
        BeginPlay();
    else
        fIntroPending = true;
}

void CWorldsMainDlg::SetupGuideMovie()
{
    // The element is found by the key of the "explore" movie, the one CWorldInactivity plays.
    const std::string key = Key("EW%s_%sEXPLORE_AQT");
    LxMovie* movie = FindMovie(key);
    if (!movie)
        WorldsReport("the scene \"" + GetElementName() + "\" has no movie element \"" + key +
                     "\"; the princess plays no movie");
    fGuide.SetMovie(movie);
    if (movie) {
        // The home place is stored before KeepMovieInView can shift the element; a shifted place
        // must not become the home.
        fMovieHomeX = movie->GetPosition().x;
        fMovieHomeY = movie->GetPosition().y;
        KeepMovieInView();
    }
}

// Every movie of the princess plays in one element of the scene, and an answer to a find
// plays wherever the scene has been scrolled to: the element keeps its place in the scene
// while all of it is on the screen, and is held at the screen's edge when the scene would
// take it off.
void CWorldsMainDlg::KeepMovieInView()
{
    LxMovie* movie = fGuide.GetMovie();
    if (!movie)
        return;
    const PexaVector3 scene = GetPosition();
    const PexaVector3 at = movie->GetPosition();
    // Half of the visible width: 1120 / 2 - 240 = 320. The height gives 750 / 2 - 135 = 240 in the
    // same way.
    const float halfWidth = fWidth / 2.0f - fLimitX;
    const float halfHeight = fHeight / 2.0f - fLimitY;
    // Worked out from the home place and not from the present one, so the element goes back home
    // when the scene scrolls back.
    const float x = Into(fMovieHomeX, scene.x + movie->GetOffsetX(), movie->GetWidth(), halfWidth);
    const float y = Into(fMovieHomeY, scene.y + movie->GetOffsetY(), movie->GetHeight(), halfHeight);
    if (x != at.x || y != at.y)
        movie->SetPosition(x, y, at.z);
}

// An unknown code leaves the list empty, and PlayRandomTalk then does nothing.
void CWorldsMainDlg::FillTalkList()
{
    fTalk.clear();
    const std::string& code = fPrincess.Prefix;
    if (code == "VR")
        fTalk = {"EWVR_VRTAZZO_AQT", "EWVR_VRREDROSES_AQT", "EWVR_VRBOOK_AQT", "EWVR_VRBUTTERFLY_AQT", "EWVR_VRFROG_AQT"};
    else if (code == "KS")
        fTalk = {"EWKS_KSZEPHOR_AQT", "EWKS_KSJEWEL_AQT", "EWKS_KSSNAKE_AQT", "EWKS_KSDOVE_AQT", "EWKS_KSORVAHUG_AQT"};
    else if (code == "NY")
        fTalk = {"EWNY_NYCLAMRESISTS_AQT", "EWNY_NYSEAHORSE_AQT", "EWNY_NYNECKLACE_AQT", "EWNY_NYGIANTCLAM_AQT",
                 "EWNY_NYFIGURE_AQT"};
    else
        WorldsReport("the princess code \"" + code + "\" is none of NY, VR and KS; her world has no talks");
}

void CWorldsMainDlg::DoPeriodical()
{
    if (fState == WorldSceneReady)
        Scroll();
    if (fIntroPending) {
        // Cleared first, so the introduction is asked for once per Setup.
        fIntroPending = false;
        PlayIntro();
    }
}

void CWorldsMainDlg::Scroll()
{
    int16_t x = 0, y = 0;
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->GetMousePosition(&x, &y);
    // Inside the zone the pointer counts as 0 and that axis rests; x and y are judged separately,
    // so a corner scrolls both ways.
    const int32_t px = (x < fZoneLeft || x > fZoneRight) ? x : 0;
    const int32_t py = (y < fZoneBottom || y > fZoneTop) ? y : 0;
    // The scene moves against the pointer: x = 318 gives 318 / 20 = 15 and dx = -15, which brings
    // the right part into view.
    const int32_t dx = -(px / kScrollDivisor);
    const int32_t dy = -(py / kScrollDivisor);
    // Worked out in 32 bits and clamped to the travel limits, so a long pass cannot wrap the step.
    const int64_t factor = fScrollStopwatch.Elapsed() / kScrollPeriodMs + 1;
    // After 450 ms the factor is 450 / 200 + 1 = 3, so dx = -15 gives vx = -45. A call after less
    // than 200 ms still makes one whole step.
    const int32_t vx = static_cast<int32_t>(std::clamp<int64_t>(factor * dx, -kSceneWidth, kSceneWidth));
    const int32_t vy = static_cast<int32_t>(std::clamp<int64_t>(factor * dy, -kSceneHeight, kSceneHeight));
    // Restarted even when the pointer is not at an edge; otherwise the time spent inside the zone
    // would add up to a jump at the next edge.
    fScrollStopwatch.Restart(0);
    const PexaVector3 p = GetPosition();
    SetPosition(Clamped(p.x, vx, fLimitX), Clamped(p.y, vy, fLimitY), p.z);
    KeepMovieInView();
}

void CWorldsMainDlg::PlayIntro()
{
    const int32_t found = CCollectableItem::sNormalFound + CCollectableItem::sSpecialFound;
    const char* format = found == WorldItemCount ? "EW%s_%sNOMOREITEM_AQT"
                         : found == 0             ? "EW%s_%sMAGITEM1_AQT"
                                                  : "EW%s_%sMAGITEM2_AQT";
    // Without the introduction movie the hunt starts at once: the pointer never stays off.
    if (!fGuide.Play(Key(format)))
        BeginPlay();
}

void CWorldsMainDlg::PlayRandomTalk()
{
    if (fTalk.empty())
        return;
    SwitchMouse(false);
    const size_t index = WorldsRandomIndex(fTalk.size());
    if (!fGuide.Play(fTalk[index])) {
        SwitchMouse(true);
        return;
    }
    // Set only once the movie has started; EndTalk uses it to know that a talk is running.
    fTalkIndex = static_cast<int16_t>(index);
}

void CWorldsMainDlg::EndTalk()
{
    // Movie ends after the hunt has begun come here, whether or not the movie was a talk; -1 sorts
    // out the others.
    if (fTalkIndex == -1)
        return;
    SwitchMouse(true);
    fTalkIndex = -1;
}

bool CWorldsMainDlg::HintBusy() const
{
    return fHint && fHint->GetState() == HintActive;
}

void CWorldsMainDlg::OnClick(LxSprite* element)
{
    // Clicks during a movie are dropped, so they neither cut it short nor find an item.
    if (fGuide.IsPlaying() || !element)
        return;
    const int32_t number = element->GetMessageNumber();
    if (number == WorldSceneNothingHidden) {
        OnNothingHidden();
    } else if (number == WorldSceneTalk) {
        PlayRandomTalk();
    } else {
        auto it = fItems.find(number);
        // The number alone is not enough: the clicked sprite must also be the item's own.
        if (it != fItems.end() && it->second->GetSprite() == element) {
            it->second->OnFound();
            // The ambient animations rest until WorldMsgFoundDone resumes them.
            if (fAmbient)
                fAmbient->Pause(true);
        }
    }
    // An accepted click counts as activity even if it hit nothing useful. The timer stays
    // untouched while a hint runs or when no normal items are left.
    if (!HintBusy() && CCollectableItem::sNormalFound < WorldNormalCount && fInactivity)
        fInactivity->Restart();
}

void CWorldsMainDlg::OnNothingHidden()
{
    // A click on an empty spot gets an answer only while a hint is active.
    if (!HintBusy())
        return;
    if (sVoiceOver)
        sVoiceOver->Stop();
    fGuide.Play(Key("EW%s_%sNOHIDDEN_AQT"));
}

void CWorldsMainDlg::OnPointerOverExit()
{
    // A hover must not break into a find sequence or a hint movie; hint movies are known by "HINT"
    // in their key.
    if (CCollectableItem::sFoundSequence || fGuide.CurrentKey().find("HINT") != std::string::npos)
        return;
    if (!HintBusy() && CCollectableItem::sNormalFound < WorldNormalCount && fInactivity)
        fInactivity->Restart();
    fGuide.Stop();
    const std::string key = WorldsKey("GLOB_%sDRAGON_VOF", fPrincess.Prefix);
    // Entering the exit again while this line is the current voice does not start it over.
    if (sVoiceOver && !CGenVoiceOver::IsCurrentVoice(key)) {
        LxDBInterface* builder = LxDBInterface::GetCurrent();
        sVoiceOver->Play(key, builder ? builder->GetResourceList() : nullptr, -1, 0, 1000);
    }
}

void CWorldsMainDlg::OnPointerOverPouch()
{
    if (CCollectableItem::sFoundSequence || fGuide.CurrentKey().find("HINT") != std::string::npos)
        return;
    if (sVoiceOver)
        sVoiceOver->Stop();
    const std::string key = Key("EW%s_%sMAGICP_AQT");
    // The same movie is not started over when the pointer comes back to the pouch.
    if (key != fGuide.CurrentKey())
        fGuide.Play(key);
}

void CWorldsMainDlg::OnAllFound()
{
    fGuide.Play(Key("EW%s_%sCONGRALL_AQT"));
    if (fInactivity)
        fInactivity->Stop();
}

void CWorldsMainDlg::OnKey(PexaMessageID id, void* data)
{
    // The space bar is accepted as a character or as a key code, and cuts short the movie the
    // guide is playing.
    if (id == LxMsgKeyDown && data &&
        (static_cast<PexaEvent*>(data)->character == kSpaceBar || static_cast<PexaEvent*>(data)->key == kSpaceBar))
        fGuide.Stop();
}

void CWorldsMainDlg::ListenToMessage(PexaMessageID id, void* data)
{
    // Keys are looked at before the switch and not consumed: a key press still reaches the base
    // class below.
    OnKey(id, data);
    switch (id) {
    case LxMsgClick:
        OnClick(static_cast<LxSprite*>(data));
        return;
    case WorldMsgRevealSpecial:
        RevealSpecialItem();
        return;
    case WorldMsgRevealNormal:
        RevealNormalItems();
        return;
    case WorldMsgAllFound:
        OnAllFound();
        return;
    case WorldMsgSpecialFound:
        if (fHint)
            fHint->Stop();
        // RevealSpecialItem stopped the prompt timer for the hints; it runs again while normal
        // items are left to find.
        if (CCollectableItem::sNormalFound < WorldNormalCount && fInactivity)
            fInactivity->Start();
        return;
    case WorldMsgFoundDone:
        if (fAmbient)
            fAmbient->Pause(false);
        // The panel listens to the scene and answers this by playing the pouch's receiving
        // sequence.
        BroadcastMessage(WorldMsgPouchReceive, nullptr);
        return;
    case LxMsgAnimSequenceEnd:
        return;
    case LxMsgMovieStopped:
    case LxMsgMovieEnded:
        // Only the guide's own movie counts here; ends of other movies go to the base class.
        if (data && data == static_cast<void*>(fGuide.GetMovie())) {
            fGuide.ListenToMessage(id, data);
            // Before the hunt this is the end of the introduction. A movie stopped early is
            // treated like one that ran out, so skipping it also starts the hunt.
            if (!fHuntStarted)
                BeginPlay();
            else
                EndTalk();
            return;
        }
        break;
    case WorldMsgPanelLeave:
        return;
    case WorldMsgPanelEnter:
        // The panel sends a non-null value for the pouch and null for the exit; it is a flag, not
        // an object.
        if (data)
            OnPointerOverPouch();
        else
            OnPointerOverExit();
        return;
    case WorldMsgLockItems:
        LockItems(data != nullptr);
        return;
    default:
        break;
    }
    LxDlgUnknown::ListenToMessage(id, data);
}

// ---------------------------------------------------------------- the collection rules

void CWorldsMainDlg::PlaceItems(const std::vector<ItemRecord>& items)
{
    if (LxDBInterface* builder = LxDBInterface::GetCurrent()) {
        // The unique_ptr frees the animation if its setup fails; on success it is released and
        // becomes a child of the scene.
        auto dust = std::make_unique<LxAnimation>();
        if (builder->SetupAnimation(dust.get(), "GLOB_MAGICDUST_ANI", -1)) {
            fDust = dust.release();
            AddChild(fDust);
            // Keeps the dust from catching clicks meant for the elements beneath it.
            fDust->SetFlags(fDust->GetFlags() | kPexaCanvasElementNoPick);
            fDust->Pause(true);
            fDust->Hide(true);
        } else {
            WorldsReport("no animation \"GLOB_MAGICDUST_ANI\"; finds show no magic dust");
        }
    }
    // Message numbers the scene's own elements answer to: an item with one of them could
    // never be told from that element.
    std::set<std::string> itemNames;
    // The items' sprites are children of the scene too. Their names are gathered so that their
    // numbers are not reserved, which would make items block themselves.
    for (const ItemRecord& record : items)
        itemNames.insert(record.RefItem);
    std::set<int32_t> reserved = {WorldSceneNothingHidden, WorldSceneTalk};
    for (PexaElement* child : GetChildren())
        if (auto* sprite = dynamic_cast<LxSprite*>(child); sprite && sprite != fDust && !itemNames.count(sprite->GetElementName()))
            reserved.insert(sprite->GetMessageNumber());

    for (const ItemRecord& record : items) {
        // The first row wins. Without this check emplace would reject the second item and leave it
        // without an owner.
        if (fItems.count(record.IDItem)) {
            WorldsReport("item " + std::to_string(record.IDItem) + " is listed twice; the second row is left out");
            continue;
        }
        auto* item = new CCollectableItem(this, &fGuide, fDust);
        if (reserved.count(record.IDItem)) {
            WorldsReport("item " + std::to_string(record.IDItem) + " (" + record.RefItem +
                         ") has the message number of an element of the scene; it is refused");
            // The refused item still goes into fItems, so GetItemRecords hands back a row for it
            // when the finds are saved.
            item->KeepRecord(record);
        } else {
            item->SetRecord(record);
            if (!item->GetSprite())
                WorldsReport("the scene has no animation \"" + record.RefItem + "\" for item " +
                             std::to_string(record.IDItem));
        }
        fItems.emplace(record.IDItem, item);
    }
}

void CWorldsMainDlg::GetItemRecords(std::vector<ItemRecord>& out) const
{
    out.clear();
    // The map is ordered by IDItem, so the rows come out in that order and not as they were
    // loaded.
    for (const auto& [id, item] : fItems)
        out.push_back(item->GetRecord());
}

void CWorldsMainDlg::ClearItems()
{
    for (auto& [id, item] : fItems)
        delete item;
    fItems.clear();
}

void CWorldsMainDlg::BeginPlay()
{
    fHuntStarted = true;
    SwitchMouse(true);
    const int32_t a = CCollectableItem::sNormalFound;
    const int32_t b = CCollectableItem::sSpecialFound;
    const int32_t s = a + b;
    // Must come before the reveal below: RevealSpecialItem stops this timer again when hints take
    // over.
    if (s < WorldItemCount && fInactivity)
        fInactivity->Start();
    if (s == 0) {
        RevealNormalItems();
    } else if (s < WorldItemCount) {
        // A special item is due when a full group has no special find to match it yet. With groups
        // of four, a = 4 and b = 0 gives 4 / 4 = 0 + 1, so the special one is shown; with b = 1
        // the normal items come back.
        if (a % WorldGroupSize == 0 && a / WorldGroupSize == b + 1)
            RevealSpecialItem();
        else
            RevealNormalItems();
    }
    if (fIdle)
        fIdle->Start();
    if (fAmbient)
        fAmbient->Start();
}

void CWorldsMainDlg::RevealNormalItems()
{
    for (auto& [id, item] : fItems)
        if (!item->Record().Collected && item->Record().Special == 0)
            item->Reveal(true);
}

void CWorldsMainDlg::RevealSpecialItem()
{
    // Special items are numbered from 1 and come in that order: after one special find, number 2
    // is next.
    const int32_t n = CCollectableItem::sSpecialFound + 1;
    for (auto& [id, item] : fItems) {
        if (item->Record().Special == n) {
            item->Reveal(true);
            if (fHint) {
                // The prefix comes from the item's record and is set before the hints start.
                fHint->SetPrefix(item->Record().QTHint);
                fHint->Start();
            }
            if (fInactivity)
                fInactivity->Stop();
        } else {
            item->Reveal(false);
        }
    }
}

void CWorldsMainDlg::LockItems(bool)
{
    for (auto& [id, item] : fItems)
        if (LxAnimation* sprite = item->GetSprite())
            sprite->SetFlags(sprite->GetFlags() | kPexaCanvasElementNoPick);
}
