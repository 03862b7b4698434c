/*
 * Plays one spoken line at a time for every CGenVoiceOver object, all of which share one voice
 * channel, one pending line and one end message. Play starts a line at once or parks it in the
 * queue; DoPeriodical starts a parked line when its delay has passed and, while none waits, looks
 * for the end of the playing one. Stop tells the listener, both for a cut and for a natural end.
 * The stored channel is used only while the sound engine it came from is still current.
 */
#include "LxToolsII/Sources/CGenVoiceOver.h"

#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessagePort.h"
#include "engine/Core/Stopwatch.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

namespace {

struct SharedVoice {
    std::vector<CGenVoiceEntry> queue;
    PexaSoundChannel* channel = nullptr;
    LxSoundEngine* engine = nullptr;  // the sound engine the channel belongs to
    int32_t message = 0;
    int32_t instances = 0;
};

SharedVoice& Shared()
{
    static SharedVoice shared;
    return shared;
}

// The voice channel, while the sound engine it was taken from is still the current one.
PexaSoundChannel* VoiceChannel()
{
    SharedVoice& s = Shared();
    if (!s.channel || s.engine != LxSoundEngine::GetCurrent())
        return nullptr;
    return s.channel;
}

}  // namespace

CGenVoiceOver::CGenVoiceOver()
{
    Joined();
}

CGenVoiceOver::CGenVoiceOver(PexaMessagePort* listener) : fListener(listener)
{
    Joined();
}

// Takes the channel for the first instance, and again when the sound engine has been replaced
// since; otherwise the shared one is kept.
void CGenVoiceOver::Joined()
{
    SharedVoice& s = Shared();
    if (s.instances == 0 || !VoiceChannel()) {
        LxSoundEngine* engine = LxSoundEngine::GetCurrent();
        s.engine = engine;
        s.channel = engine ? engine->TakeChannel(kLxSoundVoice) : nullptr;
    }
    ++s.instances;
}

CGenVoiceOver::~CGenVoiceOver()
{
    SharedVoice& s = Shared();
    s.message = 0;
    s.queue.clear();
    try {
        if (PexaSoundChannel* channel = VoiceChannel())
            channel->Stop();
    } catch (const PexaError&) {
        // The device refused the stop; nothing more can be done for it here.
    }
    --s.instances;
}

void CGenVoiceOver::Play(const std::string& name, LxPXTDatabase* list, int16_t index, int32_t message,
                         uint32_t delay)
{
    SharedVoice& s = Shared();
    s.queue.clear();
    CGenVoiceEntry entry{name, list, index, PexaGetMilliseconds(), delay, message};
    s.message = message;
    if (delay == 0)
        PlayEntry(entry);
    else
        s.queue.push_back(entry);
}

// The entry comes by value because clearing the queue would destroy one passed by reference from
// PlayDue. With message 0 the running line is stopped first, and the listener hears 0 because the
// shared message is already overwritten.
void CGenVoiceOver::PlayEntry(CGenVoiceEntry entry)
{
    SharedVoice& s = Shared();
    s.message = entry.message;
    if (entry.message == 0)
        Stop();
    s.queue.clear();
    if (LxSoundEngine* engine = LxSoundEngine::GetCurrent())
        engine->PlaySound(kLxSoundVoice, entry.name, entry.list, entry.index, false, false);
}

void CGenVoiceOver::Stop()
{
    SharedVoice& s = Shared();
    // Saved and cleared before the listener is called, so a Play made inside the listener keeps
    // its own message and pending line.
    const int32_t saved = s.message;
    s.message = 0;
    s.queue.clear();
    if (PexaSoundChannel* channel = VoiceChannel())
        channel->Stop();
    if (fListener)
        fListener->ListenToMessage(saved, nullptr);
}

void CGenVoiceOver::CheckEnd()
{
    uint32_t position = 0;
    uint32_t length = 0;
    if (PexaSoundChannel* channel = VoiceChannel())
        channel->GetPosition(&position, &length);
    // Without a channel both values stay 0, and 0 >= 0 counts as ended, so the end message is
    // still delivered.
    if (position >= length)
        Stop();
}

void CGenVoiceOver::PlayDue()
{
    SharedVoice& s = Shared();
    const uint32_t now = PexaGetMilliseconds();
    for (const CGenVoiceEntry& entry : s.queue) {
        // Unsigned subtraction survives the wrap of the millisecond counter: queued at 0xFFFFFF00
        // and now at 0x100 gives 512 ms.
        if (now - entry.queuedAt >= entry.delay) {
            PlayEntry(entry);  // a copy: playing empties the queue
            return;
        }
    }
}

void CGenVoiceOver::DoPeriodical()
{
    // The current message belongs to the waiting line while one waits: its end is looked for
    // once it plays.
    SharedVoice& s = Shared();
    if (s.message != 0 && s.queue.empty())
        CheckEnd();
    PlayDue();
}

bool CGenVoiceOver::IsCurrentVoice(const std::string& name)
{
    PexaSoundChannel* channel = VoiceChannel();
    if (!channel)
        return false;
    PexaSound* sound = channel->GetSound();
    if (!sound || !sound->GetChunk())
        return false;
    return sound->GetChunk()->name == name;
}

int32_t CGenVoiceOver::GetCurrentMessage()
{
    return Shared().message;
}

const std::vector<CGenVoiceEntry>& CGenVoiceOver::GetQueue()
{
    return Shared().queue;
}

int32_t CGenVoiceOver::GetInstanceCount()
{
    return Shared().instances;
}

PexaSoundChannel* CGenVoiceOver::GetVoiceChannel()
{
    return VoiceChannel();
}
