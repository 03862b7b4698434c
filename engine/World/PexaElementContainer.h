// Something that holds elements: an element holds its children, a world its top-level
// elements. A container is a database object, so a whole tree can be stored in a resource
// database ('Econ' for a plain container) and read back with every child re-created from its
// class id through the class registry.
//
// Stream form (big-endian), after the database-object prologue: i32 reserved (0), i32 child
// count n, then n times the child's u32 class id followed by the child's own class data.
#pragma once

#include "engine/Stream/Database/PexaDBObject.h"

#include <cstdint>
#include <list>

class PexaElement;
class PexaStream;

constexpr uint32_t kPexaElementContainerClassID = PexaFourCC("Econ");

class PexaElementContainer : public PexaDBObject {
public:
    // Trees read from a stream nest at most this deep below the container that is read.
    static constexpr int32_t kMaxReadDepth = 1024;

    PexaElementContainer() = default;
    PexaElementContainer(const PexaElementContainer&) = delete;
    PexaElementContainer& operator=(const PexaElementContainer&) = delete;
    // Deletes the children that are still linked.
    ~PexaElementContainer() override;

    // The class-registry creator for 'Econ'.
    static PexaDBObject* Create();

    // Database object: the class id is the element class id; 56 bytes plus every child's size.
    uint32_t GetClassID() const override;
    int32_t GetMemorySize() const override;

    // Deletes the first child while there is one (each child's destructor unlinks it).
    virtual void DeleteChildren();
    // Depth first in list order: the first element of the subtree whose id is `id`, or none.
    virtual PexaElement* FindElement(int32_t id);
    virtual uint32_t GetElementClassID() const;
    // Takes `element` into this container. A plain container keeps it in its list as a
    // child without a parent; elements and worlds link it under themselves or at top level.
    virtual void AddElement(PexaElement* element);

    // Deletes the children, then reads the stored ones. A damaged tree (a count or a nesting
    // the data cannot hold, a class that is not an element, a read past the end) throws a
    // PexaError and leaves the container without children.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    const std::list<PexaElement*>& GetChildren() const { return mChildren; }
    int32_t CountChildren() const { return static_cast<int32_t>(mChildren.size()); }

protected:
    // The container part of the class data, for classes that stream more after it.
    void ReadContainerData(PexaStream& stream);
    void WriteContainerData(PexaStream& stream);

private:
    friend class PexaElement;
    std::list<PexaElement*> mChildren;
};
