/*
 * Builds four swatch screens and handles the one swatch that can be carried on the pointer. Init
 * fills the categories before it makes the screens, since a swatch is hidden when no item bears
 * its name. Clicks reach ListenToMessage, which looks the element up among the swatches and takes,
 * swaps or drops one. What happened goes to listeners as tower messages that carry this object.
 * The world is listened to only to move the stuck copy with the pointer.
 */
#include "game/tower/CTowerModViewFabricShelves.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaWorld.h"
#include "game/common/CCmnCtrlVORollOver.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "game/tower/TowerMessage.h"

#include <algorithm>
#include <functional>

namespace {

// Element names of one shelf. The array index is the shelf number, and adding 8 gives the kind of
// its items.
struct Shelf {
    const char* screen;
    const char* button;
    const char* voice;
    const char* dust;  // none for the colours and patterns
};

const Shelf kShelves[4] = {
    {"COLOR_DLG", "STOW_COLORI", "STOW_??COLORICON_VOF", nullptr},
    {"PATTERN_DLG", "STOW_PATTERNI", "STOW_??PATTICON_VOF", nullptr},
    {"SPECIALPATTERN_DLG", "STOW_SPPATTERNI", "STOW_??SPATTICON_VOF", "GLOB_MAGICDUSTSPP_ANI"},
    {"SPECIALEFFECT_DLG", "STOW_SPEFFECTI", "STOW_??SEFFICON_VOF", "GLOB_MAGICDUSTSPE_ANI"},
};
const char kPixie[] = "GLOB_BIGPIXIE2_ANI";
// Only a reserve hint per shelf: FillCategories adds as many rows as the database returns.
const size_t kItemRoom[4] = {18, 4, 9, 3};

PexaWorld* AppWorld()
{
    return LxCApplication::GetInstance()->GetWorld();
}

}  // namespace

CTowerModViewFabricShelves::CTowerModViewFabricShelves(CTowerViewSecretTower& screen, LxDBInterface& builder,
                                                       CTrn2Database& database)
    : fScreen(screen), fBuilder(builder), fDatabase(database),
      fRollOver(std::make_unique<CCmnCtrlVORollOver>(CCmnCtrlVORollOver::kRollOverDelay))
{
}

CTowerModViewFabricShelves::~CTowerModViewFabricShelves()
{
    // Left registered, the world would go on calling a destroyed object.
    if (fFollowingPick) {
        if (PexaWorld* world = AppWorld())
            world->RemoveListener(this);
    }
    delete fPointer;
    fRollOver.reset();
    // Gives back the locks that Init took on the swatches' own pictures.
    for (const SwatchRecord& r : fSwatches)
        for (PexaCanvas* c : {r.up, r.down, r.rollOver})
            if (c)
                c->PexaDBObject::Unlock();
}

// Searching backwards from position 0 can match only at the very start, so STOW_SE1 passes and
// XSTOW_SE1 fails. Null gives false.
bool CTowerModViewFabricShelves::IsEffectSwatch(const LxButton* swatch)
{
    return swatch && swatch->GetElementName().rfind("STOW_SE", 0) == 0;
}

