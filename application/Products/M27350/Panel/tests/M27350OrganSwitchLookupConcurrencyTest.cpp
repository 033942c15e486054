// The organ switches' rule runs on the client's thread while their events
// come on the panel's: a lookup the server is slow to answer in one holds
// up neither the other nor a later rule run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "HeldLookupTreeClient.h"
#include "M27350PanelTestSupport.h"
#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "application/Products/M27350/Panel/OrganSwitches.h"
#include "application/Products/M27350/Panel/OrganTypeChecker.h"

using namespace Quorvane;
using namespace Quorvane::M27350;

namespace
{
// Takes a user change at once, as the server does once its undo manager
// has run it.
class OrganLookupParameter : public IntParameter
{
  public:
    void SetValue(const ParameterValue& value, ChangeType /*type*/, bool wait) override
    {
        IntParameter::SetValue(value, ChangeTypeInternal, wait);
    }
};

// What the organ switches bind of the product's tree and the preferences.
struct OrganLookupTree
{
    OrganLookupTree()
    {
        const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
        organ.RegisterParameter(type, "Type", &types, ParameterValue(0), Object::Enabled);
        organ.RegisterParameter(percussion, "Percussion", &onOffInt, ParameterValue(0), Object::Enabled);
        organ.RegisterParameter(rotaryEnable, "Rotary Enable", &onOffInt, ParameterValue(1), Object::Enabled);
        scenes.RegisterParameter(vortelleRotaryEnable, "Vortelle Rotary Enable", &onOffInt, ParameterValue(0),
                                 Object::Enabled);
        preferences.RegisterParameter(enableVortelle, "Enable Vortelle Controller", onOff, ParameterValue(0),
                                      Object::Enabled);
        product.AddChildObject(&organ);
        product.AddChildObject(&scenes);
        root.AddChildObject(&product);
        root.AddChildObject(&preferences);
    }
    ~OrganLookupTree()
    {
        for (ServerObject* parent : {&organ, &scenes, &preferences, &product, &root})
            parent->RemoveChildObject(0, parent->GetNumChildObjects(), false);
    }

    IntegerParameterDescriptor types{"Organ Lookup Test Type", 0, 2, false};
    IntegerParameterDescriptor onOffInt{"Organ Lookup Test On/Off", 0, 1, false};
    ServerObject root{"root"};
    ServerObject product{"M27350"};
    ServerObject organ{"Organ"};
    ServerObject scenes{"Scene Control"};
    ServerObject preferences{"System Preferences"};
    IntParameter type;
    OrganLookupParameter percussion;
    OrganLookupParameter rotaryEnable;
    OrganLookupParameter vortelleRotaryEnable;
    BoolParameter enableVortelle;
};

class M27350OrganSwitchLookups : public ::testing::Test
{
  protected:
    void SetUp() override { OrganTypeChecker::GetInstance()->Initialize(); }
    void TearDown() override { Write(tree.type, 0); }

    static void Write(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // The organ type changes on a thread of its own, whose rule run waits
    // for the held path's lookup; meanwhile the presses and releases given
    // must be handled. False when they were not within the deadline.
    bool EventsHandledWhileTheRuleWaits(EventHandlerBase::SwitchHandlerBase& handler, const char* heldPath,
                                        int nextType, const std::vector<bool>& presses)
    {
        client.Hold(heldPath);
        std::thread rule([&] { Write(tree.type, nextType); });
        const bool held = client.WaitUntilHeld();
        std::atomic<bool> handled{false};
        std::thread events(
            [&]
            {
                for (bool press : presses)
                    handler.HandleEvent(Testing::SwitchEventOf(handler.GetId(), press));
                handled = true;
            });
        const bool inTime = PanelTesting::WaitFor([&] { return handled.load(); }, std::chrono::seconds(10));
        client.Release();
        events.join();
        rule.join();
        EXPECT_TRUE(held) << "the rule resolves " << heldPath;
        return held && inTime;
    }

    OrganLookupTree tree;
    Testing::HeldLookupTreeClient client{tree.root};
};
} // namespace

TEST_F(M27350OrganSwitchLookups, APressIsHandledWhileTheRuleResolvesTheNewState)
{
    SwitchHandler_Organ_Percussion percussion;
    ASSERT_EQ(percussion.GetCurrentStateName(), "Percussion");
    // The COMPACT organ's state resolves its parameter anew.
    EXPECT_TRUE(EventsHandledWhileTheRuleWaits(percussion, SwitchHandler_Organ_Percussion::kPercussionPath, 2,
                                               {true, false}))
        << "the press waited for the rule's lookup";
    EXPECT_EQ(percussion.GetCurrentStateName(), "MTB");
    const int before = tree.percussion.GetInt();
    percussion.HandleEvent(Testing::SwitchEventOf(16, true));
    EXPECT_EQ(tree.percussion.GetInt(), 1 - before) << "bound once the lookup was answered";
}

TEST_F(M27350OrganSwitchLookups, AReleaseIsHandledWhileTheRuleWritesByPath)
{
    Write(tree.enableVortelle, 1);
    Write(tree.type, 1);
    SwitchHandler_Organ_Rotary rotary;
    ASSERT_EQ(rotary.GetCurrentStateName(), "RotarySpeaker");
    // On the TW-3 the rule also switches the organ's own rotary off, by path.
    EXPECT_TRUE(EventsHandledWhileTheRuleWaits(rotary, SwitchHandler_Organ_Rotary::kOrganRotaryEnablePath, 0,
                                               {true, false}))
        << "the release waited for the rule's write";
    EXPECT_EQ(tree.vortelleRotaryEnable.GetInt(), 1) << "the release toggled the scene's rotary";
    EXPECT_EQ(tree.rotaryEnable.GetInt(), 0) << "the rule's write went out once answered";
    EXPECT_EQ(rotary.GetCurrentStateName(), "RotarySpeaker");
}
