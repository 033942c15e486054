// One EffectBase::ProcessSubRate tick of each effect with a modulation
// route, beside the bypass's tick in the same run.
#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/ChannelMixer/EffectChannelMixer.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/Decimator/EffectDecimator.h"
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"
#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"
#include "SubRate/Fx/Flanger/EffectFlanger.h"
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/JexWah/EffectJexWah.h"
#include "SubRate/Fx/Limiter/EffectLimiter.h"
#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"
#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"
#include "SubRate/Fx/Nuvel/EffectNuvel.h"
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/Phaser/EffectPhaser.h"
#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"
#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"
#include "SubRate/Fx/Quiln/EffectQuiln.h"
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"
#include "SubRate/Fx/Resonator/EffectResonator.h"
#include "SubRate/Fx/Reverb/EffectReverb.h"
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"
#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/Tremolo/EffectTremolo.h"
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"
#include "SubRate/Fx/Vibrato/EffectVibrato.h"
#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"
#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;
using EffectTest::EffectHost;

namespace
{
void Tick(benchmark::State& state, EffectAlgorithmType type, const char* routed,
          const char* tempoSync = nullptr, int tempoMode = 0)
{
    EffectHost host(type);
    if (tempoSync != nullptr)
        host.Set(tempoSync, tempoMode);
    if (routed != nullptr)
        ModulationTest::AddRoute(host.Child(routed), EffectHost::kSource, 50);
    int value = 0;
    for (auto _ : state)
    {
        host.source->value = (value++ & 0x3FFF);
        benchmark::DoNotOptimize(host.Tick());
    }
}

void BM_BypassTick(benchmark::State& state)
{
    Tick(state, 0, nullptr);
}
BENCHMARK(BM_BypassTick);

void BM_ChorusTick(benchmark::State& state)
{
    Tick(state, EffectChorus::kType, "Low EQ Gain");
}
BENCHMARK(BM_ChorusTick);

// Both LFOs, the output matrix and the wrapped offset.
void BM_DualChorusTick(benchmark::State& state)
{
    Tick(state, EffectDualChorus::kType, "Chorus 1 Output Level");
}
BENCHMARK(BM_DualChorusTick);

// The preset block, the split coefficient and the stereo LFO.
void BM_HarmonicChorusTick(benchmark::State& state)
{
    Tick(state, EffectHarmonicChorus::kType, "High/Low Split Point");
}
BENCHMARK(BM_HarmonicChorusTick);

void BM_TremoloTick(benchmark::State& state)
{
    Tick(state, EffectTremolo::kType, "Tremolo Depth");
}
BENCHMARK(BM_TremoloTick);

// Both LFOs, the output matrix and the wrapped offset.
void BM_DualPhaserTick(benchmark::State& state)
{
    Tick(state, EffectDualPhaser::kType, "Phaser 1 Output Level");
}
BENCHMARK(BM_DualPhaserTick);

void BM_PhaserTremoloTick(benchmark::State& state)
{
    Tick(state, EffectPhaserTremolo::kType, "Tremolo Phase Offset");
}
BENCHMARK(BM_PhaserTremoloTick);

// The fades on (the constructor's switches), their depths routed.
void BM_AutoFadeModulationTick(benchmark::State& state)
{
    Tick(state, EffectAutoFadeModulation::kType, "Wet/Dry AutoFade Depth");
}
BENCHMARK(BM_AutoFadeModulationTick);

void BM_VibratoTick(benchmark::State& state)
{
    Tick(state, EffectVibrato::kType, "AutoFade Depth");
}
BENCHMARK(BM_VibratoTick);

// A tangent and four filter sections every tick, the cutoff routed.
void BM_FrequencyShifterTick(benchmark::State& state)
{
    Tick(state, EffectFrequencyShifter::kType, "HPF Cutoff Frequency");
}
BENCHMARK(BM_FrequencyShifterTick);

// Two table interpolations and both tempo-synchronised delays.
void BM_PitchShifterTick(benchmark::State& state)
{
    Tick(state, EffectPitchShifter::kType, "Pitch Shift", "Tempo Sync", 2);
}
BENCHMARK(BM_PitchShifterTick);

void BM_AutoPanTick(benchmark::State& state)
{
    Tick(state, EffectAutoPan::kType, "Depth");
}
BENCHMARK(BM_AutoPanTick);

void BM_GraphicEQTick(benchmark::State& state)
{
    Tick(state, EffectGraphicEQ::kType, "Band4 Gain");
}
BENCHMARK(BM_GraphicEQTick);

// Only gains move: the bands' frequency terms stay cached.
void BM_ParametricEQTickGainsOnly(benchmark::State& state)
{
    Tick(state, EffectParametricEQ::kType, "Band 2|Gain");
}
BENCHMARK(BM_ParametricEQTickGainsOnly);

// The frequency moves every tick: the terms are computed each time.
void BM_ParametricEQTickFrequencyMoving(benchmark::State& state)
{
    Tick(state, EffectParametricEQ::kType, "Band 2|Frequency");
}
BENCHMARK(BM_ParametricEQTickFrequencyMoving);

void BM_MultiModeFilterTick(benchmark::State& state)
{
    Tick(state, EffectMultiModeFilter::kType, "Filter Frequency");
}
BENCHMARK(BM_MultiModeFilterTick);

void BM_IsolatorTick(benchmark::State& state)
{
    Tick(state, EffectIsolator::kType, "Frequency Low-Mid");
}
BENCHMARK(BM_IsolatorTick);

void BM_TubePreAmpTick(benchmark::State& state)
{
    Tick(state, EffectTubePreAmp::kType, "Tube 1|Low Cut");
}
BENCHMARK(BM_TubePreAmpTick);

void BM_WaveShaperTick(benchmark::State& state)
{
    Tick(state, EffectWaveShaper::kType, "Post LEQ Gain");
}
BENCHMARK(BM_WaveShaperTick);

void BM_MicModelPreAmpTick(benchmark::State& state)
{
    Tick(state, EffectMicModelPreAmp::kType, "Low Cut");
}
BENCHMARK(BM_MicModelPreAmpTick);
void BM_ResonatorTick(benchmark::State& state)
{
    Tick(state, EffectResonator::kType, "Voice 1 Pitch");
}
BENCHMARK(BM_ResonatorTick);

void BM_AnalogRecordTick(benchmark::State& state)
{
    Tick(state, EffectAnalogRecord::kType, "Pre EQ Frequency");
}
BENCHMARK(BM_AnalogRecordTick);

void BM_DecimatorTick(benchmark::State& state)
{
    Tick(state, EffectDecimator::kType, "Sampling Freq");
}
BENCHMARK(BM_DecimatorTick);

void BM_EPAmpCabinetTick(benchmark::State& state)
{
    Tick(state, EffectEPAmpCabinet::kType, "Drive");
}
BENCHMARK(BM_EPAmpCabinetTick);

// The bass amp on a shelf model and on its own tone stack (a moving bass
// curve), the guitar amp with its EQ bands moving.
void BM_BassAmpTick(benchmark::State& state)
{
    Tick(state, EffectBassAmp::kType, "Middle");
}
BENCHMARK(BM_BassAmpTick);

void BM_BassAmpOwnToneStackTick(benchmark::State& state)
{
    Tick(state, EffectBassAmp::kType, "Bass", "Amp Type", static_cast<int>(AmpType::UkMajor));
}
BENCHMARK(BM_BassAmpOwnToneStackTick);

void BM_GuitarAmpTick(benchmark::State& state)
{
    Tick(state, EffectGuitarAmp::kType, "EQ Band 2|Frequency");
}
BENCHMARK(BM_GuitarAmpTick);

void BM_StereoGuitarCabinetTick(benchmark::State& state)
{
    Tick(state, EffectStereoGuitarCabinet::kType, "Air");
}
BENCHMARK(BM_StereoGuitarCabinetTick);

void BM_StereoBassCabinetTick(benchmark::State& state)
{
    Tick(state, EffectStereoBassCabinet::kType, "Cabinet Type");
}
BENCHMARK(BM_StereoBassCabinetTick);

void BM_ExciterEnhancerTick(benchmark::State& state)
{
    Tick(state, EffectExciterEnhancer::kType, "High EQ Gain");
}
BENCHMARK(BM_ExciterEnhancerTick);

void BM_VintageCustomWahTick(benchmark::State& state)
{
    Tick(state, EffectVintageCustomWah::kType, "Manual");
}
BENCHMARK(BM_VintageCustomWahTick);

void BM_WahAutoWahTick(benchmark::State& state)
{
    Tick(state, EffectWahAutoWah::kType, "Manual");
}
BENCHMARK(BM_WahAutoWahTick);

void BM_JexWahTick(benchmark::State& state)
{
    Tick(state, EffectJexWah::kType, "Manual");
}
BENCHMARK(BM_JexWahTick);

void BM_OverdriveWahTick(benchmark::State& state)
{
    Tick(state, EffectOverdriveWah::kType, "Sweep Manual");
}
BENCHMARK(BM_OverdriveWahTick);

void BM_TalkingModulatorTick(benchmark::State& state)
{
    Tick(state, EffectTalkingModulator::kType, "Manual Voice Control");
}
BENCHMARK(BM_TalkingModulatorTick);

void BM_ChannelMixerTick(benchmark::State& state)
{
    Tick(state, EffectChannelMixer::kType, "Left Channel|Input Trim");
}
BENCHMARK(BM_ChannelMixerTick);

void BM_CompressorTick(benchmark::State& state)
{
    Tick(state, EffectCompressor::kType, "Threshold");
}
BENCHMARK(BM_CompressorTick);

void BM_GateTick(benchmark::State& state)
{
    Tick(state, EffectGate::kType, "Side-Chain EQ Gain");
}
BENCHMARK(BM_GateTick);

void BM_ReverbTick(benchmark::State& state)
{
    Tick(state, EffectReverb::kType, "Reverb Time");
}
BENCHMARK(BM_ReverbTick);

void BM_SpringReverbTick(benchmark::State& state)
{
    Tick(state, EffectSpringReverb::kType, "Damping");
}
BENCHMARK(BM_SpringReverbTick);

void BM_EarlyReflectionsTick(benchmark::State& state)
{
    Tick(state, EffectEarlyReflections::kType, "ER Time");
}
BENCHMARK(BM_EarlyReflectionsTick);

void BM_PianoBodyDamperTick(benchmark::State& state)
{
    Tick(state, EffectPianoBodyDamper::kType, "Tune");
}
BENCHMARK(BM_PianoBodyDamperTick);

void BM_QuilnTick(benchmark::State& state)
{
    Tick(state, EffectQuiln::kType, "Late Reverberation|Reverb Time");
}
BENCHMARK(BM_QuilnTick);

// Only the tank moves: the pre-EQ and bass frequency terms stay cached.
void BM_NuvelTick(benchmark::State& state)
{
    Tick(state, EffectNuvel::kType, "Reverb Time");
}
BENCHMARK(BM_NuvelTick);

// The delays in their "BPM" mode: a note length and its indicator each tick.
void BM_TapeEchoTempoTick(benchmark::State& state)
{
    Tick(state, EffectTapeEcho::kType, "Tap1 Times", "Tap1 Sync", 2);
}
BENCHMARK(BM_TapeEchoTempoTick);

void BM_MultitapDelayTempoTick(benchmark::State& state)
{
    Tick(state, EffectMultitapDelay::kType, "Times Tap 1", "Tempo Sync", 2);
}
BENCHMARK(BM_MultitapDelayTempoTick);

void BM_ReverseDelayTempoTick(benchmark::State& state)
{
    Tick(state, EffectReverseDelay::kType, "Reverse Times", "Tempo Sync", 2);
}
BENCHMARK(BM_ReverseDelayTempoTick);

void BM_SequenceDelayTempoTick(benchmark::State& state)
{
    Tick(state, EffectSequenceDelay::kType, "Pan Beat 2", "Tempo Sync", 1);
}
BENCHMARK(BM_SequenceDelayTempoTick);

void BM_StereoCrossDelayTempoTick(benchmark::State& state)
{
    Tick(state, EffectStereoCrossDelay::kType, "Left Channel|Times", "Tempo Sync", 2);
}
BENCHMARK(BM_StereoCrossDelayTempoTick);
} // namespace