// Meant for a single call: swatch records and screens are added, not replaced.
void CTowerModViewFabricShelves::Init()
{
    for (const Shelf& shelf : kShelves)
        if (shelf.dust)
            if (LxAnimation* a = fScreen.FindAnimation(shelf.dust)) {
                TowerHideAndPause(a);
                a->SetPosition(a->GetPosition().x, a->GetPosition().y, -2000.0f);
                // Without this flag the animation could take clicks meant for the elements behind
                // it.
                a->SetFlags(a->GetFlags() | kPexaCanvasElementNoPick);
            }
    if (LxAnimation* a = fScreen.FindAnimation(kPixie)) {
        TowerHideAndPause(a);
        a->SetPosition(a->GetPosition().x, a->GetPosition().y, -2000.0f);
        a->SetFlags(a->GetFlags() | kPexaCanvasElementNoPick);
    }
    TowerNamePair buttons[4];
    for (int32_t i = 0; i < 4; ++i)
        buttons[i] = {kShelves[i].button, kShelves[i].voice};
    AddNamedButtons(&fScreen, fShelfButtons, fRollOver.get(), buttons, 4);

    fCategories.clear();
    for (int32_t i = 0; i < 4; ++i) {
        // Category i holds kind 8 + i, so shelf 2 gets kind 10. FillCategories and ShowCategory
        // count in the same order.
        fCategories.emplace_back(8 + i, false);
        fCategories.back().fItems.reserve(kItemRoom[i]);
    }
    FillCategories();

    // 34 is 18 + 4 + 9 + 3, the room reserved for the items of the four shelves.
    fSwatches.reserve(34);
    for (int32_t i = 0; i < 4; ++i) {
        auto* dialog = new LxDlgUnknown;
        fBuilder.BuildScreen(dialog, kShelves[i].screen, -1);
        dialog->SetPosition(0.0f, 0.0f, -1000.0f);
        dialog->Hide(true);
        for (PexaElement* child : dialog->GetChildren()) {
            auto* swatch = dynamic_cast<LxButton*>(child);
            if (!swatch)
                continue;
            swatch->AddListener(this);
            if (!FindItem(swatch->GetElementName()))
                swatch->Hide(true);  // the player does not own it
            SwatchRecord record{swatch, swatch->GetStateCanvas(kLxButtonUp), swatch->GetStateCanvas(kLxButtonDown),
                                swatch->GetStateCanvas(kLxButtonRollOver)};
            // The record keeps its own pictures loaded while the button shows the disabled one.
            for (PexaCanvas* c : {record.up, record.down, record.rollOver})
                if (c)
                    c->PexaDBObject::Lock();
            fSwatches.push_back(record);
        }
        TowerAddInDepthOrder(&fScreen, dialog);
    }
    // FindSwatch does a binary search by button address, so nothing may be added after this sort.
    // std::less orders unrelated pointers reliably, which a plain < does not promise.
    std::sort(fSwatches.begin(), fSwatches.end(), [](const SwatchRecord& a, const SwatchRecord& b) {
        return std::less<const LxButton*>()(a.button, b.button);
    });
    // A screen that is not found leaves null here, which ShowCategory and HideCategory check for.
    for (int32_t i = 0; i < 4; ++i)
        fScreens[i] = fScreen.FindChildOf<LxDlgUnknown>(kShelves[i].screen);
}

// Needs the four categories in place. One marked row is enough to set a category's flag, and
// sorting waits until the rows are in.
void CTowerModViewFabricShelves::FillCategories()
{
    std::vector<DolColorRecord> colours;
    fDatabase.GetDefaultDolColors(colours);
    for (const DolColorRecord& row : colours)
        fCategories[0].fItems.emplace_back(CTowerItem::FromColor(row));
    // Shelf 1 asks for its textures with true and makes kind 9; shelf 2 asks with false and makes
    // kind 10.
    for (int32_t shelf : {1, 2}) {
        std::vector<DolTextureRecord> textures;
        fDatabase.GetDolTextures(textures, shelf == 1);
        for (const DolTextureRecord& row : textures) {
            fCategories[shelf].fItems.emplace_back(CTowerItem::FromTexture(TowerItemKind(8 + shelf), row));
            if (row.WarnSTCollect)
                fCategories[shelf].fWarn = 1;
        }
    }
    std::vector<DolRefRecord> effects;
    fDatabase.GetDolRefs(effects, 15, 0);
    for (const DolRefRecord& row : effects) {
        fCategories[3].fItems.emplace_back(CTowerItem::FromDolRef(kTowerKindEffect, row));
        if (row.WarnSTCollect)
            fCategories[3].fWarn = 1;
        if (row.IsNew)
            fCategories[3].fNew = 1;
    }
    for (CTowerCategory& c : fCategories)
        c.Sort();
}

