// The sticker book's shared numbers: categories, control ids, undo step types, page record
// types, voice and sound indices, the board's colour modes and the page geometry.
#pragma once

#include <cstdint>

// What a drawer category holds and what kind of page object it makes.
enum StarCategory : int32_t {
    kStarNoCategory = -1,
    kStarBackground = 1,
    kStarCharacter = 2,
    kStarColour = 3,
    kStarPrincessPicture = 4,
    kStarSticker = 5,
};

// The ids of the panel's, the category toolbar's and the drawer's controls.
enum StarControlId : int32_t {
    kStarNoControl = -1,
    kStarCtlBackground = 1,
    kStarCtlCharacter = 2,
    kStarCtlColour = 3,
    kStarCtlPrincessPicture = 4,
    kStarCtlSticker = 5,
    kStarCtlOutline = 6,        // "STAR_OUTLINE": shown in outline mode, switches to default colours
    kStarCtlDefaultColours = 7, // "STAR_DEFAULTCOL": shown in default colours, switches to outline
    kStarCtlClear = 8,
    kStarCtlPrint = 9,
    kStarCtlExit = 10,
    kStarCtlUndo = 11,
    kStarCtlPreviousPage = 12,
    kStarCtlNextPage = 13,
    kStarCtlDrawerRight = 14,
    kStarCtlDrawerLeft = 15,
    kStarCtlThumbnail1 = 16,    // 16-18
    kStarCtlSwatch1 = 19,       // 19-48
};
constexpr int32_t kStarSwatchCount = 30;

// One step of the undo list.
enum StarUndoType : int32_t {
    kStarUndoOutline = 1,
    kStarUndoFlip = 2,
    kStarUndoFill = 3,
    kStarUndoSizeBefore = 4,
    kStarUndoSizeAfter = 5,
    kStarUndoAdd = 6,
    kStarUndoAddPicture = 7,
    kStarUndoBackground = 8,
    kStarUndoRemove = 9,
    kStarUndoRemovePicture = 10,
    kStarUndoPreviousBackground = 11,
    kStarUndoDragStart = 12,
    kStarUndoMove = 13,
    kStarUndoPageLoaded = 16,
    kStarUndoDefaultColours = 17,
};

// The record types of a stored page (T_StarCollages.EventType).
enum StarEventType : int32_t {
    kStarEventOutline = 1,
    kStarEventFlip = 2,
    kStarEventFill = 3,
    kStarEventImage = 6,
    kStarEventPicture = 7,
    kStarEventBackground = 8,
    kStarEventDefaultColours = 17,
};
// The object id that outline records written from the undo list carry.
constexpr int32_t kStarOutlineRecordId = 666;

enum StarVoiceIndex : int32_t {
    kStarVoAddCharacter = 0,
    kStarVoAddModel = 1,
    kStarVoAddSticker = 2,
    kStarVoClearAgain = 3,
    kStarVoClear = 4,
    kStarVoColourSpot = 5,
    kStarVoDefaultColours = 6,
    kStarVoDefaultColoursAgain = 7,
    kStarVoLastPage = 8,
    kStarVoMaxPictures = 9,
    kStarVoNewPicture = 10,
    kStarVoNoPicture = 11,
    kStarVoOpenDrawer = 12,
    kStarVoOutlineAgain = 13,
    kStarVoOutline = 14,
    kStarVoPrincessPicture = 15,
    kStarVoPrintPicture = 16,
    kStarVoSelectBackground = 17,
    kStarVoSelectCharacter = 18,
    kStarVoSelectColour = 19,
    kStarVoSelectSticker = 20,
    kStarVoUndo = 21,
    kStarVoWelcome1 = 22,
    kStarVoWelcome2 = 23,
    kStarVoDragonfly = 24,
};
constexpr int32_t kStarVoiceCount = 25;

enum StarSoundIndex : int32_t {
    kStarSfxArrow = 0,
    kStarSfxBackground = 1,
    kStarSfxClear = 2,
    kStarSfxCloseDrawer = 3,
    kStarSfxColour = 4,
    kStarSfxDropObject = 5,
    kStarSfxInCharacter = 6,
    kStarSfxInSticker = 7,
    kStarSfxOpenDrawer = 8,
    kStarSfxOutCharacter = 9,
    kStarSfxOutSticker = 10,
    kStarSfxOutline = 11,
    kStarSfxPrint = 12,
    kStarSfxUndo = 13,
    kStarSfxDragonfly = 14,
};
constexpr int32_t kStarSoundCount = 15;

// The board's colour modes.
enum StarBoardMode : int32_t {
    kStarModeOutline = 200,
    kStarModeDefaultColours = 201,
};

enum StarDragState : int32_t {
    kStarDragIdle = 5000,
    kStarDragNew = 5001,
    kStarDragMove = 5002,
    kStarDragRefused = 5003,
};

constexpr int32_t kStarPageCount = 20;
constexpr int32_t kStarPageWidth = 472;
constexpr int32_t kStarPageHeight = 359;
constexpr float kStarPageX = -169.0f;  // where the background lies (its lower-left corner)
constexpr float kStarPageY = -128.0f;
constexpr float kStarBackgroundDepth = -1.0f;
constexpr float kStarLiftedDepth = -1900.0f;
constexpr float kStarFirstDepth = -6.0f;
// Rows of an object below this line are hidden.
constexpr float kStarClipLine = -140.0f;
// A second click within this confirms clear page and the colour-mode buttons.
constexpr uint32_t kStarConfirmMs = 9000;
constexpr uint32_t kStarHoverMs = 1500;
