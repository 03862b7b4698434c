// Small scene doubles shared by the element tests: a world with a viewport list, a recording
// pipeline and an element that logs its draws.
#pragma once

#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaElementViewport.h"
#include "engine/World/PexaElementWorld.h"

#include <string>
#include <vector>

class TestViewport : public PexaElementViewport {};

class TestWorld : public PexaElementWorld {
public:
    ~TestWorld() override { DeleteChildren(); }
    int32_t CountViewports() const override { return static_cast<int32_t>(viewports.size()); }
    PexaElementViewport* GetViewport(int32_t index) const override
    {
        return index >= 0 && index < CountViewports() ? viewports[size_t(index)] : nullptr;
    }
    std::vector<PexaElementViewport*> viewports;
};

class RecordingPipeline : public PexaRenderPipeline {
public:
    int32_t GetKind() override { return kind; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = rect;
        return out;
    }
    PexaPickRecord* GetPickMode() override { return pick; }

    int32_t kind = kPexaPipelineSoftware;
    PexaRect rect{0, 0, 640, 480};
    PexaPickRecord* pick = nullptr;
};

struct DrawRecord {
    int32_t id;
    int32_t pass;
    PexaMatrix matrix;
};

// Logs every draw; counts the live instances so tests can see what was deleted.
class LoggingElement : public PexaElement {
public:
    explicit LoggingElement(int32_t id = 0, std::vector<DrawRecord>* log = nullptr) : log(log)
    {
        SetElementID(id);
        ++sAlive;
    }
    ~LoggingElement() override { --sAlive; }
    void Draw(PexaRenderPipeline*, const PexaMatrix& m, const PexaMatrix&, const PexaMatrix&, void*, int32_t pass) override
    {
        if (log)
            log->push_back(DrawRecord{GetElementID(), pass, m});
    }
    std::vector<DrawRecord>* log;
    static inline int32_t sAlive = 0;
};

// The ids of a log, in order, as text ("1 2 3").
inline std::string Ids(const std::vector<DrawRecord>& log)
{
    std::string s;
    for (const DrawRecord& r : log) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(r.id);
    }
    return s;
}
