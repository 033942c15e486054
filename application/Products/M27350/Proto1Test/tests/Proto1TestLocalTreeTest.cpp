// The prototype's handler set over a local tree that lacks most debug
// settings and holds one of another type: what resolves works, the rest
// is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "M27350PanelTestSupport.h"
#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ObjectIdParameterDescriptor.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Proto1Test;

namespace
{
// An output mode that is no 32-bit integer; every write is kept.
class WrongTypeSetting : public ObjectIdParameter
{
  public:
    void SetValue(const ParameterValue& value, ChangeType type, bool wait) override
    {
        written.push_back(value);
        ObjectIdParameter::SetValue(value, type, wait);
    }
    std::vector<ParameterValue> written;
};

} // namespace

TEST(Proto1TestLocalTree, ASettingOfAnotherTypeCountsAsZeroAndMissingOnesAreSkipped)
{
    ServerObject root("");
    ServerObject preferences("System Preferences");
    ServerObject debug("Debug Settings");
    WrongTypeSetting mcBsp1;
    debug.RegisterParameter(mcBsp1, "McBSP1 Output", &ObjectIdParameterDescriptor::sInstance,
                            ParameterValue(static_cast<long long>(3)), Object::Enabled);
    // All seven modes, which the engine's own McBSP4 setting does not offer.
    IntegerParameterDescriptor sevenModes{"Proto1 Local Modes", 0, 6, false};
    IntParameter mcBsp4;
    debug.RegisterParameter(mcBsp4, "McBSP4 Output", &sevenModes, ParameterValue(0), Object::Enabled);
    preferences.AddChildObject(&debug);
    root.AddChildObject(&preferences);
    Testing::PanelTreeClient client(root);
    Testing::RecordingPanelDriver driver;
    PanelEventManager* manager = PanelEventManager::GetInstance();
    manager->RegisterDriver(&driver, false);
    {
        PanelEventHandler set;
        // The cycle starts at 2 from a value that is no integer.
        EXPECT_TRUE(set.HandleSwitch(Testing::SwitchEventOf(34)));
        ASSERT_FALSE(mcBsp1.written.empty());
        EXPECT_EQ(mcBsp1.written.back(), ParameterValue(2));
        // The row reads it as 0.
        ASSERT_EQ(set.GetLedGroups().size(), 2u);
        mcBsp1.SetValue(ParameterValue(static_cast<long long>(5)), Object::ChangeTypeInternal, false);
        EXPECT_EQ(set.GetLedGroups()[0]->GetValue(), 0);

        // "Tube" has no member in the two-member row: both dark.
        LEDGroup& part = *set.GetLedGroups()[1];
        ASSERT_EQ(part.GetNumMembers(), 2);
        for (int mode : {2, 5, 0, 6})
        {
            mcBsp4.SetValue(ParameterValue(mode), Object::ChangeTypeInternal, false);
            EXPECT_EQ(part.GetMember(0)->GetCurrentBrightness(), mode == 0 ? 127 : 0) << mode;
            EXPECT_EQ(part.GetMember(1)->GetCurrentBrightness(), mode == 2 ? 127 : 0) << mode;
        }

        // Switches whose settings are missing take nothing.
        for (int id : {6, 5, 13, 42})
            EXPECT_FALSE(set.HandleSwitch(Testing::SwitchEventOf(id))) << id;
        EXPECT_EQ(set.GetNumTestLeds(), 216);
    }
    const std::vector<std::string> calls = driver.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "behaviour -1"), 0);
    manager->UnregisterDriver(&driver);
    root.RemoveChildObject(0, root.GetNumChildObjects(), false);
    preferences.RemoveChildObject(0, preferences.GetNumChildObjects(), false);
    debug.RemoveChildObject(0, debug.GetNumChildObjects(), false);
}
