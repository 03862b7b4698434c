// The engine's form of a window message, filled once per message.
#pragma once

#include <cstdint>

class PexaEngineWindow;

enum PexaEventKind : int32_t {
    kPexaEventNone = 0,
    kPexaEventLeftButtonDown = 1,
    kPexaEventLeftButtonUp = 2,
    kPexaEventRightButtonDown = 3,
    kPexaEventRightButtonUp = 4,
    kPexaEventKeyDown = 5,  // key down or character
    kPexaEventKeyUp = 6,
    kPexaEventPaint = 7,
    kPexaEventClose = 8,
    kPexaEventSize = 9,
    kPexaEventActivate = 10,
    kPexaEventDeactivate = 11,
};

// Bits of PexaEvent::modifiers.
enum : uint16_t {
    kPexaModShift = 1,
    kPexaModWindows = 2,
    kPexaModControl = 4,
    kPexaModAlt = 8,
};

struct PexaEvent {
    int32_t kind = kPexaEventNone;
    uint16_t modifiers = 0;
    int32_t key = 0;        // engine key code for key events, else 0
    int32_t character = 0;  // the character of a character message, else 0
    int32_t screenX = 0;    // pointer position on the screen
    int32_t screenY = 0;
    int32_t windowX = 0;    // pointer position minus the window's client origin
    int32_t windowY = 0;
    PexaEngineWindow* window = nullptr;  // the engine window the message was sent to, or none
};
