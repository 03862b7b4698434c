// What a dialog broadcasts under its dialog id for a child's message: the child's message id,
// the child and a value that is always 0. The dialog builds it for the length of one
// broadcast; listeners read it during the call and keep no pointer to it.
#pragma once

#include <cstdint>

class LxSprite;

class LxDlgCallback {
public:
    LxDlgCallback(int32_t messageId, LxSprite* element, int32_t value);
    virtual ~LxDlgCallback();

    int32_t messageId;
    LxSprite* element;
    int32_t value;
};
