/*
 * Builds the elements of a screen from rows of the screen database and pictures and sounds of the
 * resource database. BuildScreen finds the screen by name, makes one element per sprite row, lets
 * the matching Setup method fill it, and adds it to the dialog. The Setup methods look up their
 * own table by element name; an image goes straight to the resources. Resource lookups return
 * locked objects, and each Setup method gives its lock back once the element has the object.
 * Database failures leave as PexaError.
 */
#include "LxToolsII/Sources/LxDBInterface.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxAnimationFrame.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxTexte.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include <memory>

namespace {

// The builder that GetCurrent returns. It is not owned; the destructor clears it only when it
// points to the builder being destroyed, so a replaced builder does not remove its successor.
LxDBInterface* gCurrent = nullptr;

// The look every built picture element shares: blended by its alpha, its lower-left corner
// on its position.
constexpr int32_t kSourceAlpha = 6;
constexpr int32_t kOneMinusSourceAlpha = 7;
constexpr uint32_t kBuiltFlags = 0x100 | 0x200;

// Runs a read of the screen database; a failure of the database kit becomes a PexaError, the
// one error the screens' construction lets pass.
template <typename Read>
auto Guarded(Read read) -> decltype(read())
{
    // Only VdbError is caught. A PexaError thrown inside, such as one from a typed field reader,
    // passes through with its own code and text.
    try {
        return read();
    } catch (const VdbError& e) {
        throw PexaError(kPexaErrCheckStringField, e.Number(), __FILE__, __LINE__, "DBERROR : " + e.Message());
    }
}

std::unique_ptr<LxDBCursor> Query(LxVDKDatabase* database, const std::string& sql, const VdbParams& params)
{
    // Checked first because the cursor constructor dereferences the pointer.
    if (!database)
        throw PexaError(kPexaErrNullPointer, 0, __FILE__, __LINE__, "DBERROR : no screen database");
    return Guarded([&] { return std::make_unique<LxDBCursor>(database, sql, 1, params); });
}

// Callers read the first record straight after this test, without calling Next. Loops therefore
// start with this test and call Next only after a row has been handled.
bool HasRows(const LxDBCursor& cursor)
{
    return cursor.RecordCount() > 0;
}

int32_t Long(LxDBCursor& cursor, const char* field)
{
    int32_t value = 0;
    cursor.GetLong(&value, field);
    return value;
}

std::string Text(LxDBCursor& cursor, const char* field)
{
    std::string value;
    cursor.GetString(value, field);
    return value;
}

int16_t Short(LxDBCursor& cursor, const char* field)
{
    int16_t value = 0;
    cursor.GetShort(&value, field);
    return value;
}

// A text column read into a buffer: at most 255 characters, always terminated.
std::string BufferText(LxDBCursor& cursor, const char* field)
{
    char buffer[256];
    cursor.GetStringBuffer(buffer, 255, field);
    // A text of 255 or more characters fills the first 255 bytes and gets no terminator from the
    // copy, so the last byte is set here. A text of 300 characters comes back as its first 255.
    buffer[255] = '\0';
    return buffer;
}

bool Boolean(LxDBCursor& cursor, const char* field)
{
    bool value = false;
    cursor.GetBoolean(&value, field);
    return value;
}

// The flags are added to those the element already has. With flags false they stay untouched, and
// only blending and alignment are set, as SetupAnimation needs.
void GiveBuiltLook(LxSprite* element, bool flags)
{
    if (flags)
        element->SetFlags(element->GetFlags() | kBuiltFlags);
    element->SetBlendFactors(kSourceAlpha, kOneMinusSourceAlpha);
    element->SetAlignment(kPexaAlignStart, kPexaAlignStart);
}

}  // namespace

LxDBInterface::LxDBInterface() = default;

LxDBInterface::~LxDBInterface()
{
    if (gCurrent == this)
        gCurrent = nullptr;
}

LxDBInterface* LxDBInterface::GetCurrent()
{
    return gCurrent;
}

void LxDBInterface::SetCurrent(LxDBInterface* builder)
{
    gCurrent = builder;
}

