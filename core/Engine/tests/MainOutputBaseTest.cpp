/*
 * Tests two duties of the main output's base class: choosing between activating and processing on
 * each sub-rate tick, and turning a master volume message into the block's gain. A recording
 * subclass logs which hook was called and whether it was given a status. Both tests work on plain
 * parameter blocks in memory, and their steps run in order because the block keeps its state
 * between them.
 */
#include <gtest/gtest.h>

#include "Engine/MainOutputBase.h"
#include "Engine/SystemPreferences.h"

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
class RecordingMainOutput : public MainOutputBase
{
  public:
    void DoActivate(MainOutputAudioRateParams* block) override
    {
        calls.push_back("activate");
        block->components[0] = 0x5A;
    }
    void DoProcessSubRate(MainOutputAudioRateParams*, const MainOutputAudioRateStatus* status) override
    {
        calls.push_back(status != nullptr ? "process with status" : "process");
    }
    std::vector<std::string> calls;
};

TEST(MainOutputBaseTest, FirstTickActivatesThenOnlyProcesses)
{
    auto params = std::make_unique<AudioRateParams>();
    auto status = std::make_unique<AudioRateStatus>();
    RecordingMainOutput output;
    EXPECT_STREQ(output.GetName(), "Main Output");
    EXPECT_EQ(output.GetPerformance(), nullptr);

    output.ProcessSubRate(&params->mainOutput, status.get());
    EXPECT_EQ(params->mainOutput.active, 1);
    // Until this entry is non-zero the hook gets a null status, so the first tick logs plain
    // "process" although a status was passed in.
    status->mainOutput[0] = 1;
    output.ProcessSubRate(&params->mainOutput, status.get());
    output.ProcessSubRate(&params->mainOutput, nullptr);
    // Activation follows the block's own flag, so clearing it makes the next tick activate again
    // and then process within the same call.
    params->mainOutput.active = 0; // something cleared the block
    output.ProcessSubRate(&params->mainOutput, status.get());
    EXPECT_EQ(output.calls, (std::vector<std::string>{"activate", "process", "process with status", "process",
                                                      "activate", "process with status"}));
    // Without a block no hook runs, and the log stays at six entries.
    output.ProcessSubRate(nullptr, status.get());
    EXPECT_EQ(output.calls.size(), 6u);
}

TEST(MainOutputBaseTest, MasterVolumeMessageSetsTheQ31Gain)
{
    auto params = std::make_unique<AudioRateParams>();
    MainOutputAudioRateParams& block = params->mainOutput;
    SystemPreferences preferences;
    // Index 5 matches the device byte 0x05 in the third case; 0x7F addresses all devices, and 0x06
    // is refused.
    preferences.SetGlobalChannelIndex(5);
    RecordingMainOutput output;
    output.SetSystemPreferences(&preferences);

    struct Case
    {
        std::vector<uint8_t> bytes;
        bool used;
        int32_t gain;
    };
    // The volume is 14 bits, low seven first: 0x00, 0x40 is 64 * 128 = 8192, and 0x7F, 0x7F is
    // 16383. Messages of seven or nine bytes or with another header or sub-id are refused. The
    // cases share one block, so each refused one must leave the gain of the third case in place.
    const Case cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}, true, 0x7FFFFFFF},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00, 0xF7}, true, 0},
        {{0xF0, 0x7F, 0x05, 0x04, 0x01, 0x00, 0x40, 0x00}, true, MainOutputBase::MasterVolumeToQ31(8192)},
        {{0xF0, 0x7F, 0x06, 0x04, 0x01, 0x7F, 0x7F, 0xF7}, false, MainOutputBase::MasterVolumeToQ31(8192)},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7, 0xF7},
         false,
         MainOutputBase::MasterVolumeToQ31(8192)},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F}, false, MainOutputBase::MasterVolumeToQ31(8192)},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x7F, 0x7F, 0xF7}, false, MainOutputBase::MasterVolumeToQ31(8192)},
        {{0xF0, 0x7E, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}, false, MainOutputBase::MasterVolumeToQ31(8192)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(output.HandleMidiMessage(c.bytes.data(), c.bytes.size(), &block), c.used);
        EXPECT_EQ(block.masterGain, c.gain);
    }
    // v = 8192 is about a quarter of full scale (square law).
    EXPECT_NEAR(MainOutputBase::MasterVolumeToQ31(8192) / 2147483648.0, 0.25, 0.001);
    EXPECT_EQ(MainOutputBase::MasterVolumeToQ31(16383), 0x7FFFFFFF);
    // 0x7FFF is 32767, beyond the 14-bit maximum of 16383, so it must stop at full scale instead
    // of overflowing.
    EXPECT_EQ(MainOutputBase::MasterVolumeToQ31(0x7FFF), 0x7FFFFFFF) << "out-of-range bytes saturate";
    EXPECT_FALSE(output.HandleMidiMessage(nullptr, 8, &block));

    // Master coarse tuning goes to the preferences, not to the output: the data byte 0x42 is 66,
    // and taking off the centre of 64 gives a transpose of 2.
    uint8_t tune[] = {0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x42, 0xF7};
    EXPECT_TRUE(preferences.HandleMidiMessage(SubRateMidiMessage{tune, sizeof tune}));
    EXPECT_EQ(preferences.GetTranspose().GetInt(), 2);
}
} // namespace
} // namespace Quorvane
