// The Windows side of an engine window: its handle, its menu bar with the accelerators of
// the menu items, and the list that maps menu item ids to engine commands.
#pragma once

#include "engine/Core/PexaOSData.h"
#include "platform/win32/User32.h"

#include <cstdint>
#include <vector>

class PexaWinWindow;
class PexaMessagePort;

constexpr int32_t kPexaOSDataWindow = 8;

// One entry of a menu bar description; an array of them ends with an entry of type 5.
enum PexaMenuItemType : int32_t {
    kPexaMenuNew = 0,        // a new drop-down menu
    kPexaMenuItem = 1,
    kPexaMenuSeparator = 2,
    kPexaMenuHelpTitle = 3,  // the title of the help menu
    kPexaMenuHelpItem = 4,
    kPexaMenuEnd = 5,
};

struct PexaMenuItem {
    int32_t type;
    const char* text;
    int32_t command;  // message sent when the item is chosen
    char shortcut;    // Ctrl+character accelerator, 0 for none
    uint8_t flags;    // bit 0: ticked at start
};

// What a menu item's state query writes through `out`: the first byte says whether the item is
// enabled, the second whether it shows a tick mark.
struct PexaMenuState {
    uint8_t enabled = 0;
    uint8_t tick = 0;
};

struct PexaMenuCommand {
    int32_t command;
    uint16_t item;
};

class PexaWinWindowData : public PexaOSData {
public:
    explicit PexaWinWindowData(PexaWinWindow* window);
    // Removes the menu bar and the accelerators.
    ~PexaWinWindowData() override;

    // Builds the menu bar from the items (the default menu when items is none).
    void SetMenuBar(const PexaMenuItem* items);
    void RemoveMenuBar();
    // Asks the focus holder, then the top supervisor, for each command's state and shows it.
    void UpdateMenuItems();
    // The command of a menu item id (the first entry with that id), 0 when there is none.
    int32_t CommandOfItem(uint16_t item) const;
    // Validates the render ports' rectangles and paints the background.
    void Paint();

    HWND hwnd = nullptr;
    HACCEL accelerators = nullptr;
    bool hasMenu = false;
    std::vector<PexaMenuCommand> commands;
    PexaWinWindow* window;

    static const PexaMenuItem kDefaultMenu[];
};
