/*
 * Runs the program as a chain of modules, each chosen by name while the one before it runs, with
 * an optional transition module between two. It also builds and owns what modules share: window,
 * video, sound and input engines, world, layer and viewport. CreateDisplay comes before the sound
 * engine, input engine and world, because these are given its window. RunModule connects a module
 * to the window, runs it, and clears sounds and world elements afterwards so that the next one
 * starts with an empty world.
 */
#include "LxToolsII/Sources/LxCApplication.h"

#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/Engines/PexaSoundEngine.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Engines/PexaWinEngineFactory.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinFullScreenWindow.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaLayer.h"
#include "engine/World/PexaViewport.h"
#include "engine/World/PexaWorld.h"

LxCApplication::LxCApplication() : LxSingleton<LxCApplication>(this), PexaApplication(2, true)
{
    fResources = new LxPXTDatabase;
}

// Goes from user to used: the event handlers before the world they were given, the engines before
// the window they were created on, and the resources after the sound engine that received them.
// The layer and viewport die with the world, so their pointers are only cleared.
LxCApplication::~LxCApplication()
{
    DeleteAll();
    DeleteTransitionSnapshot();
    delete fKeyboardEvents;
    fKeyboardEvents = nullptr;
    delete fMouseEvents;
    fMouseEvents = nullptr;
    delete fWorld;  // with the layer and the viewport
    fWorld = nullptr;
    fLayer = nullptr;
    fViewport = nullptr;
    delete fInputEngine;
    fInputEngine = nullptr;
    delete fSoundEngine;
    fSoundEngine = nullptr;
    delete fVideoEngine;
    fVideoEngine = nullptr;
    delete fWindow;
    fWindow = nullptr;
    delete fResources;
    fResources = nullptr;
    fRegistry.clear();
}

void LxCApplication::RegisterModule(LxModuleFactory factory, const std::string& name)
{
    fRegistry.emplace(name, factory);
}

// Only the factory is stored; the module is created later, in RunModule. An unknown name leaves no
// next module, which ends Run once the current module returns.
void LxCApplication::GoToModule(const std::string& name)
{
    fNextModule = nullptr;
    if (auto it = fRegistry.find(name); it != fRegistry.end())
        fNextModule = it->second;
}

// The snapshot is taken at this call, while the layer still shows the current module's elements;
// RunModule deletes those before the transition starts. An unknown name leaves neither transition
// nor snapshot, though the kind is stored.
void LxCApplication::SetTransition(const std::string& name, int32_t kind)
{
    DeleteTransitionSnapshot();
    fTransitionKind = kind;
    fTransitionModule = nullptr;
    auto it = fRegistry.find(name);
    if (it == fRegistry.end())
        return;
    fTransitionModule = it->second;
    fSnapshot = new PexaCanvas;
    if (fLayer)
        fLayer->Snapshot(fSnapshot, false);
}

void LxCApplication::DeleteTransitionSnapshot()
{
    delete fSnapshot;
    fSnapshot = nullptr;
}

void LxCApplication::Run()
{
    while (fNextModule)
        RunNextModules();
}

void LxCApplication::RunNextModules()
{
    LxModuleFactory transition = fTransitionModule;
    // Cleared before running, so whatever a module requests during its run is kept for the next
    // round.
    fTransitionModule = nullptr;
    RunModule(transition);
    DeleteTransitionSnapshot();
    // Read only after the transition has run, so a GoToModule made by the transition decides what
    // follows. Clearing it then makes Run stop unless the next module names a successor.
    LxModuleFactory next = fNextModule;
    fNextModule = nullptr;
    RunModule(next);
}

void LxCApplication::RunModule(LxModuleFactory factory)
{
    if (!factory)
        return;
    fRunningName.clear();
    // Only the factory is known at this point, so the name is looked up backwards from it.
    for (const auto& [name, registered] : fRegistry)
        if (registered == factory) {
            fRunningName = name;
            break;
        }
    LxCursorManager::SetBusyCursor();
    // Done between modules: the previous one is already deleted, and the new one has not yet been
    // created.
    if (PexaDataBase* global = fResources->GetDatabase(0))
        global->PurgeUnlocked(0);
    LxModule* module = factory();
    LxCursorManager::SetStdCursor();
    // A factory may return no module; the standard cursor is already back, so only the name needs
    // clearing.
    if (!module) {
        fRunningName.clear();
        return;
    }
    if (fWindow)
        fWindow->SetSupervisor(module);
    PexaSupervisor::SetTopSupervisor(fLayer);
    if (fMouseEvents)
        fMouseEvents->Reset();
    module->Run();
    // Reset again before the module's elements are deleted, as it was before the run.
    if (fMouseEvents)
        fMouseEvents->Reset();
    if (fSoundEngine)
        fSoundEngine->StopAll(false);
    // The layer and window must let go of the module before it is deleted, or the window would
    // keep a supervisor that no longer exists.
    PexaSupervisor::SetTopSupervisor(nullptr);
    if (fWindow)
        fWindow->SetSupervisor(nullptr);
    LxCursorManager::SetBusyCursor();
    delete module;
    // Comes after the module's destructor, so the module can still reach its elements while it is
    // being torn down.
    ResetWorld();
    LxCursorManager::SetStdCursor();
    fRunningName.clear();
}

