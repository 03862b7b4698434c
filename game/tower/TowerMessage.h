// The message ids of the secret tower. Controllers talk to each other only through the tower
// module's relay; the comment on each id says who sends it and what travels as its data.
#pragma once

#include "engine/Core/PexaMessages.h"

struct TowerMessage {
    static constexpr PexaMessageID kBuilt = 7000;              // module, end of construction (module)
    static constexpr PexaMessageID kVoiceFinished = 7000;      // the delayed voice player: a voice ended
    static constexpr PexaMessageID kLeaving = 7001;            // module, after its run (module)
    static constexpr PexaMessageID kWardrobeDelete = 7014;     // wardrobe view (button)
    static constexpr PexaMessageID kWardrobeLeft = 7015;       // wardrobe view (button)
    static constexpr PexaMessageID kWardrobeRight = 7016;      // wardrobe view (button)
    static constexpr PexaMessageID kDrawerClicked = 7018;      // wardrobe view (view)
    static constexpr PexaMessageID kClickWhileStuck = 7019;    // shelves model, wardrobe view
    static constexpr PexaMessageID kTryOn = 7020;              // the CTowerItem to put on
    static constexpr PexaMessageID kTakeOffDrawer = 7021;      // the drawer index
    static constexpr PexaMessageID kLandedOnModel = 7022;      // model controller
    static constexpr PexaMessageID kPictureClicked = 7023;     // wardrobe view (view)
    static constexpr PexaMessageID kSwatchStuck = 7024;        // shelves model (model)
    static constexpr PexaMessageID kIntroArrows = 7025;        // module (none)
    static constexpr PexaMessageID kDrawerChanged = 7100;      // wardrobe model (model)
    static constexpr PexaMessageID kItemChanged = 7101;        // wardrobe model (model)
    static constexpr PexaMessageID kAddFlashButtons = 7110;    // controllers (set of buttons)
    static constexpr PexaMessageID kBlinkOver = 7111;          // module (module)
    static constexpr PexaMessageID kArrowsFlashed = 7112;      // wardrobe view
    static constexpr PexaMessageID kShelfClicked = 7199;       // shelves model (model)
    static constexpr PexaMessageID kBookClicked = 7300;        // tower view (animation)
    static constexpr PexaMessageID kSaveOutfit = 7301;         // model of the dressed model (button)
    static constexpr PexaMessageID kTurnRight = 7302;
    static constexpr PexaMessageID kTurnLeft = 7303;
    static constexpr PexaMessageID kMirror = 7304;
    static constexpr PexaMessageID kSavePicture = 7305;
    static constexpr PexaMessageID kGoToMirror = 7306;         // model controller (controller)
    static constexpr PexaMessageID kShowBook = 7320;           // module (module)
    static constexpr PexaMessageID kBookClosed = 7321;         // book controller (controller)
    static constexpr PexaMessageID kDressOn = 7350;            // model controller (controller)
    static constexpr PexaMessageID kDressOff = 7351;           // model controller (controller)
    static constexpr PexaMessageID kDragonflyClicked = 7400;   // tower view (animation)
    static constexpr PexaMessageID kPouchClicked = 7500;       // tower view (animation)
    static constexpr PexaMessageID kBookDelete = 7600;         // book view (button)
    static constexpr PexaMessageID kBookPrint = 7601;
    static constexpr PexaMessageID kBookClose = 7602;
    static constexpr PexaMessageID kBookLeft = 7603;
    static constexpr PexaMessageID kBookRight = 7604;
    static constexpr PexaMessageID kPortraitChanged = 7605;    // book model (model)
    static constexpr PexaMessageID kIntroDone = 7700;          // sequence player (player)
    static constexpr PexaMessageID kOutfitSaved = 7800;        // model controller (OutfitRecord*)
    static constexpr PexaMessageID kOutfitAdded = 7801;        // wardrobe model (model)
    static constexpr PexaMessageID kWardrobeFull = 7802;       // wardrobe model (model)
    static constexpr PexaMessageID kIntroWardrobe = 7910;      // module (module)
    static constexpr PexaMessageID kIntroShelves = 7911;       // module (module)
    static constexpr PexaMessageID kPictureTaken = 7930;       // model controller (none)
    static constexpr PexaMessageID kClosing = 7931;            // module, first in its destructor (none)
    static constexpr PexaMessageID kOutfitVoiceDone = 7940;    // delayed voice player (player)
    static constexpr PexaMessageID kPictureVoiceDone = 7941;   // delayed voice player (player)
    static constexpr PexaMessageID kExitSoundDone = 7950;      // delayed voice player (player)
    static constexpr PexaMessageID kPortraitDeleted = 7960;    // book model (model)
};
