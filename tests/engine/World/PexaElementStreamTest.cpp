/*
 * Writes element trees to bytes, reads them back, and feeds the reader damaged input. An element's
 * data is its container part (a reserved word, the child count, then a class id and the full data
 * of each child) followed by 34 bytes of its own fields. On reading, the class id picks a
 * registered factory, so the fixture has to fill the class registry before a test reads children.
 * Two kinds of failure are told apart: malformed data leaves no children linked, while an
 * unregistered class keeps the children read before it. LoggingElement's count of living objects
 * shows whether a failed read leaked anything.
 */
#include "ElementTestSupport.h"

#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using streamtest::Bytes;
using streamtest::ErrorCode;
using streamtest::ReadInto;
using streamtest::Written;

// Both ids get a factory in SetUp. The second one makes an object that is no element, so a read
// gets past the registry and has to reject what was built.
constexpr uint32_t kSubClass = PexaFourCC("Tsub");
constexpr uint32_t kNotAnElement = PexaFourCC("Xobj");

// An element class of its own, to see that children come back as what they were.
class SubElement : public LoggingElement {
public:
    uint32_t GetElementClassID() const override { return kSubClass; }
};

PexaDBObject* MakeLogging() { return new LoggingElement; }
PexaDBObject* MakeSub() { return new SubElement; }
PexaDBObject* MakeObject() { return new PexaDBObject; }

void Put32(Bytes& b, uint32_t v)
{
    // Highest byte first, as the stream stores it: 0x408 becomes 00 00 04 08.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// The class data of a chain of `depth` elements below one element, all zero fields.
Bytes Chain(int32_t depth)
{
    // A child's data is complete before its parent's own fields begin, so all headers come first
    // and all field blocks last. Chain(1) is reserved, count 1, class id, reserved, count 0, then
    // two blocks of 34 zero bytes. The 34 bytes are 12 for the position, 6 for the angles and 16
    // for hide counter, id, flags and viewport index.
    Bytes b;
    for (int32_t i = 0; i <= depth; ++i) {
        Put32(b, 0);
        Put32(b, i < depth ? 1 : 0);
        if (i < depth)
            Put32(b, kPexaElementClassID);
    }
    for (int32_t i = 0; i <= depth; ++i)
        b.insert(b.end(), 34, 0);
    return b;
}

class ElementStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry and the memory budget are static and outlive a test, so they are set up
        // afresh here and put back in TearDown.
        PexaDataBase::UnregisterAllClasses();
        // The plain element id makes LoggingElements, so that children created by a read are
        // counted in sAlive. A root declared as PexaElement is not counted.
        PexaDataBase::RegisterClass(kPexaElementClassID, MakeLogging, 0);
        PexaDataBase::RegisterClass(kPexaElementContainerClassID, PexaElementContainer::Create, 0);
        PexaDataBase::RegisterClass(kSubClass, MakeSub, 0);
        PexaDataBase::RegisterClass(kNotAnElement, MakeObject, 0);
        PexaDataBase::SetMemoryBudget(0);
    }
    void TearDown() override
    {
        PexaDataBase::UnregisterAllClasses();
        PexaDataBase::SetMemoryBudget(PexaDataBase::kBudgetUnset);
        EXPECT_EQ(LoggingElement::sAlive, 0) << "elements leaked";
    }

    // A root with three children (one of its own class) and a grandchild.
    static void Build(PexaElement& root)
    {
        // These values have exact binary floats, so the tests can compare them with EXPECT_EQ
        // after a round trip.
        root.SetPosition(1.5f, -2.0f, 3.0f);
        root.SetAngles(100, -200, 300);
        root.SetFlags(0x408);
        root.SetElementID(9);
        for (int32_t id = 1; id <= 3; ++id) {
            PexaElement* child = id == 2 ? new SubElement : new LoggingElement;
            child->SetElementID(id);
            child->SetPosition(float(id), 0, 0);
            root.AddElement(child);
        }
        auto* grandchild = new LoggingElement(4);
        grandchild->Hide(true);
        // The front child is the one with id 1, so the grandchild with id 4 hangs below it. With
        // the root the tree has five elements.
        root.GetChildren().front()->AddElement(grandchild);
    }
};

}  // namespace

TEST_F(ElementStream, ElementBytesAreBigEndianInFieldOrder)
{
    PexaElement e;
    e.SetPosition(1.0f, 0.0f, -2.0f);
    e.SetAngles(1, -1, 0x1234);
    e.Hide(true);
    e.SetElementID(-2);
    e.SetFlags(0x800);
    // 42 bytes in all: 8 for the container part and 34 for the fields. Signed values are in two's
    // complement, so the id -2 ends in FE.
    const Bytes expected = {
        0, 0, 0, 0,  0, 0, 0, 0,                       // reserved, no children
        0x3F, 0x80, 0, 0,  0, 0, 0, 0,  0xC0, 0, 0, 0,  // x, y, z
        0, 1,  0xFF, 0xFF,  0x12, 0x34,               // pitch, yaw, roll
        0, 0, 0, 1,                                   // hide counter
        0xFF, 0xFF, 0xFF, 0xFE,                       // element id
        0, 0, 0x08, 0,                                // flags
        0xFF, 0xFF, 0xFF, 0xFF,                       // no viewport
    };
    EXPECT_EQ(Written(e), expected);
}