void LxCApplication::OpenDisplay(const std::string& title, bool fullScreen, uint16_t width, uint16_t height,
                                 int16_t x, int16_t y, uint16_t depth, int32_t rendererKind,
                                 const PexaMenuItem* menu)
{
    fTitle = title;
    fFullScreen = fullScreen;
    fWidth = width;
    fHeight = height;
    fX = x;
    fY = y;
    fDepth = depth;
    fRendererKind = rendererKind;
    fMenu = menu;
    CreateDisplay();
}

// Does nothing when a window is already open, so settings passed to a later OpenDisplay are stored
// without changing that window. The order matters: the video engine needs the window, the display
// mode needs a linked card, and the renderer is chosen last.
void LxCApplication::CreateDisplay()
{
    if (fWindow)
        return;
    if (fFullScreen) {
        fWindow = new PexaWinFullScreenWindow(this, false);
    } else {
        auto* window = new PexaWinSingleWindow(this, false);
        fWindow = window;
        if (fMenu)
            window->SetMenuBar(fMenu);
        window->SetSize(static_cast<int16_t>(fWidth), static_cast<int16_t>(fHeight));
        window->SetPosition(fX, fY);
    }
    fWindow->SetTitle(fTitle.c_str());
    fWindow->Show();

    PexaWinEngineFactory* factory = PexaWinEngineFactory::Get();
    if (!factory || factory->GetVideoEngineIDs().empty())
        throw PexaError(kPexaErrOutOfMemory, 0, __FILE__, __LINE__);
    fVideoEngine = factory->CreateVideoEngine(factory->GetVideoEngineIDs().front(), fWindow);
    if (!fVideoEngine)
        throw PexaError(kPexaErrOutOfMemory, 0, __FILE__, __LINE__);
    fWindow->AddDevice(fVideoEngine);

    PexaVideoCard* primary = nullptr;
    for (const auto& card : fVideoEngine->GetVideoCards()) {
        if (card->flags & kPexaCardPrimary) {
            primary = card.get();
            break;
        }
    }
    if (!primary)
        throw PexaError(kPexaErrCheckStringField, 0, __FILE__, __LINE__, "Can't find main monitor");
    fVideoEngine->LinkVideoCard(primary);

    if (fFullScreen) {
        const PexaVideoMode* current = fVideoEngine->GetCurrentVideoMode();
        const PexaVideoMode* chosen = nullptr;
        auto fits = [this](const PexaVideoMode& m) {
            return m.width == static_cast<int16_t>(fWidth) && m.height == static_cast<int16_t>(fHeight) &&
                   m.depth == static_cast<int16_t>(fDepth);
        };
        // First choice is a mode of the right size and depth at the current refresh rate; failing
        // that, the first that fits. With the desktop at 60 Hz and fitting modes at 75 and 60, 60
        // is taken; with only 75 and 85, in that order, 75 is.
        for (const PexaVideoMode& m : primary->modes) {
            if (fits(m) && current && m.refreshRate == current->refreshRate) {
                chosen = &m;
                break;
            }
        }
        for (const PexaVideoMode& m : primary->modes) {
            if (!chosen && fits(m))
                chosen = &m;
        }
        // A display that cannot show the game's size and depth is reported, not run in
        // whatever mode the desktop has.
        if (!chosen)
            throw PexaError(kPexaErrCantChangeVideoMode, 0, __FILE__, __LINE__);
        fVideoEngine->SetVideoMode(chosen);
    }

    const std::vector<PexaRendererDef>& definitions = fVideoEngine->GetRendererDefs();
    const PexaRendererDef* definition = nullptr;
    // The last definition of the requested kind wins, as the loop does not stop at a match; with
    // no match the first in the list is used.
    for (const PexaRendererDef& d : definitions)
        if (d.kind == fRendererKind)
            definition = &d;
    if (!definition && !definitions.empty())
        definition = &definitions.front();
    if (definition) {
        const PexaRendererDef copy = *definition;  // linking may rebuild the list
        fVideoEngine->LinkRenderer(&copy, 0);
    }
}

