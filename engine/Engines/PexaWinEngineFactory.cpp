/*
 * Chooses which engine ids the running Windows can use and builds the engines behind them. The
 * constructor fills the three preference lists once, in the order in which ids should be tried.
 * The flag and create calls do not consult those lists: they sort the id into a family with
 * FamilyOf, so an id that is absent from a list can still be created.
 */
#include "engine/Engines/PexaWinEngineFactory.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"
#include "engine/Os/MSWindows/Engines/PexaWinVideoEngine.h"
#include "engine/Os/MSWindows/Sound/PexaPlaySoundEngine.h"
#include "platform/win32/Kernel32Version.h"

#include <memory>
#include <new>

namespace {

enum Family { kPlain, kDirectX };

// Id 6 belongs to the DirectX family although the constructor lists no 6; a caller may still ask
// for it and gets the same engines and flags as for 2.
Family FamilyOf(int32_t id)
{
    if (id == 1)
        return kPlain;
    if (id == 2 || id == 6)
        return kDirectX;
    PEXA_THROW(kPexaErrInvalidParameter);
}

// The engine window a supervisor is, if it is one.
PexaEngineOwner* OwnerOf(PexaSupervisor* supervisor)
{
    // The cast gives null for a supervisor of another kind, and for null itself; the engine is
    // then built with a null owner.
    return dynamic_cast<PexaEngineOwner*>(supervisor);
}

}  // namespace

PexaWinEngineFactory* PexaWinEngineFactory::Get()
{
    static std::unique_ptr<PexaWinEngineFactory> instance;
    // After a failed allocation the pointer stays empty, so the next call tries again.
    if (!instance)
        instance.reset(new (std::nothrow) PexaWinEngineFactory());
    return instance.get();
}

PexaWinEngineFactory::PexaWinEngineFactory()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // The Windows 95 line passes on its platform id alone, while the NT line needs a major version
    // above 4: NT 4 fails and Windows 2000, which reports 5, passes. DirectX video and input are
    // pushed before id 1 and so come first; DirectX sound is listed on either outcome.
    if (GetVersionExA(&info) &&
        (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS || (info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4))) {
        mInputIDs.push_back(2);
        mVideoIDs.push_back(2);
    }
    mSoundIDs.push_back(2);
    mVideoIDs.push_back(1);
    mSoundIDs.push_back(1);
    mInputIDs.push_back(1);
}

PexaWinEngineFactory::~PexaWinEngineFactory() = default;

uint16_t PexaWinEngineFactory::GetVideoEngineFlags(int32_t id)
{
    return FamilyOf(id) == kDirectX ? 3 : 0;
}

uint16_t PexaWinEngineFactory::GetSoundEngineFlags(int32_t id)
{
    return FamilyOf(id) == kDirectX ? 7 : 0;
}

uint16_t PexaWinEngineFactory::GetInputEngineFlags(int32_t id)
{
    return FamilyOf(id) == kDirectX ? 3 : 0;
}

PexaVideoEngine* PexaWinEngineFactory::CreateVideoEngine(int32_t id, PexaSupervisor* supervisor)
{
    if (FamilyOf(id) == kDirectX)
        return new (std::nothrow) PexaDXVideoEngine(OwnerOf(supervisor));
    return new (std::nothrow) PexaWinVideoEngine(OwnerOf(supervisor));
}

PexaSoundEngine* PexaWinEngineFactory::CreateSoundEngine(int32_t id, PexaSupervisor* supervisor)
{
    if (FamilyOf(id) == kDirectX)
        return new (std::nothrow) PexaDXSoundEngine(OwnerOf(supervisor));
    return new (std::nothrow) PexaPlaySoundEngine(OwnerOf(supervisor));
}

PexaInputEngine* PexaWinEngineFactory::CreateInputEngine(int32_t id, PexaSupervisor* supervisor)
{
    if (FamilyOf(id) == kDirectX)
        return new (std::nothrow) PexaDXInputEngine(OwnerOf(supervisor));
    return new (std::nothrow) PexaWinInputEngine(OwnerOf(supervisor), false, kPexaEngineWindows);
}
