#include "tools/sampledata/lib/SampleResourceWriter.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tools/sampledata/lib/SampleSynth.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Pictures are stored compressed, as the engine stores canvases it makes itself.
constexpr uint16_t kPictureLevel = 6;

std::string Describe(const PexaError& e)
{
    std::string text = e.Text();
    if (!e.message.empty())
        text += " (" + e.message + ")";
    return text;
}

void Fill(PexaCanvas& canvas, int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    canvas.SetSize(width, height, nullptr);
    canvas.Lock(kPexaLockWrite);
    std::memcpy(canvas.GetPixels(), pixels.data(), pixels.size());
    canvas.Unlock();
}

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
        LxPXTDatabase list;
        const int32_t index = list.Create(part, true);
        PexaDataBase* db = list.GetDatabase(index);
        if (!db)
            throw SampleDataError(file.where, "cannot create " + posixPath);
        for (const SamplePicture& picture : file.pictures) {
            const std::vector<uint8_t> pixels = SamplePainter::Paint(picture);
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, picture.name));
            Fill(*canvas, picture.width, picture.height, pixels);
            canvas->SetCompressionLevel(kPictureLevel);
            canvas->SetModified();
            canvas->PexaDBObject::Unlock();
        }
        for (const SampleSound& sound : file.sounds) {
            const std::string wave = SampleSynth::WaveFile(SampleSynth::Render(sound));
            auto* object = static_cast<PexaSound*>(db->GetOrCreateByName(kPexaSoundClassID, sound.name));
            PexaMemoryStream in;
            in.Write(wave.data(), int32_t(wave.size()));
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
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw;
    }
    PutInPlace(part, posixPath, file.where);
}

void SampleResourceWriter::WritePNG(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                    const std::string& posixPath, const std::string& where)
{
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
