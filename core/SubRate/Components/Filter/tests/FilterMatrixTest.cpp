/*
 * Checks how the filter matrix joins two filter slots and two pans under one routing. The routing
 * decides which slots and pans take part, what a voice costs and whether the output is stereo.
 * TriggerVoice fixes the routing for a voice and ProcessSubRate then refreshes its slices, so a
 * routing edit does not reach a voice that already sounds. The stored form is checked through
 * Recall, Store and protoc's text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"
#include "SubRate/Components/Filter/tests/FilterTestSupport.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

namespace Quorvane
{
namespace
{
using Testing::SetFilterTestInt;

// Zeroed slices for one voice. The trigger and ticks of a note must get the same pair, because
// state such as randomPanChosen lives in sub between calls.
struct FilterMatrixFixture : Testing::FilterMatrixVoiceFixture
{
    FilterMatrixSubRateParams sub{};
    FilterMatrixAudioRateParams audio{};
};

TEST_F(FilterMatrixFixture, SingleRoutingRunsOneSlotWithoutPans)
{
    SetFilterTestInt(matrix.GetFilter(0).GetTypeParameter(), DynamicFilterTypeTwoPoleResonantLowPass);
    SetFilterTestInt(matrix.GetFilter(1).GetTypeParameter(), DynamicFilterTypeFourPoleResonantLowPass);
    EXPECT_FALSE(matrix.GetFilter(1).IsEnabled());
    EXPECT_FALSE(matrix.GetPan(0).GetPan().IsEnabled());
    EXPECT_EQ(matrix.GetPan(0).GetPan().GetInt(), -100);
    EXPECT_EQ(matrix.GetPan(1).GetPan().GetInt(), 100);
    // The input flag has to be in place before the trigger, which derives the output flag from it
    // and the routing.
    sub.inputStereo = 1;
    matrix.TriggerVoice(&voice, &sub, &audio);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(audio.routing, 0);
    EXPECT_EQ(audio.inputStereo, 1);
    EXPECT_EQ(sub.outputStereo, 1);
    EXPECT_EQ(audio.filters[0].type, DynamicFilterTypeTwoPoleResonantLowPass);
    EXPECT_EQ(audio.filters[1].type, 0);
    // Pan 0 at -100 would write 32767 to the left, so 0 shows that the pans are not computed in
    // this routing.
    EXPECT_EQ(audio.pans[0].left, 0);
    EXPECT_EQ(audio.pans[1].right, 0);
    // Only slot 0 counts: {1500, 1700} of the 2-pole low pass.
    EXPECT_EQ(matrix.GetVoiceCostEstimate(), (Cost{1500, 1700}));
    SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingSerial);
    // Serial adds the 4-pole's {2300, 1300}: 1500 + 2300 = 3800 and 1700 + 1300 = 3000.
    EXPECT_EQ(matrix.GetVoiceCostEstimate(), (Cost{3800, 3000}));
    SetFilterTestInt(matrix.GetFilter(1).GetEnable(), 0);
    EXPECT_EQ(matrix.GetVoiceCostEstimate(), (Cost{1500, 1700}));
}

TEST_F(FilterMatrixFixture, DualMonoRoutingsForceTheOutputFlag)
{
    // Both input flags are tried, so an output flag merely copied from the input would fail in one
    // of the passes.
    for (int input : {0, 1})
    {
        sub.inputStereo = input;
        SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingDualMonoSerial);
        matrix.TriggerVoice(&voice, &sub, &audio);
        EXPECT_EQ(sub.outputStereo, 0);
        SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingDualMonoParallel);
        matrix.TriggerVoice(&voice, &sub, &audio);
        EXPECT_EQ(sub.outputStereo, 1);
    }
    EXPECT_TRUE(matrix.GetPan(0).GetPan().IsEnabled());
    // The last pass leaves the voice triggered in the parallel routing, so this tick computes both
    // pans.
    matrix.ProcessSubRate(&voice, &sub, &audio);
    // Pan -100: all left.
    EXPECT_EQ(audio.pans[0].left, 32767);
    EXPECT_EQ(audio.pans[0].right, 0);
    EXPECT_EQ(audio.pans[1].left, 0);
    EXPECT_EQ(audio.pans[1].right, 32767);
}

TEST_F(FilterMatrixFixture, RoutingChangeFreezesSoundingVoices)
{
    SetFilterTestInt(matrix.GetFilter(0).GetTypeParameter(), DynamicFilterTypeDumarel);
    matrix.TriggerVoice(&voice, &sub, &audio);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    const FilterMatrixAudioRateParams before = audio;
    SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingParallel);
    // A live tick would follow this new frequency, so unchanged bytes prove the freeze and not
    // just an idle filter.
    SetFilterTestInt(matrix.GetFilter(0).GetObject()->GetFrequency(), 2000);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(std::memcmp(&before, &audio, sizeof(audio)), 0);
}

TEST_F(FilterMatrixFixture, RandomPanIsDrawnOncePerNote)
{
    SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingDualMonoParallel);
    SetFilterTestInt(matrix.GetPan(0).GetRandom(), 1);
    // A random pan takes the place of the manual value, so that parameter is switched off.
    EXPECT_FALSE(matrix.GetPan(0).GetPan().IsEnabled());
    matrix.TriggerVoice(&voice, &sub, &audio);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(sub.randomPanChosen[0], 1);
    EXPECT_EQ(sub.randomPanChosen[1], 0);
    const MonoPanCoeffs first = audio.pans[0];
    // A manual pan edit during the note changes nothing; the tick keeps the value already drawn.
    SetFilterTestInt(matrix.GetPan(0).GetPan(), 30);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    EXPECT_EQ(audio.pans[0].left, first.left);
    EXPECT_EQ(audio.pans[0].right, first.right);
    matrix.TriggerVoice(&voice, &sub, &audio);
    matrix.ProcessSubRate(&voice, &sub, &audio);
    // One differing gain is enough to show a new draw for the new note.
    EXPECT_TRUE(audio.pans[0].left != first.left || audio.pans[0].right != first.right);
}

TEST_F(FilterMatrixFixture, StoredFormSwapsTheDualMonoRoutings)
{
    TavuProtocolMessage::FilterMatrix message;
    message.set_routing(TavuProtocolMessage::FilterMatrix::DUAL_MONO_PARALLEL);
    // Only one filter entry is given. Slot 1 falls back to an enabled bypass, and the absent pans
    // read 0, not their initial -100 and 100.
    message.add_filter()->mutable_dumarel_filter();
    matrix.Recall(message);
    EXPECT_EQ(matrix.GetRouting().GetInt(), FilterMatrixRoutingDualMonoParallel);
    EXPECT_EQ(matrix.GetFilter(0).GetType(), DynamicFilterTypeDumarel);
    EXPECT_EQ(matrix.GetFilter(1).GetType(), DynamicFilterTypeBypass);
    EXPECT_EQ(matrix.GetFilter(1).GetEnable().GetInt(), 1);
    EXPECT_EQ(matrix.GetPan(0).GetPan().GetInt(), 0);
    EXPECT_EQ(matrix.GetPan(1).GetPan().GetInt(), 0);
    message.set_routing(TavuProtocolMessage::FilterMatrix::DUAL_MONO_SERIAL);
    matrix.Recall(message);
    EXPECT_EQ(matrix.GetRouting().GetInt(), FilterMatrixRoutingDualMonoSerial);
    // 9 is not a known routing, so Recall falls back to Single.
    message.set_routing(static_cast<TavuProtocolMessage::FilterMatrix::Routing>(9));
    matrix.Recall(message);
    EXPECT_EQ(matrix.GetRouting().GetInt(), FilterMatrixRoutingSingle);
    EXPECT_EQ(FilterMatrix::GetRoutingDescriptor().ConvertValueToText(ParameterValue(3)), "Dual-Mono Serial");
    EXPECT_EQ(FilterMatrix::GetRoutingDescriptor().ConvertValueToText(ParameterValue(7)), "");

    SetFilterTestInt(matrix.GetRouting(), FilterMatrixRoutingDualMonoSerial);
    SetFilterTestInt(matrix.GetPan(1).GetPan(), -25);
    TavuProtocolMessage::FilterMatrix stored;
    matrix.Store(stored);
    std::string bytes;
    stored.SerializeToString(&bytes);
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.FilterMatrix",
                                                       "SubRate/Components/Filter/FilterMatrix.proto", bytes);
    // Protoc prints enum names, so this catches a routing stored under the wrong number.
    EXPECT_NE(text.find("routing: DUAL_MONO_SERIAL"), std::string::npos) << text;
    EXPECT_NE(text.find("dumarel_filter"), std::string::npos) << text;
    EXPECT_NE(text.find("-25"), std::string::npos) << text;
}
} // namespace
} // namespace Quorvane
