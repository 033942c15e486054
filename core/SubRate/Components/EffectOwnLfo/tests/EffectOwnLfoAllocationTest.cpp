/*
 * Checks that the sub-rate tick of each LFO class makes no heap calls. One helper runs a thousand
 * ticks between starting and stopping the heap counter, and the test feeds it hosts set up to take
 * different paths through the tick.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "LfoTestSupport.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"

namespace Quorvane
{
namespace
{
using namespace LfoTest;

template <class Lfo, class Block> long CountAllocations(LfoHost<Lfo>& host)
{
    Block block{};
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 1000; ++tick)
        host.lfo.ProcessSubRate(&host.data, &block);
    return Testing::StopCountingHeapCalls();
}

TEST(EffectOwnLfoAllocationTest, ATickAllocatesNothing)
{
    LfoHost<EffectLfoBase> base("LFO", 1.0f);
    // The two routes make the tick evaluate modulation for both a frequency and a base note,
    // instead of reading plain values.
    base.owner.AddSource(371, "Source", 8192);
    ModulationTest::AddRoute(base.lfo.GetFrequencyParameter(), 371, 500);
    ModulationTest::AddRoute(base.lfo.GetBaseNoteParameter(), 371, 2);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((CountAllocations<EffectLfoBase, EffectLfoBaseAudioRateParams>(base)), 0);
    Set(base.lfo.GetTempoSyncParameter(), 1);
    EXPECT_EQ((CountAllocations<EffectLfoBase, EffectLfoBaseAudioRateParams>(base)), 0);

    LfoHost<EffectMonoralLfo> mono("LFO", 1.0f, 1, 0);
    EXPECT_EQ((CountAllocations<EffectMonoralLfo, EffectMonoralLfoAudioRateParams>(mono)), 0);

    LfoHost<EffectStereoLfo> stereo("LFO", 1.0f, 0, 0, 180, 0);
    EXPECT_EQ((CountAllocations<EffectStereoLfo, EffectStereoLfoAudioRateParams>(stereo)), 0);

    LfoHost<EffectStereoStepLfo> step("LFO", 0.5f, 0, 50, 180, 0);
    // One waveform of each kind: plain, stepped and random.
    for (int waveform : {0, 2, 4})
    {
        Set(step.lfo.GetWaveformParameter(), waveform);
        EXPECT_EQ((CountAllocations<EffectStereoStepLfo, EffectStereoStepLfoAudioRateParams>(step)), 0)
            << waveform;
    }
}

} // namespace
} // namespace Quorvane
