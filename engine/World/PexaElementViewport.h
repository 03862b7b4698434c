// What an element needs of the viewport that draws it: the list of top-level elements it
// draws, in the order they joined. The viewport class derives from it.
#pragma once

#include <cstdint>
#include <list>

class PexaElement;

class PexaElementViewport {
public:
    PexaElementViewport() = default;
    PexaElementViewport(const PexaElementViewport&) = delete;
    PexaElementViewport& operator=(const PexaElementViewport&) = delete;
    // Every element of the list leaves it.
    virtual ~PexaElementViewport();

    const std::list<PexaElement*>& GetElements() const { return mElements; }
    int32_t CountElements() const { return static_cast<int32_t>(mElements.size()); }

private:
    friend class PexaElement;
    std::list<PexaElement*> mElements;
};
