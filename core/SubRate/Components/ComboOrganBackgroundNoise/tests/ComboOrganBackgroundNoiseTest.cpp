/*
 * Checks the path of the level in both directions: from a set percentage to the Q15 number in the
 * block, and through a message into a second object and back to the default.
 */
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
TEST(ComboOrganBackgroundNoise, LevelReachesTheDspAsQ15)
{
    ComboOrganBackgroundNoise noise("Background Noise");
    ASSERT_EQ(noise.GetNumChildObjects(), 1);
    EXPECT_STREQ(noise.GetMutableChildObject(0)->GetName(), "Level");
    ComboOrganBackgroundNoiseSubRateParams state;
    // Starts at -1, which is none of the expected levels, so the 0 percent case passes only if the
    // block is really written.
    ComboOrganBackgroundNoiseAudioRateParams block{-1};
    const struct
    {
        int percent;
        int16_t level;
    } cases[] = {{0, 0}, {50, 16384}, {100, 32767}};
    for (const auto& c : cases)
    {
        noise.GetLevel().SetValue(ParameterValue(c.percent), Object::ChangeTypeInternal, false);
        noise.ProcessSubRate(nullptr, &state, &block);
        EXPECT_EQ(block.level, c.level) << c.percent;
    }
}

TEST(ComboOrganBackgroundNoise, StoreAndRecall)
{
    ComboOrganBackgroundNoise noise("Background Noise");
    noise.GetLevel().SetValue(ParameterValue(35), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::ComboOrganBackgroundNoise message;
    noise.Store(message);
    EXPECT_FLOAT_EQ(message.level_percent().value(), 35.0f);
    ComboOrganBackgroundNoise copy("Background Noise");
    copy.Recall(message);
    EXPECT_EQ(copy.GetLevel().GetInt(), 35);
    // An empty message has no level, and recalling it has to replace the 35 with 0 instead of
    // leaving it alone.
    copy.Recall(TavuProtocolMessage::ComboOrganBackgroundNoise::default_instance());
    EXPECT_EQ(copy.GetLevel().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
