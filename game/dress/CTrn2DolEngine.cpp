// The dressing engine.
#include "game/dress/CTrn2DolEngine.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "engine/World/Anim/PexaCanvasAnimFrame.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2VdkDbase.h"
#include "game/dress/CTrn2DolSprite.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <utility>

namespace {

// The look's values and the layers they go on.
constexpr int32_t kLookLayers[4] = {kDolBody, kDolHair, kDolHead, kDolFace};

// Ties a layer to its member in OutfitRecord, so that SetOutfit and GetOutfit can reach the
// thirteen garments in a loop through outfit.*slot.field.
struct Slot {
    int32_t layer;
    DolLayerValue OutfitRecord::*field;
};

// SetOutfit's order: a garment later in it can take off one set earlier through its mask.
const Slot kPutOnOrder[] = {
    {kDolTop, &OutfitRecord::Top},           {kDolSkirt, &OutfitRecord::Skirt},
    {kDolGloves, &OutfitRecord::Gloves},     {kDolSleeves, &OutfitRecord::Sleeve},
    {kDolWing, &OutfitRecord::Wing},         {kDolDresse, &OutfitRecord::Dresse},
    {kDolBelt, &OutfitRecord::Belt},         {kDolHearRings, &OutfitRecord::HearRing},
    {kDolNeckLace, &OutfitRecord::NeckLace}, {kDolBracelet, &OutfitRecord::Bracelet},
    {kDolAccessory, &OutfitRecord::Accessory}, {kDolWig, &OutfitRecord::Wig},
    {kDolEffect, &OutfitRecord::Effect},
};
// The first six set colour and texture only when they are given.
constexpr size_t kOptionalColourSlots = 6;

// GetOutfit's order. It must name the same garments as kPutOnOrder: one left out would keep its
// old value in the caller's record.
const Slot kTakeOffOrder[] = {
    {kDolBelt, &OutfitRecord::Belt},         {kDolHearRings, &OutfitRecord::HearRing},
    {kDolNeckLace, &OutfitRecord::NeckLace}, {kDolBracelet, &OutfitRecord::Bracelet},
    {kDolAccessory, &OutfitRecord::Accessory}, {kDolWig, &OutfitRecord::Wig},
    {kDolDresse, &OutfitRecord::Dresse},     {kDolWing, &OutfitRecord::Wing},
    {kDolTop, &OutfitRecord::Top},           {kDolSkirt, &OutfitRecord::Skirt},
    {kDolGloves, &OutfitRecord::Gloves},     {kDolSleeves, &OutfitRecord::Sleeve},
    {kDolEffect, &OutfitRecord::Effect},
};

const char kPlainTexture[] = "1111";

}  // namespace

// The position is the layer's id, since BuildDrawList passes the id as the entry index; reordering
// would send lookups to the wrong file. The face has no file of its own.
const char* const CTrn2DolEngine::kLayerFiles[kLayerFileCount] = {
    "Data\\Dol\\DolBody.pxt",      "Data\\Dol\\DolHead.pxt",     "Data\\Dol\\DolWing.pxt",
    "Data\\Dol\\DolDresse.pxt",    "Data\\Dol\\DolTop.pxt",      "Data\\Dol\\DolSkirt.pxt",
    "Data\\Dol\\DolGloves.pxt",    "Data\\Dol\\DolBelt.pxt",     "Data\\Dol\\DolHearRings.pxt",
    "Data\\Dol\\DolSleeves.pxt",   "Data\\Dol\\DolNeckLace.pxt", "Data\\Dol\\DolBracelet.pxt",
    "Data\\Dol\\DolAccessory.pxt", "Data\\Dol\\DolWig.pxt",      "Data\\Dol\\DolHair.pxt",
    "Data\\Dol\\DolEffect.pxt",
};

// Leaves fLayerList null, and DrawModel then writes text instead of pictures.
CTrn2DolEngine::CTrn2DolEngine() = default;

CTrn2DolEngine::CTrn2DolEngine(CTrn2VdkDbase& database)
{
    // Inside a constructor this runs this class's Init, even when a derived class overrides it.
    Init(database);
}

CTrn2DolEngine::~CTrn2DolEngine()
{
    fLayerList.reset();
}

