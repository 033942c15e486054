/*
 * Checks which integer words the tonewheel sub-rate step writes for given parameter values and
 * held-key counts, and how the parameters survive Store and Recall. The fixture ties a key-count
 * array to the state and initializes the component once. The tests then alternate between
 * SetInternal on a parameter and Process(), which rewrites one audio-rate slice and returns it.
 * The master tune belongs to the shared engine preferences and not to the fixture, so a test that
 * moves it has to put it back.
 */
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.h"

#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;

struct TW3TonewheelsFixture : ::testing::Test
{
    TW3TonewheelsFixture()
    {
        // The member initializers have already run here, so slice goes from null to its place in
        // the rig's patch before Initialize receives it.
        slice = rig.PatchSlice<TW3TonewheelsAudioRateParams>(Testing::kTW3TonewheelsSliceOffset);
        // The state keeps a pointer to the fixture's array, so a test changes the held keys by
        // writing counts, and the next Process() sees it.
        state.heldKeyCounts = counts;
        tonewheels.Initialize(nullptr, &state, slice);
    }
    // Returns a reference to the slice itself: a later call overwrites what an earlier result
    // refers to.
    const TW3TonewheelsAudioRateParams& Process()
    {
        tonewheels.ProcessSubRate(nullptr, &state, slice);
        return *slice;
    }

    Testing::TW3OrganTestRig rig;
    TW3Tonewheels tonewheels;
    uint16_t counts[2] = {0, 0};
    TW3TonewheelsSubRateParams state{};
    TW3TonewheelsAudioRateParams* slice = nullptr;
};

