// The enchanted worlds' own numbers: dialog ids, scene states, the messages the scene, its items
// and the navigation panel send each other, and the message numbers of the active elements.
#pragma once

#include "engine/Core/PexaMessages.h"

#include <cstdint>

constexpr int32_t WorldSceneDialogId = 5001;
constexpr int32_t WorldPanelDialogId = 5002;

constexpr int32_t WorldSceneReady = 8001;
constexpr int32_t WorldSceneBuilding = 8002;

// Items to the scene.
constexpr PexaMessageID WorldMsgRevealSpecial = 1111;
constexpr PexaMessageID WorldMsgRevealNormal = 1112;
constexpr PexaMessageID WorldMsgAllFound = 1113;
constexpr PexaMessageID WorldMsgSpecialFound = 1114;
constexpr PexaMessageID WorldMsgFoundDone = 1115;
constexpr PexaMessageID WorldMsgLockItems = 6666666;  // data 1
// The scene to the panel: a found item's sequence ended.
constexpr PexaMessageID WorldMsgPouchReceive = 2124;
// The panel to the module and the scene: data 0 exit, 1 pouch.
constexpr PexaMessageID WorldMsgPanelLeave = 33333;
constexpr PexaMessageID WorldMsgPanelEnter = 44444;

// Message numbers of the scene's own elements.
constexpr int32_t WorldSceneNothingHidden = 1001;  // clicked while a special item is searched
constexpr int32_t WorldSceneTalk = 1002;           // clicked for a random talk
// Message numbers of the panel's elements.
constexpr int32_t WorldPanelExit = 1001;
constexpr int32_t WorldPanelPouch = 1002;

// The hint's states.
constexpr int16_t HintActive = 101;
constexpr int16_t HintIdle = 102;

// The rules' counts.
constexpr int32_t WorldItemCount = 20;
constexpr int32_t WorldNormalCount = 16;
constexpr int32_t WorldSpecialCount = 4;
constexpr int32_t WorldGroupSize = 4;
