// A Windows message box over the game, with the caption "Alert". In full screen the display
// is refreshed first so that the box can show. Headless, the user32 stand-in answers it.
#pragma once

#include <cstdint>
#include <string>

class LxSysAlert {
public:
    LxSysAlert();
    virtual ~LxSysAlert();

    // Shows the box (owned by the game window unless noOwner, or while there is none) with the
    // text and the message-box flags; returns the button pressed, also kept as the result.
    int32_t Show(const std::string& text, uint32_t flags, bool noOwner);

    int32_t GetResult() const { return fResult; }

    static constexpr const char* kCaption = "Alert";

private:
    int32_t fResult = 0;
};
