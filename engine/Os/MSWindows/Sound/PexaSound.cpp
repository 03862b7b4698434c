#include "engine/Os/MSWindows/Sound/PexaSound.h"

#include "engine/Core/PexaError.h"
#include "engine/Os/MSWindows/Sound/PexaPlaySoundChannel.h"
#include "engine/Stream/PexaStream.h"

#include <new>

namespace {

constexpr uint32_t kRiff = 0x52494646;  // "RIFF"
constexpr uint32_t kWave = 0x57415645;  // "WAVE"
constexpr int32_t kBaseMemory = 108;

uint32_t ByteSwap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

PexaSound::PexaSound()
{
    fClassID = kPexaSoundClassID;
    CreateSoundData();
}

PexaSound::~PexaSound()
{
    try {
        PexaDBObject::Save();
    } catch (const PexaError&) {
        // Nothing can be reported from a destructor; the chunk keeps its last stored form.
    }
    PexaSound::Unload();
    delete fSoundData;
    fSoundData = nullptr;
}

PexaDBObject* PexaSound::Create()
{
    return new (std::nothrow) PexaSound();
}

uint32_t PexaSound::GetClassID() const
{
    return kPexaSoundClassID;
}

int32_t PexaSound::GetMemorySize() const
{
    if (IsLoaded())
        return kBaseMemory + static_cast<int32_t>(fSoundData->GetFileSize());
    return kBaseMemory;
}

int32_t PexaSound::GetMemorySize()
{
    return static_cast<const PexaSound*>(this)->GetMemorySize();
}

void PexaSound::CreateSoundData()
{
    fSoundData = new PexaWinSoundData();
}

void PexaSound::Unload()
{
    DeleteAllImplementations();
    if (fSoundData) {
        if (fSoundData->GetFileImage())
            PexaPlaySoundChannel::ImageFreed(fSoundData->GetFileImage());
        fSoundData->Free();
    }
    fDuration = 0.0f;
}

void PexaSound::ReadClassData(PexaStream& stream)
{
    Unload();
    BeginRead(stream);
    try {
        uint32_t tag = 0;
        stream >> tag;
        if (tag != kRiff)
            PEXA_THROW(kPexaErrBadFormat);
        uint32_t riffSize = 0;
        stream >> riffSize;
        riffSize = ByteSwap(riffSize);
        stream >> tag;
        if (tag != kWave)
            PEXA_THROW(kPexaErrBadFormat);
        stream.Seek(-12, kPexaSeekCurrent);
        // The file is the RIFF size plus the 8 bytes before it, but never more than the
        // stream holds from the "RIFF" tag on (the size may claim more, or overflow when 8 is added).
        uint64_t fileSize = uint64_t(riffSize) + 8;
        const int64_t available = int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
        if (available < 12)
            PEXA_THROW(kPexaErrBadFormat);
        if (fileSize > uint64_t(available))
            fileSize = uint64_t(available);
        if (!fSoundData)
            CreateSoundData();
        uint8_t* image = fSoundData->Allocate(static_cast<uint32_t>(fileSize));
        const int32_t got = stream.Read(image, static_cast<int32_t>(fileSize));
        if (got != static_cast<int32_t>(fileSize))
            PEXA_THROW(kPexaErrBadFormat);
        fSoundData->LocateChunks();
        fDuration = static_cast<float>(double(fSoundData->GetSampleBytes()) / fSoundData->GetSamplesPerSec() /
                                       (fSoundData->GetBitsPerSample() * 0.125 * fSoundData->GetChannels()));
    } catch (...) {
        // A sound that could not be read stays unloaded and is never played.
        Unload();
        throw;
    }
}

void PexaSound::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    if (IsLoaded())
        stream.Write(fSoundData->GetFileImage(), static_cast<int32_t>(fSoundData->GetFileSize()));
}
