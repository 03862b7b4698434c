/*
 * Carries the sender as a borrowed pointer; destruction leaves it alone.
 */
#include "LxToolsII/Sources/LxDlgCallback.h"

LxDlgCallback::LxDlgCallback(int32_t id, LxSprite* sender, int32_t v) : messageId(id), element(sender), value(v) {}

LxDlgCallback::~LxDlgCallback() = default;
