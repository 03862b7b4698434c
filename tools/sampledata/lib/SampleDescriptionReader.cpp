/*
 * Turns TOML descriptions into the entries of a SampleDataSet and throws SampleDataError, with the
 * place of the fault, at the first thing that is wrong. ReadFile loads a file, ReadText parses it,
 * and ReadTable hands each kind of entry to its own reader. The readers go through Fields, which
 * remembers the keys asked for, so that Done can refuse the rest. Several descriptions may fill
 * one set, and entries for the same output file are merged. Finish therefore runs after the last
 * description, because a table's rows may be read before its columns; CheckReferences likewise
 * needs the whole set.
 */
#include "tools/sampledata/lib/SampleDescriptionReader.h"

#include "tools/sampledata/lib/SampleDataError.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

// Limits both sides of a picture and also each of its four margins.
constexpr int32_t kMaxPictureSide = 4096;
// Compared with std::string::size(), so the limit counts bytes and not letters.
constexpr size_t kMaxText = 255;  // the screen builder reads texts into 255-character buffers

std::string Where(const std::string& file, const toml::source_region& source)
{
    if (!source.begin)
        return file;
    return file + ":" + std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column);
}

// A table of a description, read key by key; keys that nobody read are faults (most often a
// misspelt key), reported by Done.
class Fields {
public:
    // The file name and the table are held by reference and must outlive this object. The
    // description of the table is copied, because callers build it as a temporary string.
    Fields(const std::string& file, const toml::table& table, std::string what)
        : fFile(file), fTable(table), fWhat(std::move(what))
    {
    }

    std::string Here() const { return Where(fFile, fTable.source()); }
    const std::string& File() const { return fFile; }
    const std::string& What() const { return fWhat; }

    // Points at the key's own value when the key is present, and at the whole table when it is
    // absent, so the same call serves for bad and for missing keys. It never returns, which is why
    // callers may use a pointer or a fallback straight after the check that calls it.
    [[noreturn]] void Fail(const std::string& key, const std::string& message) const
    {
        const toml::node* node = fTable.get(key);
        throw SampleDataError(node ? Where(fFile, node->source()) : Here(), fWhat + ": " + message);
    }

    // Asking counts as reading: the key is marked as known even when it is absent. A caller that
    // asks and then ignores the value hides the key from Done.
    bool Has(const std::string& key)
    {
        fUsed.insert(key);
        return fTable.contains(key);
    }

    // Marks the key like Has and returns null when it is absent. The typed readers below fetch
    // their values through this or Has, which keeps fUsed complete.
    const toml::node* Node(const std::string& key)
    {
        fUsed.insert(key);
        return fTable.get(key);
    }

    // Without a fallback the key is required. A fallback replaces a missing key but not one of the
    // wrong type: name = 5 fails even where a fallback is given.
    std::string String(const std::string& key, const std::optional<std::string>& fallback = std::nullopt)
    {
        const toml::node* node = Node(key);
        if (!node) {
            if (!fallback)
                Fail(key, "the key '" + key + "' is missing");
            return *fallback;
        }
        if (!node->is_string())
            Fail(key, "'" + key + "' must be a text");
        return std::string(node->as_string()->get());
    }

    // The range applies to values found in the description; a fallback is returned unchecked. A
    // caller can therefore use a fallback outside the range, and must itself make sure that it
    // makes sense.
    double Number(const std::string& key, std::optional<double> fallback, double low, double high)
    {
        const toml::node* node = Node(key);
        if (!node) {
            if (!fallback)
                Fail(key, "the key '" + key + "' is missing");
            return *fallback;
        }
        return NumberOf(*node, key, low, high);
    }

    // Takes the node instead of looking it up, so that Numbers can check the entries of a list,
    // which have no key of their own. Whole numbers are accepted and widened, so 3 and 3.0 read
    // the same.
    double NumberOf(const toml::node& node, const std::string& key, double low, double high) const
    {
        double value = 0;
        if (node.is_integer())
            value = double(node.as_integer()->get());
        else if (node.is_floating_point())
            value = node.as_floating_point()->get();
        else
            throw SampleDataError(Where(fFile, node.source()), fWhat + ": '" + key + "' must be a number");
        // Written as a negated "inside" test because TOML allows nan: every comparison with nan is
        // false, so nan is refused here, whereas "value < low || value > high" would let it
        // through.
        if (!(value >= low && value <= high)) {
            std::ostringstream range;
            range << fWhat << ": '" << key << "' is " << value << ", outside " << low << " to " << high;
            throw SampleDataError(Where(fFile, node.source()), range.str());
        }
        return value;
    }

    // The bounds given by the caller must lie within int32_t, since the result is narrowed after
    // the check. As with Number, the fallback is not checked against them.
    int32_t Integer(const std::string& key, std::optional<int64_t> fallback, int64_t low, int64_t high)
    {
        const toml::node* node = Node(key);
        if (!node) {
            if (!fallback)
                Fail(key, "the key '" + key + "' is missing");
            return int32_t(*fallback);
        }
        return IntegerOf(*node, key, low, high);
    }

    // Stricter than NumberOf: 3.0 is a floating-point value in TOML and is refused. The comparison
    // is made in 64 bits before narrowing, so a huge value is reported as out of range and does
    // not wrap round.
    int32_t IntegerOf(const toml::node& node, const std::string& key, int64_t low, int64_t high) const
    {
        if (!node.is_integer())
            throw SampleDataError(Where(fFile, node.source()), fWhat + ": '" + key + "' must be a whole number");
        const int64_t value = node.as_integer()->get();
        if (value < low || value > high)
            throw SampleDataError(Where(fFile, node.source()), fWhat + ": '" + key + "' is " + std::to_string(value) +
                                                                   ", outside " + std::to_string(low) + " to " +
                                                                   std::to_string(high));
        return int32_t(value);
    }

    // Has no required form: a missing key gives the fallback. The numbers 0 and 1 are not taken as
    // booleans.
    bool Boolean(const std::string& key, bool fallback)
    {
        const toml::node* node = Node(key);
        if (!node)
            return fallback;
        if (!node->is_boolean())
            Fail(key, "'" + key + "' must be true or false");
        return node->as_boolean()->get();
    }

