/*
 * Drives the ticker by calling TimerCallback once for each simulated second, so hours of idling
 * pass without waiting. The tests check the display indicator, the power-off call to the delegates
 * and the return to zero on activity or a changed preference. Initialize starts the real timer, so
 * each test stops it before counting.
 */
#include <gtest/gtest.h>

#include "Parameter/ParameterBase.h"
#include "SystemServices/AutoPowerOff.h"

namespace Quorvane
{
namespace
{
struct CountingDelegate : AutoPowerOff::Delegate
{
    void ShutDown() override { ++calls; }
    int calls = 0;
};

class AutoPowerOffTest : public ::testing::Test
{
  protected:
    AutoPowerOffTest()
    {
        enable.InitializeValue("Auto Power Off", &BoolParameterDescriptor::NonModulatableInstance,
                               ParameterValue(0), Object::Enabled);
        dark.InitializeValue("Auto LCD Dark State", &BoolParameterDescriptor::NonModulatableInstance,
                             ParameterValue(0), Object::Enabled);
    }
    ~AutoPowerOffTest() override { ticker.StopTimer(); }

    void Seconds(int n)
    {
        for (int i = 0; i < n; ++i)
            ticker.TimerCallback();
    }

    // The ticker holds plain pointers to the three objects above it, so it is declared last and
    // destroyed first.
    BoolParameter enable;
    BoolParameter dark;
    CountingDelegate delegate;
    AutoPowerOff::Ticker ticker;
};

TEST_F(AutoPowerOffTest, DisabledDarkensTheDisplayButNeverPowersOff)
{
    ticker.Register(&delegate);
    ticker.Initialize(&enable, &dark);
    ticker.StopTimer(); // the test counts the seconds itself
    Seconds(179);
    EXPECT_EQ(dark.GetInt(), 0);
    Seconds(1);
    EXPECT_EQ(dark.GetInt(), 1) << "from the 180th idle second on";
    // This makes 20180 idle seconds, well past the default time-out of 14400; only the disabled
    // preference keeps the delegate uncalled.
    Seconds(20000);
    EXPECT_EQ(delegate.calls, 0);
    ticker.Reset();
    EXPECT_EQ(dark.GetInt(), 0);
    EXPECT_EQ(ticker.GetIdleSeconds(), 0);
}

TEST_F(AutoPowerOffTest, EnabledFiresOnceUntilActivity)
{
    // Set before Initialize, so the ticker has to take over the present value, not wait for a
    // change.
    enable.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    CountingDelegate second;
    ticker.Register(&delegate);
    ticker.Register(&delegate);
    ticker.Register(&second);
    ticker.Initialize(&enable, &dark);
    ticker.StopTimer();
    EXPECT_TRUE(ticker.GetEnabled());
    Seconds(14399);
    EXPECT_EQ(delegate.calls, 0);
    Seconds(1);
    EXPECT_EQ(delegate.calls, 1) << "registered twice, called once";
    EXPECT_EQ(second.calls, 1);
    Seconds(20000);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(ticker.GetIdleSeconds(), 14400) << "nothing counts after firing";

    ticker.Reset();
    // This local delegate dies before the fixture's ticker, so it must not stay registered.
    ticker.Remove(&second);
    // After Reset the count starts at zero, and one minute gives a time-out of 60 seconds.
    ticker.SetTimeoutMinutes(1);
    Seconds(60);
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(AutoPowerOffTest, ChangingThePreferenceResetsTheCount)
{
    ticker.Register(&delegate);
    ticker.Initialize(&enable, &dark);
    ticker.StopTimer();
    // 200 is past the 180 seconds for the display, so the change below has something to undo.
    Seconds(200);
    EXPECT_EQ(dark.GetInt(), 1);
    enable.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(ticker.GetEnabled());
    EXPECT_EQ(ticker.GetIdleSeconds(), 0);
    EXPECT_EQ(dark.GetInt(), 0);
    enable.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(ticker.GetEnabled());
}
} // namespace
} // namespace Quorvane
