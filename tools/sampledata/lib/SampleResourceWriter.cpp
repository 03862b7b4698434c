/*
 * Turns parsed descriptions into finished files: pictures are painted and sounds synthesised in
 * memory, then handed to the engine's classes, while movies and texts take shorter routes. Each
 * writer fills a sibling file named posixPath plus ".part" and ends in PutInPlace, so the final
 * name is touched only after the content has been written. The database and PNG writers turn a
 * PexaError into a SampleDataError that carries the place in the description, which is what a
 * caller reports.
 */
#include "tools/sampledata/lib/SampleResourceWriter.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tools/sampledata/lib/SampleSynth.h"
#include "tools/sampledata/lib/SampleTypeface.h"
#include "tools/sampledata/movie/SampleMovieWriter.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Pictures are stored compressed, as the engine stores canvases it makes itself.
constexpr uint16_t kPictureLevel = 6;

// The error's own text, with its message in brackets when there is one, so that an empty message
// leaves no "()" behind.
std::string Describe(const PexaError& e)
{
    std::string text = e.Text();
    if (!e.message.empty())
        text += " (" + e.message + ")";
    return text;
}

// The copy length comes from the vector, not from the canvas, so pixels must hold width * height *
// 4 bytes: 16 for a 2 by 2 picture. One memcpy also relies on the canvas keeping its rows without
// padding.
void Fill(PexaCanvas& canvas, int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    canvas.SetSize(width, height, nullptr);
    canvas.Lock(kPexaLockWrite);
    std::memcpy(canvas.GetPixels(), pixels.data(), pixels.size());
    canvas.Unlock();
}

// A frame of a sample movie: a colour that goes round the hue circle over the movie, a bar
// that crosses the picture, and the movie's label with the frame number, set in the builder's
// own typeface (so that no font configuration of the machine changes a frame).
void DrawMovieFrame(cairo_t* cr, const SampleMovieFile& movie, int index)
{
    // Keeps the divisions below from dividing by zero when the description gives no frames.
    const int n = std::max(1, movie.frames);
    const double hue = 6.0 * index / n;
    // The whole part of hue picks one of six colour ramps and the fraction is the way along it.
    // Frame 5 of 12 gives hue 2.5, sector 2 and f 0.5, so {0, 1, 0.5}, painted as 0.3, 0.8, 0.55.
    const int sector = int(hue) % 6;
    const double f = hue - std::floor(hue);
    const double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
    cairo_set_source_rgb(cr, 0.3 + 0.5 * rgb[sector][0], 0.3 + 0.5 * rgb[sector][1], 0.3 + 0.5 * rgb[sector][2]);
    cairo_paint(cr);
    const double w = movie.width, h = movie.height;
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The travel is the width less the bar's own, so the bar stays inside the picture: at width
    // 320 it is 40 wide and frame 9 of 10 puts it at 252.
    cairo_rectangle(cr, (w - w / 8) * index / n, h * 0.4, w / 8, h * 0.2);
    cairo_fill(cr);
    SampleTypeface::Use(cr, "DejaVuSans.ttf", std::max(8.0, h / 16));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 4, h - 6);
    cairo_show_text(cr, (movie.label + " " + std::to_string(index)).c_str());
}

// Rename replaces an existing file of that name. The error_code overloads do not throw, so a
// failure, even of the clean-up, still ends in the SampleDataError below.
void PutInPlace(const std::string& part, const std::string& posixPath, const std::string& where)
{
    std::error_code ec;
    std::filesystem::rename(part, posixPath, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        throw SampleDataError(where, "cannot write " + posixPath);
    }
}

}  // namespace