    // "#rrggbb" or "#rrggbbaa".
    SampleColour Colour(const std::string& key, const SampleColour& fallback)
    {
        if (!Has(key))
            return fallback;
        return ColourOf(*fTable.get(key), key);
    }

    // Works on a node so that it can also read a button state, where the colour is the value of
    // the state's key. Each pair of digits becomes a share of 255.
    SampleColour ColourOf(const toml::node& node, const std::string& key) const
    {
        const std::string where = Where(fFile, node.source());
        if (!node.is_string())
            throw SampleDataError(where, fWhat + ": '" + key + "' must be a colour text such as \"#ff8800\"");
        const std::string text(node.as_string()->get());
        // The shape is checked in full before any conversion, because std::stoi throws its own
        // exceptions, without a place, on text that is not hexadecimal. The cast to uint8_t keeps
        // bytes above 127 from reaching isxdigit as negative values, which it does not allow.
        const bool shapeOk = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                             std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
        if (!shapeOk)
            throw SampleDataError(where, fWhat + ": '" + key + "' is \"" + text +
                                             "\", not a colour of the form \"#rrggbb\" or \"#rrggbbaa\"");
        // The pairs start at 1, 3, 5 and 7, after the '#'. "#ff8800" gives 255/255 = 1.0, 136/255
        // = about 0.533 and 0.0; with 7 characters there is no fourth pair, and the last value is
        // 1.0, while "#ff880080" gives 128/255 = about 0.502 there.
        auto channel = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
        return {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0};
    }

    // Null means that the key is absent, which callers treat in their own way: Numbers fails,
    // Tables returns an empty list. An empty list in the description is not null.
    const toml::array* Array(const std::string& key)
    {
        const toml::node* node = Node(key);
        if (!node)
            return nullptr;
        if (!node->is_array())
            Fail(key, "'" + key + "' must be a list");
        return node->as_array();
    }

    // A list of `least` to `most` numbers, each within low to high.
    std::vector<double> Numbers(const std::string& key, size_t least, size_t most, double low, double high)
    {
        const toml::array* array = Array(key);
        if (!array)
            Fail(key, "the key '" + key + "' is missing");
        // The length is checked before the entries, so callers can index the result up to `least`
        // without looking at its size; entries beyond that need a size check, as ReadElement does
        // for z.
        if (array->size() < least || array->size() > most)
            Fail(key, "'" + key + "' must list " +
                          (least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most)) +
                          " numbers");
        std::vector<double> values;
        for (const toml::node& n : *array)
            values.push_back(NumberOf(n, key, low, high));
        return values;
    }

    // Tables of an array of tables (inline or [[...]]); none when the key is absent.
    std::vector<const toml::table*> Tables(const std::string& key)
    {
        // The pointers lead into the parsed document and are valid as long as it is; ReadText
        // keeps the root table alive until all readers are finished.
        std::vector<const toml::table*> tables;
        const toml::array* array = Array(key);
        if (!array)
            return tables;
        for (const toml::node& n : *array) {
            if (!n.is_table())
                throw SampleDataError(Where(fFile, n.source()), fWhat + ": every entry of '" + key + "' must be a table");
            tables.push_back(n.as_table());
        }
        return tables;
    }

    // Call it after the last read of the table, since any key not yet asked for counts as unknown.
    // That also catches keys that exist but do not fit the case: a sound part of kind "chord"
    // never asks for "frequency", so giving it there is a fault.
    void Done() const
    {
        for (auto&& [key, node] : fTable)
            if (!fUsed.count(std::string(key.str())))
                throw SampleDataError(Where(fFile, node.source()), fWhat + ": unknown key '" + std::string(key.str()) + "'");
    }

private:
    // Both are references into what the caller holds; a Fields is meant to live on the stack of
    // the reader that made it.
    const std::string& fFile;
    const toml::table& fTable;
    // Starts each message of this table, as in "movie: 'fps' is 90, outside 1 to 60".
    std::string fWhat;
    // Filled by Has and Node, and compared with the table's own keys in Done.
    std::set<std::string> fUsed;
};

bool IsName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxText &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; });
}

// With required false, a missing key and an empty text both give an empty name, which callers take
// as "none". A name that is not empty must pass IsName in either case.
std::string Name(Fields& f, const std::string& key = "name", bool required = true)
{
    std::string name = f.String(key, required ? std::nullopt : std::optional<std::string>(""));
    if (!required && name.empty())
        return name;
    if (!IsName(name))
        f.Fail(key, "'" + key + "' is \"" + name + "\": a name is 1 to 255 letters, digits and underscores");
    return name;
}

// For texts with a length limit. The limit is in bytes: 128 letters of two bytes each in UTF-8
// make 256 and are refused. The fallback goes through the same check.
std::string Text(Fields& f, const std::string& key, const std::string& fallback)
{
    std::string text = f.String(key, fallback);
    if (text.size() > kMaxText)
        f.Fail(key, "'" + key + "' is longer than 255 bytes");
    return text;
}

// A game path: relative, backslashes between parts, each part letters, digits, '_', '-' or
// '.', never "." or ".."; the last part ends with one of the extensions given.
// A game path; with numbered, the "{n}" of a numbered row of files is allowed (checked as a digit).
std::string GamePath(Fields& f, const std::string& key, const std::vector<std::string>& extensions, bool numbered = false)
{
    const std::string given = f.String(key);
    // Only this copy is changed for the checks; the text as given is returned, with its "{n}"
    // still in place for the caller to fill in. "img\star{n}.png" is checked as "img\star1.png".
    // Just the first "{n}" is replaced, so a second one fails on its braces.
    std::string path = given;
    if (const size_t at = path.find("{n}"); numbered && at != std::string::npos)
        path = path.substr(0, at) + "1" + path.substr(at + 3);
    bool ok = !path.empty() && path.size() <= kMaxText && path.front() != '\\' && path.back() != '\\';
    std::string part;
    // Runs one step past the last character so that the end of the path closes the last part just
    // as a backslash does; the end is tested first, so path[i] is not looked at there. "a\..\b"
    // fails at its second backslash, where the part is "..", and "a\\b" (two backslashes in a row)
    // fails because the part between them is empty.
    for (size_t i = 0; ok && i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            ok = !part.empty() && part != "." && part != "..";
            part.clear();
        } else {
            // A character outside the set ends the loop. This is what keeps out drive letters and
            // forward slashes: "C:\x" stops at ':' and "a/b" at '/'.
            const char c = path[i];
            ok = std::isalnum(uint8_t(c)) || c == '_' || c == '-' || c == '.';
            part += c;
        }
    }
    if (!ok)
        f.Fail(key, "'" + key + "' is \"" + path +
                        "\": a game path is relative, with parts of letters, digits, '_', '-' and '.' between backslashes");
    if (!extensions.empty()) {
        std::string lower = path;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
        bool matched = false;
        std::string list;
        for (const std::string& e : extensions) {
            // The comparison ignores the case of the path but not of the extension, so callers
            // must give extensions in lower case. The path must be longer than the extension:
            // ".png" by itself is refused.
            matched = matched || (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0);
            list += (list.empty() ? "" : " or ") + e;
        }
        if (!matched)
            f.Fail(key, "'" + key + "' is \"" + path + "\", which does not end in " + list);
    }
    return given;
}

