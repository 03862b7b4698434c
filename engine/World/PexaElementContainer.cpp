#include "engine/World/PexaElementContainer.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaStream.h"
#include "engine/World/PexaElement.h"

namespace {

// Every stored child takes at least its class id and the reserved word and count of its own
// container data.
constexpr int32_t kMinStoredChildBytes = 12;

// How deep the tree being read is nested at the moment (one thread reads at a time).
int32_t gReadDepth = 0;

struct DepthGuard {
    DepthGuard()
    {
        if (gReadDepth >= PexaElementContainer::kMaxReadDepth)
            PEXA_THROW(kPexaErrBadFormat);
        ++gReadDepth;
    }
    ~DepthGuard() { --gReadDepth; }
};

// Streams a child as its own data: a child that is itself bound to a chunk must not select it
// in the middle of its container's chunk.
struct SuspendGuard {
    explicit SuspendGuard(PexaDBObject* object) : object(object), was(object->IsSuspended()) { object->SetSuspended(true); }
    ~SuspendGuard() { object->SetSuspended(was); }
    PexaDBObject* object;
    bool was;
};

}  // namespace

PexaElementContainer::~PexaElementContainer()
{
    PexaElementContainer::DeleteChildren();
}

PexaDBObject* PexaElementContainer::Create()
{
    return new PexaElementContainer;
}

uint32_t PexaElementContainer::GetClassID() const
{
    return GetElementClassID();
}

int32_t PexaElementContainer::GetMemorySize() const
{
    int64_t size = 56;
    for (const PexaElement* child : mChildren)
        size += child->GetMemorySize();
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void PexaElementContainer::DeleteChildren()
{
    while (!mChildren.empty()) {
        PexaElement* child = mChildren.front();
        delete child;
        // A child always leaves the list as it goes; make sure of it all the same.
        if (!mChildren.empty() && mChildren.front() == child)
            mChildren.pop_front();
    }
}

PexaElement* PexaElementContainer::FindElement(int32_t id)
{
    for (PexaElement* child : mChildren) {
        if (child->GetElementID() == id)
            return child;
        if (PexaElement* found = child->FindElement(id))
            return found;
    }
    return nullptr;
}

uint32_t PexaElementContainer::GetElementClassID() const
{
    return kPexaElementContainerClassID;
}

void PexaElementContainer::AddElement(PexaElement* element)
{
    if (element)
        element->AddToList(this);
}

void PexaElementContainer::ReadClassData(PexaStream& stream)
{
    BeginRead(stream);
    ReadContainerData(stream);
}

void PexaElementContainer::WriteClassData(PexaStream& stream)
{
    BeginWrite(stream);
    WriteContainerData(stream);
}

void PexaElementContainer::ReadContainerData(PexaStream& stream)
{
    DeleteChildren();
    try {
        DepthGuard depth;
        int32_t reserved = 0;
        int32_t count = 0;
        stream >> reserved >> count;
        const int64_t left = int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
        if (count < 0 || int64_t(count) * kMinStoredChildBytes > left)
            PEXA_THROW(kPexaErrBadFormat);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t classId = 0;
            stream >> classId;
            PexaDBObject* object = PexaDataBase::FindCreator(classId)();
            if (!object)
                PEXA_THROW(kPexaErrOutOfMemory);
            auto* child = dynamic_cast<PexaElement*>(object);
            if (!child) {
                delete object;
                PEXA_THROW(kPexaErrBadFormat);
            }
            try {
                child->LinkToWorld(this);
            } catch (...) {
                delete child;
                throw;
            }
            // A child this container did not take would belong to no one.
            if (child->GetListOwner() != this) {
                delete child;
                PEXA_THROW(kPexaErrCantLink);
            }
            SuspendGuard suspend(child);
            child->ReadClassData(stream);
        }
    } catch (const PexaError& error) {
        // A child of a class this program does not know ends the read where it stands: the
        // children read before it stay, as the caller may make do with them. A damaged tree
        // leaves nothing half-read behind.
        if (error.code != kPexaErrUnregisteredChunkType)
            DeleteChildren();
        throw;
    } catch (...) {
        DeleteChildren();
        throw;
    }
}

void PexaElementContainer::WriteContainerData(PexaStream& stream)
{
    stream << int32_t(0) << int32_t(mChildren.size());
    for (PexaElement* child : mChildren) {
        stream << child->GetElementClassID();
        SuspendGuard suspend(child);
        child->WriteClassData(stream);
    }
}
