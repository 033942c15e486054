/*
 * Checks the drive stage's defaults, its output words and its stored form. The parameters are set
 * through one helper, and the results are read from the audio block or from a second driver that
 * recalls the message.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Driver/Driver.h"

namespace Quorvane
{
namespace
{
void SetDriverInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(DriverTest, NewDriverIsOffWithItsAmountsDisabled)
{
    Driver driver("Driver");
    EXPECT_EQ(driver.GetEnable().GetInt(), 0);
    EXPECT_EQ(driver.GetDrive().GetInt(), 50);
    EXPECT_EQ(driver.GetLowBoost().GetInt(), 50);
    EXPECT_FALSE(driver.GetDrive().IsEnabled());
    EXPECT_FALSE(driver.GetLowBoost().IsEnabled());
    // Changing the switch alone must enable both amounts, without a call to UpdateParamEnables().
    SetDriverInt(driver.GetEnable(), 1);
    EXPECT_TRUE(driver.GetDrive().IsEnabled());
    EXPECT_TRUE(driver.GetLowBoost().IsEnabled());
}

TEST(DriverTest, WritesItsAmountsWhetherOnOrNot)
{
    Driver driver("Driver");
    DriverSubRateParams sub{};
    DriverAudioRateParams audio{};
    // Full scale on both amounts shows the difference: drive reaches 32767, while low boost stops
    // at 32440. Both are written although the switch is still off.
    SetDriverInt(driver.GetDrive(), 100);
    SetDriverInt(driver.GetLowBoost(), 100);
    driver.ProcessSubRate(nullptr, &sub, &audio);
    EXPECT_EQ(audio.on, 0);
    EXPECT_EQ(audio.driveQ15, 32767);
    EXPECT_EQ(audio.lowBoostQ15, 32440);
    SetDriverInt(driver.GetEnable(), 1);
    SetDriverInt(driver.GetLowBoost(), 0);
    driver.ProcessSubRate(nullptr, &sub, &audio);
    EXPECT_EQ(audio.on, 1);
    EXPECT_EQ(audio.lowBoostQ15, 0);
}

TEST(DriverTest, StoredFormRoundTrips)
{
    Driver driver("Driver");
    SetDriverInt(driver.GetEnable(), 1);
    SetDriverInt(driver.GetDrive(), 73);
    TavuProtocolMessage::Driver message;
    driver.Store(message);
    EXPECT_FLOAT_EQ(message.drive().value(), 73.0f);
    Driver other("Other");
    // The second driver starts switched off with its amounts disabled, so the recall has to
    // restore the switch and enable them as well.
    other.Recall(message);
    EXPECT_EQ(other.GetEnable().GetInt(), 1);
    EXPECT_EQ(other.GetDrive().GetInt(), 73);
    EXPECT_EQ(other.GetLowBoost().GetInt(), 50);
    EXPECT_TRUE(other.GetDrive().IsEnabled());
}
} // namespace
} // namespace Quorvane