// The same output file however its path is spelt (the game finds files regardless of case).
std::string PathKey(std::string path)
{
    std::transform(path.begin(), path.end(), path.begin(), [](char c) { return c == '/' ? '\\' : char(std::tolower(uint8_t(c))); });
    return path;
}

// The keys of a picture, read into `p`; size and name as the caller says.
void ReadPictureLook(Fields& f, SamplePicture& p)
{
    p.shape = f.String("shape", p.shape);
    const std::vector<double> size = f.Numbers("size", 2, 2, 1, kMaxPictureSide);
    p.width = int32_t(size[0]);
    p.height = int32_t(size[1]);
    // Numbers gives doubles, so a fraction shows up as a difference after the conversion: 32.5
    // becomes 32 and is refused, while 32.0 is accepted.
    if (p.width != size[0] || p.height != size[1])
        f.Fail("size", "'size' must be whole pixels");
    p.fill = f.Colour("fill", p.fill);
    if (f.Has("fill2")) {
        p.hasFill2 = true;
        p.fill2 = f.Colour("fill2", p.fill);
    }
    p.outline = f.Colour("outline", p.outline);
    p.outlineWidth = f.Number("outline_width", p.outlineWidth, 0, 64);
    p.background = f.Colour("background", p.background);
    p.turn = f.Number("turn", p.turn, -3600, 3600);
    // The key takes two types, so its node is looked at directly. A boolean switches the label on
    // or off without giving a text; a text sets the label and leaves showLabel as it was.
    if (const toml::node* label = f.Node("label")) {
        if (label->is_boolean()) {
            p.showLabel = label->as_boolean()->get();
        } else if (label->is_string()) {
            p.label = std::string(label->as_string()->get());
        } else {
            f.Fail("label", "'label' must be a text, or false for no label");
        }
    }
    // The flag records that a colour was given, which the value alone could not tell when it
    // happens to equal the default.
    if (f.Has("label_colour")) {
        p.hasLabelColour = true;
        p.labelColour = f.Colour("label_colour", p.labelColour);
    }
    p.labelSize = f.Number("label_size", p.labelSize, 4, 64);
    if (f.Has("margin")) {
        // Clear pixels on each side (left, top, right, bottom): the shape and its label are
        // drawn in what is left, so a picture placed by its corner shows its drawing further in.
        const std::vector<double> m = f.Numbers("margin", 4, 4, 0, kMaxPictureSide);
        p.marginLeft = int32_t(m[0]);
        p.marginTop = int32_t(m[1]);
        p.marginRight = int32_t(m[2]);
        p.marginBottom = int32_t(m[3]);
        if (p.marginLeft != m[0] || p.marginTop != m[1] || p.marginRight != m[2] || p.marginBottom != m[3])
            f.Fail("margin", "'margin' must be whole pixels");
        // At least one pixel must remain each way. With a width of 64, margins of 30 and 33 leave
        // one pixel and pass, while 30 and 34 leave none and fail. The size has to be read before
        // this point.
        if (p.marginLeft + p.marginRight >= p.width || p.marginTop + p.marginBottom >= p.height)
            f.Fail("margin", "'margin' leaves nothing of the picture to draw in");
    }
    if (f.Has("label_at")) {
        p.labelAt = f.String("label_at");
        if (p.labelAt != "top" && p.labelAt != "below" && p.labelAt != "above")
            f.Fail("label_at", "'label_at' is \"top\", \"below\", \"above\", or left out");
    }
}

// The map holds each name with the place where it was first described, so that the message can
// point there. The names are compared exactly, including case.
void AddPicture(std::vector<SamplePicture>& pictures, std::map<std::string, std::string>& seen, SamplePicture p)
{
    auto [it, added] = seen.emplace(p.name, p.where);
    if (!added)
        throw SampleDataError(p.where, "the picture " + p.name + " is described twice in its file (first at " + it->second + ")");
    pictures.push_back(std::move(p));
}

