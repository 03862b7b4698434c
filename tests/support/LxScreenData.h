// Small screen data made by the tests themselves: a screen database with the seven tables of
// the screen builder, and a resource database of plain pictures (each one colour) and sounds.
// Test programs, benchmarks and fuzz seeds share it.
#pragma once

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/vdb/Vdb.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Builds small databases for tests in two separate ways. An instance creates a screen database
// with its tables and keeps a pointer to each; the methods that add rows all go through the
// private Add, which fills one record by field name and returns its RecID. Screens and animations
// must be added first, because sprites and frames are tied to them by that RecID, while buttons,
// movies and texts are stored under an element name. MakeResources is static, uses none of this
// state, and writes a complete resource database in one call.
class LxScreenData {
public:
    // A new screen database at the (Windows) path with the seven tables, empty. The kit must
    // be started.
    explicit LxScreenData(const std::string& path)
    {
        // The database has to exist before CreateTable is called on it. The field names below are
        // repeated as plain strings in the add methods, so a renamed column must be changed in
        // both places.
        fDB.Create(path);
        fScreens = fDB.CreateTable("Screens", {{"ScreenName", VdbType::String}});
        // IDScreen holds the RecID that AddScreen returned. ElementName is text, so a sprite row
        // carries no RecID of the element it shows.
        fSprites = fDB.CreateTable("Sprites", {{"IDScreen", VdbType::Long},
                                               {"ElementType", VdbType::Long},
                                               {"ElementName", VdbType::String},
                                               {"SprMsg", VdbType::Long},
                                               {"PosX", VdbType::Long},
                                               {"PosY", VdbType::Long},
                                               {"PosZ", VdbType::Long}});
        fButtons = fDB.CreateTable("Buttons", {{"ElementName", VdbType::String},
                                               {"UpImage", VdbType::String},
                                               {"DwnImage", VdbType::String},
                                               {"RllImage", VdbType::String},
                                               {"DisImage", VdbType::String}});
        fAnimations = fDB.CreateTable("Animations", {{"ElementName", VdbType::String}, {"Loop", VdbType::Boolean}});
        // IDAnimation holds the RecID from AddAnimation, so one animation can own many frame rows.
        fFrames = fDB.CreateTable("AnimDescriptions", {{"IDAnimation", VdbType::Long},
                                                       {"Sequence", VdbType::Long},
                                                       {"Frame", VdbType::Long},
                                                       {"ImgRef", VdbType::String},
                                                       {"OffSetX", VdbType::Long},
                                                       {"OffSetY", VdbType::Long},
                                                       {"Delay", VdbType::Long},
                                                       {"Pause", VdbType::Boolean},
                                                       {"SoundName", VdbType::String},
                                                       {"Label", VdbType::String}});
        fMovies = fDB.CreateTable("Movies", {{"ElementName", VdbType::String},
                                             {"PathName", VdbType::String},
                                             {"PathLocation", VdbType::Short},
                                             {"AltPathLocation", VdbType::Short}});
        fTextes = fDB.CreateTable("Textes", {{"ElementName", VdbType::String},
                                             {"Width", VdbType::Short},
                                             {"Height", VdbType::Short},
                                             {"Texte", VdbType::String},
                                             {"Police", VdbType::String},
                                             {"Editable", VdbType::Boolean}});
    }

