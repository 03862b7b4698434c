// One numbered channel of a sound engine: it plays one sound at a time and starts the sounds
// queued behind it, oldest first, from its DoPeriodical once the current one has finished.
// The play position is measured on the engine clock, not asked of the device.
#pragma once

#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <list>

class PexaSound;

class PexaSoundChannel : public PexaPeriodical {
public:
    struct QueueEntry {
        PexaSound* sound;
        uint8_t loop;
    };

    PexaSoundChannel();
    // Empties the queue (each entry gives back its lock and its queued count).
    ~PexaSoundChannel() override;

    void DoPeriodical() override;
    // Plays the sound now, or (queue true) after the one that plays; false when it cannot.
    virtual bool Play(PexaSound* sound, bool queue, bool loop);
    virtual void Stop();
    // Stops, then drops the queue entries of that sound (of every sound when none).
    virtual void StopSound(PexaSound* sound);
    // Milliseconds since the current sound started and its length; (0, 0) when nothing plays
    // or its time is over (the channel is then idle).
    virtual void GetPosition(uint32_t* elapsed, uint32_t* length);
    // The current sound while its time runs, else none (the channel is then idle).
    virtual PexaSound* GetSound();
    // 0 silent to 255 full.
    virtual void SetVolume(int16_t volume);
    // Hz; 0 is the sound's own rate.
    virtual void SetFrequency(uint32_t frequency);

    int16_t GetVolume() const { return fVolume; }
    uint32_t GetFrequency() const { return fFrequency; }
    bool IsLooping() const { return fLoop != 0; }
    uint32_t GetLength() const { return fLength; }
    PexaSound* GetCurrentSound() const { return fCurrentSound; }
    const std::list<QueueEntry>& GetQueue() const { return fQueue; }

protected:
    // Appends an entry; it holds a database lock on the sound and counts in its queued count.
    void Enqueue(PexaSound* sound, bool loop);
    // Removes the oldest entry, giving back its lock and its queued count.
    void DropFront();
    // The sound started: it becomes the current sound and its time starts.
    void Started(PexaSound* sound, bool loop);

    std::list<QueueEntry> fQueue;
    PexaSound* fCurrentSound = nullptr;
    uint32_t fLength = 0;
    Stopwatch fPlayTime;
    uint8_t fLoop = 0;
    uint32_t fFrequency = 0;
    int16_t fVolume = 255;

private:
    static void Release(const QueueEntry& entry);
};
