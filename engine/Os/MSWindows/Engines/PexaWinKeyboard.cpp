/*
 * Builds a list of pollable keys on the first Open, shares it among all openers and frees it when
 * the last one closes. Special keys, modifiers and characters are added in that order, and the
 * order matters: a virtual key that appears again is marked as an alias of its first entry.
 */
#include "engine/Os/MSWindows/Engines/PexaWinKeyboard.h"

#include "engine/Core/PexaEvent.h"
#include "platform/win32/User32.h"

#include <string>

namespace {

struct Special {
    int32_t code;
    const char* name;
    uint8_t vk;
};

const Special kSpecialKeys[] = {
    {1, "Escape", VK_ESCAPE},     {2, "Backspace", VK_BACK},      {3, "Return", VK_RETURN},     {6, "Left Arrow", VK_LEFT},
    {7, "Right Arrow", VK_RIGHT}, {8, "Top Arrow", VK_UP},        {9, "Bottom Arrow", VK_DOWN}, {10, "Tab", VK_TAB},
    {4, "Delete", VK_DELETE},
};

void Append(PexaInputElementList& list, PexaWinKeyboard* device, int32_t kind, int32_t code, std::string name, uint8_t vk)
{
    auto* e = new PexaWinKeyboardElement();
    e->kind = kind;
    e->code = code;
    e->name = std::move(name);
    e->device = device;
    e->virtualKey = vk;
    // The search starts at the front, so an alias refers to the first element with that key.
    // Return, for example, is added as a special key and again as character 13, and the second
    // points to the first.
    for (PexaInputElement* earlier : list) {
        if (earlier->virtualKey == vk) {
            e->alias = earlier;
            break;
        }
    }
    list.push_back(e);
}

}  // namespace

PexaWinKeyboard::PexaWinKeyboard(PexaInputEngine* engine)
    : PexaInputDevice(engine)
{
    kind = kPexaDeviceKeyboard;
    name = "Windows Keyboard";
    typeName = "Keyboard";
}

PexaWinKeyboard::~PexaWinKeyboard()
{
    while (openCount > 0)
        Close();
}

PexaInputElementList* PexaWinKeyboard::Open()
{
    ++openCount;
    if (elements)
        return elements;
    auto* list = new PexaInputElementList();
    for (const Special& s : kSpecialKeys)
        Append(*list, this, kPexaElementSpecialKey, s.code, s.name, s.vk);
    // Codes run on without gaps: F1 to F15 take 11 to 25, the keypad digits 26 to 35 and the dot
    // 36.
    for (int i = 0; i < 15; ++i)
        Append(*list, this, kPexaElementSpecialKey, 11 + i, std::string("F").append(std::to_string(i + 1)),
               static_cast<uint8_t>(VK_F1 + i));
    for (int i = 0; i < 10; ++i)
        Append(*list, this, kPexaElementSpecialKey, 26 + i, std::string("Keypad ").append(std::to_string(i)),
               static_cast<uint8_t>(VK_NUMPAD0 + i));
    Append(*list, this, kPexaElementSpecialKey, 36, "Keypad Dot", VK_DECIMAL);

    Append(*list, this, kPexaElementModifierKey, kPexaModShift, "Shift", VK_SHIFT);
    Append(*list, this, kPexaElementModifierKey, kPexaModWindows, "Command", VK_LWIN);
    Append(*list, this, kPexaElementModifierKey, kPexaModControl, "Control", VK_CONTROL);
    Append(*list, this, kPexaElementModifierKey, kPexaModAlt, "Alt", VK_MENU);

    for (UINT vk = 0; vk < 256; ++vk) {
        const UINT c = MapVirtualKeyA(vk, MAPVK_VK_TO_CHAR);
        // The character is in the low byte; dead keys also set the top bit of the result, which is
        // dropped here.
        const auto ch = static_cast<char>(c & 0xFF);
        if (ch == 0)
            continue;
        // The unsigned cast keeps codes above 127 positive: 0xE9 becomes 233, not -23.
        Append(*list, this, kPexaElementCharacterKey, static_cast<unsigned char>(ch), ch == ' ' ? std::string("Space") : std::string(1, ch),
               static_cast<uint8_t>(vk));
    }
    elements = list;
    return elements;
}

void PexaWinKeyboard::Close()
{
    if (openCount < 0) {
        openCount = 0;
        return;
    }
    const int32_t was = openCount;
    --openCount;
    // Only the step from 1 to 0 frees the elements, and pointers obtained from Open are invalid
    // from then on.
    if (was == 1 && elements) {
        for (PexaInputElement* e : *elements)
            delete e;
        delete elements;
        elements = nullptr;
    }
}

bool PexaWinKeyboardElement::ReadState(uint8_t& out)
{
    bool down;
    // The element stores only the left Windows key, so the right one has to be asked for
    // separately.
    if (kind == kPexaElementModifierKey && code == kPexaModWindows)
        down = (GetAsyncKeyState(VK_LWIN) & 0x8000) || (GetAsyncKeyState(VK_RWIN) & 0x8000);
    else
        down = (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
    out = down ? 1 : 0;
    return down;
}
