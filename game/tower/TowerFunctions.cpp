/*
 * Gives the tower's classes shared helpers for resource keys, clicks, voices, the cursor and the
 * order of a dialog's children. Some of them rest on state that lasts as long as the program: the
 * princess, her introduction flags and the last cursor state asked for. Keys take the princess's
 * code at the moment they are expanded, so it has to be set before that. Clicks work in two steps:
 * elements are first entered in a map, and a later click is looked up there and broadcast under
 * its mapped id.
 */
#include "game/tower/TowerFunctions.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxTexte.h"
#include "engine/Core/PexaBroadcaster.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/common/CCmnCtrlVORollOver.h"

#include <algorithm>
#include <typeindex>

namespace {

// Holds the last state asked for through TowerSetCursorShown; cursor changes made directly on
// LxCursorManager are not seen here.
bool gCursorShown = true;

}  // namespace

TowerPrincessState& TowerPrincess()
{
    static TowerPrincessState princess;
    return princess;
}

bool& TowerIntroPending(int32_t princess)
{
    static bool pending[3] = {true, true, true};
    static bool none = false;
    if (princess < 0 || princess > 2) {
        // An id outside 0-2 gets this shared spare flag, reset on each such call, so a value
        // written through an earlier reference does not show up in the next lookup.
        none = false;
        return none;
    }
    return pending[princess];
}

bool IsDisabledButtonClick(PexaMessageID id, void* data)
{
    if (id != LxMsgClick || !data)
        return false;
    auto* sprite = static_cast<LxSprite*>(data);
    // The match is exact: a disabled button of a class derived from LxButton is not filtered. The
    // data of a click must point to an LxSprite, because the cast from void* checks nothing.
    if (typeid(*sprite) != typeid(LxButton))
        return false;
    return static_cast<LxButton*>(sprite)->IsDisabled();
}

std::string PrincessKey(const std::string& key)
{
    const std::string& code = TowerPrincess().code;
    std::string out;
    out.reserve(key.size());
    for (size_t i = 0; i < key.size();) {
        if (key.compare(i, 2, "??") == 0) {
            out += code;
            i += 2;
        } else {
            out += key[i++];
        }
    }
    return out;
}

void PrincessKeyInPlace(std::string& key)
{
    key = PrincessKey(key);
}

void TowerHideAndPause(LxSprite* element)
{
    if (!element)
        return;
    element->Hide(true);
    element->Pause(true);
}

void TowerCentreOnPointer(LxSprite* sprite)
{
    if (!sprite)
        return;
    int16_t x = 0, y = 0;
    LxCApplication::GetInstance()->GetMousePosition(&x, &y);
    const float z = sprite->GetPosition().z;
    // Half the size is taken off to get the corner: a pointer at x 400 and a width of 100 give
    // 350.
    sprite->SetPosition(float(x) - sprite->GetWidth() * 0.5f, float(y) - sprite->GetHeight() * 0.5f, z);
}

void TowerSetCursorShown(bool shown)
{
    if (shown == gCursorShown)
        return;
    gCursorShown = shown;
    if (shown)
        LxCursorManager::ShowCursor();
    else
        LxCursorManager::HideCursor();
}

bool TowerIsCursorShown()
{
    return gCursorShown;
}

void MapElementMessages(TowerElementMap& map, const TowerMessagePair* pairs, int32_t count)
{
    // A null element ends the table early, even when count is larger. An element listed twice, or
    // already in the map, takes the later id.
    for (int32_t i = 0; i < count && pairs[i].first; ++i)
        map[pairs[i].first] = pairs[i].second;
}

bool BroadcastMappedClick(PexaBroadcaster& broadcaster, const TowerElementMap& map, LxSprite* element)
{
    auto it = map.find(element);
    if (it == map.end())
        return false;
    broadcaster.BroadcastMessage(it->second, element);
    return true;
}

