/*
 * Checks how an external input moves its settings into the audio-rate block, how its meter follows
 * the reported status, and what survives a store and recall. The input runs on its own here, with
 * a null patch, null track data and plain structs in place of the DSP's memory.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/ExternalInput/ExternalInput.h"

#include <cstring>

namespace Quorvane
{
namespace
{
TEST(ExternalInputTest, FirstTickFillsWhatInitializeCleared)
{
    ExternalInput input(nullptr, "External Input");
    input.GetMonoMix().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    ExternalInputAudioRateParams audio;
    // Fills the block with a non-zero pattern, so the zeros checked below must have been written
    // by Initialize.
    std::memset(&audio, 0xEE, sizeof(audio));
    input.Initialize(nullptr, &audio);
    EXPECT_EQ(audio.performanceSlot, 0);
    EXPECT_EQ(audio.monoMix, 0);
    EXPECT_EQ(audio.echo, 0);
    input.ProcessSubRate(&audio, nullptr);
    EXPECT_EQ(audio.monoMix, 2);
    EXPECT_EQ(audio.source[0], 0);
}

TEST(ExternalInputTest, LevelFollowsTheStatusAndItsFloorWithout)
{
    ExternalInput input(nullptr, "External Input");
    const auto& table = PeakLevelMeterParameterDescriptor::MeterValueTable::Get();
    ExternalInputAudioRateParams audio{};
    audio.echo = 77;
    // Starts one below the table's first entry, so the next tick has to raise the level to show
    // that a missing status counts as the floor.
    input.GetLevel().SetMeasuredValue(table[0] - 1);
    input.ProcessSubRate(&audio, nullptr);
    EXPECT_EQ(input.GetLevel().GetMeasuredValue(), table[0]);
    EXPECT_EQ(audio.echo, 77);
    ExternalInputAudioRateStatus status{0x1234, 8192};
    input.ProcessSubRate(&audio, &status);
    EXPECT_EQ(input.GetLevel().GetMeasuredValue(), table[8192]);
    EXPECT_EQ(audio.echo, 0x1234);
    // A lower level does not lower the peak; a negative one counts as 0.
    status.level = -5;
    input.ProcessSubRate(&audio, &status);
    EXPECT_EQ(input.GetLevel().GetMeasuredValue(), table[8192]);
    input.GetLevel().Reset();
    input.ProcessSubRate(&audio, &status);
    EXPECT_EQ(input.GetLevel().GetMeasuredValue(), table[0]);
}

TEST(ExternalInputTest, StoredFormCarriesNoLevel)
{
    ExternalInput input(nullptr, "External Input");
    input.GetMonoMix().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::ExternalInput message;
    input.Store(message);
    // Looks at the message type, not this instance, so adding a field numbered 2 fails the test
    // even if it is left unset.
    EXPECT_EQ(message.GetDescriptor()->FindFieldByNumber(2), nullptr);
    ExternalInput other(nullptr, "Other");
    other.Recall(message);
    EXPECT_EQ(other.GetMonoMix().GetInt(), 1);
    EXPECT_EQ(ExternalInput::GetMonoMixDescriptor().ConvertValueToText(ParameterValue(0)), "L + R");
}
} // namespace
} // namespace Quorvane