// Searches the shelves in order, so the first match wins. Null means that no shelf holds an item
// of this name.
CTowerItem* CTowerModViewFabricShelves::FindItem(const std::string& name) const
{
    for (const CTowerCategory& c : fCategories)
        if (CTowerItem* item = c.FindByName(name))
            return item;
    return nullptr;
}

// The search stops at the first button not below the element. The equality test then rules out a
// mere neighbour, so an element that is no swatch gives null.
const SwatchRecord* CTowerModViewFabricShelves::FindSwatch(const LxSprite* element) const
{
    auto it = std::lower_bound(fSwatches.begin(), fSwatches.end(), element, [](const SwatchRecord& r, const LxSprite* e) {
        return std::less<const LxSprite*>()(r.button, e);
    });
    if (it != fSwatches.end() && it->button == element)
        return &*it;
    return nullptr;
}

// Ignores the shelf already open and an index outside 0 to 3. With shelf 0 open, a call for 2
// hides screen 0, shows screen 2 and sets fShown to 2.
void CTowerModViewFabricShelves::ShowCategory(int32_t index)
{
    if (index == fShown || index < kFirstShelf || index > kLastShelf)
        return;
    if (fShown >= 0 && fScreens[fShown])
        fScreens[fShown]->Hide(true);
    // Hides are counted, so a screen hidden twice needs two calls before it is seen.
    if (LxDlgUnknown* s = fScreens[index])
        while (s->GetHideCounter() > 0)
            s->Hide(false);
    fShown = index;
}

void CTowerModViewFabricShelves::HideCategory()
{
    if (fShown >= 0 && fScreens[fShown])
        fScreens[fShown]->Hide(true);
    fShown = -1;
}

// Changes only the pictures: the buttons still send clicks, and ListenToMessage answers those with
// a voice. Effect swatches keep their pictures in either state.
void CTowerModViewFabricShelves::SetSwatchesEnabled(bool enabled)
{
    if (uint8_t(enabled) == fEnabled)
        return;
    fEnabled = enabled ? 1 : 0;
    for (const SwatchRecord& r : fSwatches) {
        if (IsEffectSwatch(r.button))
            continue;
        PexaCanvas* disabled = r.button->GetStateCanvas(kLxButtonDisabled);
        r.button->SetStateCanvas(enabled ? r.up : disabled, kLxButtonUp);
        r.button->SetStateCanvas(enabled ? r.down : disabled, kLxButtonDown);
        r.button->SetStateCanvas(enabled ? r.rollOver : disabled, kLxButtonRollOver);
    }
}

LxAutoPtr<const CTowerItem> CTowerModViewFabricShelves::GetStuckItem() const
{
    if (!fStuckSwatch)
        return {};
    return LxAutoPtr<const CTowerItem>(FindItem(fStuckSwatch->GetElementName()));
}

// With nothing stuck the swatch is taken; the stuck one clicked again is dropped; another one is
// swapped in. Swapping A for B enables A, deletes its copy and goes on as for a fresh take.
void CTowerModViewFabricShelves::StickSwatch(LxButton* swatch)
{
    if (fStuck) {
        if (fStuckSwatch == swatch) {
            TowerPlayVoice("STOW_STUCK_SFX");
            DropSwatch();
            return;
        }
        fStuckSwatch->SetDisabled(false);
        delete fPointer;
        fPointer = nullptr;
        fStuck = 0;
    }
    TowerPlayVoice("STOW_STUCK_SFX");
    // Taken, the swatch is disabled while its copy goes with the pointer.
    fStuckSwatch = swatch;
    swatch->SetDisabled(true);
    fStuck = 1;
    // The swatch is recorded before this message, so a listener asking GetStuckItem gets the new
    // one. The pointer copy does not exist yet at this moment.
    BroadcastMessage(TowerMessage::kSwatchStuck, this);
    TowerSetCursorShown(false);

    fPointer = new LxButton;
    // The copy's picture is named after the swatch: STOW_X is shown with STOW_X_NUP.
    fBuilder.SetupImage(fPointer, swatch->GetElementName() + "_NUP", -1);
    // The copy sits under the pointer all the time and would otherwise be picked in place of the
    // element below it.
    fPointer->SetFlags(fPointer->GetFlags() | kPexaCanvasElementNoPick);
    fPointer->SetPosition(0.0f, 0.0f, -5000.0f);
    TowerCentreOnPointer(fPointer);
    TowerAddInDepthOrder(&fScreen, fPointer);
    // A swap gets here still registered, and the flag prevents a second registration.
    if (!fFollowingPick) {
        if (PexaWorld* world = AppWorld())
            world->AddListener(this);
        fFollowingPick = true;
    }
}

