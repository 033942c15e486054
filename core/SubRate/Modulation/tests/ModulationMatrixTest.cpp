/*
 * Tests the modulation matrix, which shows the routes of a context's parameters as rows and lets a
 * row move its route to another parameter. A move creates a rescaled route on the new target at
 * once, but deletes the old one in a queued task, so the tests call RunAll before they count what
 * is left. Further cases cover undo and redo, refused or vanished targets, rows whose target is
 * fixed, and nested contexts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ModulationTestSupport.h"
#include "Object/SubRateTasks.h"
#include "Object/UndoManager.h"
#include "Object/tests/support/HeldSubRateTasks.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// A context owner with its own undo history.
class UndoableOwner : public ContextOwner
{
  public:
    using ContextOwner::ContextOwner;
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    mutable UndoManager undo{100000, 10};
};

// Two parameters with widths of 127 and 1000 make the rescaling of a moved route visible. The task
// queue is installed for the whole test, so deletions wait until RunAll.
class MatrixTest : public ::testing::Test
{
  protected:
    MatrixTest()
        : owner("Owner", nullptr, "Modulation Source Patch", "Modulation Target Patch"),
          narrow(owner.AddParameter("Narrow", &narrowDescriptor, 0)),
          wide(owner.AddParameter("Wide", &wideDescriptor, 0))
    {
        SubRateTasks::SetInstance(&tasks);
        tree.root.AddChildObject(&owner);
        owner.AddSource(275, "LFO", 16384);
        owner.AddSource(276, "EG", 8192, ModulationSourceCategoryEnvelope);
    }
    ~MatrixTest() override
    {
        // Pending deletions run first, while the owner and its routes still exist. The owner is
        // then detached from the tree because it is a member here, and the queue is uninstalled
        // before it is destroyed.
        tasks.RunAll();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
        SubRateTasks::SetInstance(nullptr);
    }

    ModulationMatrix& Matrix() { return owner.GetModulationMatrix(); }
    ModulationMatrix::Row& Row(int index) { return *Matrix().GetRow(index); }
    // Does what a user's choice in the row does: the new target is given by object ID, and the
    // change is marked as a user change, the kind the tests go on to undo.
    void Retarget(int row, const Object& target)
    {
        Row(row).GetTargetSelector().SetValue(
            ParameterValue(static_cast<long long>(target.GetObjectID().GetValue())), Object::ChangeTypeUser,
            false);
    }

    Testing::HeldSubRateTasks tasks{true};
    Tree tree;
    // The descriptors are declared before the owner, so they outlive the parameters that point to
    // them. The references come last because they are bound to parameters the owner creates.
    IntegerParameterDescriptor narrowDescriptor{"Narrow", 0, 127, true};
    IntegerParameterDescriptor wideDescriptor{"Wide", 0, 1000, true};
    UndoableOwner owner;
    IntParameter& narrow;
    IntParameter& wide;
};

TEST_F(MatrixTest, RoutesAppearAsRowsAndLeaveWithTheirRoute)
{
    AddRoute(narrow, 275, 10);
    AddRoute(narrow, 276, 20);
    AddRoute(wide, 275, 30);
    // Rows stand in the order in which the routes were added, across both parameters.
    ASSERT_EQ(Matrix().GetNumChildObjects(), 3);
    EXPECT_STREQ(Matrix().GetName(), "Modulation Matrix");
    EXPECT_EQ(Row(0).GetModulationObject(), narrow.GetMutableChildObject(0));
    EXPECT_EQ(Row(2).GetModulationObject(), wide.GetMutableChildObject(0));
    EXPECT_EQ(Row(1).GetTargetSelector().GetValue(),
              ParameterValue(static_cast<long long>(narrow.GetObjectID().GetValue())));
    EXPECT_TRUE(Row(0).GetTargetSelector().IsEnabled());
    Object* alias = Row(1).GetMutableChildObject("Modulation");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->ResolveAlias().get(), narrow.GetMutableChildObject(1));

    // Removing the middle route closes the gap: the wide route's row moves from index 2 to 1, and
    // its name follows.
    narrow.DeleteChildObjects(1, 1, Object::ChangeTypeInternal);
    ASSERT_EQ(Matrix().GetNumChildObjects(), 2);
    EXPECT_STREQ(Row(1).GetName(), "1") << "the third row renamed";
    EXPECT_EQ(Row(1).GetModulationObject(), wide.GetMutableChildObject(0));

    owner.UninitializeModulationContext();
    EXPECT_EQ(Matrix().GetNumChildObjects(), 0);
    EXPECT_EQ(narrow.GetNumChildObjects(), 1) << "the routes stay";
}

TEST_F(MatrixTest, RetargetRescalesQueuesTheDeletionAndUndoes)
{
    AddRoute(narrow, 276, 5);
    Modulation& route = AddRoute(narrow, 275, 64);
    route.GetIntensityModulationSourceSelector().SetValue(ParameterValue(276), Object::ChangeTypeInternal,
                                                          false);
    // Row 1 is the second route, 64 of 127. Its intensity source was set beforehand to check that
    // it moves along with the main source.
    Retarget(1, wide);

    ASSERT_EQ(wide.GetNumChildObjects(), 1);
    auto& moved = *static_cast<Modulation*>(wide.GetMutableChildObject(0));
    EXPECT_EQ(moved.GetIntensityParameter().GetInt(), 504) << "64 * 1000 / 127, rounded";
    EXPECT_EQ(moved.GetSourceSelector().GetSourceId(), 275);
    EXPECT_EQ(moved.GetIntensityModulationSourceSelector().GetSourceId(), 276);
    EXPECT_EQ(narrow.GetNumChildObjects(), 2) << "the old route waits for the next time slice";
    EXPECT_EQ(tasks.tasks.size(), 1u);
    tasks.RunAll();
    ASSERT_EQ(narrow.GetNumChildObjects(), 1);
    // One row for the route that stayed on narrow and one for the moved route.
    EXPECT_EQ(Matrix().GetNumChildObjects(), 2);

    // Undo also works in two parts, so the queue has to run again before the route on wide is
    // gone.
    ASSERT_TRUE(owner.undo.Undo());
    tasks.RunAll();
    ASSERT_EQ(narrow.GetNumChildObjects(), 2);
    EXPECT_EQ(wide.GetNumChildObjects(), 0);
    auto& restored = *static_cast<Modulation*>(narrow.GetMutableChildObject(1));
    EXPECT_EQ(restored.GetIntensityParameter().GetInt(), 64);
    EXPECT_EQ(restored.GetSourceSelector().GetSourceId(), 275);
    EXPECT_EQ(restored.GetIntensityModulationSourceSelector().GetSourceId(), 276);
    EXPECT_STREQ(restored.GetName(), "1");

    ASSERT_TRUE(owner.undo.Redo());
    tasks.RunAll();
    EXPECT_EQ(static_cast<Modulation*>(wide.GetMutableChildObject(0))->GetIntensityParameter().GetInt(), 504);
}

TEST_F(MatrixTest, NegativeIntensitiesUseTheMinimumsRatio)
{
    IntegerParameterDescriptor bipolarDescriptor{"Bipolar", -50, 10, true}; // intensity -60..60
    IntParameter& bipolar = owner.AddParameter("Bipolar", &bipolarDescriptor, 0);
    AddRoute(narrow, 275, -127);
    AddRoute(narrow, 275, -10);
    // Both moves are made before the queue runs. The first route is still in place then, so row 1
    // still means the second route.
    Retarget(0, bipolar);
    Retarget(1, bipolar);
    tasks.RunAll();
    ASSERT_EQ(bipolar.GetNumChildObjects(), 2);
    // -127 is the lowest intensity of narrow, so it lands on the lowest of the new target, -60.
    EXPECT_EQ(static_cast<Modulation*>(bipolar.GetMutableChildObject(0))->GetIntensityParameter().GetInt(),
              -60);
    EXPECT_EQ(static_cast<Modulation*>(bipolar.GetMutableChildObject(1))->GetIntensityParameter().GetInt(),
              -5)
        << "-10 / -127 * -60 = -4.72";
}

TEST_F(MatrixTest, RetargetToARefusedOrVanishedTargetChangesNothing)
{
    // The last argument makes this descriptor refuse modulation.
    IntegerParameterDescriptor fixed("Fixed", 0, 127, false);
    IntParameter& unmodulatable = owner.AddParameter("Fixed", &fixed, 0);
    AddRoute(narrow, 275, 64);
    Retarget(0, unmodulatable);
    EXPECT_EQ(narrow.GetNumChildObjects(), 1);
    EXPECT_FALSE(owner.undo.CanUndo()) << "the target descriptor refused it";

    // The action itself, after its target went: false, nothing created.
    ModulationMatrix::Row::TargetSelector::TargetChangeAction action(&Row(0).GetTargetSelector(), &wide);
    IntParameter* gone = &owner.AddParameter("Gone", &wideDescriptor, 0);
    ModulationMatrix::Row::TargetSelector::TargetChangeAction toGone(&Row(0).GetTargetSelector(), gone);
    // Removing the parameter between building the action and performing it is what makes the
    // target vanish.
    owner.parameters.erase("Gone");
    EXPECT_FALSE(toGone.Perform());
    EXPECT_TRUE(tasks.tasks.empty());
    EXPECT_EQ(narrow.GetNumChildObjects(), 1);
    // The first action still works, as the failed one left the route untouched.
    EXPECT_TRUE(action.Perform());
    tasks.RunAll();
    EXPECT_EQ(wide.GetNumChildObjects(), 1);
    EXPECT_FALSE(action.Perform()) << "the old route is gone from its index";
}

TEST_F(MatrixTest, BuiltInRoutesAndSourceSelectorsHaveFixedTargets)
{
    // Registered with the matrix directly, not created as a child of narrow, which is what sets it
    // apart from a user's route.
    ModulationBase builtIn("Built-in", narrow, &owner, -1);
    Matrix().RegisterModulation(&builtIn, &narrow, &owner);
    ModulationSourceSelector selector("Processor Source", &owner, -1);
    owner.AddChildObject(&selector);
    Matrix().RegisterSourceSelector(&selector, &owner);
    ASSERT_EQ(Matrix().GetNumChildObjects(), 2);

    EXPECT_FALSE(Row(0).GetTargetSelector().IsEnabled());
    Retarget(0, wide);
    EXPECT_FALSE(owner.undo.CanUndo()) << "a built-in route cannot move";
    // A source selector on its own has no route behind it, yet its row offers the selector under
    // the same path a route's source would have.
    EXPECT_EQ(Row(1).GetModulationObject(), nullptr);
    Object* alias = Row(1).GetMutableChildObjectByPath("Modulation|Source");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->ResolveAlias().get(), &selector);

    // The selector is a local, so it must leave the owner before it goes out of scope.
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&selector), 1, false);
}

TEST_F(MatrixTest, RowTargetsFollowTheSourcesOwnerContext)
{
    ContextOwner voice("Voice", &owner, "Modulation Source Program Patch Voice",
                       "Modulation Target Program Patch Voice");
    owner.AddChildObject(&voice);
    voice.AddSource(371, "Voice LFO", 0);
    IntParameter& voiceLevel = voice.AddParameter("Level", &narrowDescriptor, 0);
    // Source 275 belongs to the outer owner, but the row appears in the matrix of voice, where the
    // target parameter lives.
    Modulation& route = AddRoute(voiceLevel, 275, 10);
    auto& row = *voice.GetModulationMatrix().GetRow(0);
    EXPECT_EQ(row.GetTargetSelector().GetParameterDescriptor(), &owner.GetTargetDescriptor())
        << "an outer source: targets of the outer context";
    // Source 371 belongs to voice, so the row now offers the targets of voice.
    route.GetSourceSelector().SetValue(ParameterValue(371), Object::ChangeTypeInternal, false);
    EXPECT_EQ(row.GetTargetSelector().GetParameterDescriptor(), &voice.GetTargetDescriptor());
    voice.UninitializeModulationContext();
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&voice), 1, false);
}

} // namespace
} // namespace Quorvane
