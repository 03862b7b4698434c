/*
 * Answers pointer and modifier queries from the state of the keys at the moment of the call,
 * without using window messages.
 */
#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"

#include "engine/Core/PexaEvent.h"
#include "engine/Os/MSWindows/Engines/PexaWinKeyboard.h"
#include "platform/win32/User32.h"

namespace {
bool Down(int vk)
{
    // The high bit means held now; the low bit is ignored.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}
}  // namespace

PexaWinInputEngine::PexaWinInputEngine(PexaEngineOwner* owner, bool noDevices, int32_t engineID)
    : PexaInputEngine(engineID, owner)
{
    // During construction this class's own BuildDevices runs, even if a derived class overrides
    // it.
    if (!noDevices)
        BuildDevices();
}

bool PexaWinInputEngine::IsMouseButtonDown()
{
    return Down(VK_LBUTTON);
}

uint16_t PexaWinInputEngine::GetModifiers()
{
    uint16_t m = 0;
    if (Down(VK_SHIFT))
        m |= kPexaModShift;
    if (Down(VK_CONTROL))
        m |= kPexaModControl;
    if (Down(VK_MENU))
        m |= kPexaModAlt;
    if (Down(VK_LWIN) || Down(VK_RWIN))
        m |= kPexaModWindows;
    return m;
}

void PexaWinInputEngine::GetRawMousePosition(int16_t& x, int16_t& y)
{
    POINT p{0, 0};
    GetCursorPos(&p);
    x = static_cast<int16_t>(p.x);
    y = static_cast<int16_t>(p.y);
}

void PexaWinInputEngine::BuildDevices()
{
    // Clearing first keeps a repeated build from listing two keyboards.
    DeleteDevices();
    mDevices.push_back(new PexaWinKeyboard(this));
}
