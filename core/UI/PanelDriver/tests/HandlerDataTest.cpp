/*
 * Checks how a HandlerData ties named states, each a list of object paths, to the objects those
 * paths lead to. Paths are added first; SetCurrentState() then looks them up through the installed
 * client, here one that searches the fixture's small tree and counts its lookups. The tests follow
 * what is resolved, kept or dropped as states change, and what the return values mean.
 */
#include "UI/PanelDriver/HandlerData.h"

#include <gtest/gtest.h>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"

using namespace Quorvane;

namespace
{
// "|Panel|A", "|Panel|B" and "|Panel|Shared" in a real object tree.
class HandlerDataTree : public ::testing::Test
{
  protected:
    // The paths used in the tests start below root, so "|Panel|A" leads to the parameter
    // registered as "A" in panel.
    HandlerDataTree()
    {
        root.AddChildObject(&panel);
        panel.RegisterParameter(a, "A", &range, ParameterValue(0), Object::Enabled);
        panel.RegisterParameter(b, "B", &range, ParameterValue(1), Object::Enabled);
        panel.RegisterParameter(shared, "Shared", &range, ParameterValue(2), Object::Enabled);
    }

    IntegerParameterDescriptor range{"Handler Data Range", 0, 3, false};
    ServerObject root{"root"};
    ServerObject panel{"Panel"};
    IntParameter a;
    IntParameter b;
    IntParameter shared;
    Testing::PanelTreeClient client{root};
};
} // namespace

TEST_F(HandlerDataTree, ANewBindingHasNoCurrentState)
{
    HandlerData data(4);
    EXPECT_EQ(data.GetId(), 4);
    EXPECT_FALSE(data.GetCurrentStateEnable());
    EXPECT_EQ(data.GetCurrentParameterListSize(), 0);
    EXPECT_EQ(data.GetMainParameter(), nullptr);
    EXPECT_EQ(data.GetCurrentStateName(), "");
    EXPECT_FALSE(data.SetCurrentState("Normal", false)) << "no such state";
}

TEST_F(HandlerDataTree, NormalConnectsOnceAndAgainWhenForced)
{
    HandlerData data(1);
    // Adding a path returns its index within the state, here 0 for the first.
    EXPECT_EQ(data.AddMainParameter("Normal", "|Panel|A"), 0);
    EXPECT_TRUE(data.SetCurrentState("Normal", false));
    // The state is already current and fully resolved, so nothing changes and the answer is false;
    // forcing it connects again and answers true.
    EXPECT_FALSE(data.SetCurrentState("Normal", false));
    EXPECT_TRUE(data.SetCurrentState("Normal", true));
    EXPECT_TRUE(data.ResetStateConnection());
    EXPECT_EQ(data.GetMainParameter().get(), &a);
    EXPECT_EQ(data.GetCurrentStateName(), "Normal");
}

TEST_F(HandlerDataTree, SwitchingStatesEmptiesTheOldStateAndBackResolvesIt)
{
    HandlerData data(1);
    data.AddParameter("Normal", "|Panel|A");
    data.AddParameter("Shift", "|Panel|B");
    EXPECT_EQ(data.AddCommonParameter("|Panel|Shared"), 0);
    data.SetCurrentState("Normal", false);
    EXPECT_EQ(data.GetCurrentParameter(0).get(), &a);
    EXPECT_EQ(data.GetCommonParameter(0).get(), &shared);

    EXPECT_TRUE(data.SetCurrentState("Shift", false));
    // Leaving a state drops its objects but keeps its paths, which is why going back to "Normal"
    // below can resolve them anew.
    EXPECT_EQ(data.GetState("Normal", false)->GetObjectListSize(), 0);
    EXPECT_EQ(data.GetCurrentParameter(0).get(), &b);
    EXPECT_EQ(data.GetCommonParameterListSize(), 1) << "Common stays bound in every state";

    EXPECT_TRUE(data.SetCurrentState("Normal", false));
    EXPECT_EQ(data.GetCurrentParameter(0).get(), &a);
    EXPECT_EQ(data.GetCommonParameter(0).get(), &shared);
    // An index outside the list, past the end or negative, gives nullptr.
    EXPECT_EQ(data.GetCommonParameter(1), nullptr);
    EXPECT_EQ(data.GetCommonParameter(-1), nullptr);

    // "Common" is not a named state; a name that names none changes nothing.
    EXPECT_EQ(data.GetState("Common", false), nullptr);
    EXPECT_FALSE(data.SetCurrentState("Missing", false));
    EXPECT_EQ(data.GetCurrentStateName(), "Normal");
}

