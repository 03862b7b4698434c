/*
 * Gathers descriptions into one SampleDataSet and writes its files under a game folder.
 * BuildSampleData takes a whole folder of them and adds a reference check and the doll files,
 * while BuildModules, which BuildModule also goes through, reads just the files it is given. Both
 * hand the set to Write, which finishes the tables, makes the game folder and passes the items to
 * their writers. OutputPath turns a game path into a host path on the way, and callers get the
 * game paths back.
 */
#include "tools/sampledata/lib/SampleDataBuilder.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SampleDolls.h"
#include "tools/sampledata/lib/SampleDescriptionReader.h"
#include "tools/sampledata/lib/SampleFontPainter.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tools/sampledata/lib/SampleResourceWriter.h"
#include "tools/sampledata/lib/SampleDatabaseWriter.h"
#include "tools/sampledata/lib/SampleSpeaker.h"
#include "tools/sampledata/lib/SampleSynth.h"

#include "platform/win32/Kernel32Paths.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Lines said at once (each by a process of its own).
constexpr int32_t kSpeakers = 4;

}  // namespace

// Turns backslashes into slashes and joins the result to the game folder, so "/tmp/game" and
// "Data\Test\TestGI.vdb" give "/tmp/game/Data/Test/TestGI.vdb". The game path must be relative:
// joining an absolute path to an fs::path drops the left side.
std::string SampleDataBuilder::OutputPath(const std::string& gameDir, const std::string& gamePath)
{
    std::string relative = gamePath;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return (fs::path(gameDir) / relative).string();
}

std::string SampleDataBuilder::DescriptionDir()
{
    return TRN2_SAMPLEDATA_MODULES;
}

std::vector<std::string> SampleDataBuilder::Write(SampleDataSet set, const std::string& gameDir)
{
    // The database writer reads each table's rows, which wait in raw until Finish has run, so this
    // comes before any writing.
    SampleDescriptionReader::Finish(set);
    std::vector<std::string> written;
    // The writers open files by the stand-in's paths: the game folder is a root of its own,
    // so that its POSIX paths are taken beneath it.
    std::error_code made;
    fs::create_directories(gameDir, made);
    if (made)
        throw SampleDataError(gameDir, "cannot make the game folder: " + made.message());
    Kernel32AddFolderRoot(fs::absolute(gameDir).lexically_normal().string());
    // Makes the parent folder, notes the game path for the returned list and hands back the host
    // path to write to. The list therefore follows the order of the loops below, databases first.
    auto prepare = [&](const std::string& gamePath, const std::string& where) {
        const std::string path = OutputPath(gameDir, gamePath);
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (ec)
            throw SampleDataError(where, "cannot make the folder of " + path + ": " + ec.message());
        written.push_back(gamePath);
        return path;
    };
    for (const SampleDatabaseFile& file : set.databases)
        SampleDatabaseWriter::Write(file, prepare(file.path, file.where));
    // Spoken lines take longest: they are said ahead, several at once.
    std::vector<SampleSpeaker::Line> lines;
    // Gathers the lines of all resource files before the first is written, so the speakers share
    // one batch instead of starting anew for each file.
    for (const SampleResourceFile& file : set.resources)
        for (const SampleSound& sound : file.sounds)
            for (const SampleSoundPart& part : sound.parts)
                if (part.kind == "voice")
                    lines.push_back({part.text, part.voice, part.pitch, part.speed});
    SampleSpeaker::SpeakAhead(lines, SampleSynth::kRate, kSpeakers);
    for (const SampleResourceFile& file : set.resources)
        SampleResourceWriter::WriteDatabase(file, prepare(file.path, file.where));
    for (const SampleLoosePicture& file : set.pictures)
        SampleResourceWriter::WritePNG(file.picture.width, file.picture.height, SamplePainter::Paint(file.picture),
                                       prepare(file.path, file.picture.where), file.picture.where);
    for (const SampleTextFile& text : set.texts)
        SampleResourceWriter::WriteText(text, prepare(text.path, text.where));
    for (const SampleMovieFile& movie : set.movies)
        SampleResourceWriter::WriteMovie(movie, prepare(movie.path, movie.where));
    // The 256 cells stand one under the other, so a cell 12 wide and 10 high gives a picture of 12
    // by 2560 pixels.
    for (const SampleFontPicture& font : set.fonts)
        SampleResourceWriter::WritePNG(font.cellWidth, font.cellHeight * 256, SampleFontPainter::Paint(font),
                                       prepare(font.path, font.where), font.where);
    // These folders are not added to the returned list. One that already exists, perhaps made for
    // a file above, is no error.
    for (const SampleFolder& folder : set.folders) {
        std::error_code ec;
        fs::create_directories(OutputPath(gameDir, folder.path), ec);
        if (ec)
            throw SampleDataError(folder.where, "cannot make the folder " + folder.path + ": " + ec.message());
    }
    return written;
}

std::vector<std::string> SampleDataBuilder::BuildSampleData(const std::string& descriptionDir, const std::string& gameDir)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptionDir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".toml")
            files.push_back(entry.path().string());
    // Checked before the empty list, because a folder that cannot be opened also yields no files
    // and would get the wrong message.
    if (ec)
        throw SampleDataError(descriptionDir, "cannot list the description folder: " + ec.message());
    if (files.empty())
        throw SampleDataError(descriptionDir, "the folder holds no description (*.toml)");
    // A directory is listed in no particular order; sorting fixes the reading order, and with it
    // the order of rows and their record ids.
    std::sort(files.begin(), files.end());
    SampleDataSet set;
    for (const std::string& file : files)
        SampleDescriptionReader::ReadFile(file, set);
    // The reference check works on the finished set. Write calls Finish again, so Finish has to
    // accept a set that is already finished.
    SampleDescriptionReader::Finish(set);
    SampleDescriptionReader::CheckReferences(set);
    std::vector<std::string> written = Write(std::move(set), gameDir);
    // The dressed model's layer files and dress tables, from their own description beside the
    // modules' folder (dolls/dolls.toml), when there is one.
    fs::path modules(descriptionDir);
    // With "/a/modules/" the file name is empty and parent_path gives "/a/modules"; without this
    // step the next line would look for "/a/modules/dolls" instead of "/a/dolls".
    if (!modules.has_filename())
        modules = modules.parent_path();  // a folder named with a trailing separator
    const fs::path dolls = modules.parent_path() / "dolls" / "dolls.toml";
    if (fs::exists(dolls))
        for (const std::string& path : SampleDolls::Build(dolls.string(), gameDir))
            written.push_back(path);
    return written;
}

std::vector<std::string> SampleDataBuilder::BuildModule(const std::string& descriptionFile, const std::string& gameDir)
{
    return BuildModules({descriptionFile}, gameDir);
}

std::vector<std::string> SampleDataBuilder::BuildModules(const std::vector<std::string>& descriptionFiles,
                                                         const std::string& gameDir)
{
    // CheckReferences is left out here, so a module may name pictures or sounds that only another
    // module describes.
    SampleDataSet set;
    for (const std::string& file : descriptionFiles)
        SampleDescriptionReader::ReadFile(file, set);
    return Write(std::move(set), gameDir);
}

std::string SampleDataBuilder::ModuleFile(const std::string& module)
{
    return (fs::path(DescriptionDir()) / (module + ".toml")).string();
}
