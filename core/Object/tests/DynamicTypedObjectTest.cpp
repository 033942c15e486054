/*
 * Tests a slot that holds one object whose class follows from a type parameter, and a variant that
 * also carries a name. Setting the type makes the slot announce, delete and replace its "Object"
 * child through virtual hooks. The hooks, the held object's destructor and the undo action write
 * to one shared event log, whose order the tests compare. InitializeType has to run first, as it
 * sets up the type parameter and creates the first object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Object/DynamicTypedObject.h"
#include "Object/UndoManager.h"
#include "TestObjects.h"

namespace Quorvane
{
namespace
{

using Testing::ScopedDirectory;
using Testing::TestDescriptor;

// The numbers matter: they are the raw values of the type parameter, become the kind of the held
// object and index the table of default names.
enum class Shape
{
    None = 0,
    Square = 1,
    Circle = 2,
};

// Shared by the slots, the held objects and the action, so that one list shows the order in which
// they act.
std::vector<std::string> gEvents;

class Held : public ServerObject
{
  public:
    explicit Held(int kind) : ServerObject("new"), kind(kind) {}
    // Logging from the destructor shows when the slot really deletes the object, relative to its
    // hooks.
    ~Held() override { gEvents.push_back("deleted " + std::to_string(kind)); }
    int kind;
};

// Records that the user's type change went through the slot's own action.
class RecordingTypeAction : public UndoableAction
{
  public:
    RecordingTypeAction(Object* type, Object* holder, const ParameterValue& value)
        : mType(type), mValue(value)
    {
        // Logged on construction, so the entry shows that the slot built the action before any
        // object was replaced. The holder is used for its name only and is not kept.
        gEvents.push_back(std::string("action for ") + holder->GetName());
    }
    bool Perform() override
    {
        // The old value is read here and not in the constructor, so performing the action again
        // takes a fresh one. The value is set as an undo/redo change because a user change is what
        // leads to an action like this, and would ask for another.
        mOld = mType->GetValue();
        mType->SetValue(mValue, Object::ChangeTypeUndoRedo, false);
        return true;
    }
    bool Undo() override
    {
        mType->SetValue(mOld, Object::ChangeTypeUndoRedo, false);
        return true;
    }

  private:
    Object* mType;
    ParameterValue mValue;
    ParameterValue mOld;
};

// Takes the base as a parameter so that the plain and the named slot share the same hooks.
template <class Base> class ShapeSlotT : public Base
{
  public:
    explicit ShapeSlotT(const char* name) : Base(name) {}
    ~ShapeSlotT() override = default;
    Held* CreateObjectOfType(Shape type) override
    {
        // Returning null for None is how a type without an object is expressed; the slot then has
        // no "Object" child at all.
        return type == Shape::None ? nullptr : new Held(static_cast<int>(type));
    }
    bool ShouldPreserveValuesAcrossTypeChange() const override { return false; }
    void AboutToDeleteOldObject(Held* old) override
    {
        gEvents.push_back("about " + std::to_string(old->kind));
    }
    void CompleteNewObjectInitialization(Held* created) override
    {
        gEvents.push_back("complete " + std::to_string(created->kind) + " " + created->GetName());
    }
    UndoManagerBase* GetUndoManager() const override { return manager; }
    UndoManager* manager = nullptr;
};

using ShapeSlot = ShapeSlotT<DynamicTypedObject<Held, Shape, RecordingTypeAction>>;

class NamedShapeSlot : public ShapeSlotT<NamedDynamicTypedObject<Held, Shape, RecordingTypeAction>>
{
  public:
    using ShapeSlotT::ShapeSlotT;
    std::string GetDefaultName() override
    {
        const char* names[] = {"Nothing", "Square", "Circle"};
        return names[static_cast<int>(GetType())];
    }
};

class SlotFixture : public ::testing::Test
{
  protected:
    SlotFixture() : directory(&root)
    {
        // The log outlives a test, so it has to start empty. The clear in the destructor is not
        // enough: members are destroyed after its body has run, and objects deleted then still add
        // entries.
        gEvents.clear();
        slot.manager = &manager;
        named.manager = &manager;
        root.AddChildObject(&slot);
        root.AddChildObject(&named);
    }
    ~SlotFixture() override { gEvents.clear(); }

    TestDescriptor types{0, 2};
    ServerObject root{""};
    ScopedDirectory directory;
    UndoManager manager{1000, 1};
    ShapeSlot slot{"Slot"};
    NamedShapeSlot named{"Named"};
};

TEST_F(SlotFixture, TypeChangesReplaceTheObjectChild)
{
    slot.InitializeType(&types, ParameterValue(1));
    ASSERT_NE(slot.GetObject(), nullptr);
    EXPECT_EQ(slot.GetMutableChildObject("Object"), slot.GetObject());
    EXPECT_EQ(slot.GetMutableChildObject("Type"), &slot.GetTypeParameter());
    // The object was constructed with the name "new", so the slot has renamed it to "Object"
    // before it calls the completion hook.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"complete 1 Object"}));

    gEvents.clear();
    const int index = slot.GetIndexOfChildObject("Object");
    slot.SetType(Shape::Circle);
    EXPECT_EQ(slot.GetObject()->kind, 2);
    EXPECT_EQ(slot.GetIndexOfChildObject("Object"), index) << "the new object takes the old one's place";
    // The old object is announced while it is still alive, then deleted, and only then is the new
    // one completed.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"about 1", "deleted 1", "complete 2 Object"}));

    gEvents.clear();
    slot.SetType(Shape::None);
    EXPECT_EQ(slot.GetObject(), nullptr);
    EXPECT_EQ(slot.GetMutableChildObject("Object"), nullptr);
    // Just the type parameter is left.
    EXPECT_EQ(slot.GetNumChildObjects(), 1);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"about 2", "deleted 2"}));

    gEvents.clear();
    slot.SetType(Shape::Square);
    EXPECT_EQ(slot.GetMutableChildObject("Object"), slot.GetObject());
    EXPECT_FALSE(manager.CanUndo()) << "SetType records nothing";
}

TEST_F(SlotFixture, InitialTypeThatIsNotAnIntegerCreatesTypeZero)
{
    // The text "2" is not converted to a number. It counts as type 0, which has no object, whereas
    // the integer 2 would have created a circle.
    slot.InitializeType(&types, ParameterValue(std::string("2")));
    EXPECT_EQ(slot.GetObject(), nullptr);
}

TEST_F(SlotFixture, UserTypeChangeGoesThroughTheSlotsAction)
{
    slot.InitializeType(&types, ParameterValue(1));
    gEvents.clear();
    manager.BeginNewTransaction("Type");
    // Only a change marked as coming from the user takes the path through the action; its entry
    // comes first because the action is built before it performs the replacement.
    slot.GetTypeParameter().SetValue(ParameterValue(2), Object::ChangeTypeUser, false);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.front(), "action for Slot");
    EXPECT_EQ(slot.GetObject()->kind, 2);
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(slot.GetObject()->kind, 1);
}

TEST_F(SlotFixture, DefaultNameFollowsTheTypeUntilEdited)
{
    named.InitializeType(&types, ParameterValue(1));
    EXPECT_EQ(named.GetNameParameter().GetNativeValue(), "Square");
    EXPECT_FALSE(named.IsNameEdited());
    named.SetType(Shape::Circle);
    EXPECT_EQ(named.GetNameParameter().GetNativeValue(), "Circle");

    manager.BeginNewTransaction("Rename");
    named.GetNameParameter().SetValue(ParameterValue(std::string("Lead")), Object::ChangeTypeUser, false);
    EXPECT_TRUE(named.IsNameEdited());
    // Once the user has set the name, a type change no longer overwrites it; otherwise it would
    // read "Square" here.
    named.SetType(Shape::Square);
    EXPECT_EQ(named.GetNameParameter().GetNativeValue(), "Lead");
}

TEST_F(SlotFixture, NameStartsUnnamedBeforeTheType)
{
    // The base name parameter is registered before the type exists.
    NamedDynamicTypedObject<Held, Shape, RecordingTypeAction>* base = &named;
    // Even when called through the base, the default name comes from the derived override: type 0
    // gives "Nothing". The child indexes confirm that the name was registered ahead of the type.
    base->InitializeType(&types, ParameterValue(0));
    EXPECT_EQ(named.GetNameParameter().GetNativeValue(), "Nothing");
    EXPECT_EQ(named.GetIndexOfChildObject("Name"), 0);
    EXPECT_EQ(named.GetIndexOfChildObject("Type"), 1);
}

} // namespace
} // namespace Quorvane