// [[resources.picture]]: one picture, four button-state pictures (states) or a numbered row
// of frames (count). A state is its fill colour, or a table of its fill and the outline it
// draws in place of the picture's (outline, outline_width, outline_stripe): a chosen swatch
// keeps its colour and wears a ring.
void ReadResourcePicture(const std::string& file, const toml::table& table, SampleResourceFile& out,
                         std::map<std::string, std::string>& seen)
{
    Fields f(file, table, "picture");
    SamplePicture base;
    base.where = f.Here();
    // Read as a plain text and not through Name, because the name of a numbered row contains
    // "{n}", whose braces IsName refuses. Each of the three branches below checks the names that
    // it really makes.
    const std::string name = f.String("name");
    ReadPictureLook(f, base);
    const std::string fixedLabel = base.label;

    if (const toml::node* states = f.Node("states")) {
        if (!states->is_table())
            f.Fail("states", "'states' must be a table of the colours up, down, rollover and disabled");
        if (!IsName(name))
            f.Fail("name", "'name' is \"" + name + "\": a name is 1 to 255 letters, digits and underscores");
        Fields s(file, *states->as_table(), "button states of " + name);
        // ReadElement builds the same four suffixes when a button gives 'pictures', so the two
        // lists must stay in step. The name "OK" gives OK_UP_IMG, OK_DWN_IMG, OK_RLL_IMG and
        // OK_DIS_IMG.
        const std::pair<const char*, const char*> kinds[] = {
            {"up", "_UP_IMG"}, {"down", "_DWN_IMG"}, {"rollover", "_RLL_IMG"}, {"disabled", "_DIS_IMG"}};
        for (const auto& [state, suffix] : kinds) {
            // Each state starts from a fresh copy of the shared look, so what one state changes
            // does not reach the next. All four states are required, and a fifth key is refused by
            // s.Done.
            SamplePicture p = base;
            p.name = name + suffix;
            const toml::node* look = s.Node(state);
            if (!look)
                s.Fail(state, std::string("the state '") + state + "' is missing");
            // as_table gives null for anything but a table; ColourOf then reads the value as a
            // colour and fails on other types. In a table, 'fill' must be given, while the outline
            // keys fall back to those of the picture.
            if (const toml::table* own = look->as_table()) {
                Fields l(file, *own, std::string("the state '") + state + "' of " + name);
                if (!l.Has("fill"))
                    l.Fail("fill", "the key 'fill' is missing");
                p.fill = l.Colour("fill", p.fill);
                p.outline = l.Colour("outline", p.outline);
                p.outlineWidth = l.Number("outline_width", p.outlineWidth, 0, 64);
                if (l.Has("outline_stripe")) {
                    p.hasOutlineStripe = true;
                    p.outlineStripe = l.Colour("outline_stripe", p.outlineStripe);
                }
                l.Done();
            } else {
                p.fill = s.ColourOf(*look, state);
            }
            if (base.hasFill2)
                p.fill2 = p.fill;  // a state shows one colour
            p.hasFill2 = false;
            AddPicture(out.pictures, seen, p);
        }
        s.Done();
        f.Has("count");
        // Tested ahead of Done, so that the message explains the clash and does not merely call
        // the key unknown.
        if (table.contains("count"))
            f.Fail("count", "a picture has either 'states' or 'count'");
        f.Done();
        return;
    }

    if (f.Has("count")) {
        const int32_t count = f.Integer("count", std::nullopt, 1, 999);
        const double step = f.Number("turn_step", 0, -360, 360);
        const size_t at = name.find("{n}");
        if (at == std::string::npos)
            f.Fail("name", "a numbered row of pictures needs \"{n}\" in its name");
        // "STAR_{n}" with a count of 3 makes STAR_1, STAR_2 and STAR_3. The name is checked after
        // the number is in, since the pattern itself can never pass IsName.
        for (int32_t n = 1; n <= count; ++n) {
            SamplePicture p = base;
            p.name = name.substr(0, at) + std::to_string(n) + name.substr(at + 3);
            if (!IsName(p.name))
                f.Fail("name", "'name' makes \"" + p.name + "\": a name is 1 to 255 letters, digits and underscores");
            // The first picture keeps the turn of the description and each further one adds a
            // step: with turn 10 and turn_step 15, pictures 1, 2 and 3 are turned by 10, 25 and
            // 40.
            p.turn = base.turn + step * (n - 1);
            p.label = fixedLabel;
            AddPicture(out.pictures, seen, p);
        }
        f.Done();
        return;
    }
    f.Has("turn_step");
    // Reached without 'count', where the key would have no effect; it is refused with the reason.
    if (table.contains("turn_step"))
        f.Fail("turn_step", "'turn_step' belongs to a numbered row of pictures ('count')");
    if (!IsName(name))
        f.Fail("name", "'name' is \"" + name + "\": a name is 1 to 255 letters, digits and underscores");
    base.name = name;
    f.Done();
    AddPicture(out.pictures, seen, base);
}

// Reads the keys common to all kinds, then those of the part's own kind. A key of another kind is
// not asked for, so the caller's Done refuses it. The caller must call Done itself, because for a
// sound without 'parts' this Fields is the one of the whole sound.
void ReadSoundPart(Fields& f, SampleSoundPart& part)
{
    part.where = f.Here();
    part.kind = f.String("kind");
    static const std::set<std::string> kinds = {"tone", "chord", "notes", "noise", "voice"};
    if (!kinds.count(part.kind))
        f.Fail("kind", "'kind' is \"" + part.kind + "\"; a sound is a tone, chord, notes, noise or voice");
    constexpr double kLowest = 20, kHighest = 11000;  // below half the 22050 Hz sample rate
    part.startMs = f.Number("start", 0, 0, 600000);
    part.volume = f.Number("volume", part.kind == "voice" ? 1.0 : part.volume, 0, 1);
    part.attackMs = f.Number("attack", part.attackMs, 0, 60000);
    part.releaseMs = f.Number("release", part.releaseMs, 0, 60000);
    part.tremolo = f.Number("tremolo", 0, 0, 50);
    // A voice returns early: 'duration' and 'wave' are not read for it, and giving them is
    // therefore a fault. For the other kinds 'duration' is required.
    if (part.kind == "voice") {
        part.text = f.String("text");
        if (part.text.empty())
            f.Fail("text", "a voice needs a sentence to say");
        part.voice = f.String("voice", std::string("en+f4"));
        part.pitch = f.Integer("pitch", 50, 0, 100);
        part.speed = f.Integer("speed", 150, 80, 450);
        return;
    }
    part.durationMs = f.Number("duration", std::nullopt, 1, 600000);
    part.wave = f.String("wave", part.wave);
    if (part.wave != "sine" && part.wave != "triangle" && part.wave != "square" && part.wave != "saw")
        f.Fail("wave", "'wave' is \"" + part.wave + "\"; a wave is sine, triangle, square or saw");
    if (part.kind == "tone") {
        part.frequencies = {f.Number("frequency", std::nullopt, kLowest, kHighest)};
        // 0 is the value for "not given" and has to stay allowed, so the lower limit needs its own
        // check: 15 fails, while 0 and 20 pass.
        part.sweepTo = f.Number("sweep_to", 0, 0, kHighest);
        if (part.sweepTo != 0 && part.sweepTo < kLowest)
            f.Fail("sweep_to", "'sweep_to' is below 20 Hz");
    } else if (part.kind == "chord") {
        part.frequencies = f.Numbers("frequencies", 1, 16, kLowest, kHighest);
    } else if (part.kind == "notes") {
        part.frequencies = f.Numbers("notes", 1, 256, kLowest, kHighest);
    } else {
        part.cutoff = f.Number("cutoff", 0, 0, kHighest);
    }
}

