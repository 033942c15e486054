#include "UI/PanelDriver/LED.h"

#include <gtest/gtest.h>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingDriverFixture.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

using namespace Quorvane;
using TavuProtocolMessage::LED_BLINK_RATE_2_HZ;

namespace
{
// "|Lamps|Small" (0..10), "|Lamps|Wide" (0..127) and "|Lamps|Flat" (4..4),
// and a driver that records what the LEDs send.
class LEDModel : public Testing::RecordingDriverTest
{
  protected:
    LEDModel()
    {
        root.AddChildObject(&lamps);
        lamps.RegisterParameter(small, "Small", &zeroToTen, ParameterValue(0), Object::Enabled);
        lamps.RegisterParameter(wide, "Wide", &midi, ParameterValue(0), Object::Enabled);
        lamps.RegisterParameter(flat, "Flat", &single, ParameterValue(4), Object::Enabled);
    }
    void Set(IntParameter& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    IntegerParameterDescriptor zeroToTen{"Lamp 0..10", 0, 10, false};
    IntegerParameterDescriptor midi{"Lamp 0..127", 0, 127, false};
    IntegerParameterDescriptor single{"Lamp 4..4", 4, 4, false};
    ServerObject root{"root"};
    ServerObject lamps{"Lamps"};
    IntParameter small;
    IntParameter wide;
    IntParameter flat;
    Testing::PanelTreeClient client{root};
};

// Dark whatever its value, as a subclass that is disabled.
class DisabledLampLED : public LEDBase
{
  public:
    DisabledLampLED() : LEDBase("disabled", 9) {}
    bool IsLEDEnable() override { return false; }
};

class DimmedLampLED : public LED
{
  public:
    DimmedLampLED(int kind, int rates) : LED(kind, 4, 50), mRates(rates) {}
    bool GetNewDimm() override { return true; }
    int GetNewDisableRates() override { return mRates; }

  private:
    int mRates;
};
} // namespace

TEST_F(LEDModel, AUnitSendsItsStateWhenItChangesOrIsForced)
{
    LEDUnit unit(5);
    unit.SetLEDUnitParams(64, LED_BLINK_RATE_2_HZ, false);
    unit.SetCurrentBrightness(0, false);
    unit.SetCurrentBrightness(64, false);
    unit.SetCurrentBrightness(64, false);
    unit.SetCurrentBrightness(64, true);
    unit.SetBlinkRate(TavuProtocolMessage::LED_BLINK_RATE_NONE, false);
    unit.SetCurrentBrightnessMax();
    unit.SetCurrentBrightnessMax();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 5 2 64 2", "led 5 0 0 2", "led 5 2 64 2", "led 5 2 64 2",
                                                "led 5 1 64 -1", "led 5 1 127 -1"}));
}

TEST_F(LEDModel, BrightnessByDisplayKind)
{
    struct Case
    {
        int kind;
        IntParameter* parameter;
        const char* path;
        int value;
        int brightness;
    };
    const Case cases[] = {
        {0, &small, "|Lamps|Small", 5, 127}, {0, &small, "|Lamps|Small", 0, 0},
        {2, &small, "|Lamps|Small", 5, 0},   {2, &small, "|Lamps|Small", 6, 127},
        {3, &wide, "|Lamps|Wide", 64, 64},   {3, &small, "|Lamps|Small", 5, 63},
        {3, &flat, "|Lamps|Flat", 4, 0},     {3, &small, "|Lamps|Missing", 5, 0},
    };
    for (const Case& c : cases)
    {
        Set(*c.parameter, c.value);
        LED led(c.kind, 2, 50);
        led.AddMainParameter("Normal", c.path);
        EXPECT_TRUE(led.SetCurrentState("Normal", false));
        EXPECT_EQ(led.GetCurrentBrightness(), c.brightness) << "kind " << c.kind << " at " << c.value;
    }
    DisabledLampLED disabled;
    disabled.RunUpdate(false);
    EXPECT_EQ(disabled.GetCurrentBrightness(), 15);
}

