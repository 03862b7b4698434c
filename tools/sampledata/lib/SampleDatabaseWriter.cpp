/*
 * Writes one described database through the database kit, into a part file that takes the final
 * name only once it is complete. Write first compares the elements that share a name, using the
 * text KindRow makes of each, then creates the tables and fills them inside one transaction.
 * Screen rows go through AddRow, whose returned record ids tie sprites to screens and frames to
 * animations; the declared tables go through Columns and AddValues. The kit is started only if it
 * is not already running, and a kit error is turned into a SampleDataError.
 */
#include "tools/sampledata/lib/SampleDatabaseWriter.h"

#include "tools/sampledata/lib/SampleDataError.h"

#include "platform/vdb/Vdb.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace {

constexpr uint32_t kKitCache = 1048576;

// Pointers borrowed from the VdbDatabase that created the tables; nothing here deletes them, and
// they are not to be used once it is closed.
struct Tables {
    VdbTable* screens;
    VdbTable* sprites;
    VdbTable* buttons;
    VdbTable* animations;
    VdbTable* frames;
    VdbTable* movies;
    VdbTable* textes;
};

// AddRow finds fields by these column names, so a name changed here must also change in AddKindRow
// or in Write.
Tables MakeTables(VdbDatabase& db)
{
    using T = VdbType;
    Tables t;
    t.screens = db.CreateTable("Screens", {{"ScreenName", T::String}});
    t.sprites = db.CreateTable("Sprites", {{"IDScreen", T::Long},
                                           {"ElementType", T::Long},
                                           {"ElementName", T::String},
                                           {"SprMsg", T::Long},
                                           {"PosX", T::Long},
                                           {"PosY", T::Long},
                                           {"PosZ", T::Long}});
    t.buttons = db.CreateTable("Buttons", {{"ElementName", T::String},
                                           {"UpImage", T::String},
                                           {"DwnImage", T::String},
                                           {"RllImage", T::String},
                                           {"DisImage", T::String}});
    t.animations = db.CreateTable("Animations", {{"ElementName", T::String}, {"Loop", T::Boolean}});
    t.frames = db.CreateTable("AnimDescriptions", {{"IDAnimation", T::Long},
                                                   {"Sequence", T::Long},
                                                   {"Frame", T::Long},
                                                   {"ImgRef", T::String},
                                                   {"OffSetX", T::Long},
                                                   {"OffSetY", T::Long},
                                                   {"Delay", T::Long},
                                                   {"Pause", T::Boolean},
                                                   {"SoundName", T::String},
                                                   {"Label", T::String}});
    t.movies = db.CreateTable("Movies", {{"ElementName", T::String},
                                         {"PathName", T::String},
                                         {"PathLocation", T::Short},
                                         {"AltPathLocation", T::Short}});
    t.textes = db.CreateTable("Textes", {{"ElementName", T::String},
                                         {"Width", T::Short},
                                         {"Height", T::Short},
                                         {"Texte", T::String},
                                         {"Police", T::String},
                                         {"Editable", T::Boolean}});
    return t;
}

// Adds one row: the values by field name, everything else null.
uint32_t AddRow(VdbTable* table, std::initializer_list<std::pair<const char*, VdbValue>> values)
{
    // Clears the values left from the row before, so that columns missing from the list do not
    // inherit them.
    table->Blank();
    for (const auto& [name, value] : values)
        table->FieldByName(name)->SetValue(value);
    table->Add();
    // Read after Add, when the new row has its id; other tables store this number to point back at
    // the row.
    return table->RecordId();
}