void LxCApplication::CreateSoundEngine()
{
    PexaWinEngineFactory* factory = PexaWinEngineFactory::Get();
    if (!factory || factory->GetSoundEngineIDs().empty())
        throw PexaError(kPexaErrOutOfMemory, 0, __FILE__, __LINE__);
    const std::vector<int32_t>& ids = factory->GetSoundEngineIDs();
    int32_t id = ids.front();
    // Prefers an engine whose flags have bit 0 set, the last such one if there are several;
    // otherwise the first listed stays chosen.
    for (int32_t candidate : ids)
        if (factory->GetSoundEngineFlags(candidate) & 1)
            id = candidate;
    PexaSoundEngine* engine = factory->CreateSoundEngine(id, fWindow);
    if (!engine)
        throw PexaError(kPexaErrOutOfMemory, 0, __FILE__, __LINE__);
    // The old sound engine goes only after the new device has been created, so a failure above
    // leaves it in place.
    delete fSoundEngine;
    fSoundEngine = new LxSoundEngine(engine, fResources);
}

void LxCApplication::CreateInputEngine()
{
    PexaWinEngineFactory* factory = PexaWinEngineFactory::Get();
    if (!factory)
        throw PexaError(kPexaErrOutOfMemory, 0, __FILE__, __LINE__);
    delete fInputEngine;
    fInputEngine = factory->CreateInputEngine(kPexaEngineWindows, fWindow);
}

// Can be called again: the world and each event handler are created only when absent. If the event
// source is not a PexaWinEventSource, the handlers are still made, but with a null broadcaster.
void LxCApplication::CreateWorld()
{
    if (!fWorld) {
        fWorld = new PexaWorld;
        fViewport = new PexaViewport;
        fViewport->LinkToWorld(fWorld);
        fViewport->projectionMode = kPexaProjectionOrthographic;
        fViewport->nearZ = 0.0f;
        fLayer = new PexaLayer(fWindow);
        fLayer->LinkToWorld(fWorld);
        fLayer->SetWindow(fWindow);
        fLayer->SetAnchors(0, 0, 1, 1);
        fLayer->SetRectangle(PexaRect{0, 0, 0, 0});
        fLayer->SetPosition(0.0f, 0.0f, -1000.0f);
        // A left button press reaches the element under the pointer (a text field takes the
        // focus, a standard button its press).
        fLayer->SetEventFlags(kPexaLayerSendMouseDown);
    }
    auto* source = dynamic_cast<PexaWinEventSource*>(GetEventSource());
    if (!fMouseEvents)
        fMouseEvents = new LxMouseEvents(fWorld, source ? &source->GetMouseBroadcaster() : nullptr);
    if (!fKeyboardEvents)
        fKeyboardEvents = new LxKeyboardEvents(source ? &source->GetKeyboardBroadcaster() : nullptr);
}

// Unlinks the layer and viewport first because DeleteChildren would otherwise delete them with the
// module's elements; fLayer and fViewport therefore stay valid from one module to the next. They
// are linked again in the order CreateWorld uses.
void LxCApplication::ResetWorld()
{
    if (!fWorld)
        return;
    if (fLayer)
        fLayer->Unlink();
    if (fViewport)
        fViewport->Unlink();
    fWorld->DeleteChildren();
    if (fViewport)
        fViewport->LinkToWorld(fWorld);
    if (fLayer)
        fLayer->LinkToWorld(fWorld);
}

void LxCApplication::GetMousePosition(int16_t* x, int16_t* y)
{
    *x = 0;
    *y = 0;
    if (!fWorld)
        return;
    if (PexaInputEngine* input = fWorld->GetInputEngine())
        input->GetMousePosition(*x, *y);
    if (fLayer && fWindow) {
        // Moves the origin to the middle of the layer and turns y upwards. With an 800 x 600
        // rectangle and the client area at 100, 50, the pointer at 500, 350 gives 0, 0, and at
        // 600, 250 it gives 100, 100.
        const PexaRect& rect = fLayer->GetRectangle();
        *x = static_cast<int16_t>(*x - ((rect.Width() >> 1) + fWindow->GetClientX()));
        *y = static_cast<int16_t>(((rect.Height() >> 1) + fWindow->GetClientY()) - *y);
    } else {
        *x = static_cast<int16_t>(*x - 450);
        *y = static_cast<int16_t>(350 - *y);
    }
}