void ReadSound(const std::string& file, const toml::table& table, SampleResourceFile& out,
               std::map<std::string, std::string>& seen)
{
    Fields f(file, table, "sound");
    SampleSound sound;
    sound.where = f.Here();
    sound.name = Name(f);
    sound.loop = f.Boolean("loop", false);
    sound.lengthMs = f.Number("length", 0, 0, 600000);
    // With 'parts', each entry is a part with its own Fields, and part keys such as 'kind'
    // directly in the sound are refused as unknown. Without it, the sound's table is also its
    // single part, and both are read from the same Fields before one Done.
    if (f.Has("parts")) {
        for (const toml::table* t : f.Tables("parts")) {
            Fields pf(file, *t, "part of sound " + sound.name);
            SampleSoundPart part;
            ReadSoundPart(pf, part);
            pf.Done();
            sound.parts.push_back(part);
        }
        if (sound.parts.empty())
            f.Fail("parts", "a sound needs at least one part");
    } else {
        SampleSoundPart part;
        ReadSoundPart(f, part);
        sound.parts.push_back(part);
    }
    f.Done();
    // Sounds have their own map, so a sound and a picture may share a name within one file. The
    // entry is added after Done, so a sound with an unknown key does not get into the set.
    auto [it, added] = seen.emplace(sound.name, sound.where);
    if (!added)
        throw SampleDataError(sound.where, "the sound " + sound.name + " is described twice in its file (first at " + it->second + ")");
    out.sounds.push_back(std::move(sound));
}

// Adds one frame to the element, in the order of the list. The image is required and the sound is
// not; whether either exists is left to CheckReferences, since the resource file may be described
// later.
void ReadFrame(const std::string& file, const toml::table& table, const std::string& owner, SampleElement& e)
{
    Fields f(file, table, "frame of " + owner);
    SampleFrame frame;
    frame.image = Name(f, "image");
    frame.sequence = f.Integer("sequence", 0, 0, 1000);
    if (f.Has("offset")) {
        const std::vector<double> o = f.Numbers("offset", 2, 2, -4096, 4096);
        frame.offsetX = int32_t(o[0]);
        frame.offsetY = int32_t(o[1]);
    }
    frame.delay = f.Integer("delay", 0, 0, 1000000);
    frame.pause = f.Boolean("pause", false);
    frame.sound = Name(f, "sound", false);
    frame.label = Text(f, "label", "");
    f.Done();
    e.frames.push_back(frame);
}

// The keys common to all kinds are read first, then those of the kind in the switch. Done at the
// end thus refuses keys of another kind, such as 'frames' on a button.
void ReadElement(const std::string& file, const toml::table& table, SampleScreen& screen)
{
    Fields f(file, table, "element");
    SampleElement e;
    e.where = f.Here();
    const std::string kind = f.String("kind");
    static const std::map<std::string, SampleElementKind> kinds = {
        {"image", SampleElementKind::Image}, {"animation", SampleElementKind::Animation},
        {"button", SampleElementKind::Button}, {"movie", SampleElementKind::Movie}, {"text", SampleElementKind::Text}};
    auto it = kinds.find(kind);
    if (it == kinds.end())
        f.Fail("kind", "'kind' is \"" + kind + "\"; an element is an image, animation, button, movie or text");
    e.kind = it->second;
    e.name = Name(f);
    e.message = f.Integer("message", 0, INT32_MIN, INT32_MAX);
    // Two or three numbers: [10, 20] gives z the value 0, [10, 20, 5] gives it 5.
    const std::vector<double> at = f.Numbers("position", 2, 3, -100000, 100000);
    e.x = int32_t(at[0]);
    e.y = int32_t(at[1]);
    e.z = at.size() > 2 ? int32_t(at[2]) : 0;

    switch (e.kind) {
    case SampleElementKind::Image:
        break;
    case SampleElementKind::Button: {
        const std::string set = Name(f, "pictures", false);
        // A state's own key wins over the set. With pictures = "OK" and down = "OK_HOT", up
        // becomes OK_UP_IMG and down becomes OK_HOT. With neither, or with an empty text for the
        // state, the name is empty and the state has no picture; 'up' is the one that may not be
        // empty.
        auto state = [&](const char* key, const char* suffix) {
            return f.Has(key) ? Name(f, key, false) : set.empty() ? std::string() : set + suffix;
        };
        e.up = state("up", "_UP_IMG");
        e.down = state("down", "_DWN_IMG");
        e.rollover = state("rollover", "_RLL_IMG");
        e.disabled = state("disabled", "_DIS_IMG");
        if (e.up.empty())
            f.Fail("pictures", "a button needs its pictures: 'pictures' (a set made with 'states') or 'up'");
        break;
    }
    case SampleElementKind::Animation:
        e.loop = f.Boolean("loop", false);
        for (const toml::table* t : f.Tables("frames"))
            ReadFrame(file, *t, e.name, e);
        if (e.frames.empty())
            f.Fail("frames", "an animation needs at least one frame ('frames')");
        break;
    case SampleElementKind::Text: {
        const std::vector<double> size = f.Numbers("size", 2, 2, 1, 32767);
        e.textWidth = int32_t(size[0]);
        e.textHeight = int32_t(size[1]);
        e.text = Text(f, "text", "");
        e.font = Text(f, "font", "default");
        e.editable = f.Boolean("editable", false);
        break;
    }
    case SampleElementKind::Movie:
        // No extensions are given, so any ending is accepted, unlike the movie files in ReadMovie,
        // which must end in ".mov".
        e.path = GamePath(f, "path", {});
        e.location = f.Integer("location", 80, INT16_MIN, INT16_MAX);
        e.altLocation = f.Integer("alt_location", 0, INT16_MIN, INT16_MAX);
        break;
    }
    f.Done();
    screen.elements.push_back(std::move(e));
}

// Finds the entry of an output file or adds one, so several descriptions can add to the same file.
// The spelling and place of the first description are kept. The reference points into the vector
// and is valid until the vector grows, so callers must not add another file while they use it.
template <typename T>
T& FileFor(std::vector<T>& files, const std::string& path, const std::string& where)
{
    for (T& file : files)
        if (PathKey(file.path) == PathKey(path))
            return file;
    files.push_back(T{});
    files.back().path = path;
    files.back().where = where;
    return files.back();
}