// Fills the tables, then the layers, and only then dresses them, because the row loop empties Ref,
// Colour and Texture and would wipe a look set earlier.
void CTrn2DolEngine::Init(CTrn2VdkDbase& database)
{
    // The layer rows and their masks in one pass, in layer order: the mask of layer i is
    // entry i of the mask list.
    std::vector<DolLayerValue> rows;
    // Masks are appended below, so leftovers from an earlier Init would shift the indexes.
    fMasks.clear();
    {
        LxDBCursor c(&database, "SELECT * FROM T_DolLayer ORDER BY IDDolLayer", 1);
        c.First();
        const uint32_t count = c.RecordCount();
        for (uint32_t i = 0; i < count; ++i) {
            database.GetDolLayerFields(c, rows.emplace_back());
            database.GetDolLayerMask(c, fMasks.emplace_back());
            c.Next();
        }
    }

    std::vector<DolTextureRecord> textures;
    database.GetDolTextures(textures, true);
    // Appends to the same vector, so for a Ref in both results this second query decides
    // Coloriable.
    database.GetDolTextures(textures, false);
    for (const DolTextureRecord& t : textures)
        fTextures[t.Ref] = t.Coloriable;

    std::vector<DolColorRecord> colours;
    database.GetDefaultDolColors(colours);
    // Channels keep 16 bits, as a value above 255 brightens: 300 adds 45 to a pixel's channel,
    // while 200 takes 55 away.
    for (const DolColorRecord& c : colours)
        fColours[c.Ref] = DolRGB{uint16_t(c.R), uint16_t(c.G), uint16_t(c.B)};

    const int32_t n = int32_t(rows.size());
    for (int32_t view = kDolFront; view <= kDolRight; ++view)
        fDrawOrders[view].assign(size_t(n), 0);
    for (const DolLayerValue& row : rows) {
        // Such a row fills no layer, yet it counts in n and its mask keeps its place in fMasks.
        if (row.layer == kDolNoLayer)
            continue;
        // In view order, to match z[view - 1] below. All four are checked before use because they
        // index fDrawOrders directly: with 17 rows, 16 passes and 17 throws.
        const int32_t z[4] = {row.ZFront, row.ZLeft, row.ZBack, row.ZRight};
        for (int32_t slot : z)
            if (slot < 0 || slot >= n)
                throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                                "T_DolLayer: layer " + std::to_string(row.layer) + " has a Z value outside 0 to " +
                                    std::to_string(n - 1));
        DolLayerValue& v = Layer(row.layer);
        v.layer = row.layer;
        v.Name = row.Name;
        v.Type = row.Type;
        v.DefaultRef = row.DefaultRef;
        v.ZFront = row.ZFront;
        v.ZLeft = row.ZLeft;
        v.ZBack = row.ZBack;
        v.ZRight = row.ZRight;
        v.Ref.clear();
        v.Colour.clear();
        v.Texture.clear();
        // Turns Z values into a drawing order: a ZFront of 3 puts the layer in slot 3 of the front
        // view, over slots 0 to 2. If two rows share a Z value, the later one takes the slot.
        for (int32_t view = kDolFront; view <= kDolRight; ++view)
            fDrawOrders[view][size_t(z[view - 1])] = row.layer;
    }

    UserRecord user;
    database.GetCurrentUser(user);
    SetLook(user.Look);
    OutfitRecord outfit;
    database.GetCurrentOutfit(outfit);
    SetOutfit(outfit);
    SetValue(kDolNoLayer, 3, "1");
    SetValue(kDolNoLayer, 4, "1");
    SetValue(kDolNoLayer, 5, "1000");
    SetValue(kDolNoLayer, 6, "D");

    // Filled apart and installed only when all files are open, so a failed Open frees the partial
    // list and leaves fLayerList as it was.
    auto list = std::make_unique<LxPXTDatabase>();
    for (const char* file : kLayerFiles)
        list->Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget);
    fLayerList = std::move(list);
}

void CTrn2DolEngine::SetLook(const DolLayerValue (&look)[4])
{
    for (size_t i = 0; i < 4; ++i) {
        SetRef(kLookLayers[i], look[i].Ref);
        SetColour(kLookLayers[i], look[i].Colour);
    }
}

void CTrn2DolEngine::GetLook(DolLayerValue (&look)[4])
{
    for (size_t i = 0; i < 4; ++i) {
        look[i].Ref = GetRef(kLookLayers[i]);
        look[i].Colour = GetColour(kLookLayers[i]);
    }
}

void CTrn2DolEngine::SetOutfit(const OutfitRecord& outfit)
{
    for (size_t i = 0; i < std::size(kPutOnOrder); ++i) {
        const Slot& slot = kPutOnOrder[i];
        const DolLayerValue& v = outfit.*slot.field;
        // Top to Dresse, indexes 0 to 5, skip an empty colour or texture and keep what the layer
        // has after SetRef. From Belt, index 6, an empty value is passed on too, so moving a row
        // across that boundary changes how it is dressed.
        const bool always = i >= kOptionalColourSlots;
        SetRef(slot.layer, v.Ref);
        if (always || !v.Colour.empty())
            SetColour(slot.layer, v.Colour);
        if (always || !v.Texture.empty())
            SetTexture(slot.layer, v.Texture);
        if (slot.layer == kDolDresse)
            SetFrameCount(kDolDresse, v.FrameCount);
    }
}

void CTrn2DolEngine::GetOutfit(OutfitRecord& outfit)
{
    for (const Slot& slot : kTakeOffOrder) {
        DolLayerValue& v = outfit.*slot.field;
        v.Ref = GetRef(slot.layer);
        v.Colour = GetColour(slot.layer);
        v.Texture = GetTexture(slot.layer);
        if (slot.layer == kDolDresse)
            v.FrameCount = GetFrameCount(kDolDresse);
    }
}

