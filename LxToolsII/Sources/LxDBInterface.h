// The screen builder of a module: it reads a screen's rows from the module's screen database
// and creates its elements in a dialog, taking every picture and sound by name from the
// module's list of resource databases. It holds both and owns neither; the module stores them
// once they are open.
//
// Screen-database schema (only these tables and columns are read; a missing column or one of
// another type is a PexaError of the cursor):
//   Screens          RecID, ScreenName
//   Sprites          IDScreen, ElementType (0 image, 1 animation, 2 button, 3 movie, 4 text),
//                    ElementName, SprMsg, PosX, PosY, PosZ
//   Buttons          ElementName, UpImage, DwnImage, RllImage, DisImage
//   Animations       ElementName, RecID, Loop
//   AnimDescriptions IDAnimation, Sequence, Frame, ImgRef, OffSetX, OffSetY, Delay (1/100 s,
//                    0 = the frame holds), Pause, SoundName, Label
//   Movies           ElementName, PathName, PathLocation, AltPathLocation
//   Textes           ElementName, Width, Height, Texte, Police, Editable
// Names reach SQL only as bound parameters; rows of a screen and frames of an animation are
// taken in RecID order. An element of Sprites at (PosX, PosY, PosZ) is placed at
// (PosX, PosY, -PosZ), its lower-left corner on that point.
#pragma once

#include <cstdint>
#include <string>

class LxAnimation;
class LxButton;
class LxDlgUnknown;
class LxImage;
class LxMovie;
class LxTexte;
class LxPXTDatabase;
class LxVDKDatabase;
class PexaCanvas;
class PexaSound;

class LxDBInterface {
public:
    LxDBInterface();
    LxDBInterface(const LxDBInterface&) = delete;
    LxDBInterface& operator=(const LxDBInterface&) = delete;
    // Closes nothing.
    ~LxDBInterface();

    void SetScreenDatabase(LxVDKDatabase* database) { fScreens = database; }
    void SetResourceList(LxPXTDatabase* list) { fResources = list; }
    LxVDKDatabase* GetScreenDatabase() const { return fScreens; }
    LxPXTDatabase* GetResourceList() const { return fResources; }

    // Creates one element per Sprites row of the screen in the dialog (which owns them) and
    // names the dialog after the screen; entryIndex picks the resource database pictures come
    // from (-1: all, in list order). False, and the dialog untouched, when the screen has no
    // Screens row. An element whose set-up finds nothing is still added and shows nothing.
    bool BuildScreen(LxDlgUnknown* dialog, const std::string& screenName, int16_t entryIndex);

    // The element's set-up from its table row; false when there is no row (or, for an image,
    // no picture) of that name.
    bool SetupImage(LxImage* image, const std::string& name, int16_t entryIndex);
    bool SetupButton(LxButton* button, const std::string& name, int16_t entryIndex);
    bool SetupAnimation(LxAnimation* animation, const std::string& name, int16_t entryIndex);
    // The movie's path from its row (at most 255 characters); every movie is looked for in the
    // search path, then the application folder, whatever the row's locations. Not opened here.
    bool SetupMovie(LxMovie* movie, const std::string& name, int16_t entryIndex);
    // The text element's box (Width, Height), text, font name and editable flag from its row
    // (texts at most 255 characters); it draws with the font "default" whatever the row names,
    // and shows no text until the screen sets one.
    bool SetupTexte(LxTexte* texte, const std::string& name, int16_t entryIndex);

    // The picture ('Canv') or sound ('Wave') of that name from the resource list, locked once
    // more for the caller, or none.
    PexaCanvas* GetCanvas(const std::string& name, int16_t entryIndex);
    PexaSound* GetSound(const std::string& name, int16_t entryIndex);

    // The toolkit's current screen builder, which a module may set while it runs.
    static LxDBInterface* GetCurrent();
    static void SetCurrent(LxDBInterface* builder);

    // Sequence indices of AnimDescriptions rows must stay below this.
    static constexpr int32_t kMaxSequences = 1024;

private:
    LxVDKDatabase* fScreens = nullptr;
    LxPXTDatabase* fResources = nullptr;
};
