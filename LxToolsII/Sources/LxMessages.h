// Message ids of the game toolkit. Every toolkit broadcast carries (id, data); the comment on
// each id says what travels as its data. Ids below 0 are the engine's (engine/Core/PexaMessages.h);
// the screens' own ids start at 7000.
#pragma once

#include "engine/Core/PexaMessages.h"

constexpr PexaMessageID LxMsgElement8 = 8;             // as sent; no toolkit element sends it
constexpr PexaMessageID LxMsgMouseEnter = 3000;        // LxSprite*
constexpr PexaMessageID LxMsgMouseLeave = 3010;        // LxSprite*
constexpr PexaMessageID LxMsgMouseDown = 3020;         // LxSprite*, sprite not draggable
constexpr PexaMessageID LxMsgMouseUp = 3030;           // LxSprite*
constexpr PexaMessageID LxMsgClick = 3040;             // LxSprite*
constexpr PexaMessageID LxMsgDragStart = 3050;         // LxSprite*, instead of 3020 when draggable
constexpr PexaMessageID LxMsgDrop = 3060;              // LxSprite*
constexpr PexaMessageID LxMsgKeyDown = 3100;           // PexaEvent* of the key
constexpr PexaMessageID LxMsgKeyUp = 3110;             // PexaEvent* of the key
constexpr PexaMessageID LxMsgAnimPaused = 3300;        // LxAnimation*
constexpr PexaMessageID LxMsgAnimResumed = 3310;       // LxAnimation*
constexpr PexaMessageID LxMsgAnimSequenceEnd = 3320;   // LxAnimation*: last frame of the sequence reached
constexpr PexaMessageID LxMsgAnimFrameSound = 3330;    // LxAnimation*: a frame sound started
constexpr PexaMessageID LxMsgMovieStopped = 3400;      // LxMovie*
constexpr PexaMessageID LxMsgMovieStarted = 3410;      // LxMovie*
constexpr PexaMessageID LxMsgMovieEnded = 3420;        // LxMovie*
constexpr PexaMessageID LxMsgAlertDialog = 101010;     // the alert dialog's id; LxDlgCallback*

// Whether a dialog passes a child's message on under its dialog id.
constexpr bool LxIsForwardedElementMessage(PexaMessageID id)
{
    return id == LxMsgElement8 || (id >= LxMsgMouseEnter && id <= LxMsgDrop && id % 10 == 0) ||
           id == LxMsgAnimPaused || id == LxMsgAnimResumed || id == LxMsgAnimSequenceEnd ||
           id == LxMsgMovieStopped || id == LxMsgMovieStarted || id == LxMsgMovieEnded;
}
