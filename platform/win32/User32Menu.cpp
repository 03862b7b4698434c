// Menus and accelerator tables, held in memory. No menu bar is drawn: a menu's items are
// chosen through their accelerators (or the test interface).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

// An item with sub set is a drop-down, and one without is a command known by its id. The searches
// by id skip a drop-down's own id.
struct MenuItem {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    // A handle looked up at each use, so after the submenu is destroyed it finds nothing.
    HMENU sub = nullptr;
    std::string text;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct MenuState {
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    std::map<uintptr_t, std::vector<ACCEL>> accelerators;
    // Menus and accelerator tables draw from the same counter, so their handles never coincide.
    // The first is 0x20010, and ResetMenus does not turn it back.
    uintptr_t next = 0x20000;
};

MenuState& M() {
    static MenuState m;
    return m;
}

Menu* FindMenu(HMENU h) {
    auto it = M().menus.find(reinterpret_cast<uintptr_t>(h));
    return it == M().menus.end() ? nullptr : it->second.get();
}

// The item at a position, or the first item with a command id (searching drop-down menus too).
MenuItem* FindItem(Menu* menu, UINT item, bool byPosition, int depth = 0) {
    // A menu can be inserted into itself or one of its own drop-downs; the depth limit ends the
    // search then.
    if (menu == nullptr || depth > 16) return nullptr;
    // A position counts in this menu only and never leads into a drop-down.
    if (byPosition) return item < menu->items.size() ? &menu->items[item] : nullptr;
    // Drop-downs are searched where they stand, before the items after them, so the first match in
    // that order wins if an id occurs twice. The pointer returned leads into the items vector and
    // holds only until that menu gains an item or is destroyed.
    for (auto& it : menu->items) {
        if (it.sub == nullptr && it.id == item) return &it;
        if (it.sub != nullptr)
            if (MenuItem* found = FindItem(FindMenu(it.sub), item, false, depth + 1)) return found;
    }
    return nullptr;
}

// Only the fields named in fMask change; the rest keep their values, which lets SetMenuItemInfoA
// alter the state alone.
void ApplyInfo(MenuItem& item, const MENUITEMINFOA& info) {
    if (info.fMask & MIIM_TYPE) {
        item.type = info.fType;
        // Turning an item into a separator leaves its text in place, and a null text becomes an
        // empty one.
        if ((info.fType & MFT_SEPARATOR) == 0) item.text = info.dwTypeData != nullptr ? info.dwTypeData : "";
    }
    if (info.fMask & MIIM_STATE) item.state = info.fState;
    if (info.fMask & MIIM_ID) item.id = info.wID;
    if (info.fMask & MIIM_SUBMENU) item.sub = info.hSubMenu;
}

}  // namespace

bool MenuItemEnabled(HMENU menu, UINT id) {
    MenuItem* item = FindItem(FindMenu(menu), id, false);
    return item == nullptr || (item->state & MFS_GRAYED) == 0;
}

void ResetMenus() {
    M().menus.clear();
    M().accelerators.clear();
}

}  // namespace trn2user

using namespace trn2user;

HMENU CreateMenu() {
    uintptr_t h = M().next += 0x10;
    M().menus[h] = std::make_unique<Menu>();
    return reinterpret_cast<HMENU>(h);
}

BOOL DestroyMenu(HMENU h) {
    auto it = M().menus.find(reinterpret_cast<uintptr_t>(h));
    if (it == M().menus.end()) return FALSE;
    // The entry leaves the table before the submenus are destroyed. A menu that contains itself is
    // then not found the second time, which ends the recursion, while the local pointer keeps its
    // items alive for the loop.
    std::unique_ptr<Menu> menu = std::move(it->second);
    M().menus.erase(it);
    for (auto& item : menu->items)
        if (item.sub != nullptr) DestroyMenu(item.sub);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr ? w->menu : nullptr;
}

// A null menu takes the bar away. The menu that was set before is not destroyed and stays with the
// caller.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Find(hwnd);
    if (w == nullptr || (menu != nullptr && FindMenu(menu) == nullptr)) return FALSE;
    Place(w, w->rect, menu);  // the client area makes room for the bar
    return TRUE;
}

// There is no bar to draw, so the result only tells whether the window exists.
BOOL DrawMenuBar(HWND hwnd) { return Find(hwnd) != nullptr; }

