/*
 * Checks the actions that an undo manager records when objects are created, pasted into, read from
 * a buffer or given another type. The fixture hangs a small list under a root and lends it a
 * manager. The tests open a transaction, make changes, and then step through undo, and mostly
 * redo, to compare the objects with their earlier state. An item's whole stored state is one
 * integer, so a single number shows which state came back.
 */
#include <gtest/gtest.h>

#include "Object/ObjectGroup.h"
#include "Object/UndoActions.h"
#include "Parameter/ParameterBase.h"
#include "Storage/TypedStorableObjectBase.h"
#include "TestObjects.h"

namespace Quorvane
{
namespace
{

using Testing::ScopedDirectory;

// A stored group element with one integer.
class Item : public TypedStorableObjectBase<TavuProtocolMessage::IntParameter, ServerObject>
{
  public:
    explicit Item(const char* name) : TypedStorableObjectBase(name) {}
    void Store(TavuProtocolMessage::IntParameter& message) const override { message.set_value(number); }
    void Recall(const TavuProtocolMessage::IntParameter& message) override { number = message.value(); }
    int number = 0;
};

class ItemList : public DynamicSizeObjectGroup<Item, 4>
{
  public:
    ItemList(UndoManager& manager) : DynamicSizeObjectGroup("Items"), mManager(manager) {}
    // Creations in the list and pastes into its items are both recorded in this manager, which is
    // why the tests can count them together.
    UndoManagerBase* GetUndoManager() const override { return &mManager; }

  private:
    UndoManager& mManager;
};

class ActionFixture : public ::testing::Test
{
  protected:
    ActionFixture() : directory(&root), list(manager) { root.AddChildObject(&list); }

    // Gives the bytes that an Item holding this number would store, so a test can paste content
    // without a second item.
    std::string Buffer(int number)
    {
        TavuProtocolMessage::IntParameter message;
        message.set_value(number);
        return message.SerializeAsString();
    }

    ServerObject root{""};
    ScopedDirectory directory;
    UndoManager manager{1000, 1};
    // Declared last and so destroyed first, while the manager it refers to and the root it hangs
    // under still exist.
    ItemList list;
};

TEST_F(ActionFixture, CreateThenPasteIsOneStep)
{
    manager.BeginNewTransaction("Paste");
    Object* child = list.CreateChildObjectAt(-1, Object::ChangeTypeUser);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->UndoableReadFromBuffer(Buffer(77)));
    // The paste adds no action of its own. Its bytes become the initial buffer of the creation, so
    // undo removes the child and redo makes it with 77 already in place.
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 1);
    std::vector<const UndoableAction*> actions;
    manager.GetActionsInCurrentTransaction(actions);
    ASSERT_EQ(actions.size(), 1u);
    const auto* create = dynamic_cast<const ChildCreateAction*>(actions[0]);
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->GetInitialBuffer().empty());

    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(list.GetNumChildObjects(), 0);
    EXPECT_TRUE(manager.Redo());
    ASSERT_EQ(list.GetNumChildObjects(), 1);
    EXPECT_EQ(list.GetChild(0)->number, 77) << "redo creates the child with the pasted content";
}

TEST_F(ActionFixture, CreatingTwoAndPastingIntoOneStaysTwoActions)
{
    manager.BeginNewTransaction("");
    EXPECT_EQ(list.CreateChildObjectsAt(0, 2, Object::ChangeTypeUser), 2);
    EXPECT_TRUE(list.GetMutableChildObject(0)->UndoableReadFromBuffer(Buffer(5)));
    // One action covers the creation of both children and the other the paste into the first. They
    // share a transaction, so a single undo takes back both.
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 2);
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(list.GetNumChildObjects(), 0);
}

TEST_F(ActionFixture, CreationRecordsWhatReallyFit)
{
    // Three of the four places are taken, so a request for three more yields one. The action must
    // count that one: undo then goes from 4 children back to 3.
    list.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal);
    manager.BeginNewTransaction("");
    EXPECT_EQ(list.CreateChildObjectsAt(-1, 3, Object::ChangeTypeUser), 1);
    std::vector<const UndoableAction*> actions;
    manager.GetActionsInCurrentTransaction(actions);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(static_cast<const ChildCreateAction*>(actions[0])->GetCount(), 1);
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(list.GetNumChildObjects(), 3);

    EXPECT_EQ(list.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    manager.ClearUndoHistory();
    EXPECT_EQ(list.CreateChildObjectsAt(-1, 1, Object::ChangeTypeUser), 0) << "a full group creates nothing";
    EXPECT_TRUE(manager.IsDirty()) << "the failed creation emptied the history";
}

