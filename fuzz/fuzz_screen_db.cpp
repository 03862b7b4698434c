// The screen builder reading a damaged screen database: the input describes the seven tables
// of a screen database (which of their columns exist, the type each is declared with, and rows
// of random values: nulls, numbers, texts, names that exist elsewhere in the database), which
// is then written as a real database file and built from, every screen of a few names. Any
// failure must come out as a PexaError; nothing may crash.
#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32_test.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The position of a column in its list is its bit in the drop mask of LLVMFuzzerTestOneInput, so a
// table may list at most 16 columns.
struct Table {
    const char* name;
    std::vector<const char*> columns;
};

const Table kTables[] = {
    {"Screens", {"ScreenName"}},
    {"Sprites", {"IDScreen", "ElementType", "ElementName", "SprMsg", "PosX", "PosY", "PosZ"}},
    {"Buttons", {"ElementName", "UpImage", "DwnImage", "RllImage", "DisImage"}},
    {"Animations", {"ElementName", "Loop"}},
    {"AnimDescriptions",
     {"IDAnimation", "Sequence", "Frame", "ImgRef", "OffSetX", "OffSetY", "Delay", "Pause", "SoundName", "Label"}},
    {"Movies", {"ElementName", "PathName", "PathLocation", "AltPathLocation"}},
    {"Textes", {"ElementName", "Width", "Height", "Texte", "Police", "Editable"}},
};

const char* const kTypes[] = {"INT32", "INT16", "UINT32", "TEXT", "BOOLEAN", ""};
// Names the rows may use, so that lookups find each other and the pictures.
const char* const kNames[] = {"S0", "S1", "PIC", "BTN", "ANIM", "", "NONE", "ScreenName", "x' OR 1=1"};

// Past the end of the input each read gives 0, so input of any length, even none, still describes
// a complete database and the loops that use it end.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    uint8_t Next() { return fPos < fSize ? fData[fPos++] : 0; }
    // The first byte becomes the highest: 00 00 01 02 gives 258.
    int32_t Next32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Next();
        return int32_t(v);
    }
    bool Empty() const { return fPos >= fSize; }

private:
    // Borrowed from the caller, so the reader must not outlive the input buffer.
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

// The first byte picks the kind and the kind decides how many more are taken: none for a null, one
// for a small number or a name, four for a full number. Once the input has run out the result is a
// null.
VdbValue RandomValue(Bytes& in)
{
    switch (in.Next() % 5) {
    case 0: return VdbValue();
    // The cast through int8_t keeps the sign, so byte 255 gives -1 and the range is -128 to 127.
    case 1: return VdbValue(int32_t(int8_t(in.Next())));
    case 2: return VdbValue(in.Next32());
    case 3: return VdbValue(kNames[in.Next() % std::size(kNames)]);
    default: {
        // One byte gives the length and that many bytes follow as they are, zero bytes included.
        std::string text(in.Next() % 300, '\0');
        for (char& c : text)
            c = char(in.Next());
        return VdbValue(text);
    }
    }
}

// Nothing inside the name is escaped; the callers pass only names from kTables, which hold no
// double quote.
std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