TEST_F(ElementStream, TreeReadsBackInOrderWithItsClasses)
{
    Bytes bytes;
    {
        // The source tree is gone before the read, so the copy can only be built from the bytes.
        PexaElement root;
        Build(root);
        bytes = Written(root);
    }
    PexaElement copy;
    copy.AddElement(new LoggingElement(77));  // replaced by what is read
    ReadInto(copy, bytes);
    EXPECT_EQ(copy.GetElementID(), 9);
    EXPECT_EQ(copy.GetFlags(), 0x408u);
    EXPECT_EQ(copy.GetYaw(), -200);
    EXPECT_EQ(copy.GetPosition().x, 1.5f);
    ASSERT_EQ(copy.CountChildren(), 3);
    int32_t id = 1;
    for (PexaElement* child : copy.GetChildren()) {
        EXPECT_EQ(child->GetElementID(), id);
        EXPECT_EQ(child->GetPosition().x, float(id));
        EXPECT_EQ(child->GetParent(), &copy);
        EXPECT_EQ(child->GetElementClassID(), id == 2 ? kSubClass : kPexaElementClassID);
        ++id;
    }
    PexaElement* grandchild = copy.FindElement(4);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->GetHideCounter(), 1);
    // Writing the copy again also covers the fields that have no check of their own above.
    EXPECT_EQ(Written(copy), bytes);

    // A plain container keeps the children it reads (the element's own fields follow its
    // container data and are not a container's).
    PexaElementContainer plain;
    ReadInto(plain, Written(copy));
    ASSERT_EQ(plain.CountChildren(), 3);
    // A container that is no element can own children in its list but cannot be their parent, so
    // the parent pointer stays null.
    EXPECT_EQ(plain.GetChildren().front()->GetListOwner(), &plain);
    EXPECT_EQ(plain.GetChildren().front()->GetParent(), nullptr);
    EXPECT_NE(plain.FindElement(4), nullptr);
}

TEST_F(ElementStream, ViewportIndexFollowsTheWorldsList)
{
    TestViewport v0, v1;
    Bytes bytes;
    {
        TestWorld world;
        world.viewports = {&v0, &v1};
        auto* a = new LoggingElement(1);
        auto* b = new LoggingElement(2);
        world.AddElement(a);
        world.AddElement(b);
        // a moves to the first viewport while b stays in the last one, which it joined when it was
        // added. The stream therefore holds index 0 for a and index 1 for b.
        a->JoinViewport(&v0);
        b->AddElement(new LoggingElement(3));
        bytes = Written(world);
    }
    EXPECT_EQ(v0.CountElements(), 0);

    // An index has a meaning only against the viewport list of the world that reads it, so the
    // list is filled before the read.
    TestWorld same;
    same.viewports = {&v0, &v1};
    ReadInto(same, bytes);
    ASSERT_EQ(same.CountChildren(), 2);
    EXPECT_EQ(same.GetChildren().front()->GetViewport(), &v0);
    EXPECT_EQ(same.GetChildren().back()->GetViewport(), &v1);

    TestViewport only;
    TestWorld shorter;
    shorter.viewports = {&only};
    ReadInto(shorter, bytes);
    EXPECT_EQ(shorter.GetChildren().front()->GetViewport(), &only);
    EXPECT_EQ(shorter.GetChildren().back()->GetViewport(), nullptr) << "index 1 is beyond a one-viewport list";
}