bool CreateElementOfClass(LxSprite*& out, const std::type_info& type, LxDBInterface& builder, const std::string& name,
                          int16_t entryIndex)
{
    // The new element is stored in out before the builder fills it, so a false answer can still
    // come with an element the caller has to deal with. Null in out means that no class matched.
    out = nullptr;
    const std::type_index t(type);
    if (t == typeid(LxDlgUnknown)) {
        auto* e = new LxDlgUnknown;
        out = e;
        return builder.BuildScreen(e, name, entryIndex);
    }
    if (t == typeid(LxImage)) {
        auto* e = new LxImage;
        out = e;
        return builder.SetupImage(e, name, entryIndex);
    }
    if (t == typeid(LxButton)) {
        auto* e = new LxButton;
        out = e;
        return builder.SetupButton(e, name, entryIndex);
    }
    if (t == typeid(LxAnimation)) {
        auto* e = new LxAnimation;
        out = e;
        return builder.SetupAnimation(e, name, entryIndex);
    }
    if (t == typeid(LxMovie)) {
        auto* e = new LxMovie;
        out = e;
        return builder.SetupMovie(e, name, entryIndex);
    }
    if (t == typeid(LxTexte)) {
        auto* e = new LxTexte;
        out = e;
        return builder.SetupTexte(e, name, entryIndex);
    }
    return false;
}

void TowerPlayVoice(const std::string& name)
{
    CCmnCtrlDelayVO::Instance()->Queue(name, -1, 0, true, 0);
}

void TowerPlayVoiceDelayed(const std::string& name)
{
    CCmnCtrlDelayVO::Instance()->Queue(name, -1, 0, true, kTowerVoiceDelayMs);
}

void TowerCancelVoice(const std::string& name)
{
    CCmnCtrlDelayVO::Instance()->Cancel(name);
}

void TowerListenToVoicePlayer(PexaListener* listener)
{
    CCmnCtrlDelayVO* player = CCmnCtrlDelayVO::Instance();
    // Removing first keeps repeated calls from entering the same listener twice.
    player->RemoveListener(listener);
    player->AddListener(listener);
}

void AddNamedAnimations(LxDlgUnknown* dialog, std::vector<LxAnimation*>& list, CCmnCtrlVORollOver* rollOver,
                        const TowerNamePair* pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        LxAnimation* animation = dialog->FindAnimation(pairs[i].first);
        // Missing children are appended as null too, so that positions in the list keep matching
        // positions in the table; users of the list must check for null.
        list.push_back(animation);
        if (animation && rollOver && pairs[i].second && *pairs[i].second)
            rollOver->Register(animation, pairs[i].second, -1, 0);
    }
}

void AddNamedButtons(LxDlgUnknown* dialog, std::vector<LxButton*>& list, CCmnCtrlVORollOver* rollOver,
                     const TowerNamePair* pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The cast gives null both for a missing child and for a child that is not a button.
        auto* button = dynamic_cast<LxButton*>(dialog->FindChild(pairs[i].first));
        list.push_back(button);
        if (button && rollOver && pairs[i].second && *pairs[i].second)
            rollOver->Register(button, pairs[i].second, -1, 0);
    }
}

void TowerRestack(LxDlgUnknown* dialog)
{
    if (!dialog)
        return;
    // Works on a copy, because AddToList changes the dialog's own child list while the loop below
    // runs.
    std::vector<PexaElement*> children(dialog->GetChildren().begin(), dialog->GetChildren().end());
    // Sorts by falling z and must stay stable: depths 2, 5, 5 become 5, 5, 2 with the two fives in
    // their former order.
    std::stable_sort(children.begin(), children.end(), [](PexaElement* a, PexaElement* b) {
        return a->GetPosition().z > b->GetPosition().z;
    });
    for (PexaElement* child : children)
        child->AddToList(dialog);
}

void TowerAddInDepthOrder(LxDlgUnknown* dialog, LxSprite* element)
{
    dialog->AddChild(element);
    TowerRestack(dialog);
}
