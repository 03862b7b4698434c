// What the sample data builder makes, as read from the text descriptions: resource databases
// with their pictures and sounds, databases (.vdb) with their screens and elements or tables
// of rows, loose pictures (cursors, icon) and font pictures. Every item remembers where it was described
// ("file:line:column") so that a fault in the data names its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleColour {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const SampleColour&) const = default;
};

// One picture: a shape drawn by a named routine in a size and colours, labelled with its name.
struct SamplePicture {
    std::string name;
    std::string shape = "rect";  // the drawing routine (SamplePainter)
    int32_t width = 0;
    int32_t height = 0;
    SampleColour fill{1, 1, 1, 1};
    bool hasFill2 = false;       // a vertical gradient from fill (top) to fill2 (bottom)
    SampleColour fill2;
    SampleColour outline{0, 0, 0, 1};
    double outlineWidth = 2;
    bool hasOutlineStripe = false;  // a button state's: a line along the outline's middle, half as wide
    SampleColour outlineStripe;
    SampleColour background{0, 0, 0, 0};  // outside the shape
    double turn = 0;             // degrees the shape is turned clockwise
    bool showLabel = true;
    std::string label;           // the text written on it; its name unless set
    bool hasLabelColour = false; // else black or white, whichever stands out on the fill
    SampleColour labelColour;
    double labelSize = 9;        // pixels
    std::string labelAt;         // "top": the lines start near the top edge; "below"/"above": on a plate under/over the shape
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;  // clear pixels kept round the drawing
    std::string where;
};

// One part of a sound: a tone, a chord, a row of notes, noise, or a spoken line.
struct SampleSoundPart {
    std::string kind;            // tone, chord, notes, noise, voice
    std::vector<double> frequencies;  // tone: one; chord: all at once; notes: one after another
    double sweepTo = 0;          // tone: glides to this frequency over its length (0: none)
    double durationMs = 0;       // tone, chord, noise: length; notes: length of each note
    std::string wave = "sine";   // sine, triangle, square, saw
    double attackMs = 5;
    double releaseMs = 30;
    double volume = 0.5;         // 0 to 1 of full scale
    double cutoff = 0;           // noise: low-pass corner in Hz (0: white)
    double tremolo = 0;          // Hz of a slow swell in loudness (0: none)
    double startMs = 0;          // where the part starts in the sound
    std::string text;            // voice: the sentence
    std::string voice;           // voice: the espeak-ng voice name
    int32_t pitch = 50;          // voice: 0 to 100
    int32_t speed = 150;         // voice: words per minute
    std::string where;
};

struct SampleSound {
    std::string name;
    std::vector<SampleSoundPart> parts;  // mixed together
    bool loop = false;           // the end runs seamlessly into the start (ambience)
    double lengthMs = 0;         // loops: the loop's length (0: the longest part's)
    std::string where;
};

// A resource database (.pxt) with its 'Canv' pictures and 'Wave' sounds.
struct SampleResourceFile {
    std::string path;            // game path, "Data\Area\AreaGI.pxt"
    std::vector<SamplePicture> pictures;
    std::vector<SampleSound> sounds;
    std::string where;
};

enum class SampleElementKind : int32_t { Image = 0, Animation = 1, Button = 2, Movie = 3, Text = 4 };

struct SampleFrame {
    int32_t sequence = 0;
    std::string image;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t delay = 0;           // hundredths of a second; 0 holds the frame
    bool pause = false;
    std::string sound;
    std::string label;
};

// One row of a screen's Sprites table and, by its kind, the row of its kind's table.
struct SampleElement {
    SampleElementKind kind = SampleElementKind::Image;
    std::string name;
    int32_t message = 0;
    int32_t x = 0, y = 0, z = 0;
    // button
    std::string up, down, rollover, disabled;
    // animation
    bool loop = false;
    std::vector<SampleFrame> frames;
    // text
    int32_t textWidth = 0, textHeight = 0;
    std::string text;
    std::string font = "default";
    bool editable = false;
    // movie
    std::string path;
    int32_t location = 80;
    int32_t altLocation = 0;
    std::string where;
};

struct SampleScreen {
    std::string name;
    std::vector<SampleElement> elements;
    std::string where;
};

enum class SampleColumnType { Long, ULong, Short, Text, Boolean };

struct SampleColumn {
    std::string name;
    SampleColumnType type = SampleColumnType::Text;
    bool operator==(const SampleColumn&) const = default;
};

// A value of a row: none (the column stays blank), a number (booleans as 0 or 1) or a text.
struct SampleValue {
    enum Kind { None, Number, Text } kind = None;
    int64_t number = 0;
    std::string text;
};

// A row as described, before the table's columns are known (they may be declared in another
// description file).
struct SampleRawValue {
    std::string column;
    SampleValue value;
    bool boolean = false;
    std::string where;
};

struct SampleRawRow {
    std::vector<SampleRawValue> values;
    std::string where;
};

// A table of a database: its columns (after the record id RecID, which the kit numbers 1, 2,
// ... in row order) and its rows, each with one value per column once the set is finished
// (SampleDescriptionReader::Finish); until then the rows wait in `raw`.
struct SampleTable {
    std::string name;
    std::vector<SampleColumn> columns;
    std::vector<std::vector<SampleValue>> rows;
    std::vector<SampleRawRow> raw;
    std::string where;
    std::string columnsWhere;  // where the columns were declared
};

// A database file (.vdb): a screen database with the screens it lists (its seven screen tables
// exist once any description gives it screens), and tables of rows such as the game
// database's.
struct SampleDatabaseFile {
    std::string path;
    bool hasScreens = false;
    std::vector<SampleScreen> screens;
    std::vector<SampleTable> tables;
    std::string where;
};

// A picture written as its own PNG file (cursors, the icon).
struct SampleLoosePicture {
    std::string path;
    SamplePicture picture;
};

// A movie file: labelled frames drawn with cairo (a colour going round the hue circle and a bar
// crossing the picture), and a tone as its sound when asked; or a sound alone.
struct SampleMovieFile {
    std::string path;
    std::string label;           // written on every frame; the file's name unless set
    int32_t width = 160;
    int32_t height = 120;
    int32_t fps = 10;
    int32_t frames = 20;         // 0: a movie of sound alone
    double toneHz = 0;           // 0: no sound
    int32_t soundMs = 1000;      // the length of a movie of sound alone
    std::string where;
};

// A plain file written as given (a settings file such as Internet.ini, a list page).
struct SampleTextFile {
    std::string path;
    std::string text;
    std::string where;
};

// A folder made in the game folder, empty unless other files go in it (where a parent puts a
// dress package).
struct SampleFolder {
    std::string path;
    std::string where;
};

// A font picture: 256 glyph cells one under the other, the cell of character code c (in the
// Windows Latin-1 code page) at rows c * cellHeight to c * cellHeight + cellHeight - 1.
struct SampleFontPicture {
    std::string path;
    std::string typeface = "DejaVuSans.ttf";
    int32_t cellWidth = 12;
    int32_t cellHeight = 10;
    double pixelSize = 8;
    int32_t baseline = 8;        // row of the baseline inside a cell
    SampleColour colour{0, 0, 0, 1};
    std::string where;
};

// Everything one or more description files ask for.
struct SampleDataSet {
    std::vector<SampleResourceFile> resources;
    std::vector<SampleDatabaseFile> databases;
    std::vector<SampleLoosePicture> pictures;
    std::vector<SampleFontPicture> fonts;
    std::vector<SampleMovieFile> movies;
    std::vector<SampleTextFile> texts;
    std::vector<SampleFolder> folders;
};
