/*
 * Checks what the bass section writes for held keys and switches, and that its values survive
 * Store and Recall. Process runs with no modulation data and returns the fixture's own block,
 * which is kept between calls, so a test can see which fields a call left alone. Key counts reach
 * the section through held, to which state points.
 */
#include "SubRate/Components/ComboCompactBass/ComboCompactBass.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
void SetBassValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class ZR1Bass : public ::testing::Test
{
  protected:
    const ComboCompactBassAudioRateParams& Process()
    {
        bass.ProcessSubRate(nullptr, &state, &block);
        return block;
    }

    ComboCompactBass bass{"Bass"};
    int32_t held = 0;
    const ComboCompactBassSubRateParams state{&held};
    // As the patch presets it.
    ComboCompactBassAudioRateParams block{0, 1, 0, 0};
};

TEST_F(ZR1Bass, HeldKeysCompressTheBusbar)
{
    // Up to one key there is no reduction, three keys halve the gain, and 200 keys get the same
    // 1769 as 36.
    const struct
    {
        int keys;
        int16_t gain;
    } cases[] = {{-2, 32767}, {0, 32767}, {1, 32767}, {3, 16384}, {36, 1769}, {200, 1769}};
    for (const auto& c : cases)
    {
        held = c.keys;
        EXPECT_EQ(Process().compression, c.gain) << c.keys;
    }
}

TEST_F(ZR1Bass, SwitchesSelectTheFilterAndGateTheVolume)
{
    EXPECT_EQ(Process().volume, 0);
    EXPECT_EQ(block.filterSelect, 1) << "unchanged while all switches are off";
    SetBassValue(bass.GetP(), 1);
    SetBassValue(bass.GetF(), 1);
    Process();
    // p gives 1 and f gives 4.
    EXPECT_EQ(block.filterSelect, 5);
    EXPECT_EQ(block.volume, 32767);
    SetBassValue(bass.GetP(), 0);
    SetBassValue(bass.GetF(), 0);
    SetBassValue(bass.GetMf(), 1);
    SetBassValue(bass.GetVolume(), 50);
    Process();
    EXPECT_EQ(block.filterSelect, 2);
    EXPECT_EQ(block.volume, 16384);
    SetBassValue(bass.GetMf(), 0);
    Process();
    EXPECT_EQ(block.filterSelect, 2);
    EXPECT_EQ(block.volume, 0);
}

TEST_F(ZR1Bass, StoreAndRecall)
{
    SetBassValue(bass.GetMf(), 1);
    SetBassValue(bass.GetVolume(), 70);
    TavuProtocolMessage::ComboCompactBass message;
    bass.Store(message);
    // Starts with mf off and volume 100, so both values must come from the message.
    ComboCompactBass copy("Bass");
    copy.Recall(message);
    EXPECT_EQ(copy.GetMf().GetInt(), 1);
    EXPECT_EQ(copy.GetVolume().GetInt(), 70);
    message.clear_volume_percent();
    copy.Recall(message);
    EXPECT_EQ(copy.GetVolume().GetInt(), 0) << "absent: the message default, not 100";
}
} // namespace
} // namespace Quorvane
