// The clipboard, text only: SDL's clipboard while video runs, else a buffer of our own.
// Its memory blocks are the kernel stand-in's moveable blocks (global and local memory are one
// kind of block here, as on Win32).
#include <cstring>
#include <string>

#include "platform/win32/Kernel32.h"
#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

struct ClipState {
    bool open = false;
    HWND owner = nullptr;
    std::string text;         // used without video
    HLOCAL block = nullptr;   // the block last handed out or taken; the clipboard frees it
};

ClipState& CB() {
    static ClipState c;
    return c;
}

bool UseSdl() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::string CurrentText() {
    if (!UseSdl()) return CB().text;
    if (!SDL_HasClipboardText()) return {};
    char* t = SDL_GetClipboardText();
    std::string s = t != nullptr ? t : "";
    SDL_free(t);
    return s;
}

void StoreText(const std::string& s) {
    if (UseSdl()) SDL_SetClipboardText(s.c_str());
    else CB().text = s;
}

void DropBlock() {
    if (CB().block != nullptr) LocalFree(CB().block);
    CB().block = nullptr;
}

}  // namespace

void ResetClipboard() {
    DropBlock();
    CB() = ClipState{};
    if (UseSdl()) SDL_SetClipboardText("");
}

}  // namespace trn2user

using namespace trn2user;

BOOL OpenClipboard(HWND owner) {
    ClipState& c = CB();
    if (c.open) return c.owner == owner;
    c.open = true;
    c.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!CB().open) return FALSE;
    CB().open = false;
    CB().owner = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!CB().open) return FALSE;
    DropBlock();
    StoreText("");
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) { return format == CF_TEXT && !CurrentText().empty(); }

UINT EnumClipboardFormats(UINT format) {
    if (!CB().open) return 0;
    return format == 0 && !CurrentText().empty() ? CF_TEXT : 0;
}

HANDLE GetClipboardData(UINT format) {
    if (!CB().open || format != CF_TEXT) return nullptr;
    const std::string text = CurrentText();
    if (text.empty()) return nullptr;
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, text.size() + 1);
    if (block == nullptr) return nullptr;
    if (void* p = LocalLock(block)) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        LocalUnlock(block);
    }
    DropBlock();
    CB().block = block;
    return reinterpret_cast<HANDLE>(block);
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!CB().open || format != CF_TEXT || data == nullptr) return nullptr;
    HLOCAL block = reinterpret_cast<HLOCAL>(data);
    const void* p = LocalLock(block);
    if (p == nullptr) return nullptr;
    const size_t size = LocalSize(block);
    const char* chars = static_cast<const char*>(p);
    const std::string text(chars, strnlen(chars, size));
    LocalUnlock(block);
    if (CB().block != block) DropBlock();
    CB().block = block;
    StoreText(text);
    return data;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return reinterpret_cast<HGLOBAL>(LocalAlloc(flags & (LMEM_MOVEABLE | LMEM_ZEROINIT), bytes));
}
LPVOID GlobalLock(HGLOBAL mem) { return LocalLock(reinterpret_cast<HLOCAL>(mem)); }
BOOL GlobalUnlock(HGLOBAL mem) { return LocalUnlock(reinterpret_cast<HLOCAL>(mem)); }
HGLOBAL GlobalFree(HGLOBAL mem) { return reinterpret_cast<HGLOBAL>(LocalFree(reinterpret_cast<HLOCAL>(mem))); }
SIZE_T GlobalSize(HGLOBAL mem) { return LocalSize(reinterpret_cast<HLOCAL>(mem)); }
