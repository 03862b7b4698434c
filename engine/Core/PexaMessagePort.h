// The receiving end of every message and query of the engine.
#pragma once

#include "engine/Core/PexaMessages.h"

#include <cstdint>

class PexaMessagePort {
public:
    PexaMessagePort() = default;
    PexaMessagePort(const PexaMessagePort&) = default;
    PexaMessagePort& operator=(const PexaMessagePort&) = default;

    // Receives a message; data is whatever the identifier says travels with it.
    virtual void ListenToMessage(PexaMessageID id, void* data);
    // Answers a query through out; extra is a value whose meaning the identifier fixes.
    // Returns false when the query is not answered (out is then left alone).
    virtual bool QueryMessage(PexaMessageID id, void* out, int32_t extra);

    virtual ~PexaMessagePort() = default;
};
