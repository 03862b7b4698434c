// The one application object of the game toolkit, reached through LxCApplication::GetInstance.
// It owns the engine window, the video, sound and input engines, the scene every screen draws
// into (one world, one viewport, one layer), the toolkit's mouse and keyboard event objects,
// the fonts and the application's list of resource databases, and it runs the game as a
// sequence of modules: each screen is an LxModule made by a factory registered under its name,
// run until it sets its quit flag and deleted before the next one is made. A switch may pass
// through a transition module, which shows a snapshot of the screen that asked for it.
//
// Start-up: OpenDisplay, CreateSoundEngine, CreateInputEngine, CreateWorld; then the program
// registers its modules, asks for the first one (GoToModule) and calls Run.
#pragma once

#include "LxToolsII/Sources/LxFontManager.h"
#include "LxToolsII/Sources/LxModule.h"
#include "LxToolsII/Sources/LxSingleton.h"
#include "engine/Core/PexaApplication.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class LxKeyboardEvents;
class LxMouseEvents;
class LxPXTDatabase;
class LxSoundEngine;
class PexaCanvas;
class PexaInputEngine;
class PexaLayer;
class PexaVideoEngine;
class PexaViewport;
class PexaWinWindow;
class PexaWorld;
struct PexaMenuItem;

constexpr int32_t kLxNoTransition = -1;

class LxCApplication : public LxSingleton<LxCApplication>, public PexaApplication, public LxFontManager {
public:
    using LxSingleton<LxCApplication>::GetInstance;

    // Becomes the instance; no modules, engines, window or scene yet; an empty resource list.
    LxCApplication();
    // Fonts, snapshot, keyboard and mouse events, world, input, sound and video engines,
    // window and resource list go, in that order.
    ~LxCApplication() override;

    // The first registration of a name stays.
    void RegisterModule(LxModuleFactory factory, const std::string& name);
    // The module of that name runs next; an unknown or empty name leaves none pending, so the
    // game ends after the running module. An earlier request is forgotten in both cases.
    void GoToModule(const std::string& name);
    // The module of that name runs before the next module, showing a snapshot of the screen
    // taken now. An unknown name asks for no transition and takes no snapshot. The kind is kept
    // for the transition module.
    void SetTransition(const std::string& name, int32_t kind);
    void DeleteTransitionSnapshot();

    // Runs modules while one is pending.
    void Run() override;
    // The pending transition module, then the pending next module.
    void RunNextModules();
    // Makes the module, runs it as the window's supervisor and deletes it, with the busy cursor
    // while it is made and deleted; the scene is emptied afterwards.
    void RunModule(LxModuleFactory factory);

    // Keeps the display settings, then CreateDisplay. menu: the windowed window's menu bar or
    // none.
    void OpenDisplay(const std::string& title, bool fullScreen, uint16_t width, uint16_t height, int16_t x,
                     int16_t y, uint16_t depth, int32_t rendererKind, const PexaMenuItem* menu);
    // Window, video engine, display mode and renderer from the settings; nothing when a window
    // exists. Throws PexaError: 44 "Can't find main monitor" without a primary card, 54 when
    // no display mode of the size and depth exists, and the engines' own errors.
    void CreateDisplay();
    // The sound engine the factory lists with capability bit 0 (DirectSound), for the window.
    void CreateSoundEngine();
    // The Windows input engine.
    void CreateInputEngine();
    // World, orthographic viewport, layer over the window's client area at z -1000, and the
    // mouse and keyboard event objects.
    void CreateWorld();
    // Empties the world: unlinks layer and viewport, deletes every element, links both again.
    void ResetWorld();

    // The pointer in scene coordinates: origin at the layer's centre, y upwards; (0, 0)
    // without a world.
    void GetMousePosition(int16_t* x, int16_t* y);

    LxSoundEngine* GetSoundEngine() const { return fSoundEngine; }
    PexaVideoEngine* GetVideoEngine() const { return fVideoEngine; }
    PexaWinWindow* GetWindow() const { return fWindow; }
    PexaInputEngine* GetInputEngine() const { return fInputEngine; }
    PexaWorld* GetWorld() const { return fWorld; }
    PexaLayer* GetLayer() const { return fLayer; }
    PexaViewport* GetViewport() const { return fViewport; }
    LxPXTDatabase* GetResourceDatabases() const { return fResources; }
    LxMouseEvents* GetMouseEvents() const { return fMouseEvents; }
    LxKeyboardEvents* GetKeyboardEvents() const { return fKeyboardEvents; }
    PexaCanvas* GetTransitionSnapshot() const { return fSnapshot; }
    int32_t GetTransitionKind() const { return fTransitionKind; }
    LxModuleFactory GetNextModule() const { return fNextModule; }
    LxModuleFactory GetTransitionModule() const { return fTransitionModule; }
    // The registered name of the module RunModule is making, running or deleting; empty
    // between modules and for a factory registered under no name.
    const std::string& GetRunningModuleName() const { return fRunningName; }
    bool IsFullScreen() const { return fFullScreen; }

private:
    std::map<std::string, LxModuleFactory> fRegistry;
    std::string fRunningName;
    LxModuleFactory fNextModule = nullptr;
    LxModuleFactory fTransitionModule = nullptr;
    PexaCanvas* fSnapshot = nullptr;
    int32_t fTransitionKind = kLxNoTransition;
    PexaVideoEngine* fVideoEngine = nullptr;
    PexaWinWindow* fWindow = nullptr;
    PexaInputEngine* fInputEngine = nullptr;
    PexaWorld* fWorld = nullptr;
    PexaLayer* fLayer = nullptr;
    PexaViewport* fViewport = nullptr;
    LxSoundEngine* fSoundEngine = nullptr;
    LxPXTDatabase* fResources = nullptr;
    LxMouseEvents* fMouseEvents = nullptr;
    LxKeyboardEvents* fKeyboardEvents = nullptr;
    bool fFullScreen = false;
    std::string fTitle;
    uint16_t fWidth = 0;
    uint16_t fHeight = 0;
    int16_t fX = 0;
    int16_t fY = 0;
    uint16_t fDepth = 0;
    int32_t fRendererKind = 0;
    const PexaMenuItem* fMenu = nullptr;
};
