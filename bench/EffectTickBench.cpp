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

// One row a benchmark: the effect, the parameter the source modulates, and
// the mode parameter set first, with its value, where one is named.
struct TickCase
{
    const char* name;
    EffectAlgorithmType type;
    const char* routed;
    const char* tempoSync = nullptr;
    int tempoMode = 0;
};

const TickCase kTickCases[] = {
    {"BM_BypassTick", 0, nullptr},
    {"BM_ChorusTick", EffectChorus::kType, "Low EQ Gain"},
    // Both LFOs, the output matrix and the wrapped offset.
    {"BM_DualChorusTick", EffectDualChorus::kType, "Chorus 1 Output Level"},
    // The preset block, the split coefficient and the stereo LFO.
    {"BM_HarmonicChorusTick", EffectHarmonicChorus::kType, "High/Low Split Point"},
    {"BM_TremoloTick", EffectTremolo::kType, "Tremolo Depth"},
    // Both LFOs, the output matrix and the wrapped offset.
    {"BM_DualPhaserTick", EffectDualPhaser::kType, "Phaser 1 Output Level"},
    {"BM_PhaserTremoloTick", EffectPhaserTremolo::kType, "Tremolo Phase Offset"},
    // The fades on (the constructor's switches), their depths routed.
    {"BM_AutoFadeModulationTick", EffectAutoFadeModulation::kType, "Wet/Dry AutoFade Depth"},
    {"BM_VibratoTick", EffectVibrato::kType, "AutoFade Depth"},
    // A tangent and four filter sections every tick, the cutoff routed.
    {"BM_FrequencyShifterTick", EffectFrequencyShifter::kType, "HPF Cutoff Frequency"},
    // Two table interpolations and both tempo-synchronised delays.
    {"BM_PitchShifterTick", EffectPitchShifter::kType, "Pitch Shift", "Tempo Sync", 2},
    {"BM_AutoPanTick", EffectAutoPan::kType, "Depth"},
    {"BM_GraphicEQTick", EffectGraphicEQ::kType, "Band4 Gain"},
    // Only gains move: the bands' frequency terms stay cached.
    {"BM_ParametricEQTickGainsOnly", EffectParametricEQ::kType, "Band 2|Gain"},
    // The frequency moves every tick: the terms are computed each time.
    {"BM_ParametricEQTickFrequencyMoving", EffectParametricEQ::kType, "Band 2|Frequency"},
    {"BM_MultiModeFilterTick", EffectMultiModeFilter::kType, "Filter Frequency"},
    {"BM_IsolatorTick", EffectIsolator::kType, "Frequency Low-Mid"},
    {"BM_TubePreAmpTick", EffectTubePreAmp::kType, "Tube 1|Low Cut"},
    {"BM_WaveShaperTick", EffectWaveShaper::kType, "Post LEQ Gain"},
    {"BM_MicModelPreAmpTick", EffectMicModelPreAmp::kType, "Low Cut"},
    {"BM_ResonatorTick", EffectResonator::kType, "Voice 1 Pitch"},
    {"BM_AnalogRecordTick", EffectAnalogRecord::kType, "Pre EQ Frequency"},
    {"BM_DecimatorTick", EffectDecimator::kType, "Sampling Freq"},
    {"BM_EPAmpCabinetTick", EffectEPAmpCabinet::kType, "Drive"},
    // The bass amp on a shelf model and on its own tone stack (a moving bass
    // curve), the guitar amp with its EQ bands moving.
    {"BM_BassAmpTick", EffectBassAmp::kType, "Middle"},
    {"BM_BassAmpOwnToneStackTick", EffectBassAmp::kType, "Bass", "Amp Type",
     static_cast<int>(AmpType::UkMajor)},
    {"BM_GuitarAmpTick", EffectGuitarAmp::kType, "EQ Band 2|Frequency"},
    {"BM_StereoGuitarCabinetTick", EffectStereoGuitarCabinet::kType, "Air"},
    {"BM_StereoBassCabinetTick", EffectStereoBassCabinet::kType, "Cabinet Type"},
    {"BM_ExciterEnhancerTick", EffectExciterEnhancer::kType, "High EQ Gain"},
    {"BM_VintageCustomWahTick", EffectVintageCustomWah::kType, "Manual"},
    {"BM_WahAutoWahTick", EffectWahAutoWah::kType, "Manual"},
    {"BM_JexWahTick", EffectJexWah::kType, "Manual"},
    {"BM_OverdriveWahTick", EffectOverdriveWah::kType, "Sweep Manual"},
    {"BM_TalkingModulatorTick", EffectTalkingModulator::kType, "Manual Voice Control"},
    {"BM_ChannelMixerTick", EffectChannelMixer::kType, "Left Channel|Input Trim"},
    {"BM_CompressorTick", EffectCompressor::kType, "Threshold"},
    {"BM_GateTick", EffectGate::kType, "Side-Chain EQ Gain"},
    {"BM_ReverbTick", EffectReverb::kType, "Reverb Time"},
    {"BM_SpringReverbTick", EffectSpringReverb::kType, "Damping"},
    {"BM_EarlyReflectionsTick", EffectEarlyReflections::kType, "ER Time"},
    {"BM_PianoBodyDamperTick", EffectPianoBodyDamper::kType, "Tune"},
    {"BM_QuilnTick", EffectQuiln::kType, "Late Reverberation|Reverb Time"},
    // Only the tank moves: the pre-EQ and bass frequency terms stay cached.
    {"BM_NuvelTick", EffectNuvel::kType, "Reverb Time"},
    // The delays in their "BPM" mode: a note length and its indicator each tick.
    {"BM_TapeEchoTempoTick", EffectTapeEcho::kType, "Tap1 Times", "Tap1 Sync", 2},
    {"BM_MultitapDelayTempoTick", EffectMultitapDelay::kType, "Times Tap 1", "Tempo Sync", 2},
    {"BM_ReverseDelayTempoTick", EffectReverseDelay::kType, "Reverse Times", "Tempo Sync", 2},
    {"BM_SequenceDelayTempoTick", EffectSequenceDelay::kType, "Pan Beat 2", "Tempo Sync", 1},
    {"BM_StereoCrossDelayTempoTick", EffectStereoCrossDelay::kType, "Left Channel|Times", "Tempo Sync", 2},
    {"BM_LimiterTick", EffectLimiter::kType, "Side-Chain EQ Frequency"},
    {"BM_MasteringLimiterTick", EffectMasteringLimiter::kType, "Release"},
    {"BM_MultibandCompressorTick", EffectMultibandCompressor::kType, "Band 2|Attack"},
    {"BM_MultibandLimiterTick", EffectMultibandLimiter::kType, "Threshold"},
    // The threshold moves: the noise reduction's two powers of two each tick.
    {"BM_NoiseReductionTick", EffectNoiseReduction::kType, "Threshold"},
    {"BM_DynaCompressorTick", EffectDynaCompressor::kType, "Low EQ Gain"},
    {"BM_RedCompressorTick", EffectRedCompressor::kType, "Sensitivity"},
    // In "EG" mode: the positions, the clamp of the value and the gate.
    {"BM_PhaserEGTick", EffectPhaser::kType, "Left Manual Bottom", "Sweep Mode", 1},
    {"BM_FlangerEGTick", EffectFlanger::kType, "Left Delay Bottom", "Sweep Mode", 1},
};
} // namespace

int main(int argc, char** argv)
{
    for (const TickCase& tickCase : kTickCases)
        benchmark::RegisterBenchmark(
            tickCase.name, [tickCase](benchmark::State& state)
            { Tick(state, tickCase.type, tickCase.routed, tickCase.tempoSync, tickCase.tempoMode); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
