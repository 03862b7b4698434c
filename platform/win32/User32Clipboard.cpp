// The clipboard, text only: SDL's clipboard while video runs, else a buffer of our own.
// Its memory blocks are the kernel stand-in's moveable blocks (global and local memory are one
// kind of block here, as on Win32).
#include <cstring>
#include <string>

#include "platform/win32/Kernel32.h"
#include "platform/win32/User32Internal.h"

namespace trn2user {
namespace {

// State shared by all the clipboard calls. The text is kept apart from the block: reads are served
// from the text, so later writes into a block are not seen by them.
struct ClipState {
    bool open = false;
    HWND owner = nullptr;
    std::string text;         // used without video
    HLOCAL block = nullptr;   // the block last handed out or taken; the clipboard frees it
};

// Built on first use, so it is ready even for a call made during static initialisation.
ClipState& CB() {
    static ClipState c;
    return c;
}

bool UseSdl() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The clipboard's text (CF_TEXT) is Latin-1; SDL's clipboard, shared with other programs, is
// UTF-8. A character beyond Latin-1 comes over as "?".
std::string ToUtf8(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two bytes are enough up to 0xFF: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ToLatin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Checking the length here keeps the loop below from reading past the end. A cut-off
        // sequence gives one "?" a byte.
        if (n == 0 || i + n > utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The mask strips the length bits: for 0xC3 0xA9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is
        // 0xE9.
        uint32_t code = n == 1 ? c : c & (0x7F >> n);
        bool valid = true;
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(utf8[i + k]);
            valid = valid && (d & 0xC0) == 0x80;
            code = (code << 6) | (d & 0x3F);
        }
        out += valid && code <= 0xFF ? static_cast<char>(code) : '?';
        // A broken sequence advances by one byte, so what follows is read afresh: 0xC3 0x41 gives
        // "?A".
        i += valid ? n : 1;
    }
    return out;
}

std::string CurrentText() {
    if (!UseSdl()) return CB().text;
    if (!SDL_HasClipboardText()) return {};
    char* t = SDL_GetClipboardText();
    std::string s = t != nullptr ? t : "";
    // SDL allocates the returned text, so it is freed once copied.
    SDL_free(t);
    return ToLatin1(s);
}

void StoreText(const std::string& s) {
    if (UseSdl()) SDL_SetClipboardText(ToUtf8(s).c_str());
    else CB().text = s;
}

void DropBlock() {
    if (CB().block != nullptr) LocalFree(CB().block);
    CB().block = nullptr;
}

}  // namespace

void ResetClipboard() {
    // Must precede the reset, which would otherwise lose the handle and leak the block.
    DropBlock();
    CB() = ClipState{};
    if (UseSdl()) SDL_SetClipboardText("");
}

}  // namespace trn2user

using namespace trn2user;

BOOL OpenClipboard(HWND owner) {
    ClipState& c = CB();
    // Opening again succeeds for the same owner but does not nest: one CloseClipboard closes it.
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
    // Enumeration starts at 0, yields CF_TEXT if there is text, and ends when CF_TEXT is passed
    // back.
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
    // The old block goes once its replacement exists, so a failed allocation leaves it intact.
    // Handles from earlier calls die here.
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
    // The block's size bounds the search, so text without a terminating zero is accepted.
    const std::string text(chars, strnlen(chars, size));
    LocalUnlock(block);
    // Setting the block already held must not free it.
    if (CB().block != block) DropBlock();
    CB().block = block;
    StoreText(text);
    return data;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // Other flags, such as GMEM_DDESHARE, are dropped here.
    return reinterpret_cast<HGLOBAL>(LocalAlloc(flags & (LMEM_MOVEABLE | LMEM_ZEROINIT), bytes));
}
LPVOID GlobalLock(HGLOBAL mem) { return LocalLock(reinterpret_cast<HLOCAL>(mem)); }
BOOL GlobalUnlock(HGLOBAL mem) { return LocalUnlock(reinterpret_cast<HLOCAL>(mem)); }
HGLOBAL GlobalFree(HGLOBAL mem) { return reinterpret_cast<HGLOBAL>(LocalFree(reinterpret_cast<HLOCAL>(mem))); }
SIZE_T GlobalSize(HGLOBAL mem) { return LocalSize(reinterpret_cast<HLOCAL>(mem)); }
