/*
 * Follows retirable objects from leaving their tree to their deletion. An object is first quieted,
 * then offered to a registered keeper, and deleted at once if there is no keeper or the keeper
 * declines. Children and keeper write to one shared event list, so the tests compare the order of
 * these steps as well as their outcome. The same path is checked for a removed child and for an
 * object that its slot replaces.
 */
#include "Object/RetirableObject.h"
#include "Object/DynamicTypedObject.h"
#include "TestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Shared by the objects and the keeper, and global, so the fixture empties it before each test.
std::vector<std::string> gRetirementEvents;

class RetirableChild : public ServerObject, public RetirableObject
{
  public:
    explicit RetirableChild(const char* name) : ServerObject(name) {}
    ~RetirableChild() override { gRetirementEvents.push_back(std::string("deleted ") + GetName()); }

  protected:
    void QuietBeforeDeletion() override { gRetirementEvents.push_back(std::string("quiet ") + GetName()); }
};

// Keeps what it is offered while `keeping`, and deletes it when asked.
class RecordingKeeper : public RetiredObjectKeeper
{
  public:
    // Leaves no pointer to a dead keeper registered, even when a failed assertion ends the test
    // early. In the first test it follows an explicit Unregister, so a second call has to be
    // harmless.
    ~RecordingKeeper() { Unregister(this); }
    bool KeepRetiredObject(RetirableObject* retired, Object* object) override
    {
        // The parent is looked at during the offer itself, which shows whether the object was
        // already unlinked by then.
        gRetirementEvents.push_back(std::string("offered ") + object->GetName() +
                                    (object->GetParent() == nullptr ? " without parent" : " with parent"));
        if (!keeping)
            return false;
        // Returning true takes over ownership: the object now lives until this entry is destroyed.
        // Returning false leaves the deletion to the caller.
        kept.emplace_back(retired);
        return true;
    }
    bool keeping = false;
    std::vector<std::unique_ptr<RetirableObject>> kept;
};

class RetirableSlot : public DynamicTypedObject<RetirableChild, int>
{
  public:
    RetirableSlot() : DynamicTypedObject("slot") {}
    RetirableChild* CreateObjectOfType(int type) override
    {
        return new RetirableChild(type == 0 ? "first" : "second");
    }
};

class RetirableObjectTest : public ::testing::Test
{
  protected:
    void SetUp() override { gRetirementEvents.clear(); }
};

TEST_F(RetirableObjectTest, AChildRemovedIsQuietedThenOfferedOutOfTheTreeAndDeletedUnlessKept)
{
    ServerObject parent("parent");
    parent.AddChildObject(new RetirableChild("a"));
    parent.AddChildObject(new RetirableChild("b"));
    // Nobody to ask: deleted at once.
    parent.RemoveChildObject(0, 1, true);
    EXPECT_EQ(gRetirementEvents, (std::vector<std::string>{"quiet a", "deleted a"}));

    gRetirementEvents.clear();
    RecordingKeeper keeper;
    ASSERT_TRUE(RetiredObjectKeeper::Register(&keeper));
    keeper.keeping = true;
    parent.RemoveChildObject(0, 1, true);
    EXPECT_EQ(gRetirementEvents, (std::vector<std::string>{"quiet b", "offered b without parent"}));
    ASSERT_EQ(keeper.kept.size(), 1u);
    keeper.kept.clear();
    EXPECT_EQ(gRetirementEvents.back(), "deleted b") << "the keeper deletes it";

    // Once the keeper has left it is not asked.
    RetiredObjectKeeper::Unregister(&keeper);
    gRetirementEvents.clear();
    parent.AddChildObject(new RetirableChild("c"));
    parent.RemoveChildObject(0, 1, true);
    EXPECT_EQ(gRetirementEvents, (std::vector<std::string>{"quiet c", "deleted c"}));
}

TEST_F(RetirableObjectTest, AnObjectItsSlotReplacesIsOfferedAndDeletedWhenDeclined)
{
    Testing::TestDescriptor types{0, 1};
    RetirableSlot slot;
    slot.InitializeType(&types, ParameterValue(0));
    // Setting up the slot may leave events of its own; only those of the replacement are to be
    // compared.
    gRetirementEvents.clear();
    // Declared after the slot, so it is destroyed and unregistered before the slot lets go of its
    // last object. It declines, since keeping starts as false.
    RecordingKeeper keeper;
    ASSERT_TRUE(RetiredObjectKeeper::Register(&keeper));
    slot.SetType(1);
    // The object was created as "first" but reports "Object" here, so it no longer has its
    // original name once it is in the slot.
    EXPECT_EQ(gRetirementEvents,
              (std::vector<std::string>{"quiet Object", "offered Object without parent", "deleted Object"}));
    ASSERT_NE(slot.GetObject(), nullptr);
    EXPECT_EQ(slot.GetObject()->GetParent(), &slot);
}
} // namespace
} // namespace Quorvane
