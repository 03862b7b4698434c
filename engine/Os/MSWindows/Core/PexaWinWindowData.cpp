/*
 * Builds and tears down the menu bar of one engine window, answers which command a menu id stands
 * for, and paints the background. SetMenuBar turns a table into Win32 menus, an accelerator table
 * and a command list that share one numbering, so a click and its shortcut lead to the same
 * command. UpdateMenuItems walks that command list to refresh ticks and greying. Nothing here owns
 * the engine window: the window owns this record, whose destructor detaches the Win32 window
 * before destroying it.
 */
#include "engine/Os/MSWindows/Core/PexaWinWindowData.h"

#include "engine/Core/PexaFocus.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "platform/win32/Gdi32.h"

#include <string>

namespace {

// Appends an item to a menu: a string item when text is given, else a separator.
void AppendMenuItem(HMENU menu, UINT type, UINT state, uint16_t id, std::string* text)
{
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
    mi.fType = type;
    mi.fState = state;
    mi.wID = id;
    if (text)
        mi.dwTypeData = text->data();
    // With the by-position flag TRUE, position -1 appends at the end of the menu.
    InsertMenuItemA(menu, static_cast<UINT>(-1), TRUE, &mi);
}

}  // namespace

// Ids count items and separators but not titles: New is 0, Open 1, Close 2, the separator 3 and
// Save 4. About comes last and gets 20.
const PexaMenuItem PexaWinWindowData::kDefaultMenu[] = {
    {kPexaMenuNew, "File", 0, 0, 0},
    {kPexaMenuItem, "New", PexaMsgCmdNew, 'N', 0},
    {kPexaMenuItem, "Open...", PexaMsgCmdOpen, 'O', 0},
    {kPexaMenuItem, "Close", PexaMsgWindowQuery, 'W', 0},
    {kPexaMenuSeparator, nullptr, 0, 0, 0},
    {kPexaMenuItem, "Save", PexaMsgCmdSave, 'S', 0},
    {kPexaMenuItem, "Save As...", PexaMsgCmdSaveAs, 0, 0},
    {kPexaMenuItem, "Revert", PexaMsgCmdRevert, 0, 0},
    {kPexaMenuSeparator, nullptr, 0, 0, 0},
    {kPexaMenuItem, "Page Setup...", PexaMsgCmdPageSetup, 0, 0},
    {kPexaMenuItem, "Print...", PexaMsgCmdPrint, 'P', 0},
    {kPexaMenuSeparator, nullptr, 0, 0, 0},
    {kPexaMenuItem, "Quit", PexaMsgQuit, 'Q', 0},
    {kPexaMenuNew, "Edit", 0, 0, 0},
    {kPexaMenuItem, "Undo", PexaMsgCmdUndo, 'Z', 0},
    {kPexaMenuSeparator, nullptr, 0, 0, 0},
    {kPexaMenuItem, "Copy", PexaMsgCmdCopy, 'C', 0},
    {kPexaMenuItem, "Cut", PexaMsgCmdCut, 'X', 0},
    {kPexaMenuItem, "Paste", PexaMsgCmdPaste, 'V', 0},
    {kPexaMenuItem, "Clear", PexaMsgCmdClear, 0, 0},
    {kPexaMenuSeparator, nullptr, 0, 0, 0},
    {kPexaMenuItem, "Select All", PexaMsgCmdSelectAll, 'A', 0},
    {kPexaMenuHelpTitle, "Help", 0, 0, 0},
    {kPexaMenuHelpItem, "About...", PexaMsgCmdAbout, 0, 0},
    {kPexaMenuEnd, nullptr, 0, 0, 0},
};

PexaWinWindowData::PexaWinWindowData(PexaWinWindow* owner)
    : PexaOSData(kPexaOSDataWindow), window(owner)
{
}