TEST_F(LEDModel, ADimmedLEDSendsLessAndKeepsItsBrightness)
{
    Set(small, 10);
    Set(wide, 100);
    DimmedLampLED level(3, 2);
    level.AddMainParameter("Normal", "|Lamps|Wide");
    ASSERT_TRUE(level.SetCurrentState("Normal", false));
    EXPECT_EQ(level.GetCurrentBrightness(), 100);
    EXPECT_EQ(Sent().back(), "led 4 1 50 -1");

    DimmedLampLED zeroRate(3, 0);
    zeroRate.AddMainParameter("Normal", "|Lamps|Small");
    zeroRate.SetCurrentState("Normal", false);
    EXPECT_EQ(Sent().back(), "led 4 0 0 -1") << "a disable rate of 0 is dark";

    DimmedLampLED onOff(0, 2);
    onOff.AddMainParameter("Normal", "|Lamps|Small");
    onOff.SetCurrentState("Normal", false);
    EXPECT_EQ(onOff.GetCurrentBrightness(), 127);
    EXPECT_EQ(Sent().back(), "led 4 0 0 -1");
}

TEST_F(LEDModel, AFollowedObjectsChangeSendsOnlyWhenTheStateChanged)
{
    Set(small, 0);
    LED led(0, 3, 50);
    led.AddMainParameter("Normal", "|Lamps|Small");
    led.AddCommonParameter("|Lamps|Wide");
    led.SetCurrentState("Normal", false);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 3 0 0 -1"}));
    Set(small, 4);
    Set(small, 5);
    Set(wide, 9);
    Set(small, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 3 1 127 -1", "led 3 0 0 -1"}));
    led.ResendLedCommand();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 3 0 0 -1"}));
}

TEST_F(LEDModel, AnLEDDropsAFollowedObjectThatIsDeleted)
{
    LED led(0, 3, 50);
    {
        IntParameter passing;
        lamps.RegisterParameter(passing, "Passing", &zeroToTen, ParameterValue(7), Object::Enabled);
        led.AddMainParameter("Normal", "|Lamps|Passing");
        led.SetCurrentState("Normal", false);
        EXPECT_EQ(led.GetCurrentBrightness(), 127);
    }
    EXPECT_EQ(led.GetMainParameter(), nullptr);
    led.RunUpdate(true);
    EXPECT_EQ(led.GetCurrentBrightness(), 0);
}

TEST_F(LEDModel, KeepersRegisterByOwnIdAndResendInOrder)
{
    LEDKeeperBase keeper;
    auto* foreign = new LEDUnit(8);
    EXPECT_EQ(keeper.AddLED(7, foreign), foreign);
    EXPECT_EQ(keeper.GetLED(7), nullptr);
    delete foreign;

    Set(small, 10);
    keeper.AddLED(0, new LED(0, 0, 50), "|Lamps|Small");
    keeper.AddLED(1, new LEDUnit(1));
    keeper.AddLED(2, new LED(3, 2, 50), "Shift", "|Lamps|Small");
    keeper.AddLEDSet(3, new LEDSet("set", 3));
    keeper.AddLEDSet(3, new LEDSet("second", 3));
    keeper.AddLEDSet(4, new LEDSet("four", 4));
    EXPECT_EQ(keeper.GetLEDGroup(3)->GetName(), "set");
    Sent();
    keeper.ResendLedStatus();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 0 1 127 -1", "led 2 1 127 -1", "led 3 1 127 -1",
                                                "led 3 1 127 -1", "led 4 1 127 -1"}))
        << "the plain unit has nothing to resend";

    EXPECT_FALSE(keeper.SetLEDBrightness(99, 64));
    EXPECT_TRUE(keeper.SetLEDBrightness(1, 64));
    EXPECT_TRUE(keeper.SetLEDSetValue(4, 2, false));
    EXPECT_FALSE(keeper.SetLEDCurrentState(98, "Normal"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 1 1 64 -1", "led 4 1 127 -1"}));

    keeper.ResetLedParamConnection();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"led 0 1 127 -1", "led 2 1 127 -1"}));
}