// Tests the texture worn now, so the answer can change with SetTexture. Only the plain texture
// refuses; an empty one passes.
bool CTrn2DolEngine::CanColour(int32_t layer)
{
    switch (layer) {
    case kDolWing:
    case kDolTop:
    case kDolSkirt:
    case kDolGloves:
    case kDolSleeves:
    case kDolAccessory:
        return GetTexture(layer) != kPlainTexture;
    default:
        return false;
    }
}

bool CTrn2DolEngine::CanTexture(int32_t layer)
{
    switch (layer) {
    case kDolTop:
    case kDolSkirt:
    case kDolSleeves:
        return GetTexture(layer) != kPlainTexture;
    default:
        return false;
    }
}

void CTrn2DolEngine::BuildDrawList(LayerMap& layers, DolDrawList& list, LxPXTDatabase* layerList, int32_t mode,
                                   PexaDataBase* extraDatabase, int32_t view)
{
    list.clear();
    // Bottom layer first: Compose paints in this order and FindLayerAt searches it backwards. The
    // keys must already be built, as a layer with an empty key is left out.
    for (int32_t k : fDrawOrders[view]) {
        DolLayerValue& v = layers[k];
        if (v.key.empty())
            continue;
        if (mode != 0 && v.Type != mode && k != kDolTop && k != kDolSkirt)
            continue;
        DolDrawEntry& e = list.emplace_back();
        e.layer = k;
        e.Name = v.Name;
        e.key = v.key;
        e.layerList = layerList;
        // Face pictures are looked up in the head's file, so the face borrows its index.
        e.entryIndex = int16_t(k == kDolFace ? kDolHead : k);
        e.extraDatabase = extraDatabase;
        auto colour = fColours.find(v.Colour);
        if (colour != fColours.end())
            e.tint = colour->second;
    }
}

bool CTrn2DolEngine::DrawModel(PexaCanvas* canvas, int32_t mode, int32_t view, PexaDataBase* extraDatabase)
{
    // Drawing can change the dressed state. This comes before BuildAllKeys so that the keys are
    // built after Top and Skirt are set.
    if (CountGarments() == 0) {
        SetRef(kDolTop, std::string());
        SetRef(kDolSkirt, std::string());
    }
    BuildAllKeys(mode, view);
    DolDrawList list;
    BuildDrawList(fLayers, list, fLayerList.get(), mode == kDolLookDefaults ? 1 : mode, extraDatabase, view);
    canvas->SetSize(kModelWidth, kModelHeight, nullptr);
    Compose(canvas, list, fLayerList == nullptr);
    return true;
}

int32_t CTrn2DolEngine::LayerAt(int32_t view, int32_t x, int32_t y, PexaCanvas* composed, PexaDataBase* extraDatabase)
{
    if (x < 0 || y < 0 || x >= kModelWidth || y >= kModelHeight)
        return kDolNoLayer;
    // The keys left by the last DrawModel may be for another mode or view, so they are rebuilt;
    // the new ones stay in the layers afterwards.
    BuildAllKeys(kDolFull, view);
    DolDrawList list;
    BuildDrawList(fLayers, list, fLayerList.get(), 0, extraDatabase, view);
    const DolDrawEntry* found = FindLayerAt(list, x, y, composed);
    return found ? found->layer : kDolNoLayer;
}

bool CTrn2DolEngine::BuildModelAnimation(CTrn2DolSprite& sprite, int32_t mode, int32_t view, PexaDataBase* extraDatabase)
{
    sprite.Pause(true);
    sprite.SetFrameIndex(0, 0);
    sprite.SetFlags(sprite.GetFlags() | kPexaCanvasElementNoPick);
    // Frees the old frames before new ones are composed, so the two sets are not held together. A
    // full set of 50 canvases at 240 x 390 x 4 bytes takes 18,720,000 bytes.
    sprite.SetAnimation(nullptr);

    auto* description = new LxAnimationDescription;
    const std::string countText = GetFrameCount(kDolDresse);
    int32_t count = 1;
    // A text of "80" gives 50 frames; "0" or a text that is no number gives 1.
    if (!countText.empty())
        count = std::clamp(std::atoi(countText.c_str()), 1, kMaxDressFrames);
    try {
        for (int32_t n = 1; n <= count; ++n) {
            auto canvas = std::make_unique<PexaCanvas>();
            // Set before DrawModel, which builds the keys for this frame; the numbers start at 1.
            SetFrame(kDolDresse, std::to_string(n));
            DrawModel(canvas.get(), mode, view, extraDatabase);
            auto* frame = static_cast<PexaCanvasAnimFrame*>(description->NewFrame(0));
            frame->SetCanvas(canvas.release());
            frame->SetRate(5.0f);
        }
    } catch (...) {
        // The sprite's SetAnimation deletes the canvases of the description it replaces, so
        // installing the partial one and then removing it releases the finished frames.
        sprite.SetAnimation(description);  // frees what was composed
        sprite.SetAnimation(nullptr);
        throw;
    }

    sprite.SetAnimation(description);
    sprite.SetLoop(countText != "1");
    sprite.SetFrameIndex(0, 0);
    sprite.Pause(countText == "1");
    // Drops every flag, including the no-pick flag set at the start; after a throw that flag stays
    // on.
    sprite.SetFlags(0);
    return true;
}
