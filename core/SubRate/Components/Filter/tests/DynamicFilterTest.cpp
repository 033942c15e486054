/*
 * Checks one filter slot: how its type parameter swaps the model object it holds, and what a voice
 * sees of that swap. A trigger writes the slot's type into the voice's slices, and later ticks
 * refresh them only while that type still matches. Edits go to the slot or to its current model,
 * so the model pointer has to be fetched again after a type change. Store and Recall are tested as
 * a pair, with protoc reading the stored bytes as a second decoder.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/Filter/DynamicFilter.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"
#include "SubRate/Components/Filter/tests/FilterTestSupport.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

namespace Quorvane
{
namespace
{
using Testing::SetFilterTestInt;

struct FilterSlotFixture : Testing::FilterMatrixVoiceFixture
{
    DynamicFilter& Slot() { return matrix.GetFilter(0); }
};

TEST_F(FilterSlotFixture, TypeCreatesItsModel)
{
    EXPECT_EQ(Slot().GetType(), DynamicFilterTypeBypass);
    ASSERT_NE(Slot().GetObject(), nullptr);
    // Bypass is an object too, not a null pointer, and it has no child parameters to show.
    EXPECT_TRUE(Slot().GetObject()->IsBypass());
    EXPECT_EQ(Slot().GetObject()->GetNumChildObjects(), 0);
    EXPECT_EQ(DynamicFilter::GetTypeDescriptor().ConvertValueToText(ParameterValue(14)), "Multi Filter");
    EXPECT_TRUE(DynamicFilter::GetTypeDescriptor().IsAsynchronous());
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeMultiFilter);
    EXPECT_NE(dynamic_cast<TwoPoleMultiFilter*>(Slot().GetObject()), nullptr);
    EXPECT_EQ(Slot().GetObject(), Slot().GetMutableChildObject(Slot().GetIndexOfChildObject("Object")));
    // A value outside the list makes the bypass model.
    std::unique_ptr<FilterBase> unknown(Slot().CreateObjectOfType(static_cast<DynamicFilterType>(99)));
    // The caller owns what CreateObjectOfType returns, so unique_ptr frees it; the slot keeps its
    // own model.
    EXPECT_TRUE(unknown->IsBypass());
}

TEST_F(FilterSlotFixture, DisabledSlotWritesBypassAndSkipsItsModel)
{
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeTwoPoleResonantLowPass);
    SetFilterTestInt(Slot().GetEnable(), 0);
    DynamicFilterSubRateParams sub{};
    DynamicFilterAudioRateParams audio{};
    // Stale values that the trigger of a disabled slot must overwrite with 0.
    audio.type = 5;
    sub.running = 1;
    Slot().TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(audio.type, 0);
    EXPECT_EQ(sub.running, 0);
    // A tick on the disabled slot leaves the zeroed level alone; the enabled model would write
    // 32767, as the last check shows.
    Slot().ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(audio.model.outputLevelQ15, 0);
    SetFilterTestInt(Slot().GetEnable(), 1);
    Slot().TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(audio.type, DynamicFilterTypeTwoPoleResonantLowPass);
    EXPECT_EQ(sub.running, 1);
    Slot().ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(audio.model.outputLevelQ15, 32767);
}

TEST_F(FilterSlotFixture, TypeChangeFreezesSoundingVoices)
{
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeFourPoleResonantLowPass);
    DynamicFilterSubRateParams sub{};
    DynamicFilterAudioRateParams audio{};
    Slot().TriggerVoice(&voice, &sub, &audio);
    Slot().ProcessSubRate(&voice, &sub, &audio);
    // Reference copy for the byte compare below, taken after a full trigger and tick.
    const DynamicFilterAudioRateParams before = audio;
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeDumarel);
    // The trim belongs to the new model; if the tick ran that model for the old voice, the slice
    // bytes would change.
    SetFilterTestInt(Slot().GetObject()->GetInputTrim(), 100);
    Slot().ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(std::memcmp(&before, &audio, sizeof(audio)), 0);
    Slot().TriggerVoice(&voice, &sub, &audio);
    EXPECT_EQ(audio.type, DynamicFilterTypeDumarel);
}

TEST_F(FilterSlotFixture, TypeChangeKeepsSharedParameters)
{
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeFourPoleResonantLowPass);
    SetFilterTestInt(Slot().GetObject()->GetFrequency(), 13800);
    SetFilterTestInt(Slot().GetObject()->GetResonance(), 4200);
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeRW55LowPass);
    // 13800 is above the RW55 range of 800 to 13600, so the copied frequency is clamped to 13600,
    // while 4200 fits and stays.
    EXPECT_EQ(Slot().GetObject()->GetFrequency().GetInt(), 13600);
    EXPECT_EQ(Slot().GetObject()->GetResonance().GetInt(), 4200);
    // The simple 2-pole has no resonance: a trip through it loses it.
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeTwoPoleLowPass);
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeRW55LowPass);
    EXPECT_EQ(Slot().GetObject()->GetResonance().GetInt(), 0);
}

TEST_F(FilterSlotFixture, RecallFillsWhatTheMessageLacks)
{
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeDumarel);
    SetFilterTestInt(Slot().GetEnable(), 0);
    TavuProtocolMessage::Filter message;
    Slot().Recall(message);
    EXPECT_EQ(Slot().GetType(), DynamicFilterTypeBypass);
    // A missing enable field reads as on, although the slot was switched off just before.
    EXPECT_EQ(Slot().GetEnable().GetInt(), 1);

    message.mutable_two_pole_resonant_high_pass_filter()->set_resonance_bass(
        TavuProtocolMessage::MultiModeFilterCommon::RESONANCE_BASS_TIGHT);
    Slot().Recall(message);
    EXPECT_EQ(Slot().GetType(), DynamicFilterTypeTwoPoleResonantHighPass);
    auto* model = dynamic_cast<TwoPoleResonantHighPassFilter*>(Slot().GetObject());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetResonanceBass().GetInt(), 1);
    // No common: macro control reads false.
    EXPECT_EQ(model->GetMacroControl().GetInt(), 0);

    // A round trip keeps type and model.
    SetFilterTestInt(model->GetFrequency(), 5000);
    TavuProtocolMessage::Filter stored;
    Slot().Store(stored);
    EXPECT_EQ(stored.filter_type_case(), TavuProtocolMessage::Filter::kTwoPoleResonantHighPassFilter);
    // This slot has no matrix around it, so the test initializes it by hand before Recall.
    DynamicFilter other("other");
    other.Initialize();
    other.Recall(stored);
    EXPECT_EQ(other.GetType(), DynamicFilterTypeTwoPoleResonantHighPass);
    EXPECT_EQ(other.GetObject()->GetFrequency().GetInt(), 5000);
    std::string bytes;
    stored.SerializeToString(&bytes);
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.Filter",
                                                       "SubRate/Components/Filter/Filter.proto", bytes);
    EXPECT_NE(text.find("two_pole_resonant_high_pass_filter"), std::string::npos) << text;
    EXPECT_NE(text.find("RESONANCE_BASS_TIGHT"), std::string::npos) << text;

    // A bypass slot stores no model.
    Slot().ResetToDefaults();
    TavuProtocolMessage::Filter bypass;
    Slot().Store(bypass);
    // An unset oneof is the stored form of Bypass, which matches the empty message recalled as
    // Bypass above.
    EXPECT_EQ(bypass.filter_type_case(), TavuProtocolMessage::Filter::FILTER_TYPE_NOT_SET);
}

TEST_F(FilterSlotFixture, ResetToDefaultsCommonStripsRoutesAndValues)
{
    SetFilterTestInt(Slot().GetTypeParameter(), DynamicFilterTypeTwoPoleResonantBandPass);
    FilterBase* filter = Slot().GetObject();
    // The values are moved off their defaults first, so the checks below can tell a reset from a
    // value that never changed.
    SetFilterTestInt(filter->GetFrequency(), 100);
    SetFilterTestInt(filter->GetMacroControl(), 0);
    SetFilterTestInt(filter->GetLfoModulation().GetIntensityParameter(), 500);
    filter->ResetToDefaultsCommon();
    EXPECT_EQ(filter->GetFrequency().GetInt(), 13800);
    EXPECT_EQ(filter->GetMacroControl().GetInt(), 1);
    EXPECT_EQ(filter->GetLfoModulation().GetIntensityParameter().GetInt(), 0);
    EXPECT_EQ(filter->GetTotalVoiceCost(), (Cost{1300, 1000}));
}
} // namespace
} // namespace Quorvane
