// One voice's tick of the analog-modelling oscillator block (up to four
// pitch-to-increment conversions among its words), alone and as one voice of
// a list whose patch words are worked out already, beside four bare
// conversions as the baseline, in the same run. "HeapCalls" per iteration
// must be 0.
#include <benchmark/benchmark.h>

#include "HeapCallCounter.h"
#include "SubRate/Components/QN1Osc/QN1Osc.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/PitchUtil.h"

using namespace Quorvane;

namespace
{
void SetBenchInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The reference cost for the oscillator's tick: four conversions with nothing around them. They
// are added up and the sum is kept observable, so the compiler cannot drop any of them.
void BM_FourBarePitchConversions(benchmark::State& state)
{
    // In Q16 this is 3.0, so the offsets below are half a unit and 7/65536 of a unit to either
    // side.
    int32_t pitch = 3 * 65536;
    for (auto _ : state)
    {
        uint32_t sum = PitchUtil::ConvertPitchQ16ToPhaseInc(pitch + 32768);
        sum += PitchUtil::ConvertPitchQ16ToPhaseInc(pitch - 32768);
        sum += PitchUtil::ConvertPitchQ16ToPhaseInc(pitch + 7);
        sum += PitchUtil::ConvertPitchQ16ToPhaseInc(pitch - 7);
        benchmark::DoNotOptimize(sum);
        // Flips one bit, so the pitch alternates between 196608 and 196864 and the conversions
        // cannot be worked out once ahead of the loop.
        pitch ^= 0x100;
    }
}

// Both variants share one setup, and the choice is made at compile time, so no test for it is
// timed.
template <bool kPrepared> void QN1OscVoiceTick(benchmark::State& state)
{
    QN1Osc osc;
    SetBenchInt(osc.GetOsc1().GetWaveform(), QN1OscSubRateParams::DetunedSaw1);
    SetBenchInt(osc.GetOsc2().GetWaveform(), QN1OscSubRateParams::DetunedSaw2);
    SetBenchInt(osc.GetNoiseLevel(), 40);
    SetBenchInt(osc.GetNoiseSaturation(), 30);
    SetBenchInt(osc.GetStereo(), 1);
    Voice voice;
    VoicePitchModSubRateParams pitch{};
    pitch.pitch = 3 * 65536;
    QN1OscSubRateParams sub{};
    // Both oscillators read the same pitch through a pointer, so changing it at the end of an
    // iteration reaches both without touching the sub-rate parameters.
    sub.osc1PitchInput = &pitch;
    sub.osc2PitchInput = &pitch;
    QN1OscAudioRateParams slice{};
    osc.TriggerVoice(&voice, &sub, &slice);
    QN1OscPatchWords patch{};
    // Worked out once, after the parameters are set and outside the timed loop. The prepared
    // variant reuses these words in every iteration; the other calls the overload that is not
    // given them.
    osc.PrepareSubRate(&voice, &patch);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        if constexpr (kPrepared)
            osc.ProcessSubRate(&voice, patch, &sub, &slice);
        else
            osc.ProcessSubRate(&voice, &sub, &slice);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(slice);
        benchmark::ClobberMemory();
        pitch.pitch ^= 0x100;
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_QN1OscProcessSubRateOneVoice(benchmark::State& state)
{
    QN1OscVoiceTick<false>(state);
}

void BM_QN1OscProcessSubRateVoiceOfAList(benchmark::State& state)
{
    QN1OscVoiceTick<true>(state);
}
} // namespace

BENCHMARK(BM_FourBarePitchConversions);
BENCHMARK(BM_QN1OscProcessSubRateOneVoice);
BENCHMARK(BM_QN1OscProcessSubRateVoiceOfAList);
BENCHMARK_MAIN();