TEST_F(ActionFixture, ReadFromBufferUndoRestoresTheOldState)
{
    list.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal);
    // Written directly, with no action, so 3 can come back only from the state saved when the
    // buffer was read.
    list.GetChild(0)->number = 3;
    manager.BeginNewTransaction("");
    EXPECT_TRUE(list.GetChild(0)->UndoableReadFromBuffer(Buffer(9)));
    EXPECT_EQ(list.GetChild(0)->number, 9);
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(list.GetChild(0)->number, 3);
    EXPECT_TRUE(manager.Redo());
    EXPECT_EQ(list.GetChild(0)->number, 9);

    ServerObject plain("plain");
    root.AddChildObject(&plain);
    EXPECT_FALSE(plain.UndoableReadFromBuffer(Buffer(1))) << "not storable";
    EXPECT_FALSE(plain.UndoableRecallDefaultSettings());
}

TEST_F(ActionFixture, TypeChangeUndoRestoresTheOldObject)
{
    // A holder whose "Type" parameter swaps its "Object" child; it stores the
    // type and the object's number.
    struct Holder : TypedStorableObjectBase<TavuProtocolMessage::IntParameter, ServerObject>
    {
        // Hooks into the setting of the value, so a change made by an action or by Recall also
        // replaces the object.
        struct TypeParameter : IntParameter
        {
            Holder* holder = nullptr;
            void SetParameterValueInternal(const ParameterValue& value) override
            {
                IntParameter::SetParameterValueInternal(value);
                if (holder != nullptr)
                    holder->Rebuild(value.GetInt32());
            }
        };
        Holder() : TypedStorableObjectBase("Holder")
        {
            type.holder = this;
            RegisterParameter(type, "Type", &range, ParameterValue(0), Enabled);
            // Makes sure that an object exists from here on, since Store and Recall use it without
            // a check.
            Rebuild(0);
        }
        // The unique_ptr frees the object before the base class is destroyed, so the child has to
        // leave the tree first.
        ~Holder() override { RemoveChildObject("Object", false); }
        // Unlinks the old object before the assignment deletes it. The new one starts at kind *
        // 100, so kind 3 gives 300 and the previous object's number is lost.
        void Rebuild(int kind)
        {
            if (object)
                RemoveChildObject("Object", false);
            object = std::make_unique<Item>("Object");
            object->number = kind * 100;
            AddChildObject(object.get());
        }
        void Store(TavuProtocolMessage::IntParameter& message) const override
        {
            message.set_value(type.GetInt() * 10000 + object->number);
        }
        // The type goes first because setting it may rebuild the object and overwrite its number.
        // A stored 30300 gives type 3 and number 300; the split works for numbers from 0 to 9999.
        void Recall(const TavuProtocolMessage::IntParameter& message) override
        {
            type.SetValue(ParameterValue(message.value() / 10000), ChangeTypeInternal, false);
            object->number = message.value() % 10000;
        }
        IntegerParameterDescriptor range{"Kind", 0, 9, false};
        TypeParameter type;
        std::unique_ptr<Item> object;
    };
    Holder holder;
    root.AddChildObject(&holder);
    holder.object->number = 42; // settings of the old type's object

    manager.BeginNewTransaction("");
    EXPECT_TRUE(manager.Perform(new TypeChangeAction(&holder.type, &holder, ParameterValue(3)), ""));
    EXPECT_EQ(holder.type.GetInt(), 3);
    EXPECT_EQ(holder.object->number, 300);
    EXPECT_TRUE(manager.Perform(new TypeChangeAction(&holder.type, &holder, ParameterValue(5)), ""));
    // The merged action spans 0 to 5. Undo therefore skips type 3 and returns to type 0 with 42,
    // where a bare rebuild would leave 0.
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 1) << "type changes of one holder merge";

    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(holder.type.GetInt(), 0);
    EXPECT_EQ(holder.object->number, 42) << "the old object's settings, not its defaults";
    EXPECT_TRUE(manager.Redo());
    EXPECT_EQ(holder.type.GetInt(), 5);
}

} // namespace
} // namespace Quorvane