void BM_LimiterTick(benchmark::State& state)
{
    Tick(state, EffectLimiter::kType, "Side-Chain EQ Frequency");
}
BENCHMARK(BM_LimiterTick);

void BM_MasteringLimiterTick(benchmark::State& state)
{
    Tick(state, EffectMasteringLimiter::kType, "Release");
}
BENCHMARK(BM_MasteringLimiterTick);

void BM_MultibandCompressorTick(benchmark::State& state)
{
    Tick(state, EffectMultibandCompressor::kType, "Band 2|Attack");
}
BENCHMARK(BM_MultibandCompressorTick);

void BM_MultibandLimiterTick(benchmark::State& state)
{
    Tick(state, EffectMultibandLimiter::kType, "Threshold");
}
BENCHMARK(BM_MultibandLimiterTick);

// The threshold moves: the noise reduction's two powers of two each tick.
void BM_NoiseReductionTick(benchmark::State& state)
{
    Tick(state, EffectNoiseReduction::kType, "Threshold");
}
BENCHMARK(BM_NoiseReductionTick);

void BM_DynaCompressorTick(benchmark::State& state)
{
    Tick(state, EffectDynaCompressor::kType, "Low EQ Gain");
}
BENCHMARK(BM_DynaCompressorTick);

void BM_RedCompressorTick(benchmark::State& state)
{
    Tick(state, EffectRedCompressor::kType, "Sensitivity");
}
BENCHMARK(BM_RedCompressorTick);

// In "EG" mode: the positions, the clamp of the value and the gate.
void BM_PhaserEGTick(benchmark::State& state)
{
    Tick(state, EffectPhaser::kType, "Left Manual Bottom", "Sweep Mode", 1);
}
BENCHMARK(BM_PhaserEGTick);

void BM_FlangerEGTick(benchmark::State& state)
{
    Tick(state, EffectFlanger::kType, "Left Delay Bottom", "Sweep Mode", 1);
}
BENCHMARK(BM_FlangerEGTick);

BENCHMARK_MAIN();