// position is an index with MF_BYPOSITION; without it, it is the command id of the item to insert
// before.
BOOL InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
    Menu* menu = FindMenu(h);
    if (menu == nullptr) return FALSE;
    MenuItem item;
    item.type = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
    if (flags & MF_POPUP) {
        item.sub = reinterpret_cast<HMENU>(idOrSubmenu);
        // Checked before anything is inserted, so a failed call leaves the menu unchanged.
        if (FindMenu(item.sub) == nullptr) return FALSE;
    } else {
        item.id = static_cast<UINT>(idOrSubmenu);
    }
    if (item.type == MFT_STRING) item.text = text != nullptr ? text : "";
    auto at = menu->items.end();
    if (flags & MF_BYPOSITION) {
        // An index past the end appends: in a menu of three items, 1 inserts before the second and
        // 5 adds a fourth.
        if (position < menu->items.size()) at = menu->items.begin() + position;
    } else {
        // Only this menu's own commands are compared, not those in its drop-downs. If none has the
        // id, find_if returns end() and the item is appended.
        at = std::find_if(menu->items.begin(), menu->items.end(), [&](const MenuItem& i) { return i.sub == nullptr && i.id == position; });
    }
    menu->items.insert(at, item);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU h, UINT position, BOOL byPosition, const MENUITEMINFOA* info) {
    Menu* menu = FindMenu(h);
    // A smaller cbSize means the caller's structure may lack fields that are read below.
    if (menu == nullptr || info == nullptr || info->cbSize < sizeof(MENUITEMINFOA)) return FALSE;
    if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu != nullptr && FindMenu(info->hSubMenu) == nullptr) return FALSE;
    MenuItem item;
    ApplyInfo(item, *info);
    auto at = menu->items.end();
    if (byPosition) {
        if (position < menu->items.size()) at = menu->items.begin() + position;
    } else {
        at = std::find_if(menu->items.begin(), menu->items.end(), [&](const MenuItem& i) { return i.sub == nullptr && i.id == position; });
    }
    menu->items.insert(at, item);
    return TRUE;
}

BOOL SetMenuItemInfoA(HMENU h, UINT position, BOOL byPosition, const MENUITEMINFOA* info) {
    if (info == nullptr || info->cbSize < sizeof(MENUITEMINFOA)) return FALSE;
    // By id this also reaches items in drop-downs, unlike the insert functions.
    MenuItem* item = FindItem(FindMenu(h), position, byPosition != FALSE);
    if (item == nullptr) return FALSE;
    ApplyInfo(*item, *info);
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU h, UINT position, BOOL byPosition, MENUITEMINFOA* info) {
    if (info == nullptr || info->cbSize < sizeof(MENUITEMINFOA)) return FALSE;
    MenuItem* item = FindItem(FindMenu(h), position, byPosition != FALSE);
    if (item == nullptr) return FALSE;
    if (info->fMask & MIIM_TYPE) {
        info->fType = item->type;
        if (info->dwTypeData != nullptr && info->cch > 0) {
            // One place is kept for the terminator. With "Save" and cch = 3, n is 2 and the buffer
            // receives "Sa".
            const size_t n = std::min<size_t>(info->cch - 1, item->text.size());
            std::memcpy(info->dwTypeData, item->text.data(), n);
            info->dwTypeData[n] = '\0';
        }
        // Reports the full length without the terminator, even when the copy was cut short. A call
        // with a null buffer thus learns the size and needs cch + 1 for the text.
        info->cch = static_cast<UINT>(item->text.size());
    }
    if (info->fMask & MIIM_STATE) info->fState = item->state;
    if (info->fMask & MIIM_ID) info->wID = item->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->sub;
    return TRUE;
}

// -1 marks an unknown menu, while an empty one gives 0.
int GetMenuItemCount(HMENU h) {
    Menu* menu = FindMenu(h);
    return menu != nullptr ? static_cast<int>(menu->items.size()) : -1;
}

// Null means a bad position or unknown menu, but also an ordinary command at that position.
HMENU GetSubMenu(HMENU h, int position) {
    Menu* menu = FindMenu(h);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
    return menu->items[position].sub;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (entries == nullptr || count <= 0) return nullptr;
    uintptr_t h = M().next += 0x10;
    // The entries are copied, so the caller's array is not needed afterwards.
    M().accelerators[h] = std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL table) { return M().accelerators.erase(reinterpret_cast<uintptr_t>(table)) != 0; }

// Returns 1 once a key matches an entry, even if the menu item is disabled and no command is sent;
// the caller should then not handle the key further.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg) {
    auto it = M().accelerators.find(reinterpret_cast<uintptr_t>(table));
    if (it == M().accelerators.end() || msg == nullptr || Find(hwnd) == nullptr) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    const bool ctrl = GetAsyncKeyState(VK_CONTROL) != 0;
    const bool shift = GetAsyncKeyState(VK_SHIFT) != 0;
    const bool alt = GetAsyncKeyState(VK_MENU) != 0;
    for (const ACCEL& a : it->second) {
        // Entries without FVIRTKEY stand for characters and are passed over, as key messages carry
        // virtual key codes.
        if ((a.fVirt & FVIRTKEY) == 0 || a.key != msg->wParam) continue;
        // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is held as
        // well.
        if (((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FALT) != 0) != alt) continue;
        HMENU menu = GetMenu(hwnd);
        // Sent before the enabled check so that the window can first bring its items up to date.
        if (menu != nullptr) SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        // The window procedure has just run and may have replaced the menu or destroyed the
        // window, so both are looked up again.
        menu = GetMenu(hwnd);
        if (Find(hwnd) != nullptr && (menu == nullptr || MenuItemEnabled(menu, a.cmd)))
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

namespace User32Test {

void ChooseMenuItem(HWND hwnd, UINT itemId) {
    HMENU menu = GetMenu(hwnd);
    if (menu == nullptr) return;
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    menu = GetMenu(hwnd);
    // Posted, so the command waits in the queue, whereas WM_INITMENU has already been handled. The
    // high word is 0 for a menu choice; TranslateAcceleratorA sends 1.
    if (menu != nullptr && MenuItemEnabled(menu, itemId)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(itemId), 0), 0);
}

}  // namespace User32Test