TEST_F(HandlerDataTree, UnresolvedPathsKeepTheirSlotsAndAreRetried)
{
    HandlerData data(1);
    // Nothing is registered as "Later" yet, but the path still takes index 0, so the main
    // parameter gets index 1.
    EXPECT_EQ(data.AddParameter("Normal", "|Panel|Later"), 0);
    EXPECT_EQ(data.AddMainParameter("Normal", "|Panel|A"), 1);
    EXPECT_TRUE(data.SetCurrentState("Normal", false));
    // Index 1 still names the second path's object, not a shifted one.
    EXPECT_EQ(data.GetCurrentParameter(0), nullptr);
    EXPECT_EQ(data.GetCurrentParameter(1).get(), &a);
    EXPECT_EQ(data.GetMainParameter().get(), &a);

    IntParameter later;
    panel.RegisterParameter(later, "Later", &range, ParameterValue(0), Object::Enabled);
    EXPECT_TRUE(data.SetCurrentState("Normal", false)) << "an unresolved path is looked up again";
    EXPECT_EQ(data.GetCurrentParameter(0).get(), &later);
    // With every path resolved, setting the same state again must not reach the client, so the
    // count stays where it is.
    const int lookups = client.lookups;
    EXPECT_FALSE(data.SetCurrentState("Normal", false));
    EXPECT_EQ(client.lookups, lookups);
}

TEST_F(HandlerDataTree, ThePathsAnswerAndTheirIndexes)
{
    HandlerData data(1);
    data.AddParameters("A", {"|Panel|A", "|Panel|B", "|Panel|Shared"});
    // The answer is the index of the first path added: three paths are there already, so these
    // take 3 and 4 and the next one takes 5. A path given twice is not merged but gets a slot of
    // its own.
    EXPECT_EQ(data.AddParameters("A", {"|Panel|A", "|Panel|B"}), 3);
    EXPECT_EQ(data.AddParameter("A", "|Panel|A"), 5);
    EXPECT_TRUE(data.AddState("B"));
    EXPECT_EQ(data.GetState("B", false)->GetNumPaths(), 0);
    EXPECT_TRUE(data.SetCurrentState("B", false));
    EXPECT_EQ(data.GetCurrentParameterListSize(), 0) << "a state without paths resolves nothing";

    // The last path decides the answer.
    HandlerData last(2);
    // "|Panel|A" resolves and "|Panel|Gone" does not. The first call answers true because the
    // state changed; the forced one reports the outcome of the last path, which is false.
    last.AddParameters("Normal", {"|Panel|A", "|Panel|Gone"});
    EXPECT_TRUE(last.SetCurrentState("Normal", false)) << "changed";
    EXPECT_FALSE(last.SetCurrentState("Normal", true)) << "forced, the last path did not resolve";
}

// Runs without the fixture, so no client is installed. The state still becomes current, and only
// its objects are absent.
TEST(HandlerDataWithoutClient, NothingResolvesWithoutAnInProcessClient)
{
    HandlerData data(1);
    data.AddMainParameter("Normal", "|System Preferences|Global Channel");
    EXPECT_TRUE(data.SetCurrentState("Normal", false));
    EXPECT_TRUE(data.GetCurrentStateEnable());
    EXPECT_EQ(data.GetMainParameter(), nullptr);
}