void ReadResources(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "resource file");
    const std::string path = GamePath(f, "file", {".pxt"});
    SampleResourceFile& out = FileFor(set.resources, path, f.Here());
    // Filled from what the file already holds, so a name is also caught as a duplicate when the
    // earlier picture or sound came from another entry or another description. The check is per
    // output file: two resource files may use the same name.
    std::map<std::string, std::string> pictures, sounds;
    for (const SamplePicture& p : out.pictures)
        pictures.emplace(p.name, p.where);
    for (const SampleSound& s : out.sounds)
        sounds.emplace(s.name, s.where);
    for (const toml::table* t : f.Tables("picture"))
        ReadResourcePicture(file, *t, out, pictures);
    for (const toml::table* t : f.Tables("sound"))
        ReadSound(file, *t, out, sounds);
    f.Done();
}

void ReadScreens(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "screen file");
    const std::string path = GamePath(f, "file", {".vdb"});
    SampleDatabaseFile& out = FileFor(set.databases, path, f.Here());
    // Set even when the list of screens is empty, so the file is marked by the entry itself and
    // not by what it contains.
    out.hasScreens = true;
    for (const toml::table* t : f.Tables("screen")) {
        Fields sf(file, *t, "screen");
        SampleScreen screen;
        screen.where = sf.Here();
        screen.name = Name(sf);
        for (const SampleScreen& other : out.screens)
            if (other.name == screen.name)
                throw SampleDataError(screen.where, "the screen " + screen.name + " is described twice in " + path +
                                                        " (first at " + other.where + ")");
        for (const toml::table* e : sf.Tables("element"))
            ReadElement(file, *e, screen);
        sf.Done();
        out.screens.push_back(std::move(screen));
    }
    f.Done();
}

// The text is compared exactly: "Long" or "long " is not a type. The key is passed along so that
// the message points at the 'columns' list.
SampleColumnType ColumnType(const Fields& f, const std::string& key, const std::string& column, const std::string& type)
{
    static const std::map<std::string, SampleColumnType> types = {
        {"long", SampleColumnType::Long}, {"ulong", SampleColumnType::ULong}, {"short", SampleColumnType::Short},
        {"text", SampleColumnType::Text}, {"boolean", SampleColumnType::Boolean}};
    auto it = types.find(type);
    if (it == types.end())
        f.Fail(key, "the column " + column + " has the type \"" + type + "\"; a column is long, ulong, short, text or boolean");
    return it->second;
}

// [[tables]]: file, name, columns = ["Name:type", ...] (given once per table), rows = [{...}].
void ReadTableRows(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    // Reads columns and rows without matching them to each other. The rows may come in one
    // description and the columns in another, in either order, so values are kept as raw rows with
    // their places, and Finish checks them.
    Fields f(file, table, "table");
    const std::string path = GamePath(f, "file", {".vdb"});
    const std::string name = Name(f);
    SampleDatabaseFile& out = FileFor(set.databases, path, f.Here());
    static const std::set<std::string> screenTables = {"Screens", "Sprites", "Buttons", "Animations",
                                                       "AnimDescriptions", "Movies", "Textes"};
    if (screenTables.count(name))
        f.Fail("name", "the table " + name + " is a screen table; describe screens with [[screens]]");

    std::vector<SampleColumn> columns;
    if (const toml::array* list = f.Array("columns")) {
        std::set<std::string> seen;
        for (const toml::node& n : *list) {
            const std::string where = Where(file, n.source());
            if (!n.is_string())
                throw SampleDataError(where, "table: every column is a text \"Name:type\"");
            const std::string text(n.as_string()->get());
            // When there is no colon, substr takes the whole text as the name, and the test for
            // npos refuses it. "Price:long" gives the name Price and the type long; with "A:b:c"
            // the type is "b:c", which ColumnType refuses.
            const size_t colon = text.find(':');
            SampleColumn column;
            column.name = text.substr(0, colon);
            if (colon == std::string::npos || !IsName(column.name) || column.name == "RecID")
                throw SampleDataError(where, "table: the column \"" + text +
                                                 "\" is not \"Name:type\" with a name of letters, digits and underscores (RecID is the kit's own)");
            if (!seen.insert(column.name).second)
                throw SampleDataError(where, "table: the column " + column.name + " is given twice");
            column.type = ColumnType(f, "columns", column.name, text.substr(colon + 1));
            columns.push_back(column);
        }
    }
    // Points into out.tables, so no table may be added to the file between here and the last use
    // below.
    SampleTable* target = nullptr;
    for (SampleTable& t : out.tables)
        if (t.name == name)
            target = &t;
    if (!target) {
        out.tables.push_back(SampleTable{});
        target = &out.tables.back();
        target->name = name;
        target->where = f.Here();
    }
    // Leaving out 'columns' and giving an empty list mean the same: the columns known so far stay.
    // Given again, they must equal the known ones in the same order, because Finish places the
    // values by column position.
    if (!columns.empty()) {
        if (!target->columns.empty() && columns != target->columns)
            f.Fail("columns", "the columns of " + name + " differ from those given at " + target->columnsWhere);
        target->columns = columns;
        target->columnsWhere = f.Here();
    }

    for (const toml::table* row : f.Tables("rows")) {
        SampleRawRow raw;
        raw.where = Where(file, row->source());
        for (auto&& [key, node] : *row) {
            SampleRawValue v;
            v.column = std::string(key.str());
            v.where = Where(file, node.source());
            if (node.is_string()) {
                v.value.kind = SampleValue::Text;
                v.value.text = std::string(node.as_string()->get());
            } else if (node.is_integer()) {
                v.value.kind = SampleValue::Number;
                v.value.number = node.as_integer()->get();
            } else if (node.is_boolean()) {
                // A boolean is stored as 1 or 0, and the flag keeps it apart from a written
                // number, so that Finish can refuse 1 in a boolean column and true in a number
                // column.
                v.value.kind = SampleValue::Number;
                v.value.number = node.as_boolean()->get() ? 1 : 0;
                v.boolean = true;
            } else {
                throw SampleDataError(v.where, "row of " + name + ": '" + v.column + "' must be a text, a whole number or true or false");
            }
            raw.values.push_back(std::move(v));
        }
        target->raw.push_back(std::move(raw));
    }
    f.Done();
}

