/*
 * Implements the DirectSound device and its buffers on top of the process-wide SoundMixer, which
 * does the actual playing. DirectSoundCreate opens the mixer and makes a Device, and the Device
 * makes Buffers: one primary, which sets the output format, and secondaries, each driving a
 * SoundVoice in the mixer. Device and buffers share a DeviceCore, so sound output stays open until
 * the last of them is released. SetCooperativeLevel has to come before buffers are created. Voice
 * state is also used by the audio thread, so it is touched under the mixer's lock once the voice
 * has been added.
 */
#include "platform/directx/DSound.h"

#include "platform/directx/SoundMixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Counts primary and secondary buffers alike; the constructors raise it and the destructor lowers
// it.
std::atomic<int> gLiveBuffers{0};

// What a device's buffers share with it; the last holder gives the mixer client back.
struct DeviceCore {
    // 0 means SetCooperativeLevel has not succeeded yet, and CreateSoundBuffer refuses to work in
    // that state.
    DWORD level = 0;
    HWND window = nullptr;
    // Balances one successful SoundMixer::Open, so a core may be built only after Open returned
    // true. Otherwise it would give back a client that belongs to another device.
    ~DeviceCore() { SoundMixer::Instance().Close(); }
};

// Tells whether the mixer can play this format. The tests on channels and bits come first, so the
// block size is checked only for known layouts.
bool ValidPcm(const WAVEFORMATEX* f)
{
    if (f->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f->nChannels != 1 && f->nChannels != 2)
        return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16)
        return false;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX)
        return false;
    // One frame's size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4 bytes,
    // 8-bit mono needs 1.
    return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

class Buffer;

// The device object. It starts with one reference, owned by the caller of DirectSoundCreate, and
// its private destructor leaves Release as the way to delete it. Buffers hold the core and not the
// device, so they do not keep this object alive.
class Device final : public IDirectSound {
public:
    explicit Device(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, void* outer) override;
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT Compact() override;

    DWORD Level() const { return core_->level; }
    HWND Window() const { return core_->window; }
    // Called from the primary buffer's destructor, so that the next request for a primary makes a
    // new one instead of using a dead pointer.
    void PrimaryGone() { primary_ = nullptr; }

private:
    ~Device() override = default;

    std::shared_ptr<DeviceCore> core_;
    ULONG refs_ = 1;
    Buffer* primary_ = nullptr;  // not owned: the primary buffer tells us when it goes
};