    // The new screen's RecID.
    uint32_t AddScreen(const std::string& name) { return Add(fScreens, {{"ScreenName", name}}); }
    // Pass the value AddScreen returned as the screen; nothing here checks that such a row exists.
    // The position is stored as given, without conversion.
    void AddSprite(uint32_t screen, int32_t kind, const std::string& name, int32_t message, int32_t x, int32_t y,
                   int32_t z)
    {
        Add(fSprites, {{"IDScreen", int32_t(screen)},
                       {"ElementType", kind},
                       {"ElementName", name},
                       {"SprMsg", message},
                       {"PosX", x},
                       {"PosY", y},
                       {"PosZ", z}});
    }
    // Pictures left out are still written, as empty strings, so the row always sets all its
    // fields.
    void AddButton(const std::string& name, const std::string& up, const std::string& down = "",
                   const std::string& rollOver = "", const std::string& disabled = "")
    {
        Add(fButtons, {{"ElementName", name}, {"UpImage", up}, {"DwnImage", down}, {"RllImage", rollOver},
                       {"DisImage", disabled}});
    }
    // The new animation's RecID.
    uint32_t AddAnimation(const std::string& name, bool loop)
    {
        return Add(fAnimations, {{"ElementName", name}, {"Loop", loop}});
    }
    // The defaults let a test name only what matters to it: a frame given just a picture gets
    // sequence 0, frame 0, no offset, a delay of 10, no pause, and empty sound and label.
    struct Frame {
        int32_t sequence = 0, frame = 0;
        std::string picture;
        int32_t offsetX = 0, offsetY = 0, delay = 10;
        bool pause = false;
        std::string sound, label;
    };
    // Rows are added in call order with the sequence and frame numbers given; duplicates and gaps
    // are not checked.
    void AddFrame(uint32_t animation, const Frame& f)
    {
        Add(fFrames, {{"IDAnimation", int32_t(animation)},
                      {"Sequence", f.sequence},
                      {"Frame", f.frame},
                      {"ImgRef", f.picture},
                      {"OffSetX", f.offsetX},
                      {"OffSetY", f.offsetY},
                      {"Delay", f.delay},
                      {"Pause", f.pause},
                      {"SoundName", f.sound},
                      {"Label", f.label}});
    }
    // The locations are widened to int32_t for VdbValue although their columns are Short; the
    // int16_t parameters keep them within a Short's range.
    void AddMovie(const std::string& name, const std::string& path, int16_t location, int16_t altLocation)
    {
        Add(fMovies, {{"ElementName", name},
                      {"PathName", path},
                      {"PathLocation", int32_t(location)},
                      {"AltPathLocation", int32_t(altLocation)}});
    }
    void AddTexte(const std::string& name, int16_t width, int16_t height, const std::string& text,
                  const std::string& font, bool editable)
    {
        Add(fTextes, {{"ElementName", name},
                      {"Width", int32_t(width)},
                      {"Height", int32_t(height)},
                      {"Texte", text},
                      {"Police", font},
                      {"Editable", editable}});
    }

    VdbDatabase& Database() { return fDB; }

    // A resource database at the path holding one-colour pictures (name -> width, height,
    // 0xRRGGBB, opaque) and sounds (name -> 16-bit samples at 22050 Hz).
    struct Picture {
        int32_t width, height;
        // The top byte must be zero, because MakeResources does not mask the red part: 0x01000000
        // would give a red of 256 instead of 0.
        uint32_t rgb;
    };
    static void MakeResources(const std::string& path, const std::map<std::string, Picture>& pictures,
                              const std::map<std::string, std::vector<int16_t>>& sounds = {})
    {
        // Both classes are registered here, before any object is requested by class ID, so a
        // caller need not have done it.
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        LxPXTDatabase maker;
        maker.Create(path, true);
        PexaDataBase* db = maker.GetDatabase(0);
        for (const auto& [name, p] : pictures) {
            // The cast is unchecked and relies on the class ID in the same call matching the type.
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
            canvas->SetSize(p.width, p.height, nullptr);
            // Multiplying by 257 spreads an 8-bit channel over the full 16-bit range: 0xFF becomes
            // 0xFFFF and 0x80 becomes 0x8080.
            canvas->FillRect(PexaRGBColor{uint16_t((p.rgb >> 16) * 257), uint16_t(((p.rgb >> 8) & 0xFF) * 257),
                                          uint16_t((p.rgb & 0xFF) * 257), 0xFFFF},
                             nullptr, 1, 0, 0xFFFFFFFFu);
            canvas->SetModified();
            // The qualified name selects the Unlock of PexaDBObject, even if a more derived class
            // declares its own.
            canvas->PexaDBObject::Unlock();
        }
        for (const auto& [name, samples] : sounds) {
            auto* sound = static_cast<PexaSound*>(db->GetOrCreateByName(kPexaSoundClassID, name));
            // No sample rate is passed, so the rate is whatever Wave16 uses by default.
            wavetest::ReadInto(*sound, wavetest::Wave16(samples));
            sound->SetModified();
            sound->UnlockObject();
        }
        // Saving comes once, after both loops and while maker, through which db was obtained, is
        // still alive.
        db->SaveAll();
    }

private:
    // Each name must be a column of the given table, since the result of FieldByName is used
    // directly.
    uint32_t Add(VdbTable* table, const std::vector<std::pair<const char*, VdbValue>>& values)
    {
        // Blanking comes first so that a field missing from values does not keep what the previous
        // row put there.
        table->Blank();
        for (const auto& [field, value] : values)
            table->FieldByName(field)->SetValue(value);
        table->Add();
        // Read after the record is added, so that the RecID is the new row's.
        return table->RecordId();
    }

    VdbDatabase fDB;
    // These pointers come from fDB and are set in the constructor body; this class never deletes
    // them.
    VdbTable* fScreens;
    VdbTable* fSprites;
    VdbTable* fButtons;
    VdbTable* fAnimations;
    VdbTable* fFrames;
    VdbTable* fMovies;
    VdbTable* fTextes;
};
