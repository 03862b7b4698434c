/*
 * Turns pointer messages from registered elements into Queue and Cancel calls on the shared
 * delayed player, and passes other kinds of message on to its own listeners. Register ties an
 * element to its voice, and ListenToMessage looks the voice up by the element pointer that comes
 * as the message data.
 */
#include "game/common/CCmnCtrlVORollOver.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "game/common/CCmnCtrlDelayVO.h"

CCmnCtrlVORollOver::CCmnCtrlVORollOver(int32_t delayMs) : fDelay(delayMs), fPlayer(CCmnCtrlDelayVO::Instance())
{
    fPlayer->AddListener(this);
}

CCmnCtrlVORollOver::~CCmnCtrlVORollOver()
{
    fVoices.clear();
    DetachAll();  // the player and every element still there
}

void CCmnCtrlVORollOver::Register(LxSprite* element, const std::string& name, int32_t index, int32_t message)
{
    if (!element)
        return;
    // Registering an element again replaces its voice without attaching the listener a second
    // time.
    const bool known = fVoices.contains(element);
    fVoices[element] = RollOverVoice{name, index, message};
    if (!known)
        element->AddListener(this);
}

bool CCmnCtrlVORollOver::IsDisabledButton(LxSprite* element)
{
    auto* button = dynamic_cast<LxButton*>(element);
    return button && button->IsDisabled();
}

void CCmnCtrlVORollOver::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == LxMsgMouseEnter || id == LxMsgMouseLeave || id == LxMsgMouseDown) {
        auto* element = static_cast<LxSprite*>(data);
        // Pointer messages of a disabled button are passed on and neither queue nor cancel a
        // voice.
        if (IsDisabledButton(element)) {
            BroadcastMessage(id, this);
            return;
        }
        const auto it = fVoices.find(element);
        if (it == fVoices.end())
            return;
        if (id == LxMsgMouseEnter)
            fPlayer->Queue(it->second.name, it->second.index, it->second.message, true, fDelay);
        else
            fPlayer->Cancel(it->second.name);
        return;
    }
    BroadcastMessage(id, this);
}
