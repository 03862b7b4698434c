#include "game/common/CCmnCtrlDelayVO.h"

#include <algorithm>

CCmnCtrlDelayVO* CCmnCtrlDelayVO::Instance()
{
    if (!sInstance)
        sInstance = new CCmnCtrlDelayVO;
    return sInstance;
}

CCmnCtrlDelayVO* CCmnCtrlDelayVO::Existing()
{
    return sInstance;
}

void CCmnCtrlDelayVO::DestroyInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

CCmnCtrlDelayVO::CCmnCtrlDelayVO()
{
    fClock.Restart(0);
    fVoice.AddListener(this);
    SetStopped(true);
}

CCmnCtrlDelayVO::~CCmnCtrlDelayVO()
{
    Clear();
    if (sInstance == this)
        sInstance = nullptr;
}

std::string CCmnCtrlDelayVO::Filtered(const std::string& name) const
{
    std::string copy = name;
    if (nameFilter)
        nameFilter(copy);
    return copy;
}

void CCmnCtrlDelayVO::UpdateNextDue()
{
    if (fQueue.empty()) {
        fNextDue = 0xFFFFFFFFu;
        SetStopped(true);
    } else {
        fNextDue = fQueue.back()->due;
        SetStopped(false);
    }
}

void CCmnCtrlDelayVO::Queue(const std::string& name, int32_t index, int32_t message, bool interruptible,
                            int32_t delayMs)
{
    auto entry = std::make_unique<DelayedVoice>();
    entry->due = uint32_t(delayMs) + fClock.Elapsed();
    entry->name = Filtered(name);
    entry->message = message;
    entry->index = index;
    entry->interruptible = interruptible;

    // A waiting voice of the same name gives way to the new one, which then goes where its own
    // due time puts it: the queue stays in due-time order.
    std::erase_if(fQueue, [&](const std::unique_ptr<DelayedVoice>& e) { return e->name == entry->name; });
    // Latest due first; among equal due times the one queued first stays nearer the end.
    auto at = std::partition_point(fQueue.begin(), fQueue.end(),
                                   [&](const std::unique_ptr<DelayedVoice>& e) { return e->due > entry->due; });
    fQueue.insert(at, std::move(entry));
    UpdateNextDue();
}

void CCmnCtrlDelayVO::DoPeriodical()
{
    while (!fQueue.empty() && fClock.Elapsed() >= fNextDue) {
        std::unique_ptr<DelayedVoice> entry = std::move(fQueue.back());
        fQueue.pop_back();
        UpdateNextDue();
        if (fPlaying && !fCurrentInterruptible)
            continue;  // dropped: a voice that may not be cut is playing
        // Cutting the voice that plays reports its end (and its completion message) first.
        fVoice.Play(entry->name, resourceList, int16_t(entry->index), kVoiceEnded);
        voiceEnded = false;
        fPlaying = true;
        fCurrentName = entry->name;
        fCurrentMessage = entry->message;
        fCurrentInterruptible = entry->interruptible;
        if (!fVoice.GetChannel())
            ListenToMessage(kVoiceEnded, nullptr);  // nothing to hear: it has ended already
    }
}

void CCmnCtrlDelayVO::ListenToMessage(PexaMessageID, void*)
{
    fPlaying = false;
    voiceEnded = true;
    if (fCurrentMessage != 0)
        BroadcastMessage(fCurrentMessage, this);
}

void CCmnCtrlDelayVO::StopPlaying()
{
    fVoice.Finish();  // reports the end
    fPlaying = false;
}

void CCmnCtrlDelayVO::Cancel(const std::string& name)
{
    const std::string filtered = Filtered(name);
    if (fPlaying && fCurrentName == filtered) {
        StopPlaying();
        return;
    }
    const auto at = std::find_if(fQueue.begin(), fQueue.end(),
                                 [&](const std::unique_ptr<DelayedVoice>& e) { return e->name == filtered; });
    if (at != fQueue.end()) {
        fQueue.erase(at);
        UpdateNextDue();
    }
}

void CCmnCtrlDelayVO::Clear()
{
    if (fPlaying && fCurrentInterruptible)
        StopPlaying();
    fQueue.clear();
    UpdateNextDue();
}