// Returns the picture locked, or null when there are no resources, no such entry, or an entry that
// is not a canvas. The caller must unlock it after handing it to the object that will keep it.
PexaCanvas* LxDBInterface::GetCanvas(const std::string& name, int16_t entryIndex)
{
    if (!fResources)
        return nullptr;
    PexaDBObject* object = fResources->FindByName(kPexaCanvasClassID, name, entryIndex);
    auto* canvas = dynamic_cast<PexaCanvas*>(object);
    // An object of another class was locked by the lookup too; since the caller gets null and
    // cannot release it, it is unlocked here.
    if (object && !canvas)
        object->Unlock();
    return canvas;
}

// Works like GetCanvas, for sounds: the result comes back locked and the caller unlocks it after
// passing it on.
PexaSound* LxDBInterface::GetSound(const std::string& name, int16_t entryIndex)
{
    if (!fResources)
        return nullptr;
    PexaDBObject* object = fResources->FindByName(kPexaSoundClassID, name, entryIndex);
    auto* sound = dynamic_cast<PexaSound*>(object);
    if (object && !sound)
        object->Unlock();
    return sound;
}

// Returns false, with the dialog untouched, when no screen has that name. A screen without sprites
// is still built and gives true. An exception partway leaves the elements already added in the
// dialog.
bool LxDBInterface::BuildScreen(LxDlgUnknown* dialog, const std::string& screenName, int16_t entryIndex)
{
    return Guarded([&] {
        // The inner block ends the first cursor before the sprites are queried; only the id
        // outlives it. If several screens share the name, the lowest RecID wins.
        uint32_t screenId = 0;
        {
            auto screens = Query(fScreens, "SELECT RecID FROM Screens WHERE ScreenName = ? ORDER BY RecID",
                                 {screenName});
            if (!HasRows(*screens))
                return false;
            dialog->SetElementName(screenName);
            screens->GetULong(&screenId, "RecID");
        }
        auto sprites = Query(fScreens, "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID",
                             {static_cast<int64_t>(screenId)});
        // Rows come in RecID order, so the elements are added to the dialog in that order.
        for (bool row = HasRows(*sprites); row; row = sprites->Next()) {
            // All columns are read before an element is made, so a bad column throws while there
            // is nothing to free.
            const int32_t kind = Long(*sprites, "ElementType");
            const std::string name = Text(*sprites, "ElementName");
            const int32_t message = Long(*sprites, "SprMsg");
            const int32_t x = Long(*sprites, "PosX");
            const int32_t y = Long(*sprites, "PosY");
            const int32_t z = Long(*sprites, "PosZ");
            LxSprite* element = nullptr;
            switch (kind) {
            case kLxElementImage: {
                // The unique_ptr deletes the element if its setup throws; release hands it on only
                // after setup returns. The setup result is not tested, so an element whose row or
                // picture is missing still joins the dialog, with its message and position. The
                // other kinds work the same way.
                auto image = std::make_unique<LxImage>();
                SetupImage(image.get(), name, entryIndex);
                element = image.release();
                break;
            }
            case kLxElementAnimation: {
                auto animation = std::make_unique<LxAnimation>();
                SetupAnimation(animation.get(), name, entryIndex);
                element = animation.release();
                break;
            }
            case kLxElementButton: {
                auto button = std::make_unique<LxButton>();
                SetupButton(button.get(), name, entryIndex);
                element = button.release();
                break;
            }
            case kLxElementMovie: {
                auto movie = std::make_unique<LxMovie>();
                SetupMovie(movie.get(), name, entryIndex);
                element = movie.release();
                break;
            }
            case kLxElementText: {
                auto texte = std::make_unique<LxTexte>();
                SetupTexte(texte.get(), name, entryIndex);
                element = texte.release();
                break;
            }
            default:
                break;  // a kind the builder does not make
            }
            // A row of an unknown kind is skipped and the remaining rows are still built.
            if (!element)
                continue;
            dialog->AddChild(element);
            element->SetMessageNumber(message);
            // The depth changes sign: PosZ 5 places the element at z -5.
            element->SetPosition(static_cast<float>(x), static_cast<float>(y), -static_cast<float>(z));
        }
        return true;
    });
}