// What an element puts into its kind's table, to tell a second description of a name apart.
std::string KindRow(const SampleElement& e)
{
    // A looping animation with one frame of image IMG and delay 10 gives "1|1|0,IMG,0,0,10,0,,".
    // The leading kind keeps a button and an image of one name apart. Position and message are
    // left out because they belong to the Sprites row, so one element may stand at different
    // places on two screens. A new column in a kind's table needs its value added here too, or
    // differing descriptions would pass as equal.
    std::ostringstream s;
    s << int(e.kind) << '|';
    switch (e.kind) {
    case SampleElementKind::Button:
        s << e.up << '|' << e.down << '|' << e.rollover << '|' << e.disabled;
        break;
    case SampleElementKind::Animation:
        s << e.loop;
        for (const SampleFrame& f : e.frames)
            s << '|' << f.sequence << ',' << f.image << ',' << f.offsetX << ',' << f.offsetY << ',' << f.delay << ','
              << f.pause << ',' << f.sound << ',' << f.label;
        break;
    case SampleElementKind::Movie:
        s << e.path << '|' << e.location << '|' << e.altLocation;
        break;
    case SampleElementKind::Text:
        s << e.textWidth << '|' << e.textHeight << '|' << e.text << '|' << e.font << '|' << e.editable;
        break;
    case SampleElementKind::Image:
        break;
    }
    return s.str();
}

// Images have no table of their own: their Sprites row says everything, so nothing is added for
// them.
void AddKindRow(const Tables& t, const SampleElement& e)
{
    switch (e.kind) {
    case SampleElementKind::Image:
        break;
    case SampleElementKind::Button:
        AddRow(t.buttons, {{"ElementName", e.name}, {"UpImage", e.up}, {"DwnImage", e.down},
                           {"RllImage", e.rollover}, {"DisImage", e.disabled}});
        break;
    case SampleElementKind::Animation: {
        const uint32_t id = AddRow(t.animations, {{"ElementName", e.name}, {"Loop", e.loop}});
        // Counts frames separately for each sequence, starting at 0: frames described with
        // sequences 0, 0, 1, 0 get the numbers 0, 1, 0, 2. Sequences may therefore be interleaved
        // in the description.
        std::map<int32_t, int32_t> framesInSequence;
        for (const SampleFrame& f : e.frames)
            AddRow(t.frames, {{"IDAnimation", int32_t(id)}, {"Sequence", f.sequence},
                              {"Frame", framesInSequence[f.sequence]++}, {"ImgRef", f.image},
                              {"OffSetX", f.offsetX}, {"OffSetY", f.offsetY}, {"Delay", f.delay},
                              {"Pause", f.pause}, {"SoundName", f.sound}, {"Label", f.label}});
        break;
    }
    case SampleElementKind::Movie:
        AddRow(t.movies, {{"ElementName", e.name}, {"PathName", e.path}, {"PathLocation", e.location},
                          {"AltPathLocation", e.altLocation}});
        break;
    case SampleElementKind::Text:
        AddRow(t.textes, {{"ElementName", e.name}, {"Width", e.textWidth}, {"Height", e.textHeight},
                          {"Texte", e.text}, {"Police", e.font}, {"Editable", e.editable}});
        break;
    }
}

// Keeps the declared order and leaves out the record id column, which the kit supplies itself.
std::vector<VdbFieldDef> Columns(const SampleTable& table)
{
    std::vector<VdbFieldDef> fields;
    for (const SampleColumn& c : table.columns) {
        VdbType type = VdbType::String;
        switch (c.type) {
        case SampleColumnType::Long: type = VdbType::Long; break;
        case SampleColumnType::ULong: type = VdbType::ULong; break;
        case SampleColumnType::Short: type = VdbType::Short; break;
        case SampleColumnType::Text: type = VdbType::String; break;
        case SampleColumnType::Boolean: type = VdbType::Boolean; break;
        }
        fields.push_back({c.name, type});
    }
    return fields;
}