TEST_F(ElementStream, DamagedTreesFailAndAnUnknownClassKeepsWhatCameBefore)
{
    Bytes good;
    {
        PexaElement root;
        Build(root);
        good = Written(root);
    }
    // Every truncation of a good tree.
    for (size_t n = 0; n < good.size(); ++n) {
        // A fresh element for each length. Even a cut one byte short of the end, after all three
        // children were read in full, must leave no child linked and the old id in place.
        PexaElement e;
        e.SetElementID(5);
        const Bytes cut(good.begin(), good.begin() + long(n));
        EXPECT_NE(ErrorCode([&] { ReadInto(e, cut); }), -1) << "cut at " << n;
        EXPECT_EQ(e.CountChildren(), 0) << "cut at " << n;
        EXPECT_EQ(e.GetElementID(), 5) << "fields are kept when the read fails";
    }

    // Trees put together by hand: a root with the given children (class id, data), then its
    // own fields.
    const Bytes leaf = Chain(0);
    // The count is written as given and need not match the number of classes. With a count of 1000
    // and two children there are 134 bytes, far too few, since a single child already takes at
    // least 46.
    auto tree = [&](int32_t count, const std::vector<uint32_t>& classes) {
        Bytes b;
        Put32(b, 0);
        Put32(b, uint32_t(count));
        for (uint32_t c : classes) {
            Put32(b, c);
            b.insert(b.end(), leaf.begin(), leaf.end());
        }
        b.insert(b.end(), 34, 0);
        return b;
    };
    // The root's second child holding a leaf and then a child of an unregistered class.
    Bytes unknownGrandchild;
    Put32(unknownGrandchild, 0);
    Put32(unknownGrandchild, 2);
    Put32(unknownGrandchild, kPexaElementClassID);
    unknownGrandchild.insert(unknownGrandchild.end(), leaf.begin(), leaf.end());
    Put32(unknownGrandchild, kPexaElementClassID);
    Put32(unknownGrandchild, 0);
    Put32(unknownGrandchild, 2);
    Put32(unknownGrandchild, kPexaElementClassID);
    unknownGrandchild.insert(unknownGrandchild.end(), leaf.begin(), leaf.end());
    Put32(unknownGrandchild, PexaFourCC("Zzzz"));
    // Zero bytes after the unknown id, so that the input does not end right there. The expected
    // result is the error for the class, with the leaf before it kept.
    unknownGrandchild.insert(unknownGrandchild.end(), 200, 0);

    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
        std::vector<int32_t> kept;  // for each child that stays linked, the children it keeps
    };
    // A bad format empties the root even when its first child was read in full. An unregistered
    // class leaves {0, 1} in the grandchild case: the first child is a leaf, and the second keeps
    // the leaf that came before the unknown one.
    const Case cases[] = {
        {"negative count", tree(-1, {}), kPexaErrBadFormat, {}},
        {"count beyond the data", tree(1000, {kPexaElementClassID, kPexaElementClassID}), kPexaErrBadFormat, {}},
        // A class the program does not know stops the read; what was read before it stays.
        {"second child of an unregistered class", tree(2, {kPexaElementClassID, PexaFourCC("Zzzz")}),
         kPexaErrUnregisteredChunkType, {0}},
        {"first child of an unregistered class", tree(2, {PexaFourCC("Zzzz"), kPexaElementClassID}),
         kPexaErrUnregisteredChunkType, {}},
        {"grandchild of an unregistered class", unknownGrandchild, kPexaErrUnregisteredChunkType, {0, 1}},
        {"second child not an element", tree(2, {kPexaElementClassID, kNotAnElement}), kPexaErrBadFormat, {}},
        {"second child a plain container", tree(2, {kSubClass, kPexaElementContainerClassID}), kPexaErrBadFormat, {}},
        {"nested deeper than a read allows", Chain(PexaElementContainer::kMaxReadDepth), kPexaErrBadFormat, {}},
    };
    for (const Case& c : cases) {
        {
            PexaElement e;
            EXPECT_EQ(ErrorCode([&] { ReadInto(e, c.bytes); }), c.code) << c.what;
            std::vector<int32_t> kept;
            int32_t alive = 0;
            for (PexaElement* child : e.GetChildren()) {
                EXPECT_EQ(child->GetParent(), &e) << c.what;
                kept.push_back(child->CountChildren());
                // Counting two levels is enough, because no tree kept here goes below
                // grandchildren. More living elements than this would mean that a dropped child
                // was not deleted.
                alive += 1 + child->CountChildren();
            }
            EXPECT_EQ(kept, c.kept) << c.what;
            EXPECT_EQ(LoggingElement::sAlive, alive) << c.what;
        }
        EXPECT_EQ(LoggingElement::sAlive, 0) << c.what;
    }

    // One level less than the case that fails above: the deepest chain that can still be read. The
    // loop then follows the only child down and counts the levels.
    PexaElement deep;
    ReadInto(deep, Chain(PexaElementContainer::kMaxReadDepth - 1));
    int32_t depth = 0;
    for (PexaElement* e = &deep; e->CountChildren() == 1; e = e->GetChildren().front())
        ++depth;
    EXPECT_EQ(depth, PexaElementContainer::kMaxReadDepth - 1);
}

TEST_F(ElementStream, TreeStoredInAResourceDatabase)
{
    // The stream is declared outside both blocks because it has to outlive the first database,
    // which saves into it, and serve the second one.
    PexaMemoryStream file;
    {
        PexaDataBase db(&file);
        auto* root = new PexaElement;
        Build(*root);
        db.ReplaceObject(root, kPexaElementClassID, 3);
        EXPECT_EQ(root->GetMemorySize(), 56 * 5);
    }  // saved and deleted with the database
    EXPECT_EQ(LoggingElement::sAlive, 0);
    {
        PexaDataBase db(&file);
        auto* root = dynamic_cast<PexaElement*>(db.GetOrCreateById(kPexaElementClassID, 3));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetElementID(), 9);
        EXPECT_EQ(root->CountChildren(), 3);
        ASSERT_NE(root->FindElement(4), nullptr);
        EXPECT_EQ(root->FindElement(4)->GetParent()->GetElementID(), 1);
        // Filling an object from the stream must not count as a change to it.
        EXPECT_FALSE(root->IsModified());
        root->Unlock();
    }
}
