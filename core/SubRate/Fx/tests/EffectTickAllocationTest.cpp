/*
 * Runs each listed effect on its own test host for a number of sub-rate ticks and requires the
 * heap call count to stay at zero. A table row pairs an effect type with a parameter, which gets a
 * modulation route from the host's source so that modulated values are ticked too. The first test
 * leaves ticking and counting to a shared helper. The second drives the effect itself, because it
 * also feeds a status block and a moving source, and it starts counting only after the setup and
 * one first tick.
 */
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/BiPhaseModulation/EffectBiPhaseModulation.h"
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"
#include "SubRate/Fx/ChannelMixer/EffectChannelMixer.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/Decimator/EffectDecimator.h"
#include "SubRate/Fx/Detune/EffectDetune.h"
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"
#include "SubRate/Fx/DumarelEnsemble/EffectDumarelEnsemble.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Fx/EPChorus/EffectEPChorus.h"
#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"
#include "SubRate/Fx/Ensemble/EffectEnsemble.h"
#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"
#include "SubRate/Fx/Expander/EffectExpander.h"
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"
#include "SubRate/Fx/JexWah/EffectJexWah.h"
#include "SubRate/Fx/Limiter/EffectLimiter.h"
#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"
#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"
#include "SubRate/Fx/Nuvel/EffectNuvel.h"
#include "SubRate/Fx/OrangeBlackPhase/EffectOrangeBlackPhase.h"
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"
#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"
#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"
#include "SubRate/Fx/PitchShiftMod/EffectPitchShiftMod.h"
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"
#include "SubRate/Fx/Quiln/EffectQuiln.h"
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"
#include "SubRate/Fx/Resonator/EffectResonator.h"
#include "SubRate/Fx/Reverb/EffectReverb.h"
#include "SubRate/Fx/RingModulator/EffectRingModulator.h"
#include "SubRate/Fx/SmallPhase/EffectSmallPhase.h"
#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"
#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"
#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"
#include "SubRate/Fx/Tremolo/EffectTremolo.h"
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"
#include "SubRate/Fx/Vibrato/EffectVibrato.h"
#include "SubRate/Fx/VintageChorus/EffectVintageChorus.h"
#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"
#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectTickAllocationTestImpl
{
using EffectTest::EffectHost;

TEST(EffectTickAllocationTest, TicksOfTheModulationEffectsMakeNoHeapCall)
{
    struct Case
    {
        // The type both builds the host and labels a failure. The orange and black phase share one
        // class but are two types, so they take two rows.
        EffectAlgorithmType type;
        // Path of the parameter to modulate, with | between a child and what lies inside it, as in
        // Tube 2|Gain. Null means no route, which only type 0 uses.
        const char* routed;
    } const cases[] = {
        {0, nullptr},
        {EffectChorus::kType, "Delay L"},
        {EffectDualChorus::kType, "Chorus 2 Output Level"},
        {EffectBlackChorus::kType, "Effect Mode"},
        {EffectVintageChorus::kType, "Manual"},
        {EffectHarmonicChorus::kType, "Feedback"},
        {EffectEPChorus::kType, "Depth"},
        {EffectTremolo::kType, "LFO Envelope Amount"},
        {EffectAutoPan::kType, "Depth"},
        {EffectTubePreAmp::kType, "Tube 2|Gain"},
        {EffectWaveShaper::kType, "Post HEQ Gain"},
        {EffectMicModelPreAmp::kType, "Tube Bias"},
        {EffectResonator::kType, "Voice 1 Pitch"},
        {EffectAnalogRecord::kType, "Pre EQ Frequency"},
        {EffectDecimator::kType, "Sampling Freq"},
        {EffectEPAmpCabinet::kType, "Drive"},
        {EffectExciterEnhancer::kType, "Emphasis Frequency"},
        {EffectVintageCustomWah::kType, "Manual"},
        {EffectWahAutoWah::kType, "Manual"},
        {EffectJexWah::kType, "Manual"},
        {EffectOverdriveWah::kType, "Sweep Manual"},
        {EffectTalkingModulator::kType, "Voice Top"},
        {EffectChannelMixer::kType, "Left Channel|Input Trim"},
        {EffectReverb::kType, "Reverb Time"},
        {EffectSpringReverb::kType, "Damping"},
        {EffectEarlyReflections::kType, "ER Time"},
        {EffectPianoBodyDamper::kType, "Tune"},
        {EffectNuvel::kType, "Pre EQ 1|Frequency"},
        {EffectQuiln::kType, "Late Reverberation|Filter Params|Low Frequency"},
        {EffectSmallPhase::kType, "Speed"},
        {EffectOrangeBlackPhase::kOrangeType, "Resonance"},
        {EffectOrangeBlackPhase::kBlackType, "Manual"},
        {EffectDualPhaser::kType, "Phaser 1 Output Level"},
        {EffectBiPhaseModulation::kType, "Delay L"},
        {EffectPhaserTremolo::kType, "Tremolo Phase Offset"},
        {EffectEnsemble::kType, "LFO Shimmer"},
        {EffectDumarelEnsemble::kType, "Depth"},
        {EffectDetune::kType, "Pitch Shift"},
        {EffectAutoFadeModulation::kType, "Wet/Dry AutoFade Depth"},
        {EffectVibrato::kType, "AutoFade Depth"},
        {EffectPitchShifter::kType, "Pitch Shift"},
        {EffectPitchShiftMod::kType, "Pan"},
        {EffectFrequencyShifter::kType, "HPF Cutoff Frequency"},
        {EffectRingModulator::kType, "Note Offset"},
        {EffectSubOscillator::kType, "Note Interval"},
    };
    for (const Case& c : cases)
    {
        EffectHost host(c.type);
        if (c.routed != nullptr)
        {
            ModulationTest::AddRoute(host.Child(c.routed), EffectHost::kSource, 50);
            // Only effects that have a child called LFO are switched to tempo sync, hence the
            // lookup before the Set. Being inside the routed branch, this is skipped for type 0 as
            // well.
            if (host.effect->GetMutableChildObject("LFO") != nullptr)
                host.Set("LFO|Tempo Sync", 1);
        }
        host.source->value = 8000;
        EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0) << "type " << c.type;
    }
}
TEST(EffectTickAllocationTest, TicksOfTheDynamicsEffectsMakeNoHeapCall)
{
    struct Case
    {
        EffectAlgorithmType type;
        // Every row needs a name here: unlike the first test, the loop adds the route without
        // testing for null.
        const char* routed;
    } const cases[] = {
        {EffectCompressor::kType, "Threshold"},        {EffectExpander::kType, "EQ Frequency"},
        {EffectGate::kType, "Side-Chain EQ Gain"},     {EffectLimiter::kType, "Side-Chain EQ Frequency"},
        {EffectMasteringLimiter::kType, "Release"},    {EffectMultibandCompressor::kType, "Band 2|Attack"},
        {EffectMultibandLimiter::kType, "LowOffset"},  {EffectNoiseReduction::kType, "Threshold"},
        {EffectDynaCompressor::kType, "High EQ Gain"}, {EffectRedCompressor::kType, "Attack"},
    };
    for (const Case& c : cases)
    {
        EffectHost host(c.type);
        ModulationTest::AddRoute(host.Child(c.routed), EffectHost::kSource, 50);
        // The gate also has a modulation source of its own, set here to the host's source so that
        // the moving value below drives it besides the routed parameter. The cast rests on the
        // type test in the same condition. The compressor and the expander are ticked with their
        // EQ switched on instead.
        if (c.type == EffectGate::kType)
            static_cast<EffectGate&>(*host.effect)
                .GetModulationSource()
                .SetValue(ParameterValue(static_cast<int32_t>(EffectHost::kSource)),
                          Object::ChangeTypeInternal, false);
        else if (c.type == EffectCompressor::kType || c.type == EffectExpander::kType)
            host.Set("EQ On/Off", 1);
        EffectSlotAudioRateStatus status{};
        host.source->value = 8000;
        // This tick is outside the counted stretch, and the lines after it read the record as the
        // tick left it. Copying the index and the activation counter any earlier could pair the
        // status with values the record no longer holds.
        host.Tick();
        status.algorithmIndex = host.record.algorithmIndex;
        status.activationCounter = host.record.activationCounter;
        status.valid = 1;
        Testing::StartCountingHeapCalls();
        // The source climbs in steps of 320 from 0 to 15680 (49 * 320) and drops back to 0 every
        // 50 ticks, so 200 ticks make four full ramps.
        for (int tick = 0; tick < 200; ++tick)
        {
            // The gate's source crosses one half back and forth.
            host.source->value = (tick % 50) * 320;
            status.algorithmStatus[2] = static_cast<uint8_t>(tick);
            // Even ticks hand over the status and odd ticks a null pointer, so calls with and
            // without a status are both counted. The status bytes handed over are therefore 0, 2,
            // 4 and so on up to 198.
            host.effect->ProcessSubRate(&host.data, &host.record, tick % 2 == 0 ? &status : nullptr, true);
        }
        // Counting ends as the arguments are evaluated, before gtest could build a failure
        // message, so the message's own allocations are not counted.
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0) << "type " << c.type;
    }
}
} // namespace EffectTickAllocationTestImpl
} // namespace Quorvane
