// A streamable reference from one streamed object to a database object of the same database.
// Stream form: a 16-bit present flag, then (when 1) the u32 class id and the i32 chunk id.
#pragma once

#include "engine/Stream/Database/PexaClassStreamer.h"

class PexaDBObject;
class PexaStream;

class PexaDBObjectRef : public virtual PexaClassStreamer {
public:
    PexaDBObjectRef() = default;
    PexaDBObjectRef(const PexaDBObjectRef&) = delete;
    PexaDBObjectRef& operator=(const PexaDBObjectRef&) = delete;
    ~PexaDBObjectRef() override;

    // Holds `object` (one lock on it) instead of the previous one.
    void SetObject(PexaDBObject* object);
    PexaDBObject* GetObject() const { return fObject; }

    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

private:
    PexaDBObject* fObject = nullptr;
};