// Both kinds of buffer. A primary has no voice and a null voice_ is what marks it, so methods that
// use voice_ must first rule the primary out, either with Primary() or through a control flag that
// a primary never carries.
class Buffer final : public IDirectSoundBuffer {
public:
    // A primary buffer.
    Buffer(std::shared_ptr<DeviceCore> core, Device* device)
        : core_(std::move(core)), device_(device), flags_(DSBCAPS_PRIMARYBUFFER)
    {
        ++gLiveBuffers;
    }
    // A secondary buffer over samples (new, or shared with the buffer it duplicates).
    Buffer(std::shared_ptr<DeviceCore> core, DWORD flags, std::shared_ptr<SoundSamples> samples,
           LONG volume, LONG pan, DWORD frequency)
        : core_(std::move(core)), flags_(flags), volume_(volume), pan_(pan),
          voice_(std::make_shared<SoundVoice>())
    {
        ++gLiveBuffers;
        // The voice is filled in before Add. Until then no other thread can see it, so no lock is
        // needed; afterwards the audio thread may read it at any moment.
        voice_->samples = std::move(samples);
        voice_->frequency = frequency;
        SoundGains(volume_, pan_, &voice_->gainLeft, &voice_->gainRight);
        SoundMixer::Instance().Add(voice_);
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // Kept in a local because refs_ no longer exists after delete this.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD flags) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override;

    bool Primary() const { return voice_ == nullptr; }
    DWORD Flags() const { return flags_; }
    LONG Volume() const { return volume_; }
    LONG Pan() const { return pan_; }
    const std::shared_ptr<SoundVoice>& Voice() const { return voice_; }
    void DeviceGone() { device_ = nullptr; }
    void State(DSoundTest::BufferState* s);

private:
    ~Buffer() override
    {
        // The voice leaves the mixer's list first, while core_ still holds the mixer client. The
        // samples themselves live on as long as a duplicate shares them.
        if (voice_)
            SoundMixer::Instance().Remove(voice_);
        if (device_)
            device_->PrimaryGone();
        --gLiveBuffers;
    }

    std::shared_ptr<DeviceCore> core_;
    Device* device_ = nullptr;  // primary buffer only: the device that hands it out
    ULONG refs_ = 1;
    DWORD flags_;
    // Volume and pan are kept in the caller's units because each gain depends on both: changing
    // one means computing the gains again with the other, which cannot be recovered from the
    // gains.
    LONG volume_ = 0;
    LONG pan_ = 0;
    std::shared_ptr<SoundVoice> voice_;  // secondary buffers only
    // The copies handed out by Lock, written back by Unlock.
    bool locked_ = false;
    // Where the first copy goes back to. The second copy, if there is one, belongs at byte 0.
    DWORD lockOffset_ = 0;
    std::vector<uint8_t> lock1_;
    std::vector<uint8_t> lock2_;
};

// ---- Device ----

ULONG Device::Release()
{
    const ULONG left = --refs_;
    if (left == 0) {
        // The primary may outlive the device. Clearing its back pointer keeps its destructor from
        // calling into a deleted object.
        if (primary_)
            primary_->DeviceGone();
        delete this;
    }
    return left;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD level)
{
    // Compared value by value, since the valid levels are 1, 3 and 4 and a range test would let 2
    // through.
    if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY && level != DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    core_->level = level;
    core_->window = window;
    return DS_OK;
}

HRESULT Device::Compact()
{
    // Levels are ordered numbers here: 3 and 4 pass, while 1 and the initial 0 are refused.
    if (core_->level < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    return DS_OK;
}

HRESULT Device::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, void* outer)
{
    if (!buffer || !desc || outer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc->dwSize != kDSBufferDescSize && desc->dwSize != kDSBufferDescSizeShort)
        return DSERR_INVALIDPARAM;
    if (core_->level == 0)
        return DSERR_PRIOLEVELNEEDED;
    // A primary takes no other flags, no size and no format; its format is set later through
    // Buffer::SetFormat.
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwFlags != DSBCAPS_PRIMARYBUFFER || desc->dwBufferBytes != 0 || desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        // A device has at most one primary at a time. Asking again returns the same object with
        // one more reference, so each successful request needs its own Release.
        if (primary_) {
            primary_->AddRef();
        } else {
            primary_ = new (std::nothrow) Buffer(core_, this);
            if (!primary_)
                return DSERR_OUTOFMEMORY;
        }
        *buffer = primary_;
        return DS_OK;
    }
    const DWORD known = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    // The primary bit is not among the known flags, which is why that case has to be handled
    // above.
    if ((desc->dwFlags & ~known) != 0 || !desc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    // The minimum of 4 bytes holds at least one frame of the largest accepted format, 16-bit
    // stereo, so a secondary buffer's data is never empty and Lock can divide by its size.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!ValidPcm(f))
        return DSERR_BADFORMAT;
    std::shared_ptr<SoundSamples> samples;
    // Several allocations can throw here. The output pointer is assigned only once the buffer is
    // complete, so it stays null on failure.
    try {
        samples = std::make_shared<SoundSamples>();
        samples->channels = f->nChannels;
        samples->bits = f->wBitsPerSample;
        samples->rate = f->nSamplesPerSec;
        // Silence until written: 0x80 for unsigned 8-bit samples, 0 for 16-bit ones.
        samples->bytes.assign(desc->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0x00);
        *buffer = new Buffer(core_, desc->dwFlags, std::move(samples), 0, 0, f->nSamplesPerSec);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate)
{
    if (!duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The cast gives null both for a null original and for an object of another class.
    auto* src = dynamic_cast<Buffer*>(original);
    if (!src)
        return DSERR_INVALIDPARAM;
    if (src->Primary())
        return DSERR_INVALIDCALL;
    std::shared_ptr<SoundSamples> samples;
    DWORD frequency;
    {
        // The lock ends with this block, before the new Buffer is built, because its constructor
        // calls SoundMixer::Add, which locks the mixer itself. The frequency copied is the current
        // one, not the samples' own rate.
        auto lock = SoundMixer::Instance().Lock();
        samples = src->Voice()->samples;
        frequency = src->Voice()->frequency;
    }
    try {
        *duplicate = new Buffer(core_, src->Flags(), std::move(samples), src->Volume(), src->Pan(), frequency);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}

// ---- Buffer ----

HRESULT Buffer::GetStatus(LPDWORD status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    if (Primary())
        return DS_OK;
    auto lock = SoundMixer::Instance().Lock();
    // Looping is reported only together with playing, because the looping flag stays set after
    // Stop. The mixer clears playing when a voice without looping runs out, so polling this shows
    // the end of a sound.
    if (voice_->playing)
        *status = DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

// Hands out copies of the requested bytes rather than pointers into the samples. The audio thread
// can thus go on mixing between Lock and Unlock without the caller holding the mixer's lock.
HRESULT Buffer::Lock(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD flags)
{
    if (!p1 || !n1)
        return DSERR_INVALIDPARAM;
    *p1 = nullptr;
    *n1 = 0;
    if (p2)
        *p2 = nullptr;
    if (n2)
        *n2 = 0;
    // One lock at a time: a second would replace the copies the caller is still writing to.
    if (Primary() || locked_)
        return DSERR_INVALIDCALL;
    auto mixLock = SoundMixer::Instance().Lock();
    const std::vector<uint8_t>& data = voice_->samples->bytes;
    const DWORD size = static_cast<DWORD>(data.size());
    // The whole-buffer flag wins when both flags are given.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        const DWORD frameBytes = voice_->samples->FrameBytes();
        // The upper 32 bits of position are the frame number, so frame 3 with 4-byte frames gives
        // offset 12. This replaces the offset passed in.
        offset = (static_cast<DWORD>(voice_->position >> 32) * frameBytes) % size;
    }
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // A range that passes the end wraps to the start. With size 100, offset 80 and 50 bytes, the
    // first part is the 20 bytes from 80 and the second the 30 bytes from 0. As bytes is at most
    // size, the parts never overlap.
    const DWORD first = std::min<DWORD>(bytes, size - offset);
    const DWORD second = bytes - first;
    // A caller that gave no second pointer cannot receive a wrapped range, so the call fails
    // instead of shortening it.
    if (second > 0 && (!p2 || !n2))
        return DSERR_INVALIDPARAM;
    try {
        lock1_.assign(data.begin() + offset, data.begin() + offset + first);
        lock2_.assign(data.begin(), data.begin() + second);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    // Set only after both copies exist, so a failed allocation leaves the buffer unlocked and Lock
    // can be tried again.
    locked_ = true;
    lockOffset_ = offset;
    *p1 = lock1_.data();
    *n1 = first;
    if (second > 0) {
        *p2 = lock2_.data();
        *n2 = second;
    }
    return DS_OK;
}

// Writes the copies back into the samples, where every buffer sharing them hears the change. A
// refused call leaves the lock in place, so the caller can repeat it with the right arguments.
HRESULT Buffer::Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2)
{
    if (Primary() || !locked_)
        return DSERR_INVALIDCALL;
    // The pointer must be the one Lock returned, but the count may be smaller; bytes beyond it are
    // dropped.
    if (p1 != lock1_.data() || n1 > lock1_.size())
        return DSERR_INVALIDPARAM;
    // Without a second pointer its count must be 0, even if Lock returned a wrapped part, which is
    // then not written. With one, it must be the second copy.
    if (p2 ? (lock2_.empty() || p2 != lock2_.data() || n2 > lock2_.size()) : n2 != 0)
        return DSERR_INVALIDPARAM;
    {
        auto mixLock = SoundMixer::Instance().Lock();
        std::vector<uint8_t>& data = voice_->samples->bytes;
        std::memcpy(data.data() + lockOffset_, lock1_.data(), n1);
        if (p2)
            std::memcpy(data.data(), lock2_.data(), n2);
    }
    locked_ = false;
    // Swapping with an empty vector frees the memory, which clear() would keep allocated.
    std::vector<uint8_t>().swap(lock1_);
    std::vector<uint8_t>().swap(lock2_);
    return DS_OK;
}

HRESULT Buffer::Play(DWORD reserved1, DWORD priority, DWORD flags)
{
    if (reserved1 != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING) != 0)
        return DSERR_INVALIDPARAM;
    if (Primary())
        return DSERR_INVALIDCALL;
    auto lock = SoundMixer::Instance().Lock();
    // The position is left alone, so playback goes on from where Stop or SetCurrentPosition left
    // it. On a buffer already playing, this only changes whether it loops.
    voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
    voice_->playing = true;
    return DS_OK;
}

HRESULT Buffer::Stop()
{
    if (Primary())
        return DSERR_INVALIDCALL;
    auto lock = SoundMixer::Instance().Lock();
    voice_->playing = false;
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position)
{
    if (Primary())
        return DSERR_INVALIDCALL;
    auto lock = SoundMixer::Instance().Lock();
    const SoundSamples& s = *voice_->samples;
    if (position >= s.bytes.size())
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame and stores it in the upper 32 bits, with the fraction at 0.
    // With 4-byte frames, byte 10 becomes frame 2, which State reports as byte 8.
    voice_->position = uint64_t(position / s.FrameBytes()) << 32;
    return DS_OK;
}

// Sets the output format of the shared mixer, and so of every device in the process. Do not hold
// the mixer's lock here: changing the format closes the audio device, which waits for a callback
// that needs that lock.
HRESULT Buffer::SetFormat(LPCWAVEFORMATEX format)
{
    if (!Primary())
        return DSERR_INVALIDCALL;
    if (!format)
        return DSERR_INVALIDPARAM;
    if (core_->level < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    if (!ValidPcm(format))
        return DSERR_BADFORMAT;
    // The mixer always produces 16-bit samples; the format sets its rate and channels.
    if (!SoundMixer::Instance().SetOutputFormat(format->nSamplesPerSec, format->nChannels))
        return DSERR_NODRIVER;
    return DS_OK;
}

HRESULT Buffer::SetVolume(LONG volume)
{
    // This also turns away the primary buffer, whose flags hold only the primary bit, so voice_ is
    // not null below.
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    volume_ = volume;
    auto lock = SoundMixer::Instance().Lock();
    // Volume and pan are both attenuations, and their gains multiply. Volume -600 with pan 1000
    // gives about 0.50 on the right and 0.50 * 0.32, about 0.16, on the left.
    SoundGains(volume_, pan_, &voice_->gainLeft, &voice_->gainRight);
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG pan)
{
    if (!(flags_ & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    pan_ = pan;
    auto lock = SoundMixer::Instance().Lock();
    SoundGains(volume_, pan_, &voice_->gainLeft, &voice_->gainRight);
    return DS_OK;
}

HRESULT Buffer::SetFrequency(DWORD frequency)
{
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    // The original-rate value is 0, below the minimum, so it needs its own exception.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    auto lock = SoundMixer::Instance().Lock();
    // The real rate is stored in place of 0, because the mixer stops a voice whose frequency is 0.
    voice_->frequency = frequency == DSBFREQUENCY_ORIGINAL ? voice_->samples->rate : frequency;
    return DS_OK;
}

void Buffer::State(DSoundTest::BufferState* s)
{
    *s = DSoundTest::BufferState{};
    s->primary = Primary();
    s->flags = flags_;
    s->volume = volume_;
    s->pan = pan_;
    // A primary has no voice, so the remaining fields keep their defaults.
    if (Primary())
        return;
    auto lock = SoundMixer::Instance().Lock();
    s->playing = voice_->playing;
    s->looping = voice_->looping;
    s->bytes = static_cast<DWORD>(voice_->samples->bytes.size());
    s->frequency = voice_->frequency;
    s->position = static_cast<DWORD>(voice_->position >> 32) * voice_->samples->FrameBytes();
}

}  // namespace

// Opens the mixer and wraps it in a new device holding one reference. The output pointer is null
// after any failure past the first check.
HRESULT DirectSoundCreate(const void* device, LPDIRECTSOUND* directSound, void* outer)
{
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (device || outer)
        return DSERR_INVALIDPARAM;
    if (!SoundMixer::Instance().Open())
        return DSERR_NODRIVER;
    std::shared_ptr<DeviceCore> core;
    try {
        core = std::make_shared<DeviceCore>();  // gives the mixer client back when it goes
    } catch (const std::bad_alloc&) {
        // No core exists yet to give the client back, so it is done by hand. Once the core is
        // built its destructor does this, and the failure path below must not call Close again.
        SoundMixer::Instance().Close();
        return DSERR_OUTOFMEMORY;
    }
    auto* d = new (std::nothrow) Device(std::move(core));
    if (!d)
        return DSERR_OUTOFMEMORY;
    *directSound = d;
    return DS_OK;
}

namespace DSoundTest {

bool GetState(IDirectSoundBuffer* buffer, BufferState* state)
{
    auto* b = dynamic_cast<Buffer*>(buffer);
    // A null buffer, an object of another class or a null state all give false, and nothing is
    // written.
    if (!b || !state)
        return false;
    b->State(state);
    return true;
}

int LiveBuffers()
{
    return gLiveBuffers.load();
}

DWORD CooperativeLevel(IDirectSound* directSound)
{
    auto* d = dynamic_cast<Device*>(directSound);
    // 0 therefore stands for a device without a level as well as for a pointer that is not a
    // Device.
    return d ? d->Level() : 0;
}

HWND CooperativeWindow(IDirectSound* directSound)
{
    auto* d = dynamic_cast<Device*>(directSound);
    return d ? d->Window() : nullptr;
}

}  // namespace DSoundTest
