/*
 * Checks the coefficient math of the filter models against table rows, hand-worked values and
 * limits. MultiModeFilter turns pitch into a normalized frequency, looks it up in a table and
 * derives damping and gain; other models here have tables and limits of their own. The models
 * write into a generic audio block, which FilterSlice views as the model's own struct. Several
 * tests call TriggerVoice, then edit a parameter and call ProcessSubRate, to show which words
 * follow the parameter and which stay as triggered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Bank/MacroModifiers.h"
#include "Bank/Program.h"
#include "SubRate/Components/Filter/DynamicFilter.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"
#include "SubRate/Components/Filter/TableDrivenFilters.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

// Sets a parameter directly as a whole number in its stored units, for example 6900 for note
// 69.00.
void SetModelInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Gives each test one voice on note 60 with its own patch. The patch is created by the model from
// the program, so both are declared before it and outlive it.
struct FilterModelFixture : ::testing::Test
{
    FilterModelFixture() : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)))
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
    }
    // Runs before the members are destroyed, so the state goes back to the shared pool while the
    // patch it was acquired for still exists.
    ~FilterModelFixture() override { VoiceInitialStatePool::mInstance.Free(state); }

    ModulationContext* Context() { return &patch->GetVoiceComponents(); }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VoiceInitialState* state = nullptr;
    Voice voice;
};

TEST(MultiModeFilterTest, FrequencyTableHoldsTheListedRows)
{
    // 1001 rows cover notes -96 to 144, so one step is 0.24 semitone and 50 steps are an octave.
    // Row 500 is note 24 and row 750 is note 84: 0.00232645 doubled five times is close to
    // 0.0743885.
    const auto& t = MultiModeFilter::sFrequencyCoeffTable;
    EXPECT_EQ(t[0], 2.272014e-6f);
    EXPECT_EQ(t[500], 0.00232645f);
    EXPECT_EQ(t[750], 0.0743885f);
    EXPECT_EQ(t[900], 0.566203f);
    EXPECT_EQ(t[954], 0.995785f);
    for (int i = 1; i < 1001; ++i)
        EXPECT_GE(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(i - 1)]) << i;
    for (int i = 955; i <= 1000; ++i)
        EXPECT_EQ(t[static_cast<std::size_t>(i)], 1.0f) << i;
}

TEST(MultiModeFilterTest, ResonanceSetsDampingAndGain)
{
    MultiModeFilterSectionAudioRateParams section{};
    // Resonance 0: undamped, full gain.
    MultiModeFilter::CalcFilterCoefficients(&section, {0, 0}, 0, kQ30One, false);
    EXPECT_EQ(section.gainQ31, 0x7FFFFFFF);
    EXPECT_EQ(section.modulation, 0);
    // Maximum resonance: g raised to 0.0332, comp 0.1332.
    MultiModeFilter::CalcFilterCoefficients(&section, {-kQ30One, 5}, kQ30One, kQ30One, false);
    // Q31 words are divided by 2^31 and Q30 words by 2^30 to compare them as real numbers.
    EXPECT_NEAR(section.gainQ31 / 2147483648.0, 0.1332, 1e-6);
    // The second half of the pair acts as a flag: 5 comes out as 1.
    EXPECT_EQ(section.modulation, 1);
    const double F = MultiModeFilter::sFrequencyCoeffTable[0];
    const double m = 0.0332;
    const double t = 1 + 0.84 * (1 - m * m * F) * (1 - m * m * F);
    // With F near 0, t is close to 1.84 and the damping is near 0.0332 x 0.0332 x 1.84 = 0.00203.
    EXPECT_NEAR(section.dampingQ30 / 1073741824.0, m * m * t, 1e-6);
    // Forced flag.
    MultiModeFilter::CalcFilterCoefficients(&section, {0, 0}, 0, kQ30One, true);
    EXPECT_EQ(section.modulation, 1);
    MultiModeFilter::SetBypassCoefficients(&section);
    EXPECT_EQ(section.frequencyQ30, kQ30One);
    EXPECT_EQ(section.gainQ31, 0x7FFFFFFF);
}

TEST(MultiModeFilterTest, NotesBeyondTheTableReadItsEnds)
{
    // Note -96 and below read index 0; 144 and above index 1000.
    EXPECT_EQ(MultiModeFilter::ConvertPitchQ16ToNormalizedFrequencyQ30({-200 * 65536, 0}).first, -kQ30One);
    // Notes -96 and 144 sit on the table's ends.
    MultiModeFilterSectionAudioRateParams low{};
    MultiModeFilterSectionAudioRateParams clamped{};
    // Pitch counts from note 69, so -165 is note -96 and 75 is note 144.
    MultiModeFilter::CalcFilterCoefficients(
        &low, MultiModeFilter::ConvertPitchQ16ToNormalizedFrequencyQ30({-165 * 65536, 0}), 0, kQ30One, false);
    MultiModeFilter::CalcFilterCoefficients(&clamped, {-kQ30One, 0}, 0, kQ30One, false);
    // The low end may differ by one unit from rounding. At the top the table is flat at 1.0, so
    // the words match exactly.
    EXPECT_NEAR(low.frequencyQ30, clamped.frequencyQ30, 1);
    MultiModeFilter::CalcFilterCoefficients(
        &low, MultiModeFilter::ConvertPitchQ16ToNormalizedFrequencyQ30({75 * 65536, 0}), 0, kQ30One, false);
    MultiModeFilter::CalcFilterCoefficients(&clamped, {kQ30One, 0}, 0, kQ30One, false);
    EXPECT_EQ(low.frequencyQ30, clamped.frequencyQ30);
    EXPECT_EQ(MultiModeFilter::ConvertPitchQ16ToNormalizedFrequencyQ30({100 * 65536, 0}).first, kQ30One);
    MultiModeFilterSectionAudioRateParams top{};
    MultiModeFilter::CalcFilterCoefficients(&top, {kQ30One, 0}, 0, kQ30One, false);
    // F = 1, k = 0: m = h = 1, t = 1 + 0.84 x 0 = 1.
    EXPECT_EQ(top.frequencyQ30, kQ30One);
    EXPECT_EQ(top.dampingQ30, kQ30One);
}

TEST_F(FilterModelFixture, FrequencyConvertsToPitchAndShowsHertz)
{
    TwoPoleResonantLowPassFilter filter(Context(), "f");
    // The initial 13800 is note 138.00, which is 138 - 69 = 69 semitones above the pitch origin at
    // note 69.
    EXPECT_EQ(filter.GetModulatedFrequencyAsPitchQ16(&voice).first, 69 * 65536);
    SetModelInt(filter.GetFrequency(), 6900);
    EXPECT_EQ(filter.GetModulatedFrequencyAsPitchQ16(&voice).first, 0);
    EXPECT_EQ(filter.GetFrequencyDescriptor().ConvertValueToText(ParameterValue(6900)), "(440.00 Hz)  69.00");
    EXPECT_EQ(filter.GetFrequencyDescriptor().GetUnitText(), "semitones");
    EXPECT_EQ(filter.GetFrequencyDescriptor().GetMinValueForModulation(), -400);
    EXPECT_EQ(filter.GetFrequencyDescriptor().GetMaxValueForModulation(), 13800);
    RW55LowPassFilter narrow(Context(), "n");
    EXPECT_EQ(narrow.GetFrequencyDescriptor().GetMinValue(), 800);
    EXPECT_EQ(narrow.GetFrequencyDescriptor().GetMaxValue(), 13600);
    // Construction keeps the initial 13800 although it lies above this model's maximum; a type
    // change in a slot clamps it.
    EXPECT_EQ(narrow.GetFrequency().GetInt(), 13800);
}

TEST_F(FilterModelFixture, TrimsAreWrittenPerTickOnly)
{
    TwoPoleResonantLowPassFilter filter(Context(), "f");
    SetModelInt(filter.GetInputTrim(), 5000);
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    // The trigger leaves both levels at the zeros set above, so a voice needs a first tick before
    // they hold real levels.
    filter.TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(audio.inputTrimQ15, 0);
    EXPECT_EQ(audio.outputLevelQ15, 0);
    filter.ProcessSubRate(&voice, &sub, &audio);
    // 5000 is half scale, so the word is 16384 against 32767 for full level.
    EXPECT_EQ(audio.inputTrimQ15, 16384);
    EXPECT_EQ(audio.outputLevelQ15, 32767);
}

TEST_F(FilterModelFixture, ResonantModelsCopyTheirSectionsAtTrigger)
{
    FourPoleResonantLowPassFilter filter(Context(), "f");
    SetModelInt(filter.GetResonance(), 8000);
    SetModelInt(filter.GetResonanceType(), FourPoleResonantFilterBase::ResonanceTypeHigh);
    SetModelInt(filter.GetResonanceBass(), 1);
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    // Fills the block with a non-zero pattern, so a field that the trigger has to clear cannot
    // pass by already being 0.
    std::memset(&audio, 0xAB, sizeof(audio));
    filter.TriggerVoice(&voice, &sub, &audio);
    const auto* slice = FilterSlice<FourPoleResonantFilterAudioRateParams>(&audio);
    EXPECT_EQ(slice->cleared, 0);
    EXPECT_EQ(slice->resonanceBass, 1);
    // Copies of the sections as they stood at the trigger are kept next to the live ones, which
    // later ticks rewrite.
    EXPECT_EQ(slice->atTrigger1.frequencyQ30, slice->section1.frequencyQ30);
    EXPECT_EQ(slice->atTrigger1.gainQ31, slice->section1.gainQ31);
    EXPECT_EQ(slice->atTrigger2.dampingQ30, slice->section2.dampingQ30);
    // Section 2 at 0.45 of the resonance: less damped than section 1.
    MultiModeFilterSectionAudioRateParams expected{};
    // 0x1CCCCCCC / 2^30 is 0.45. The product is formed in 64 bits because two Q30 values
    // multiplied can overflow 32 bits.
    const int r = (int64_t{filter.GetModulatedResonanceNormalizedQ30(&voice)} * 0x1CCCCCCC) >> 30;
    MultiModeFilter::CalcFilterCoefficients(
        &expected, MultiModeFilter::GetNormalizedFrequency(filter, &voice), r, kQ30One, false);
    EXPECT_EQ(slice->section2.dampingQ30, expected.dampingQ30);
    EXPECT_EQ(filter.GetVoiceCost(), (Cost{2300, 1300}));
    // "Resonance Bass" reaches the DSP only at trigger.
    SetModelInt(filter.GetResonanceBass(), 0);
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->resonanceBass, 1);
    // "Resonance Type" every tick.
    SetModelInt(filter.GetResonanceType(), FourPoleResonantFilterBase::ResonanceTypeStandard);
    // With type Standard the expected value uses resonance 0, so section 2 no longer follows the
    // 8000 that is still set.
    filter.ProcessSubRate(&voice, &sub, &audio);
    MultiModeFilter::CalcFilterCoefficients(
        &expected, MultiModeFilter::GetNormalizedFrequency(filter, &voice), 0, kQ30One, false);
    EXPECT_EQ(slice->section2.dampingQ30, expected.dampingQ30);
}

TEST_F(FilterModelFixture, MultiFilterWeightsFollowModesAndCrossfade)
{
    TwoPoleMultiFilter filter(Context(), "m");
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    auto* slice = FilterSlice<MultiModeFilterAudioRateParams>(&audio);
    SetModelInt(filter.GetModeControl(0).mode, 0);  // Low Pass
    SetModelInt(filter.GetModeControl(1).mode, 12); // Dry-BP
    // The crossfade is at its initial end here, so the weights are those of mode control 0 alone.
    filter.TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(slice->weightsQ31[0], 0x7FFFFFFF);
    EXPECT_EQ(slice->weightsQ31[2], 0);
    SetModelInt(filter.GetCrossfade(), 1000);
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->weightsQ31[0], 0);
    // In Q31, -1.0 is exactly 0x80000000, but +1.0 does not fit in int32_t and becomes 0x7FFFFFFF.
    // Dry-BP therefore gives -1.0 in weight 2 and full scale in weight 3.
    EXPECT_EQ(slice->weightsQ31[2], static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(slice->weightsQ31[3], 0x7FFFFFFF);
    // "Manual": 100 and -100 map to the ends.
    SetModelInt(filter.GetModeControl(1).mode, TwoPoleMultiFilterManual);
    SetModelInt(filter.GetModeControl(1).manual[0], 100);
    SetModelInt(filter.GetModeControl(1).manual[1], -100);
    // The crossfade still stands at 1000, so only the second control's manual values reach the
    // weights.
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->weightsQ31[0], 0x7FFFFFFF);
    EXPECT_EQ(slice->weightsQ31[1], static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(slice->weightsQ31[2], 0);
    EXPECT_EQ(slice->weightsQ31[3], 0);
    // Its cost is a section's, not zero.
    EXPECT_EQ(filter.GetVoiceCost(), (Cost{1300, 1000}));
}

TEST_F(FilterModelFixture, MultiFilterRecallOfOneModeLeavesTheSecondAtZero)
{
    TwoPoleMultiFilter filter(Context(), "m");
    // Both values are non-zero beforehand, so Recall must clear the second control and not just
    // skip it when the message has one entry.
    SetModelInt(filter.GetModeControl(1).mode, 7);
    SetModelInt(filter.GetModeControl(1).manual[2], 40);
    TavuProtocolMessage::TwoPoleMultiFilter message;
    message.add_mode_control()->set_mode(TavuProtocolMessage::TwoPoleMultiFilter::ALL_ON);
    filter.Recall(message);
    EXPECT_EQ(filter.GetModeControl(0).mode.GetInt(), 20);
    EXPECT_EQ(filter.GetModeControl(1).mode.GetInt(), 0);
    EXPECT_EQ(filter.GetModeControl(1).manual[2].GetInt(), 0);
    // Entries past two are ignored; unknown modes read 0.
    message.mutable_mode_control(0)->set_mode(
        static_cast<TavuProtocolMessage::TwoPoleMultiFilter::MultiFilterMode>(40));
    message.add_mode_control()->set_mode(TavuProtocolMessage::TwoPoleMultiFilter::LP_MINUS_HP);
    message.add_mode_control()->set_mode(TavuProtocolMessage::TwoPoleMultiFilter::BP_PLUS_HP);
    filter.Recall(message);
    EXPECT_EQ(filter.GetModeControl(0).mode.GetInt(), 0);
    EXPECT_EQ(filter.GetModeControl(1).mode.GetInt(), 6);
}

TEST_F(FilterModelFixture, CascadeLookupsStayInsideTheirTables)
{
    TwoPoleLowPassFilter two(Context(), "2");
    FourPoleLowPassFilter four(Context(), "4");
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    auto* slice = FilterSlice<CascadeLowPassFilterAudioRateParams>(&audio);
    // Nothing at trigger.
    two.TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(slice->coefficientQ31, 0);
    // Note 138 reads index 134 and 128.
    two.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->coefficientQ31, TwoPoleLowPassFilter::sCutoffCoeffTable[134]);
    // Halving keeps 1 - c inside int32_t when the coefficient c is negative. For c = -0.958731 the
    // difference is 1.958731, too large for Q31, but its half, about 0.979366, fits. The unsigned
    // subtraction has room for the step between.
    EXPECT_EQ(slice->halfComplementQ31,
              static_cast<int32_t>((0x80000000u - static_cast<uint32_t>(slice->coefficientQ31)) >> 1));
    four.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->coefficientQ31, FourPoleLowPassFilter::sCutoffCoeffTable[128]);
    // Note -4 reads index 0.
    SetModelInt(two.GetFrequency(), -400);
    two.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->coefficientQ31, static_cast<int32_t>(0.998681 * 2147483648.0));
    // GetResonance() still returns an object here, but the model does not list it as a child, so
    // the lookup by name gives -1.
    EXPECT_EQ(two.GetResonance().GetName(), std::string("Resonance (unused)"));
    EXPECT_EQ(two.GetIndexOfChildObject("Resonance (unused)"), -1);
    // Listed rows.
    EXPECT_EQ(TwoPoleLowPassFilter::sCutoffCoeffTable[144], static_cast<int32_t>(-0.958731 * 2147483648.0));
    EXPECT_EQ(FourPoleLowPassFilter::sCutoffCoeffTable[120], static_cast<int32_t>(-0.032898 * 2147483648.0));
}

TEST_F(FilterModelFixture, RW55CutoffAndResonance)
{
    RW55LowPassFilter filter(Context(), "rw");
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    auto* slice = FilterSlice<RW55FilterCommonAudioRateParams>(&audio);
    SetModelInt(filter.GetResonance(), 10000);
    filter.TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(slice->cutoffQ30, kQ30One);
    EXPECT_EQ(slice->cutoffAtTrigger, kQ30One);
    EXPECT_EQ(slice->resonance, 1246615168);
    EXPECT_EQ(slice->resonanceAtTrigger, 1246615168);
    SetModelInt(filter.GetFrequency(), 800);
    SetModelInt(filter.GetResonance(), 0);
    filter.ProcessSubRate(&voice, &sub, &audio);
    // 800 is the bottom of this model's range and gives 0, while resonance 0 still leaves a small
    // non-zero word.
    EXPECT_EQ(slice->cutoffQ30, 0);
    EXPECT_EQ(slice->resonance, 10737);
    EXPECT_EQ(slice->cutoffAtTrigger, kQ30One);
}

TEST_F(FilterModelFixture, DumarelResonanceLimits)
{
    DumarelFilter filter(Context(), "d");
    FilterBaseSubRateParams sub{};
    FilterBaseAudioRateParams audio{};
    auto* slice = FilterSlice<DumarelFilterAudioRateParams>(&audio);
    SetModelInt(filter.GetFrequency(), 6000);
    filter.TriggerVoice(&voice, &sub, &audio);
    // In Q28 the amount is about 0.00001 and the gain is 1.0, so resonance 0 leaves a tiny amount
    // and not 0.
    EXPECT_EQ(slice->resonanceAmountQ28, 2684);
    EXPECT_EQ(slice->resonanceGainQ28, 0x10000000);
    EXPECT_EQ(slice->resonanceGainAtTrigger, 0x10000000);
    SetModelInt(filter.GetResonance(), 1800);
    filter.ProcessSubRate(&voice, &sub, &audio);
    // 0x2051EB80 / 2^28 is 2.02.
    EXPECT_EQ(slice->resonanceGainQ28, 0x2051EB80);
    // Above note 119 k stops at 4.01; below 98 at 6.
    SetModelInt(filter.GetResonance(), 10000);
    // Note 125 lies above 119, and note 90, set next, lies below 98. Q28 in int32_t reaches just
    // under 8, so the limit of 6 still fits.
    SetModelInt(filter.GetFrequency(), 12500);
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->resonanceAmountQ28, static_cast<int32_t>(4.01 * 268435456.0));
    SetModelInt(filter.GetFrequency(), 9000);
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->resonanceAmountQ28, 6 * 268435456);
    // Note 8 and below read entry 0.
    SetModelInt(filter.GetFrequency(), 800);
    filter.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(slice->cutoff1Q31, 2143838489);
    EXPECT_EQ(slice->cutoff2Q31, -998021);
}

TEST_F(FilterModelFixture, MacroControlGatesFrequencyAndResonanceMacrosOnly)
{
    TwoPoleResonantLowPassFilter filter(Context(), "f");
    // The bases are exact: 6900 is pitch 0 and 5000 is half of Q30 one, so a macro offset shows up
    // clearly.
    SetModelInt(filter.GetFrequency(), 6900);
    SetModelInt(filter.GetResonance(), 5000);
    ComponentTestData data(voice);
    MacroModifiers macros;
    data.modifiers.macroModifiers = &macros;
    for (auto macro :
         {MacroModifiers::FilterCutoff, MacroModifiers::FilterResonance, MacroModifiers::FilterEGIntensity})
    {
        auto& source = macros.GetMacro(macro);
        SetModelInt(source, source.GetParameterDescriptor()->GetMaxValue() / 2);
        // Runs after the setting changes, so that the source's current value is up to date when
        // the getters read it.
        source.CalculateCurrentValue(nullptr);
    }
    const int pitchOn = filter.GetModulatedFrequencyAsPitchQ16(&data).first;
    const int resonanceOn = filter.GetModulatedResonanceNormalizedQ30(&data);
    EXPECT_GT(pitchOn, 0);
    EXPECT_GT(resonanceOn, kQ30One / 2);
    const int egOn = filter.GetEGModulation().GetRelativeAdjustIntensityQ30(&data);
    EXPECT_NE(egOn, 0);
    // With macro control off, pitch and resonance return to their exact bases, but the EG
    // intensity keeps its macro part.
    SetModelInt(filter.GetMacroControl(), 0);
    EXPECT_EQ(filter.GetModulatedFrequencyAsPitchQ16(&data).first, 0);
    EXPECT_EQ(filter.GetModulatedResonanceNormalizedQ30(&data), kQ30One / 2);
    EXPECT_EQ(filter.GetEGModulation().GetRelativeAdjustIntensityQ30(&data), egOn);
}
} // namespace
} // namespace Quorvane