struct Setup {
    Setup()
    {
        // A named string is needed because mkdtemp writes the real folder name over the X
        // characters in place.
        std::string pattern = (std::filesystem::temp_directory_path() / "trn2-fuzz-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        Kernel32Test::SetDriveRoot('F', folder);
        VdbKit::Startup(1 << 20);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        LxPXTDatabase maker;
        maker.Create("F:\\Pictures.pxt", true);
        PexaDataBase* db = maker.GetDatabase(0);
        // These names also occur in kNames, so random rows can refer to pictures that exist, while
        // S1 or ANIM have none here.
        for (const char* name : {"PIC", "BTN", "S0"}) {
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
            canvas->SetSize(4, 4, nullptr);
            canvas->SetModified();
            canvas->PexaDBObject::Unlock();
        }
        db->SaveAll();
        // The file is saved and closed before it is opened again below for all later runs.
        maker.CloseAll(true);
        pictures.Open("F:\\Pictures.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    }
    std::string folder;
    LxPXTDatabase pictures;
};

}  // namespace

// Input is used in a fixed order: for each table the mask, one type per column, the row count and
// the values, then the bytes that steer the building.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > 4096)
        return 0;
    Bytes in(data, size);
    {
        // This scope ends the writer before the same file is opened for reading.
        VdbDatabase maker;
        maker.Create("F:\\Screen.vdb");
        maker.Execute("PRAGMA synchronous = OFF");  // a scratch file: no need to wait for the disc
        // One transaction holds all tables and rows, which spares a commit for each statement.
        maker.Execute("BEGIN");
        for (const Table& t : kTables) {
            // A set bit drops the column at that index: for Sprites, mask 5 removes IDScreen and
            // ElementName.
            const uint16_t dropped = uint16_t(in.Next() << 8 | in.Next());
            std::vector<const char*> kept;
            std::string sql = "CREATE TABLE " + Quote(t.name) + " (RecID INTEGER PRIMARY KEY";
            for (size_t c = 0; c < t.columns.size(); ++c) {
                // The type byte is taken even for a dropped column, so the mask does not shift the
                // types of the columns after it.
                const char* type = kTypes[in.Next() % std::size(kTypes)];
                if (dropped & (1u << c))
                    continue;
                kept.push_back(t.columns[c]);
                sql += ", " + Quote(t.columns[c]) + " " + type;
            }
            maker.Execute(sql + ")");
            const int rows = in.Next() % 12;
            for (int r = 0; r < rows; ++r) {
                // With every listed column dropped, the row holds only its RecID, and a column
                // list would be empty and invalid SQL.
                std::string insert = "INSERT INTO " + Quote(t.name) + " DEFAULT VALUES";
                VdbParams values;
                if (!kept.empty()) {
                    insert = "INSERT INTO " + Quote(t.name) + " (";
                    std::string marks;
                    for (size_t c = 0; c < kept.size(); ++c) {
                        insert += (c ? ", " : "") + Quote(kept[c]);
                        marks += c ? ", ?" : "?";
                        // Values are bound in the order of kept, one for each question mark, so a
                        // text with quotes such as the last of kNames stays data and cannot alter
                        // the statement.
                        values.push_back(RandomValue(in));
                    }
                    insert += ") VALUES (" + marks + ")";
                }
                maker.Execute(insert, values);
            }
        }
        maker.Execute("COMMIT");
    }
    try {
        LxVDKDatabase screens("F:\\Screen.vdb", kLxFullPath);
        LxDBInterface builder;
        builder.SetScreenDatabase(&screens);
        builder.SetResourceList(&setup.pictures);
        for (const char* name : {"S0", "S1", "ScreenName", ""}) {
            // Caught for each screen, so one that fails does not keep the next from being built
            // with the same builder.
            try {
                LxDlgUnknown dialog;
                // The signed remainder gives -2 to 2; byte 128 becomes -128 and then -2.
                builder.BuildScreen(&dialog, name, int16_t(int8_t(in.Next()) % 3));
                for (PexaElement* child : dialog.GetChildren())
                    child->Step(float(in.Next()) * 10.0f);  // animations take their first frames
                if (std::getenv("TRN2_FUZZ_VERBOSE"))
                    std::fprintf(stderr, "%s: %d elements\n", name, dialog.CountChildren());
            } catch (const PexaError& e) {
                if (std::getenv("TRN2_FUZZ_VERBOSE"))
                    std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
            }
        }
        // Builds a button and an animation directly by name, whether or not any screen row led to
        // them. A failing button skips the animation.
        try {
            LxButton button;
            builder.SetupButton(&button, "BTN", -1);
            LxAnimation anim;
            builder.SetupAnimation(&anim, "ANIM", -1);
            anim.Step(0.0f);
            anim.Step(1000.0f);
        } catch (const PexaError&) {
        }
    } catch (const PexaError&) {
    }
    return 0;
}
