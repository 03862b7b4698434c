// Identifiers of the engine's messages. Negative ids belong to the engine; positive ids to
// the game toolkit and the game. The comment on each says what travels as its data.
#pragma once

#include <cstdint>

using PexaMessageID = int32_t;

constexpr PexaMessageID PexaMsgQuit = -100;                 // none (the engine window for the menu item)
constexpr PexaMessageID PexaMsgWindowEvent = -101;          // PexaEvent*
constexpr PexaMessageID PexaMsgMouseDown = -102;            // PexaEvent*
constexpr PexaMessageID PexaMsgMouseUp = -103;              // PexaEvent*
constexpr PexaMessageID PexaMsgKeyDown = -104;              // PexaEvent*
constexpr PexaMessageID PexaMsgKeyUp = -105;                // PexaEvent*
constexpr PexaMessageID PexaMsgKeyTargetLost = -109;        // none: the former key target lost the keys
constexpr PexaMessageID PexaMsgCmdNew = -110;               // the engine window
constexpr PexaMessageID PexaMsgCmdOpen = -111;
constexpr PexaMessageID PexaMsgWindowQuery = -112;
constexpr PexaMessageID PexaMsgCmdSave = -113;
constexpr PexaMessageID PexaMsgCmdSaveAs = -114;
constexpr PexaMessageID PexaMsgCmdRevert = -115;
constexpr PexaMessageID PexaMsgCmdPageSetup = -116;
constexpr PexaMessageID PexaMsgCmdPrint = -117;
constexpr PexaMessageID PexaMsgCmdUndo = -120;
constexpr PexaMessageID PexaMsgCmdCut = -121;
constexpr PexaMessageID PexaMsgCmdCopy = -122;
constexpr PexaMessageID PexaMsgCmdPaste = -123;
constexpr PexaMessageID PexaMsgCmdClear = -124;
constexpr PexaMessageID PexaMsgCmdSelectAll = -125;
constexpr PexaMessageID PexaMsgCmdAbout = -130;
constexpr PexaMessageID PexaMsgRawEvent = -180;             // raw MSG record with a handled byte
constexpr PexaMessageID PexaMsgEngineDeleted = -350;        // the engine
constexpr PexaMessageID PexaMsgOffscreenBufferGone = -351;  // none
constexpr PexaMessageID PexaMsgVideoModeChanged = -500;     // the video engine
constexpr PexaMessageID PexaMsgVideoModeChanging = -501;    // the video engine
constexpr PexaMessageID PexaMsgVideoCardLinked = -504;      // the video engine
constexpr PexaMessageID PexaMsgVideoCardUnlinking = -505;   // the video engine
constexpr PexaMessageID PexaMsgVideoEngineGone = -506;      // the video engine
constexpr PexaMessageID PexaMsgWindowGone = -507;           // the window
constexpr PexaMessageID PexaMsgWindowTargetsChanged = -508; // the window
constexpr PexaMessageID PexaMsgWindowMoved = -509;          // none
constexpr PexaMessageID PexaMsgLayerMouseDown = -600;       // the layer's pick record
constexpr PexaMessageID PexaMsgLayerMouseUp = -601;         // the layer's pick record
constexpr PexaMessageID PexaMsgPickResult = -602;           // the world's pick record
constexpr PexaMessageID PexaMsgStep = -604;                 // none
constexpr PexaMessageID PexaMsgRefresh = -605;              // none, or the pick record in a pick pass
constexpr PexaMessageID PexaMsgRenderPortDraw = -606;       // the render port's pipeline
constexpr PexaMessageID PexaMsgPickRequest = -607;          // the world's pick record
constexpr PexaMessageID PexaMsgAcceptFocus = -608;          // uint8_t*, 0 on sending
constexpr PexaMessageID PexaMsgRenderTargetGone = -700;     // the render target
constexpr PexaMessageID PexaMsgRendererGone = -701;         // the renderer
constexpr PexaMessageID PexaMsgRenderPortGone = -702;       // the render port
constexpr PexaMessageID PexaMsgRendererLinked = -703;       // the video engine