// Returns false before touching the image when the picture is not found. Otherwise the element
// takes the picture's own size, one unit per pixel.
bool LxDBInterface::SetupImage(LxImage* image, const std::string& name, int16_t entryIndex)
{
    PexaCanvas* canvas = GetCanvas(name, entryIndex);
    if (!canvas)
        return false;
    image->SetElementName(name);
    GiveBuiltLook(image, true);
    image->SetCanvas(canvas);
    canvas->PexaDBObject::Unlock();  // the image holds its own lock now
    image->SetSize(static_cast<float>(canvas->GetWidth()), static_cast<float>(canvas->GetHeight()));
    return true;
}

// The button row names up to four pictures, one per state. An empty name for the down, rolled-over
// or disabled state reuses the up picture, while a name that cannot be found leaves that state
// without one.
bool LxDBInterface::SetupButton(LxButton* button, const std::string& name, int16_t entryIndex)
{
    return Guarded([&] {
        auto row = Query(fScreens, "SELECT * FROM Buttons WHERE ElementName = ? ORDER BY RecID", {name});
        if (!HasRows(*row))
            return false;
        // Every column is read before any picture is looked up, so a bad column leaves no
        // picture locked.
        const std::string names[4] = {Text(*row, "UpImage"), Text(*row, "DwnImage"), Text(*row, "RllImage"),
                                      Text(*row, "DisImage")};
        // The array is indexed by the button state constants, so the column order above must match
        // their values. The up picture stays locked through the loop, because later states may
        // receive it again.
        PexaCanvas* up = names[kLxButtonUp].empty() ? nullptr : GetCanvas(names[kLxButtonUp], entryIndex);
        button->SetStateCanvas(up, kLxButtonUp);
        for (int32_t state = kLxButtonDown; state <= kLxButtonDisabled; ++state) {
            const std::string& pictureName = names[state];
            PexaCanvas* canvas = pictureName.empty() ? nullptr : GetCanvas(pictureName, entryIndex);
            // With RllImage empty, that state gets the up picture and canvas is null, so nothing
            // is unlocked below; the up picture's lock is given back once, after the loop.
            button->SetStateCanvas(pictureName.empty() ? up : canvas, state);
            if (canvas)
                canvas->PexaDBObject::Unlock();
        }
        if (up)
            up->PexaDBObject::Unlock();
        button->SetElementName(name);
        GiveBuiltLook(button, true);
        return true;
    });
}

// Reads the animation row, then its frames in RecID order. False means there is no such row or it
// has no frames; the animation then has no description, as the old one is removed first.
bool LxDBInterface::SetupAnimation(LxAnimation* animation, const std::string& name, int16_t entryIndex)
{
    return Guarded([&] {
        animation->SetAnimation(nullptr);
        bool loop = false;
        uint32_t id = 0;
        {
            auto row = Query(fScreens, "SELECT RecID, Loop FROM Animations WHERE ElementName = ? ORDER BY RecID",
                             {name});
            if (!HasRows(*row))
                return false;
            row->GetBoolean(&loop, "Loop");
            row->GetULong(&id, "RecID");
        }
        auto frames = Query(fScreens, "SELECT * FROM AnimDescriptions WHERE IDAnimation = ? ORDER BY RecID",
                            {static_cast<int64_t>(id)});
        if (!HasRows(*frames))
            return false;
        auto* description = new LxAnimationDescription;
        animation->SetElementName(name);
        // The description is attached while still empty and filled afterwards, so if a later row
        // throws, it already belongs to the animation with the frames made so far.
        animation->SetAnimation(description);
        animation->SetSequence(0, true);
        animation->SetLoop(loop);
        animation->SetTimeBased(true);
        GiveBuiltLook(animation, false);
        for (bool more = true; more; more = frames->Next()) {
            const int32_t sequence = Long(*frames, "Sequence");
            Long(*frames, "Frame");  // present in every row; the row order places the frame
            // The sequence number comes from the data, so it is checked before NewFrame uses it;
            // valid values run from 0 to kMaxSequences - 1.
            if (sequence < 0 || sequence >= kMaxSequences)
                throw PexaError(kPexaErrOutOfRange, 0, __FILE__, __LINE__,
                                "DBERROR : Sequence out of range in animation " + name + ".\n");
            auto* frame = static_cast<LxAnimationFrame*>(description->NewFrame(sequence));
            // A frame whose picture is missing stays in the sequence without one, so its delay,
            // sound and label still count.
            if (PexaCanvas* canvas = GetCanvas(Text(*frames, "ImgRef"), entryIndex)) {
                frame->SetCanvas(canvas);
                canvas->PexaDBObject::Unlock();
            }
            // Each call sets one coordinate and passes the other back unchanged. With OffSetX 12
            // and OffSetY 30, the first call gives (12, old y) and the second (12, 30).
            frame->SetOffset(static_cast<float>(Long(*frames, "OffSetX")), frame->GetOffsetY(), 0.0f);
            frame->SetOffset(frame->GetOffsetX(), static_cast<float>(Long(*frames, "OffSetY")), 0.0f);
            const int32_t delay = Long(*frames, "Delay");
            // The rate is the reciprocal of the delay in hundredths: a delay of 10 gives 1 / 0.1 =
            // 10, a delay of 50 gives 2. Zero is kept apart to avoid dividing by zero and gives
            // rate 0.
            frame->SetRate(delay != 0 ? 1.0f / (static_cast<float>(delay) * 0.01f) : 0.0f);
            frame->SetPause(Boolean(*frames, "Pause"));
            const std::string soundName = Text(*frames, "SoundName");
            if (!soundName.empty()) {
                // Sounds are looked up with entry index -1, not with the entryIndex used for the
                // pictures. A sound that is not found leaves the frame silent.
                if (PexaSound* sound = GetSound(soundName, -1)) {
                    frame->SetSound(sound);
                    sound->UnlockObject();
                }
            }
            const std::string label = Text(*frames, "Label");
            if (!label.empty())
                frame->SetLabel(label);
        }
        return true;
    });
}