// [[pictures]]: one PNG file, or with 'count' a numbered row of them ("{n}" in the file name
// becomes 1, 2, ... count).
void ReadLoosePicture(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "picture file");
    const std::string pattern = GamePath(f, "file", {".png"}, true);
    const int32_t count = f.Integer("count", 0, 0, 1000);
    // The mark and the count must come together. A count of 0, which is also the fallback, means a
    // single file.
    const size_t mark = pattern.find("{n}");
    if (count > 0 && mark == std::string::npos)
        f.Fail("file", "a numbered row of picture files needs \"{n}\" in its file name");
    if (count == 0 && mark != std::string::npos)
        f.Fail("file", "\"{n}\" belongs to a numbered row of picture files ('count')");
    SamplePicture look;
    look.where = f.Here();
    ReadPictureLook(f, look);
    f.Done();
    // One pass for a single file (n from 0 to 0), otherwise n from 1 to count. "ui\star{n}.png"
    // with a count of 2 makes ui\star1.png and ui\star2.png, all with the same look and place.
    for (int32_t n = count > 0 ? 1 : 0; n <= count; ++n) {
        SampleLoosePicture out;
        out.path = count > 0 ? pattern.substr(0, mark) + std::to_string(n) + pattern.substr(mark + 3) : pattern;
        // Files made by numbered rows are compared as well: a row that makes ui\star2.png clashes
        // with a single "UI\Star2.png".
        for (const SampleLoosePicture& other : set.pictures)
            if (PathKey(other.path) == PathKey(out.path))
                throw SampleDataError(look.where, "the picture file " + out.path + " is described twice (first at " +
                                                      other.picture.where + ")");
        out.picture = look;
        // The picture's name is the last part of the path without its ending: "ui\star2.png" gives
        // "star2". Taking off 4 characters relies on GamePath having made sure that the path ends
        // in ".png".
        const size_t slash = out.path.rfind('\\');
        out.picture.name = out.path.substr(slash == std::string::npos ? 0 : slash + 1);
        out.picture.name = out.picture.name.substr(0, out.picture.name.size() - 4);
        set.pictures.push_back(std::move(out));
    }
}

void ReadFont(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "font picture");
    SampleFontPicture font;
    font.where = f.Here();
    font.path = GamePath(f, "file", {".png"});
    font.typeface = f.String("typeface", font.typeface);
    font.cellWidth = f.Integer("cell_width", font.cellWidth, 1, 256);
    font.cellHeight = f.Integer("cell_height", font.cellHeight, 1, 64);
    font.pixelSize = f.Number("pixel_size", font.pixelSize, 1, 64);
    // The cell height is the upper limit of the baseline, so it must be read first: with
    // cell_height = 20, a baseline of 20 passes and 21 fails.
    font.baseline = f.Integer("baseline", font.baseline, 0, font.cellHeight);
    font.colour = f.Colour("colour", font.colour);
    f.Done();
    for (const SampleFontPicture& other : set.fonts)
        if (PathKey(other.path) == PathKey(font.path))
            throw SampleDataError(font.where, "the font picture " + font.path + " is described twice (first at " + other.where + ")");
    set.fonts.push_back(font);
}

void ReadMovie(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "movie");
    SampleMovieFile movie;
    movie.where = f.Here();
    movie.path = GamePath(f, "file", {".mov"});
    const size_t slash = movie.path.rfind('\\');
    // Without a label, the last part of the path is used: "mov\intro.mov" gives "intro.mov". It
    // always fits the text limit, because the path itself is held to the same length.
    movie.label = Text(f, "label", movie.path.substr(slash == std::string::npos ? 0 : slash + 1));
    if (f.Has("size")) {
        const std::vector<double> size = f.Numbers("size", 2, 2, 2, 1024);
        movie.width = int32_t(size[0]);
        movie.height = int32_t(size[1]);
        // Catches fractions as well as odd sizes: 320.5 differs from its whole part 320, and 321
        // leaves a remainder.
        if (movie.width != size[0] || movie.height != size[1] || movie.width % 2 || movie.height % 2)
            f.Fail("size", "a movie's 'size' is an even number of pixels each way");
    }
    movie.fps = f.Integer("fps", movie.fps, 1, 60);
    movie.frames = f.Integer("frames", movie.frames, 0, 3000);
    movie.toneHz = f.Number("tone", 0, 0, 11000);
    movie.soundMs = f.Integer("sound_length", movie.soundMs, 1, 600000);
    // Zero frames are allowed when there is a tone, which makes a movie of sound alone.
    if (movie.frames == 0 && movie.toneHz == 0)
        f.Fail("frames", "a movie needs frames or a sound ('tone')");
    f.Done();
    for (const SampleMovieFile& other : set.movies)
        if (PathKey(other.path) == PathKey(movie.path))
            throw SampleDataError(movie.where, "the movie " + movie.path + " is described twice (first at " + other.where + ")");
    set.movies.push_back(movie);
}

void ReadTextFile(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "text file");
    SampleTextFile text;
    text.where = f.Here();
    text.path = GamePath(f, "file", {});
    // Read with String and not Text, so the 255-byte limit does not apply, and an empty text is
    // accepted as long as the key is there.
    text.text = f.String("text");
    f.Done();
    for (const SampleTextFile& other : set.texts)
        if (PathKey(other.path) == PathKey(text.path))
            throw SampleDataError(text.where, "the file " + text.path + " is described twice (first at " + other.where + ")");
    set.texts.push_back(text);
}

void ReadFolder(const std::string& file, const toml::table& table, SampleDataSet& set)
{
    Fields f(file, table, "folder");
    SampleFolder folder;
    folder.where = f.Here();
    // The path is under the key 'folder' here, while the other entries use 'file'. No ending is
    // asked for.
    folder.path = GamePath(f, "folder", {});
    f.Done();
    for (const SampleFolder& other : set.folders)
        if (PathKey(other.path) == PathKey(folder.path))
            throw SampleDataError(folder.where, "the folder " + folder.path + " is described twice (first at " + other.where + ")");
    set.folders.push_back(folder);
}

