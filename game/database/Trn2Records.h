// The in-memory records of the game database: plain values that own their texts. Queries append
// them to vectors that the caller owns, in the order the rows are read.
#pragma once

#include "game/database/DolLayerValue.h"

#include <cstdint>
#include <string>

struct SessionRecord {
    int32_t IDUser = 0;
    bool Internet = false;
    bool NewUser = false;
    std::string PrevModule;
};

struct PrincessRecord {
    int32_t IDPrincess = 0;
    std::string Name;
    std::string Prefix;
};

struct OutfitRecord {
    int32_t IDOutfit = 0;
    std::string RefThumb;
    DolLayerValue Top;
    DolLayerValue Gloves;
    DolLayerValue Belt;
    DolLayerValue HearRing;
    DolLayerValue Sleeve;
    DolLayerValue NeckLace;
    DolLayerValue Bracelet;
    DolLayerValue Accessory;
    DolLayerValue Wing;
    DolLayerValue Dresse;
    DolLayerValue Effect;
    DolLayerValue Wig;
    DolLayerValue Skirt;
};

// Indexes of the look values of a user.
enum LookIndex { kLookBody = 0, kLookHair = 1, kLookEyes = 2, kLookFace = 3 };

struct UserRecord {
    int32_t IDUser = 0;
    int32_t IDPrincess = 0;
    std::string RefImage;
    DolLayerValue Look[4];    // body, hair, eyes, face
    OutfitRecord WornOutfit;  // only IDOutfit is filled when a user is read
    std::string SnowGlobe;
    bool Generated = false;
};

struct PortraitRecord {
    int32_t IDPortrait = 0;
    std::string RefImage;
    std::string RefImageSS;
    std::string RefThumb;
};

struct ItemRecord {
    int32_t IDItem = 0;
    int32_t IDDolParam = 0;
    int32_t IDPrincess = 0;
    int32_t IDDolRef = 0;
    std::string RefItem;
    std::string RefPouch;
    std::string QTWorlds;
    std::string QTHint;
    bool Collected = false;
    bool InPouch = false;
    int32_t Special = 0;
    bool WarnSTCollect = false;
};

struct DolRefRecord {
    int32_t IDDolRef = 0;
    int32_t IDDolLayer = 0;
    int32_t IDDolParam = 0;
    std::string FrameCount;
    std::string RefThumb;
    std::string RefSupport;
    std::string Ref;  // the Ref column, joined with ",<Texture>" when the texture is not empty
    bool WarnSTCollect = false;
    bool IsNew = false;
    bool Default = false;
    std::string Texture;
    int32_t IDPrincess = 0;
    bool InPreview = false;
};

struct DolTextureRecord {
    int32_t IDDolTexture = 0;
    std::string RefThumb;
    std::string Ref;
    bool Coloriable = false;
    bool WarnSTCollect = false;
    bool InPreview = false;
};

struct DolColorRecord {
    int32_t IDDolColor = 0;
    std::string RefThumb;
    std::string Ref;
    int32_t R = 0;
    int32_t G = 0;
    int32_t B = 0;
    bool InPreview = false;
};

struct StarColorRecord {
    int32_t R = 0;
    int32_t G = 0;
    int32_t B = 0;
};

struct StarCollageRecord {
    int32_t IDCollage = 0;
    int32_t EventType = 0;
    std::string SprName;
    int32_t PosX = 0;
    int32_t PosY = 0;
    int32_t PosZ = 0;
    int32_t PercentSize = 0;
    int32_t SprID = 0;
    int32_t Extra1 = 0;  // travel with the record in memory, never stored
    int32_t Extra2 = 0;
    int32_t ulColorToChange = 0;
    int32_t ulColorAfter = 0;
};

struct FaceRecord {
    std::string Export9Left;
    std::string Export9Front;
    std::string Export9Right;
    std::string Export6Left;
    std::string Export6Front;
    std::string Export6Right;
    std::string ExportThumbail;
    int32_t Indexed = 0;
    int32_t IDFace = 0;
    bool Imported = false;
};

struct DownloadRecord {
    std::string Body1;
    std::string Body2;
    std::string Body3;
    std::string Body4;
    std::string Body5;
    std::string Body6;
    std::string PreviewFile;
    std::string ThumFile;
    bool Downloaded = false;
    bool Imported = false;
    bool WarnSTDownload = false;
};