PexaWinWindowData::~PexaWinWindowData()
{
    // This needs the window handle to find the bar, so it runs before the window is destroyed.
    RemoveMenuBar();
    if (hwnd) {
        // No message may reach the engine window once it is gone.
        SetWindowLongA(hwnd, GWL_USERDATA, 0);
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
}

void PexaWinWindowData::RemoveMenuBar()
{
    if (hwnd) {
        if (HMENU bar = GetMenu(hwnd)) {
            // The bar is detached first so that the window never refers to a destroyed menu.
            // DestroyMenu also frees the drop-down menus inside the bar.
            SetMenu(hwnd, nullptr);
            DestroyMenu(bar);
        }
    }
    if (accelerators) {
        DestroyAcceleratorTable(accelerators);
        accelerators = nullptr;
    }
}

void PexaWinWindowData::SetMenuBar(const PexaMenuItem* items)
{
    if (!items)
        items = kDefaultMenu;
    // The old bar and accelerator table are released before their replacements are made, otherwise
    // their handles would be lost.
    RemoveMenuBar();
    hasMenu = true;
    commands.clear();

    HMENU bar = CreateMenu();
    HMENU current = nullptr;
    std::vector<ACCEL> accels;
    std::string helpTitle = "Help";
    const PexaMenuItem* helpItem = nullptr;
    // The running id of menu entries, also stored in the accelerators and in the command list.
    uint16_t index = 0;
    for (const PexaMenuItem* item = items; item->type != kPexaMenuEnd; ++item) {
        switch (item->type) {
        case kPexaMenuNew:
            current = CreateMenu();
            InsertMenuA(bar, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(current),
                        item->text ? item->text : "");
            break;
        case kPexaMenuItem: {
            std::string text = item->text ? item->text : "";
            if (item->shortcut != 0) {
                text += "\tCtrl+";
                text += item->shortcut;
                // FVIRTKEY makes the key a virtual-key code, and for letters that is the
                // upper-case ASCII value, so a shortcut must be written as 'N' and not 'n'. The
                // accelerator carries the item's id, so it arrives as the same command id as a
                // click.
                accels.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | FCONTROL), static_cast<WORD>(static_cast<unsigned char>(item->shortcut)), index});
            }
            // An item placed before the first drop-down title gets no menu entry, yet its command
            // and shortcut still work.
            commands.push_back(PexaMenuCommand{item->command, index});
            if (current)
                AppendMenuItem(current, MFT_STRING, (item->flags & 1) ? MFS_CHECKED : 0, index, &text);
            ++index;
            break;
        }
        case kPexaMenuSeparator:
            if (current)
                AppendMenuItem(current, MFT_SEPARATOR, MFS_DEFAULT | MFS_GRAYED | MFS_DISABLED, index, nullptr);
            // A separator uses up an id but gets no command, so CommandOfItem returns 0 for it.
            ++index;
            break;
        case kPexaMenuHelpTitle:
            helpTitle = item->text ? item->text : "Help";
            break;
        case kPexaMenuHelpItem:
            helpItem = item;
            break;
        default:
            break;
        }
    }
    // The help menu is added after the loop, so it stands last wherever its entries are in the
    // table. A help title without a help item makes no menu, and of several help items the last
    // one wins.
    if (helpItem) {
        HMENU help = CreateMenu();
        InsertMenuA(bar, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(help), helpTitle.c_str());
        std::string text = helpItem->text ? helpItem->text : "";
        AppendMenuItem(help, MFT_STRING, 0, index, &text);
        commands.push_back(PexaMenuCommand{helpItem->command, index});
    }
    if (hwnd) {
        SetMenu(hwnd, bar);
        DrawMenuBar(hwnd);
    } else {
        // Without a window nothing would own the bar, so it is destroyed here; the commands and
        // accelerators are kept.
        DestroyMenu(bar);
    }
    // An empty table is not created, so the handle stays null when no item has a shortcut.
    if (!accels.empty())
        accelerators = CreateAcceleratorTableA(accels.data(), static_cast<int>(accels.size()));
}

void PexaWinWindowData::UpdateMenuItems()
{
    HMENU bar = hwnd ? GetMenu(hwnd) : nullptr;
    if (!bar)
        return;
    for (const PexaMenuCommand& c : commands) {
        // Both flags start at 0, so a command that nobody answers is shown greyed and without a
        // tick.
        PexaMenuState state;
        PexaFocus* holder = PexaFocus::GetHolder();
        // The top supervisor is asked only when there is no focus holder or the holder returns
        // false.
        if (!holder || !holder->QueryMessage(c.command, &state, 0)) {
            if (PexaSupervisor* top = PexaSupervisor::GetTopSupervisor())
                top->QueryMessage(c.command, &state, 0);
        }
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_STATE;
        mi.fState = (state.tick ? MFS_CHECKED : 0) | (state.enabled ? 0 : (MFS_GRAYED | MFS_DISABLED));
        // FALSE means lookup by id, which also searches the drop-down menus below the bar. An
        // answer of enabled 1 and tick 0 gives state 0, a plain enabled item.
        SetMenuItemInfoA(bar, c.item, FALSE, &mi);
    }
}

int32_t PexaWinWindowData::CommandOfItem(uint16_t item) const
{
    for (const PexaMenuCommand& c : commands)
        if (c.item == item)
            return c.command;
    return 0;
}

void PexaWinWindowData::Paint()
{
    if (!hwnd)
        return;
    // The render ports' rectangles are validated first: they are drawn again every frame.
    for (const PexaWinDevice& d : window->GetDevices()) {
        // A record whose renderer is not linked has no target and so no ports to validate.
        if (!d.target)
            continue;
        for (const PexaRenderPort* port : d.target->GetPorts()) {
            const PexaRect& v = port->GetViewportRect();
            RECT r{v.left, v.top, v.right, v.bottom};
            ValidateRect(hwnd, &r);
        }
    }
    // BeginPaint and EndPaint validate what is left of the update region; without them Windows
    // would keep sending paint messages.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    const PexaRGBColor& c = window->GetBackground();
    // Bits 8 to 15 of each colour channel become the 8-bit value GDI expects, so 0x8000 turns into
    // 0x80.
    HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(c.red >> 8), static_cast<BYTE>(c.green >> 8), static_cast<BYTE>(c.blue >> 8)));
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, window->GetClientWidth(), window->GetClientHeight()};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
    EndPaint(hwnd, &ps);
}
