// The keyboard focus: one global slot that a single PexaFocus object may hold. The holder sees
// the messages that pass through a layer and is asked first when menu items are enabled.
#pragma once

#include "engine/Core/PexaMessagePort.h"

#include <cstdint>

enum : uint32_t {
    kPexaFocusRefused = 1,  // the object never takes the focus
};

class PexaFocus : public PexaMessagePort {
public:
    explicit PexaFocus(uint32_t flags = 0) : mFlags(flags) {}
    PexaFocus(const PexaFocus&) = delete;
    PexaFocus& operator=(const PexaFocus&) = delete;
    // Gives the focus up when it holds it.
    ~PexaFocus() override;

    // true: takes the focus (unless refused or already held), the previous holder first hearing
    // FocusChanged(false); false: gives it up when held.
    virtual void SetFocus(bool take);
    // Told when this object gains or loses the focus; nothing in the base.
    virtual void FocusChanged(bool /*has*/) {}

    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    bool HasFocus() const { return GetHolder() == this; }

    static PexaFocus* GetHolder();

private:
    uint32_t mFlags;
};
