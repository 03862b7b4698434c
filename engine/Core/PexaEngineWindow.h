// What the application asks of an engine window when it acts on a window event. Every engine
// window implements it.
#pragma once

class PexaEngineWindow {
public:
    virtual ~PexaEngineWindow() = default;

    // Asks for the window to be closed.
    virtual void Close() = 0;
    // Makes the window's supervisor part the top supervisor.
    virtual void Activate() = 0;
    // Hooks for the window losing activation and for a paint request.
    virtual void Deactivate() = 0;
    virtual void Paint() = 0;
};