// Undoes what StickSwatch set up. With nothing stuck it returns at once, so callers need not ask
// first.
void CTowerModViewFabricShelves::DropSwatch()
{
    if (!fStuck)
        return;
    if (fStuckSwatch)
        fStuckSwatch->SetDisabled(false);
    fStuckSwatch = nullptr;
    delete fPointer;
    fPointer = nullptr;
    TowerSetCursorShown(true);
    fStuck = 0;
    if (fFollowingPick) {
        if (PexaWorld* world = AppWorld())
            world->RemoveListener(this);
        fFollowingPick = false;
    }
}

void CTowerModViewFabricShelves::PlayAnimation(const char* name)
{
    LxAnimation* a = fScreen.FindAnimation(name);
    if (!a)
        return;
    if (a->GetHideCounter() > 0) {
        while (a->GetHideCounter() > 1)
            a->Hide(false);
        a->Hide(false);
    }
    a->Pause(false);
    a->SetRewindAtEnd(true);
}

// Shelves 0 and 1 have no dust, so for them nothing plays.
void CTowerModViewFabricShelves::PlayCategoryAnimation(int32_t index)
{
    if (index >= kFirstShelf && index <= kLastShelf && kShelves[index].dust)
        PlayAnimation(kShelves[index].dust);
}

void CTowerModViewFabricShelves::PlayPixieAnimation()
{
    PlayAnimation(kPixie);
}

void CTowerModViewFabricShelves::StopCategoryAnimations()
{
    for (const Shelf& shelf : kShelves)
        if (shelf.dust)
            TowerHideAndPause(fScreen.FindAnimation(shelf.dust));
}

void CTowerModViewFabricShelves::StopPixieAnimation()
{
    TowerHideAndPause(fScreen.FindAnimation(kPixie));
}

// The payload is read as an element only for a click; the closing and pick messages are dealt with
// before that cast.
void CTowerModViewFabricShelves::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == TowerMessage::kClosing) {
        DropSwatch();
        return;
    }
    if (id == PexaMsgPickResult) {
        TowerCentreOnPointer(fPointer);
        return;
    }
    if (id != LxMsgClick)
        return;
    auto* element = static_cast<LxSprite*>(data);
    const SwatchRecord* swatch = element ? FindSwatch(element) : nullptr;
    // Effect swatches can be taken even while the others are switched off.
    if (swatch && (fEnabled || IsEffectSwatch(swatch->button))) {
        // A stuck wardrobe picture is let go: the click is the shelves', not the wardrobe's.
        fScreen.BroadcastMessage(LxMsgClick, nullptr);
        StickSwatch(swatch->button);
        return;
    }
    if (swatch)
        TowerPlayVoice("STOW_??NOMODIFD_VOF");
    // A click that takes no swatch is first offered to listeners. One that sets fKeepStuck during
    // this broadcast keeps the swatch for this click only, as the flag is cleared straight after;
    // otherwise the swatch drops.
    if (fStuck && element) {
        BroadcastMessage(TowerMessage::kClickWhileStuck, this);
        if (fKeepStuck)
            fKeepStuck = 0;
        else
            DropSwatch();
    }
    if (!swatch)
        for (int32_t i = 0; i < int32_t(fShelfButtons.size()); ++i)
            if (fShelfButtons[i] && fShelfButtons[i] == element) {
                // Stored before the message, which carries the shelves and not the index.
                fClicked = i;
                BroadcastMessage(TowerMessage::kShelfClicked, this);
                break;
            }
}