// Fills the movie from its row and returns false, changing nothing, when there is none. The path
// is cut to 255 characters. The entry index is not used, as no resource is looked up.
bool LxDBInterface::SetupMovie(LxMovie* movie, const std::string& name, int16_t)
{
    return Guarded([&] {
        auto row = Query(fScreens, "SELECT * FROM Movies WHERE ElementName = ? ORDER BY RecID", {name});
        if (!HasRows(*row))
            return false;
        const std::string path = BufferText(*row, "PathName");
        Short(*row, "PathLocation");  // present in every row; every movie uses the locations below
        Short(*row, "AltPathLocation");
        movie->SetElementKind(kLxElementMovie);
        movie->SetElementName(name);
        movie->fLocation = kLxSearchPath;
        movie->fAlternateLocation = kLxAppFolder;
        movie->SetPath(path.c_str());
        movie->fLoop = false;
        movie->SetAlignment(kPexaAlignStart, kPexaAlignStart);
        return true;
    });
}

// Copies the row into the text element and redraws it after each group of settings. The entry
// index is not used. Without a row it returns false and leaves the element as it was.
bool LxDBInterface::SetupTexte(LxTexte* texte, const std::string& name, int16_t)
{
    return Guarded([&] {
        auto row = Query(fScreens, "SELECT * FROM Textes WHERE ElementName = ? ORDER BY RecID", {name});
        if (!HasRows(*row))
            return false;
        texte->fWidth = Short(*row, "Width");
        texte->fHeight = Short(*row, "Height");
        texte->fInitialText = BufferText(*row, "Texte");
        texte->fFontName = BufferText(*row, "Police");
        texte->fEditable = Boolean(*row, "Editable");
        texte->SetElementKind(kLxElementText);
        texte->SetElementName(name);
        // The width column serves twice, as the box width here and as the maximum width below.
        texte->fBoxWidth = static_cast<int16_t>(texte->fWidth);
        texte->fBoxHeight = static_cast<int16_t>(texte->fHeight);
        texte->Redraw();
        texte->fMaxWidth = static_cast<int16_t>(texte->fWidth);
        texte->Redraw();
        texte->fAutoWidth = false;
        texte->Redraw();
        texte->fIdleTransparent = false;
        texte->Redraw();
        LxCApplication* application = LxCApplication::GetInstance();
        // The font is the one registered as "default"; the name from the Police column is only
        // stored in fFontName. Without an application the font is null.
        texte->fFont = application ? application->GetFont("default") : nullptr;
        texte->Redraw();
        texte->SetAlignment(kPexaAlignStart, kPexaAlignStart);
        texte->Redraw();
        return true;
    });
}
