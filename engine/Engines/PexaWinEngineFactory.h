// Which engines exist on this platform: per kind (video, sound, input) the engine ids usable on
// the running Windows version in order of preference, fixed capability flags per id, and the
// engines themselves, created by id.
//
// Ids: 1 the plain Windows engines (GDI video, PlaySound sound, Windows input); 2 and 6 the
// DirectX engines (DirectDraw video, DirectSound sound, DirectInput input).
#pragma once

#include <cstdint>
#include <vector>

class PexaInputEngine;
class PexaSoundEngine;
class PexaSupervisor;
class PexaVideoEngine;

class PexaWinEngineFactory {
public:
    // The one factory, built on the first call; none when its memory cannot be had. It lives
    // until the program exits.
    static PexaWinEngineFactory* Get();

    // Builds the lists for the running Windows version.
    PexaWinEngineFactory();
    PexaWinEngineFactory(const PexaWinEngineFactory&) = delete;
    PexaWinEngineFactory& operator=(const PexaWinEngineFactory&) = delete;
    virtual ~PexaWinEngineFactory();

    // Capability flags of an id; PexaError 45 for ids other than 1, 2 and 6.
    virtual uint16_t GetVideoEngineFlags(int32_t id);
    virtual uint16_t GetSoundEngineFlags(int32_t id);
    virtual uint16_t GetInputEngineFlags(int32_t id);
    // A new engine of that kind and id, owned by the caller, made for the supervisor when it is
    // an engine window (its engine owner); none when its memory cannot be had. PexaError 45 for
    // ids other than 1, 2 and 6; failures of the engine itself pass to the caller.
    virtual PexaVideoEngine* CreateVideoEngine(int32_t id, PexaSupervisor* supervisor);
    virtual PexaSoundEngine* CreateSoundEngine(int32_t id, PexaSupervisor* supervisor);
    virtual PexaInputEngine* CreateInputEngine(int32_t id, PexaSupervisor* supervisor);

    const std::vector<int32_t>& GetVideoEngineIDs() const { return mVideoIDs; }
    const std::vector<int32_t>& GetSoundEngineIDs() const { return mSoundIDs; }
    const std::vector<int32_t>& GetInputEngineIDs() const { return mInputIDs; }

private:
    std::vector<int32_t> mVideoIDs;
    std::vector<int32_t> mSoundIDs;
    std::vector<int32_t> mInputIDs;
};