void SampleResourceWriter::WriteDatabase(const SampleResourceFile& file, const std::string& posixPath)
{
    const std::string part = posixPath + ".part";
    try {
        // Declared inside the try so that unwinding destroys the list before a handler deletes the
        // partial file.
        LxPXTDatabase list;
        const int32_t index = list.Create(part, true);
        PexaDataBase* db = list.GetDatabase(index);
        if (!db)
            throw SampleDataError(file.where, "cannot create " + posixPath);
        for (const SamplePicture& picture : file.pictures) {
            // Painted before the database object is fetched, so an unknown shape throws with no
            // object of this picture left locked.
            const std::vector<uint8_t> pixels = SamplePainter::Paint(picture);
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, picture.name));
            Fill(*canvas, picture.width, picture.height, pixels);
            canvas->SetCompressionLevel(kPictureLevel);
            canvas->SetModified();
            // The qualified name selects the database object's Unlock, not the pixel Unlock that
            // Fill has already paired with its Lock.
            canvas->PexaDBObject::Unlock();
        }
        for (const SampleSound& sound : file.sounds) {
            const std::string wave = SampleSynth::WaveFile(SampleSynth::Render(sound));
            auto* object = static_cast<PexaSound*>(db->GetOrCreateByName(kPexaSoundClassID, sound.name));
            PexaMemoryStream in;
            in.Write(wave.data(), int32_t(wave.size()));
            // Back to the start, since ReadClassData reads from the stream's current position,
            // which the write left at the end.
            in.Seek(0, kPexaSeekStart);
            object->ReadClassData(in);
            object->SetModified();
            object->UnlockObject();
        }
        db->SaveAll();
        list.CloseAll(true);
    } catch (const PexaError& e) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw SampleDataError(file.where, "the engine cannot write " + posixPath + ": " + Describe(e));
    } catch (...) {
        // Errors of other types keep their own text and place; only the partial file is removed.
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    PutInPlace(part, posixPath, file.where);
}

void SampleResourceWriter::WritePNG(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                    const std::string& posixPath, const std::string& where)
{
    // The whole PNG is gathered in memory first, so a failed export leaves nothing on disk to
    // remove.
    std::string bytes;
    try {
        PexaCanvas canvas;
        Fill(canvas, width, height, pixels);
        PexaMemoryStream out;
        canvas.ExportPNG(out);
        bytes.resize(size_t(out.GetSize()));
        out.Seek(0, kPexaSeekStart);
        if (out.Read(bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size()))
            throw SampleDataError(where, "the PNG export came back short");
    } catch (const PexaError& e) {
        throw SampleDataError(where, "the engine cannot export " + posixPath + ": " + Describe(e));
    }
    const std::string part = posixPath + ".part";
    {
        // The inner block ends the stream's life, which closes the file before PutInPlace renames
        // it.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw SampleDataError(where, "cannot write " + posixPath);
        }
    }
    PutInPlace(part, posixPath, where);
}

void SampleResourceWriter::WriteMovie(const SampleMovieFile& description, const std::string& posixPath)
{
    SampleMovie movie;
    movie.width = description.width;
    movie.height = description.height;
    movie.fps = description.fps;
    movie.frames = description.frames;
    movie.toneHz = description.toneHz;
    movie.soundMs = description.soundMs;
    // Holding the description by reference is enough because movie, and the callback with it, ends
    // with this function.
    movie.draw = [&description](cairo_t* cr, int index) { DrawMovieFrame(cr, description, index); };
    const std::string part = posixPath + ".part";
    std::string error;
    // The level is global to libavutil and is not restored, so it also holds for later users in
    // the process.
    av_log_set_level(AV_LOG_ERROR);  // the muxer's notes on its passes are no news
    if (!WriteSampleMovie(part, movie, &error)) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw SampleDataError(description.where, "cannot write the movie " + posixPath + ": " + error);
    }
    PutInPlace(part, posixPath, description.where);
}

void SampleResourceWriter::WriteText(const SampleTextFile& file, const std::string& posixPath)
{
    const std::string part = posixPath + ".part";
    {
        // Binary mode keeps line feeds from being translated on Windows; an empty text gives an
        // empty file.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(file.text.data(), std::streamsize(file.text.size()));
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw SampleDataError(file.where, "cannot write " + posixPath);
        }
    }
    PutInPlace(part, posixPath, file.where);
}