// Value i belongs to column i, so the table must be finished first and a row may not hold more
// values than there are columns.
void AddValues(VdbTable* table, const SampleTable& description, const std::vector<SampleValue>& row)
{
    table->Blank();
    for (size_t i = 0; i < row.size(); ++i) {
        // A value of kind None sets nothing and keeps the blank from above, which is different
        // from an empty text. Booleans arrive as the numbers 0 and 1.
        const SampleValue& v = row[i];
        VdbField* field = table->FieldByName(description.columns[i].name);
        if (v.kind == SampleValue::Text)
            field->SetValue(VdbValue(v.text));
        else if (v.kind == SampleValue::Number)
            field->SetValue(VdbValue(v.number));
    }
    table->Add();
}

}  // namespace

void SampleDatabaseWriter::Write(const SampleDatabaseFile& file, const std::string& posixPath)
{
    // Each name's row in its kind's table, and where it was first described.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    // Runs before any file is made, so a conflict leaves nothing behind. emplace keeps the first
    // entry for a name, and the error can thus point to both places.
    for (const SampleScreen& screen : file.screens)
        for (const SampleElement& e : screen.elements) {
            auto [it, added] = rows.emplace(e.name, std::make_pair(KindRow(e), e.where));
            if (!added && it->second.first != KindRow(e))
                throw SampleDataError(e.where, "the element " + e.name + " is described differently at " +
                                                   it->second.second + "; one screen file holds one description of a name");
        }

    // Remembers whether this call started the kit, so that it shuts down only what it started; a
    // caller that has the kit running keeps it, on success and on failure.
    const bool started = !VdbKit::IsStarted();
    if (started)
        VdbKit::Startup(kKitCache);
    // Building under another name means that a failed write leaves an earlier file at the final
    // path as it was.
    const std::string part = posixPath + ".part";
    try {
        {
            // The inner block ends the database object's life before Shutdown below. When an error
            // is thrown, unwinding destroys it before the handler runs, which gives the same
            // order.
            VdbDatabase db;
            db.Create(part);
            // Without screens the table pointers stay null, so hasScreens must be set whenever the
            // file lists any screen.
            const Tables t = file.hasScreens ? MakeTables(db) : Tables{};
            // Runs parallel to file.tables: others[n] is the table created for file.tables[n],
            // which the row loop further down relies on.
            std::vector<VdbTable*> others;
            for (const SampleTable& table : file.tables)
                others.push_back(db.CreateTable(table.name, Columns(table)));
            db.Execute("BEGIN");
            std::map<std::string, bool> written;
            for (const SampleScreen& screen : file.screens) {
                const uint32_t id = AddRow(t.screens, {{"ScreenName", screen.name}});
                for (const SampleElement& e : screen.elements) {
                    AddRow(t.sprites, {{"IDScreen", int32_t(id)}, {"ElementType", int32_t(e.kind)},
                                       {"ElementName", e.name}, {"SprMsg", e.message}, {"PosX", e.x},
                                       {"PosY", e.y}, {"PosZ", e.z}});
                    // The sprite row is added for each use, the kind's row only for the first. A
                    // button on two screens gives two Sprites rows and one Buttons row; the check
                    // at the top made sure that both descriptions agree.
                    if (!written[e.name]) {
                        written[e.name] = true;
                        AddKindRow(t, e);
                    }
                }
            }
            for (size_t n = 0; n < file.tables.size(); ++n)
                for (const std::vector<SampleValue>& row : file.tables[n].rows)
                    AddValues(others[n], file.tables[n], row);
            db.Execute("COMMIT");
            db.Close();
        }
        if (started)
            VdbKit::Shutdown();
    } catch (const VdbError& e) {
        if (started)
            VdbKit::Shutdown();
        // Removal gets its own error code, so a part file that is missing or stuck cannot hide the
        // kit's error.
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw SampleDataError(file.where, "the database kit cannot write " + posixPath + ": " + e.Message() +
                                              " (error " + std::to_string(e.Number()) + ")");
    }
    // Reached only after the commit and the close, so the final name never stands for a
    // half-filled database.
    std::error_code ec;
    std::filesystem::rename(part, posixPath, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw SampleDataError(file.where, "cannot write " + posixPath);
    }
}