TEST_F(TW3TonewheelsFixture, ParametersAndDefaults)
{
    const char* const names[] = {"Tonewheel Type", "Overtone Level",        "Leakage Level", "Noise Level",
                                 "Brake Switch",   "Brake Modulation Mode", "Brake Speed",   "Tune"};
    // A fatal check, because the loop below indexes exactly eight children.
    ASSERT_EQ(tonewheels.GetNumChildObjects(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(tonewheels.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_STREQ(tonewheels.GetName(), "Tonewheels");
    EXPECT_STREQ(tonewheels.GetStorageTypeName(), "TW3Tonewheels");
    EXPECT_EQ(tonewheels.GetOvertoneLevel().GetInt(), 15);
    EXPECT_EQ(tonewheels.GetLeakageLevel().GetInt(), 12);
    const TonewheelTypeParameterDescriptor& type = TW3Tonewheels::GetTonewheelTypeDescriptor();
    EXPECT_STREQ(type.GetName(), "TW-3 ToneWheel Type");
    EXPECT_FALSE(type.CanModulate());
    EXPECT_EQ(type.GetMaxTextLength(), 7);
    EXPECT_EQ(type.ConvertValueToText(ParameterValue(1)), "Clean");
    EXPECT_STREQ(tonewheels.GetBrakeSpeed().GetParameterDescriptor()->GetName(), "TW-3 Brake Speed");
    EXPECT_TRUE(tonewheels.GetBrakeSpeed().GetParameterDescriptor()->CanModulate());
    const ParameterDescriptor* tune = tonewheels.GetTune().GetParameterDescriptor();
    EXPECT_STREQ(tune->GetName(), "TW-3 Tonewheel Tune");
    EXPECT_EQ(tune->GetMinValue(), -1200);
    EXPECT_EQ(tune->GetMaxValue(), 1200);
    // Modulation may pull the tune down five octaves (6000 cents), while the parameter itself
    // stops one octave down. The upper limit is 1200 cents for both.
    EXPECT_EQ(tune->GetMinValueForModulation(), -6000);
    EXPECT_EQ(tune->GetMaxValueForModulation(), 1200);

    const TW3TonewheelsAudioRateParams& out = Process();
    // These two offsets are read through a byte view, so moving fields in the struct can break the
    // checks even when the named values stay right.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&out);
    EXPECT_EQ(bytes[1], 0xAA);
    EXPECT_EQ(bytes[11], 0xAA);
    EXPECT_EQ(out.tonewheelType, 0);
    // The ratio is Q13: 8192 stands for 1.0, an untuned wheel.
    EXPECT_EQ(out.frequencyRatio, 8192);
    EXPECT_EQ(out.brakeOn, 0);
    EXPECT_EQ(out.brakeCoefficient, 429496);
}

TEST_F(TW3TonewheelsFixture, LevelsAndLeakageByHeldKeys)
{
    SetInternal(tonewheels.GetLeakageLevel(), 0);
    EXPECT_EQ(Process().leakageLevel, 256);
    SetInternal(tonewheels.GetLeakageLevel(), 100);
    counts[1] = 1;
    // At 100 percent the level before the key factor is 15515 + 1024 = 16539, and one key scales
    // it by 8192/32768: 16539 / 4 gives 4134. At 0 percent only the 1024 is left, hence 256 above.
    EXPECT_EQ(Process().leakageLevel, 4134);
    counts[0] = 5;
    counts[1] = 7;
    EXPECT_EQ(Process().leakageLevel, 6202) << "twelve keys on both manuals together";
    // The total is now 107 keys, far beyond the end of the factors. The expected value is 3755,
    // lower than for twelve keys.
    counts[0] = 100;
    EXPECT_EQ(Process().leakageLevel, (16539 * 7440) >> 15) << "past 61 keys the last factor";

    SetInternal(tonewheels.GetOvertoneLevel(), 100);
    SetInternal(tonewheels.GetNoiseLevel(), 100);
    EXPECT_EQ(Process().overtoneLevel, 28961);
    EXPECT_EQ(Process().noiseLevel, 15622);
    SetInternal(tonewheels.GetOvertoneLevel(), 0);
    SetInternal(tonewheels.GetNoiseLevel(), 0);
    EXPECT_EQ(Process().overtoneLevel, 0);
    EXPECT_EQ(Process().noiseLevel, 0);
}

TEST_F(TW3TonewheelsFixture, TuneAndBrake)
{
    SetInternal(tonewheels.GetTune(), 1200);
    // 1200 cents double the ratio from 8192 to 16384, and -1200 cents halve it to 4096.
    EXPECT_EQ(Process().frequencyRatio, 16384);
    SetInternal(tonewheels.GetTune(), -1200);
    EXPECT_EQ(Process().frequencyRatio, 4096);

    // An octave up is the most, whatever the master tune adds.
    SystemPreferences* preferences = Engine::GetInstance()->GetSystemPreferences();
    // Fatal, since the pointer is dereferenced right after.
    ASSERT_NE(preferences, nullptr);
    SetInternal(preferences->GetMasterTune(), 50);
    SetInternal(tonewheels.GetTune(), 1200);
    // Master tune and tune would add up to 1250 cents, yet the ratio stays at 16384.
    EXPECT_EQ(Process().frequencyRatio, 16384);
    SetInternal(tonewheels.GetTune(), 0);
    EXPECT_EQ(Process().frequencyRatio, 8432) << "50 cents up: 2^(1/24) in Q13";
    // Restores the shared preference so that other tests in the same process find the master tune
    // at 0.
    SetInternal(preferences->GetMasterTune(), 0);

    SetInternal(tonewheels.GetBrakeSwitch(), 1);
    SetInternal(tonewheels.GetBrakeSpeed(), 1);
    EXPECT_EQ(Process().brakeOn, 1);
    // Reads the slice filled by the Process() call just above, without running another step.
    EXPECT_EQ(slice->brakeCoefficient, 858993);
    EXPECT_EQ(tonewheels.GetBrakeSpeedCoeff(nullptr), 858993);
    SetInternal(tonewheels.GetBrakeSpeed(), 0);
    EXPECT_EQ(Process().brakeCoefficient, 429496);
}

TEST_F(TW3TonewheelsFixture, CleanWheelsDisableLeakage)
{
    EXPECT_TRUE(tonewheels.GetLeakageLevel().IsEnabled());
    SetInternal(tonewheels.GetTonewheelType(), 1);
    EXPECT_FALSE(tonewheels.GetLeakageLevel().IsEnabled());
    // Disabling the parameter must not touch its value, so going back to the first wheel type
    // brings the old level back.
    EXPECT_EQ(tonewheels.GetLeakageLevel().GetInt(), 12);
    EXPECT_EQ(Process().tonewheelType, 1);
    // With no keys held the key factor is 8192. The same formula yields 256 at 0 percent and 4134
    // at 100 percent, matching the leakage test above.
    EXPECT_EQ(slice->leakageLevel,
              ((ScaleByQ30(15515, tonewheels.GetLeakageLevel().GetValueNormalizedQ30()) + 1024) * 8192) >> 15)
        << "written whatever the type";
    SetInternal(tonewheels.GetTonewheelType(), 0);
    EXPECT_TRUE(tonewheels.GetLeakageLevel().IsEnabled());
}

TEST_F(TW3TonewheelsFixture, RecallReadsAbsentFieldsAsEmpty)
{
    SetInternal(tonewheels.GetTonewheelType(), 1);
    SetInternal(tonewheels.GetNoiseLevel(), 40);
    SetInternal(tonewheels.GetTune(), -300);
    SetInternal(tonewheels.GetBrakeSwitch(), 1);
    TavuProtocolMessage::TW3Tonewheels stored;
    tonewheels.Store(stored);
    EXPECT_EQ(stored.tonewheel_type().value(), TavuProtocolMessage::TW3Tonewheels::TONEWHEEL_TYPE_CLEAN);
    EXPECT_FLOAT_EQ(stored.tune_cents().value(), -300.0f);

    // A fresh object starts from the defaults, so the values that differ from them can only have
    // come from the message.
    TW3Tonewheels copy;
    copy.Recall(stored);
    EXPECT_EQ(copy.GetTonewheelType().GetInt(), 1);
    EXPECT_FALSE(copy.GetLeakageLevel().IsEnabled());
    EXPECT_EQ(copy.GetNoiseLevel().GetInt(), 40);
    EXPECT_EQ(copy.GetTune().GetInt(), -300);
    EXPECT_EQ(copy.GetBrakeSwitch().GetInt(), 1);
    EXPECT_EQ(copy.GetOvertoneLevel().GetInt(), 15);

    // The copy holds 15 at this point. Ending at 0 shows that Recall overwrites an absent field
    // and does not leave the old value in place.
    stored.clear_overtone_level_percent();
    copy.Recall(stored);
    EXPECT_EQ(copy.GetOvertoneLevel().GetInt(), 0) << "not the parameter default";
    copy.Recall(TavuProtocolMessage::TW3Tonewheels::default_instance());
    EXPECT_EQ(copy.GetLeakageLevel().GetInt(), 0);
    EXPECT_EQ(copy.GetTonewheelType().GetInt(), 0);
    // Type falls back to 0 with the empty message, and the leakage enable has to follow it even
    // though no one set the type by hand.
    EXPECT_TRUE(copy.GetLeakageLevel().IsEnabled());
}
} // namespace
} // namespace Quorvane
