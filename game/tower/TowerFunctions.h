// Small functions every class of the secret tower uses: the princess of the tower and her
// code in resource keys, the filter that drops clicks on disabled buttons, voice shortcuts on
// the common delayed voice-over player, element registration and click mapping, and a few
// sprite utilities.
#pragma once

#include "engine/Core/PexaMessages.h"

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class CCmnCtrlVORollOver;
class LxAnimation;
class LxButton;
class LxDBInterface;
class LxDlgUnknown;
class LxSprite;
class PexaBroadcaster;
class PexaListener;

// The princess the tower was last built for; it outlives the module.
struct TowerPrincessState {
    int16_t id = 0;
    std::string code;  // "NY", "VR", "KS" or empty
};
TowerPrincessState& TowerPrincess();

// One flag per princess id 0-2, set when the program starts; cleared once her long
// introduction has been heard to its end.
bool& TowerIntroPending(int32_t princess);

using TowerElementMap = std::map<const LxSprite*, PexaMessageID>;
using TowerNamePair = std::pair<const char*, const char*>;           // element name, voice key
using TowerMessagePair = std::pair<const LxSprite*, PexaMessageID>;  // element, message id

// A click (3040) on an element whose class is exactly LxButton and that is disabled.
bool IsDisabledButtonClick(PexaMessageID id, void* data);

// The key with every "??" replaced by the tower princess's code.
std::string PrincessKey(const std::string& key);
void PrincessKeyInPlace(std::string& key);

// The common delayed voice-over player: queued interruptible, with no completion message;
// the delayed form waits 1500 ms.
constexpr uint32_t kTowerVoiceDelayMs = 1500;
void TowerPlayVoice(const std::string& name);
void TowerPlayVoiceDelayed(const std::string& name);
void TowerCancelVoice(const std::string& name);
// Makes the listener a listener of the delayed voice-over player exactly once.
void TowerListenToVoicePlayer(PexaListener* listener);

void TowerHideAndPause(LxSprite* element);
// Centres the sprite on the pointer (scene coordinates); its depth stays.
void TowerCentreOnPointer(LxSprite* sprite);
// Hides or shows the cursor when that differs from the last call (shown at first).
void TowerSetCursorShown(bool shown);
bool TowerIsCursorShown();

// For each pair: the child of that name is appended to the list (an empty entry when missing)
// and, with a roll-over control and a voice key, registered for its roll-over voice.
void AddNamedAnimations(LxDlgUnknown* dialog, std::vector<LxAnimation*>& list, CCmnCtrlVORollOver* rollOver,
                        const TowerNamePair* pairs, int32_t count);
void AddNamedButtons(LxDlgUnknown* dialog, std::vector<LxButton*>& list, CCmnCtrlVORollOver* rollOver,
                     const TowerNamePair* pairs, int32_t count);

// map[element] := id for each pair before the first one without an element.
void MapElementMessages(TowerElementMap& map, const TowerMessagePair* pairs, int32_t count);
// Broadcasts the element's mapped id with the element; false when it has none.
bool BroadcastMappedClick(PexaBroadcaster& broadcaster, const TowerElementMap& map, LxSprite* element);

// Adds the element to the dialog and puts the dialog's children in drawing order: the
// children are drawn in list order, so they are listed from the deepest (largest z) to the
// nearest; elements of equal depth keep their order.
void TowerAddInDepthOrder(LxDlgUnknown* dialog, LxSprite* element);
void TowerRestack(LxDlgUnknown* dialog);

// A new element of exactly that toolkit class (dialog, image, button, animation, movie or
// text) filled by the screen builder from the element name. Any other class makes nothing
// and answers false; otherwise the answer is the builder's.
bool CreateElementOfClass(LxSprite*& out, const std::type_info& type, LxDBInterface& builder, const std::string& name,
                          int16_t entryIndex);