// Asks for each kind of entry in turn, so a misspelt heading such as [[screen]] instead of
// [[screens]] is left over and refused by Done. That happens after the other entries have been
// read into the set.
void ReadTable(const std::string& file, const toml::table& root, SampleDataSet& set)
{
    Fields f(file, root, "description");
    for (const toml::table* t : f.Tables("resources"))
        ReadResources(file, *t, set);
    for (const toml::table* t : f.Tables("screens"))
        ReadScreens(file, *t, set);
    for (const toml::table* t : f.Tables("tables"))
        ReadTableRows(file, *t, set);
    for (const toml::table* t : f.Tables("pictures"))
        ReadLoosePicture(file, *t, set);
    for (const toml::table* t : f.Tables("fonts"))
        ReadFont(file, *t, set);
    for (const toml::table* t : f.Tables("movies"))
        ReadMovie(file, *t, set);
    for (const toml::table* t : f.Tables("texts"))
        ReadTextFile(file, *t, set);
    for (const toml::table* t : f.Tables("folders"))
        ReadFolder(file, *t, set);
    f.Done();
}

}  // namespace

// Reads one description into `set`, adding to what is there. The name serves for the places in
// messages and is not opened as a file. When a fault is found, the entries read before it stay in
// the set.
void SampleDescriptionReader::ReadText(const std::string& text, const std::string& name, SampleDataSet& set)
{
    toml::table root;
    // Syntax faults come from the parser as its own exception; they are turned into
    // SampleDataError so that callers have one kind to handle.
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        throw SampleDataError(Where(name, e.source()), std::string(e.description()));
    }
    ReadTable(name, root, set);
}

void SampleDescriptionReader::ReadFile(const std::string& path, SampleDataSet& set)
{
    // Opened as binary so that the bytes, line ends included, reach the parser unchanged. An empty
    // file gives an empty text, which parses to an empty table and adds nothing.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SampleDataError(path, "cannot read the description file");
    std::ostringstream text;
    text << in.rdbuf();
    ReadText(text.str(), path, set);
}

// Call it after the last description has been read. It checks the raw rows against the columns and
// turns each into values in column order. With the columns Id and Label, the row {Label = "a", Id
// = 3} becomes 3, "a".
void SampleDescriptionReader::Finish(SampleDataSet& set)
{
    for (SampleDatabaseFile& file : set.databases)
        for (SampleTable& table : file.tables) {
            // Fails even for a table without rows: columns must have been given by at least one of
            // its descriptions.
            if (table.columns.empty())
                throw SampleDataError(table.where, "table: the table " + table.name + " of " + file.path +
                                                       " has no columns: give them ('columns') in one of its descriptions");
            for (const SampleRawRow& raw : table.raw) {
                const std::string what = "row of " + table.name;
                // One value for each column from the start, so a column that the row leaves out
                // keeps a default SampleValue and the later ones do not move up. TOML refuses a
                // key given twice in a table, so no value is overwritten.
                std::vector<SampleValue> values(table.columns.size());
                for (const SampleRawValue& v : raw.values) {
                    size_t i = 0;
                    while (i < table.columns.size() && table.columns[i].name != v.column)
                        ++i;
                    if (i == table.columns.size())
                        throw SampleDataError(v.where, what + ": the table has no column '" + v.column + "'");
                    const SampleColumnType type = table.columns[i].type;
                    const bool text = v.value.kind == SampleValue::Text;
                    if (type == SampleColumnType::Text && !text)
                        throw SampleDataError(v.where, what + ": '" + v.column + "' must be a text");
                    if (type == SampleColumnType::Boolean && !v.boolean)
                        throw SampleDataError(v.where, what + ": '" + v.column + "' must be true or false");
                    if (type != SampleColumnType::Text && type != SampleColumnType::Boolean) {
                        if (text || v.boolean)
                            throw SampleDataError(v.where, what + ": '" + v.column + "' must be a whole number");
                        // The limits of the three number types: -32768 to 32767 for short, 0 to
                        // 4294967295 for ulong, and the 32-bit signed range for long. Values are
                        // still 64-bit here, so 40000 in a short column is reported with its real
                        // value.
                        const int64_t low = type == SampleColumnType::Short ? INT16_MIN : type == SampleColumnType::ULong ? 0 : INT32_MIN;
                        const int64_t high = type == SampleColumnType::Short ? INT16_MAX : type == SampleColumnType::ULong ? UINT32_MAX : INT32_MAX;
                        if (v.value.number < low || v.value.number > high)
                            throw SampleDataError(v.where, what + ": '" + v.column + "' is " + std::to_string(v.value.number) +
                                                               ", outside " + std::to_string(low) + " to " + std::to_string(high));
                    }
                    values[i] = v.value;
                }
                table.rows.push_back(std::move(values));
            }
            // With the raw rows gone, a second call does not add the same rows again.
            table.raw.clear();
        }
}

// Looks up the names used by screens. It needs the descriptions of all resource files to have been
// read, but not Finish, since table rows are not looked at. Names are pooled over all resource
// files: an element may use a picture from any of them, whichever that is.
void SampleDescriptionReader::CheckReferences(const SampleDataSet& set)
{
    std::set<std::string> pictures, sounds;
    for (const SampleResourceFile& r : set.resources) {
        // The loose picture files in set.pictures are left out on purpose of the lookup: a name
        // found only there still counts as not described.
        for (const SamplePicture& p : r.pictures)
            pictures.insert(p.name);
        for (const SampleSound& s : r.sounds)
            sounds.insert(s.name);
    }
    // An empty name means that no picture is used and passes. This lets the button states below be
    // checked for all elements, as they are empty on those that are not buttons.
    auto needPicture = [&](const SampleElement& e, const std::string& name) {
        if (!name.empty() && !pictures.count(name))
            throw SampleDataError(e.where, "the " + std::string(e.kind == SampleElementKind::Button ? "button " : "element ") +
                                               e.name + " shows the picture " + name + ", which no resource file describes");
    };
    for (const SampleDatabaseFile& file : set.databases)
        for (const SampleScreen& screen : file.screens)
            for (const SampleElement& e : screen.elements) {
                // An image has no key for its picture: its own name is the name of the picture it
                // shows.
                if (e.kind == SampleElementKind::Image)
                    needPicture(e, e.name);
                for (const std::string* name : {&e.up, &e.down, &e.rollover, &e.disabled})
                    needPicture(e, *name);
                for (const SampleFrame& frame : e.frames) {
                    needPicture(e, frame.image);
                    if (!frame.sound.empty() && !sounds.count(frame.sound))
                        throw SampleDataError(e.where, "the animation " + e.name + " plays the sound " + frame.sound +
                                                           ", which no resource file describes");
                }
            }
}
