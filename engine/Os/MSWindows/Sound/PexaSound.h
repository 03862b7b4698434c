// A sound of the engine: the resource-database object of class 'Wave', holding one whole
// RIFF/WAVE file in memory with its format, its samples and its play time. It is also the
// master of the per-engine sound buffers made from it.
#pragma once

#include "engine/Engines/PexaEngineImplementationMaster.h"
#include "engine/Os/MSWindows/Sound/PexaWinSoundData.h"
#include "engine/Stream/Database/PexaDBObject.h"

#include <cstdint>

class PexaStream;

constexpr uint32_t kPexaSoundClassID = PexaFourCC("Wave");

class PexaSound : public PexaDBObject, public PexaEngineImplementationMaster {
public:
    PexaSound();
    // Saves a modified sound into its chunk, frees the file image, deletes the buffers.
    ~PexaSound() override;

    // A creator for the database's class registry.
    static PexaDBObject* Create();

    uint32_t GetClassID() const override;
    // 108 bytes, plus the file image while one is loaded (for the database and for the master).
    int32_t GetMemorySize() const override;
    int32_t GetMemorySize() override;

    // Deletes the buffers made from the sound and frees its file image; the sound is unloaded.
    virtual void Unload();
    // Makes the empty data record.
    virtual void CreateSoundData();

    // Reads a 'Wave' chunk: one whole RIFF/WAVE file. Throws PexaError 4 ("Bad format") for a
    // file that is not RIFF/WAVE, lacks its 'fmt ' or 'data' chunk or cannot be timed, and 1
    // when the image cannot be allocated; the sound is then left unloaded.
    void ReadClassData(PexaStream& stream) override;
    // Writes the file image back unchanged (nothing when unloaded).
    void WriteClassData(PexaStream& stream) override;

    bool IsLoaded() const { return fSoundData && fSoundData->GetFileImage(); }
    const PexaWinSoundData* GetSoundData() const { return fSoundData; }
    // Seconds; 0 while unloaded.
    float GetDuration() const { return fDuration; }

    // Channel queue entries that refer to this sound.
    int32_t GetQueuedCount() const { return fQueuedCount; }
    void AddQueued(int32_t delta) { fQueuedCount += delta; }

    // Database locks (the master part has its own lock count).
    void LockObject() { PexaDBObject::Lock(); }
    void UnlockObject() { PexaDBObject::Unlock(); }
    int32_t GetObjectLockCount() const { return PexaDBObject::GetLockCount(); }

private:
    PexaWinSoundData* fSoundData = nullptr;  // owned
    int32_t fQueuedCount = 0;
    float fDuration = 0.0f;
};
