/*
 * Builds the catalogue of effects at start-up and supplies the placeholder effect for types that
 * have no effect class. One table gives each type its cost, block size, wet/dry law and
 * internal-only flag, and a second maps types to factories. RegisterAll walks the first table in
 * order, looks each type up in the second and hands the resulting algorithm to the shared
 * registry, so the order of the first table fixes the registry indexes. A type without a factory
 * still gets an algorithm, and its effect stores and recalls the common effect settings through
 * protobuf reflection.
 */
#include "SubRate/Fx/EffectAlgorithm.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdio>

#include "SubRate/Fx/AnalogRecord/EffectAnalogRecord.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"
#include "SubRate/Fx/AutoPanDelay/EffectAutoPanDelay.h"
#include "SubRate/Fx/AutoReverse/EffectAutoReverse.h"
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/BiPhaseModulation/EffectBiPhaseModulation.h"
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"
#include "SubRate/Fx/ChannelMixer/EffectChannelMixer.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/Decimator/EffectDecimator.h"
#include "SubRate/Fx/Detune/EffectDetune.h"
#include "SubRate/Fx/Doppler/EffectDoppler.h"
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"
#include "SubRate/Fx/DumarelEnsemble/EffectDumarelEnsemble.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/DynamicDelay/EffectDynamicDelay.h"
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Fx/EPChorus/EffectEPChorus.h"
#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Ensemble/EffectEnsemble.h"
#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"
#include "SubRate/Fx/Expander/EffectExpander.h"
#include "SubRate/Fx/Flanger/EffectFlanger.h"
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/GrainShifter/EffectGrainShifter.h"
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/JexWah/EffectJexWah.h"
#include "SubRate/Fx/LCRDelay/EffectLCRDelay.h"
#include "SubRate/Fx/Limiter/EffectLimiter.h"
#include "SubRate/Fx/Looper/EffectLooper.h"
#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"
#include "SubRate/Fx/ModulationDelay/EffectModulationDelay.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"
#include "SubRate/Fx/MultibandModDelay/EffectMultibandModDelay.h"
#include "SubRate/Fx/MultitapChorusDelay/EffectMultitapChorusDelay.h"
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"
#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"
#include "SubRate/Fx/Nuvel/EffectNuvel.h"
#include "SubRate/Fx/OrangeBlackPhase/EffectOrangeBlackPhase.h"
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/Phaser/EffectPhaser.h"
#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"
#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"
#include "SubRate/Fx/PitchShiftMod/EffectPitchShiftMod.h"
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"
#include "SubRate/Fx/Quiln/EffectQuiln.h"
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"
#include "SubRate/Fx/Resonator/EffectResonator.h"
#include "SubRate/Fx/Reverb/EffectReverb.h"
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"
#include "SubRate/Fx/RingModulator/EffectRingModulator.h"
#include "SubRate/Fx/RotarySpeaker/EffectRotarySpeaker.h"
#include "SubRate/Fx/Scratch/EffectScratch.h"
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"
#include "SubRate/Fx/SmallPhase/EffectSmallPhase.h"
#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"
#include "SubRate/Fx/TW3VibratoChorus/EffectTW3VibratoChorus.h"
#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/Tremolo/EffectTremolo.h"
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"
#include "SubRate/Fx/ValveDrive/EffectValveDrive.h"
#include "SubRate/Fx/Vibrato/EffectVibrato.h"
#include "SubRate/Fx/VintageChorus/EffectVintageChorus.h"
#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"
#include "SubRate/Fx/VintageFlanger/EffectVintageFlanger.h"
#include "SubRate/Fx/Vocoder/EffectVocoder.h"
#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"

namespace Quorvane
{
namespace
{
using Law = EffectBase::WetDryLaw;

} // namespace

// {type, cost {audio rate, sub rate}, block size, wet/dry law, internal only},
// in start-up order: the index of a row is its position plus one.
const EffectAlgorithmRow EffectAlgorithmRegistration::kRows[] = {
    {3, {17000, 6000}, 76, Law::Linear, false},            // EffectAlgorithmAnalogRecord
    {4, {19000, 3400}, 100, Law::ConstantPower, false},    // EffectAlgorithmAutoFadeModulation
    {5, {5000, 3500}, 56, Law::Linear, false},             // EffectAlgorithmAutoPan
    {6, {18000, 6000}, 80, Law::ConstantPower, false},     // EffectAlgorithmAutoPanDelay
    {7, {16000, 6000}, 68, Law::ConstantPower, false},     // EffectAlgorithmAutoReverse
    {8, {40000, 12000}, 240, Law::Linear, false},          // EffectAlgorithmBassAmp
    {9, {17000, 10000}, 108, Law::ConstantPower, false},   // EffectAlgorithmBiPhaseModulation
    {10, {19000, 10000}, 36, Law::ConstantPower, false},   // EffectAlgorithmBlackChorus
    {11, {3200, 8000}, 24, Law::Linear, false},            // EffectAlgorithmBlackPhase
    {12, {3000, 6000}, 24, Law::Linear, false},            // EffectAlgorithmChannelMixer
    {13, {15000, 10000}, 96, Law::ConstantPower, false},   // EffectAlgorithmChorus
    {14, {52000, 12000}, 108, Law::Linear, false},         // EffectAlgorithmCompressor
    {15, {12000, 4000}, 28, Law::Linear, false},           // EffectAlgorithmTW3VibratoChorus
    {16, {16000, 5000}, 68, Law::ConstantPower, false},    // EffectAlgorithmDecimator
    {17, {19000, 5000}, 32, Law::ConstantPower, false},    // EffectAlgorithmDetune
    {18, {15000, 7000}, 72, Law::Linear, false},           // EffectAlgorithmDoppler
    {19, {21000, 6000}, 108, Law::ConstantPower, false},   // EffectAlgorithmDualChorus
    {20, {20000, 10000}, 120, Law::ConstantPower, false},  // EffectAlgorithmDualPhaser
    {21, {13000, 10000}, 84, Law::Linear, false},          // EffectAlgorithmDynaCompressor
    {22, {28000, 10000}, 92, Law::ConstantPower, false},   // EffectAlgorithmDynamicDelay
    {23, {108000, 15000}, 192, Law::ConstantPower, false}, // EffectAlgorithmEarlyReflections
    {24, {23000, 10000}, 48, Law::ConstantPower, false},   // EffectAlgorithmEnsemble
    {25, {40000, 10000}, 24, Law::Linear, false},          // EffectAlgorithmEPAmpCabinet
    {26, {10000, 10000}, 16, Law::ConstantPower, false},   // EffectAlgorithmEPChorus
    {27, {21000, 10000}, 64, Law::Linear, false},          // EffectAlgorithmExciterEnhancer
    {28, {41000, 8000}, 108, Law::Linear, false},          // EffectAlgorithmExpander
    {29, {14000, 6000}, 140, Law::ConstantPower, false},   // EffectAlgorithmFlanger
    {30, {72000, 8000}, 164, Law::ConstantPower, false},   // EffectAlgorithmFrequencyShifter
    {31, {17000, 10000}, 120, Law::Linear, false},         // EffectAlgorithmGate
    {32, {14000, 8000}, 48, Law::Linear, false},           // EffectAlgorithmGrainShifter
    {33, {32000, 8000}, 180, Law::Linear, false},          // EffectAlgorithmGraphicEQ
    {34, {64000, 10000}, 204, Law::Linear, false},         // EffectAlgorithmGuitarAmp
    {35, {20000, 10000}, 84, Law::Linear, false},          // EffectAlgorithmHarmonicChorus
    {36, {20000, 10000}, 120, Law::Linear, false},         // EffectAlgorithmIsolator
    {37, {90000, 12000}, 292, Law::ConstantPower, false},  // EffectAlgorithmQuiln
    {38, {15000, 10000}, 56, Law::ConstantPower, false},   // EffectAlgorithmLCRDelay
    {39, {7500, 12000}, 104, Law::Linear, false},          // EffectAlgorithmLimiter
    {40, {27000, 10000}, 40, Law::ConstantPower, false},   // EffectAlgorithmLooper
    {41, {26000, 10000}, 28, Law::Linear, false},          // EffectAlgorithmMasteringLimiter
    {42, {54000, 10000}, 84, Law::Linear, false},          // EffectAlgorithmMicModelPreAmp
    {43, {18000, 10000}, 108, Law::ConstantPower, false},  // EffectAlgorithmModulationDelay
    {44, {105000, 15000}, 144, Law::Linear, false},        // EffectAlgorithmMultibandCompressor
    {45, {36000, 8000}, 52, Law::Linear, false},           // EffectAlgorithmMultibandLimiter
    {46, {78000, 10000}, 252, Law::ConstantPower, false},  // EffectAlgorithmMultibandModDelay
    {47, {18000, 8000}, 128, Law::Linear, false},          // EffectAlgorithmMultiModeFilter
    {48, {30000, 8000}, 212, Law::ConstantPower, false},   // EffectAlgorithmMultitapChorusDelay
    {49, {30000, 10000}, 64, Law::ConstantPower, false},   // EffectAlgorithmMultitapDelay
    {50, {9000, 10000}, 56, Law::Linear, false},           // EffectAlgorithmNoiseReduction
    {51, {4000, 10000}, 24, Law::Linear, false},           // EffectAlgorithmOrangePhase
    {52, {110000, 15000}, 160, Law::ConstantPower, false}, // EffectAlgorithmNuvel
    {53, {27000, 10000}, 216, Law::Linear, false},         // EffectAlgorithmOverdriveWah
    {54, {10000, 10000}, 108, Law::Linear, false},         // EffectAlgorithmParametricEQ
    {55, {18000, 10000}, 144, Law::ConstantPower, false},  // EffectAlgorithmPhaser
    {56, {17000, 8000}, 84, Law::ConstantPower, false},    // EffectAlgorithmPhaserTremolo
    {57, {67000, 10000}, 108, Law::ConstantPower, false},  // EffectAlgorithmPianoBodyDamper
    {58, {36000, 10000}, 56, Law::ConstantPower, false},   // EffectAlgorithmPitchShifter
    {59, {20000, 8000}, 84, Law::ConstantPower, false},    // EffectAlgorithmPitchShiftMod
    {60, {19000, 6000}, 40, Law::Linear, false},           // EffectAlgorithmDumarelEnsemble
    {61, {6000, 8000}, 28, Law::Linear, false},            // EffectAlgorithmRedCompressor
    {62, {21000, 12000}, 120, Law::ConstantPower, false},  // EffectAlgorithmResonator
    {63, {90000, 15000}, 108, Law::ConstantPower, false},  // EffectAlgorithmReverb
    {64, {26000, 15000}, 60, Law::ConstantPower, false},   // EffectAlgorithmReverseDelay
    {65, {7000, 10000}, 56, Law::ConstantPower, false},    // EffectAlgorithmRingModulator
    {66, {110000, 20000}, 92, Law::ConstantPower, false},  // EffectAlgorithmRotarySpeaker
    {67, {13000, 10000}, 64, Law::ConstantPower, false},   // EffectAlgorithmScratch
    {68, {20000, 10000}, 92, Law::ConstantPower, false},   // EffectAlgorithmSequenceDelay
    {69, {6500, 8000}, 16, Law::Linear, false},            // EffectAlgorithmSmallPhase
    {70, {91000, 12000}, 84, Law::ConstantPower, false},   // EffectAlgorithmSpringReverb
    {71, {16000, 10000}, 20, Law::Linear, false},          // EffectAlgorithmStereoBassCabinet
    {72, {12000, 12000}, 48, Law::ConstantPower, false},   // EffectAlgorithmStereoCrossDelay
    {73, {46000, 12000}, 40, Law::Linear, false},          // EffectAlgorithmStereoGuitarCabinet
    {74, {6500, 10000}, 48, Law::ConstantPower, false},    // EffectAlgorithmSubOscillator
    {75, {19000, 10000}, 160, Law::ConstantPower, false},  // EffectAlgorithmTalkingModulator
    {76, {18000, 10000}, 88, Law::ConstantPower, false},   // EffectAlgorithmTapeEcho
    {77, {16000, 12000}, 100, Law::Linear, false},         // EffectAlgorithmTremolo
    {78, {12000, 10000}, 84, Law::Linear, false},          // EffectAlgorithmTubePreAmp
    {80, {15000, 12000}, 72, Law::Linear, false},          // EffectAlgorithmVibrato
    {81, {8000, 8000}, 24, Law::ConstantPower, false},     // EffectAlgorithmVintageChorus
    {82, {13000, 8000}, 112, Law::Linear, false},          // EffectAlgorithmVintageCustomWah
    {83, {9000, 8000}, 32, Law::ConstantPower, false},     // EffectAlgorithmVintageFlanger
    {84, {66000, 10000}, 92, Law::Linear, false},          // EffectAlgorithmVocoder
    {85, {10000, 8000}, 32, Law::ConstantPower, false},    // EffectAlgorithmJexWah
    {86, {12000, 8000}, 92, Law::ConstantPower, false},    // EffectAlgorithmWahAutoWah
    {87, {26000, 8000}, 60, Law::Linear, false},           // EffectAlgorithmWaveShaper
    {79, {25000, 8000}, 188, Law::WetOnly, true},          // EffectAlgorithmValveDrive
};
// Taken from the array itself, so a new row is counted without a second edit; it has to stand
// below the table because std::size needs the complete array. With 85 rows the indexes run from 1
// to 85. Index and type are different numbers: type 3 is at index 1 and type 78 at 76, but type 80
// is at 77 and type 79, the last row, at 85. Add a new row at the end, because one put in the
// middle moves the index of every row after it.
const int EffectAlgorithmRegistration::kNumRows = static_cast<int>(std::size(kRows));
// Kept out of kRows, so RegisterAll does not register it. Put at the head of kRows it would take a
// position there and move every other row up by one index. It costs nothing at either rate, and
// its law makes the wet gain zero and the dry gain full, whatever the wet/dry parameter says. Its
// block size of 8 is also what EffectBase::PrepareHostedRecord gives a blank record.
const EffectAlgorithmRow EffectAlgorithmRegistration::kBypassRow = {0, {0, 0}, 8, Law::Bypass, false};

// One line per effect class, by type.
const EffectAlgorithmRegistration::EffectClass EffectAlgorithmRegistration::kClasses[] = {
    {EffectAnalogRecord::kType, &CreateEffectAlgorithm<EffectAnalogRecord>},
    {EffectAutoPan::kType, &CreateEffectAlgorithm<EffectAutoPan>},
    {EffectAutoPanDelay::kType, &CreateEffectAlgorithm<EffectAutoPanDelay>},
    {7, &CreateEffectAlgorithm<EffectAutoReverse>},
    {EffectBassAmp::kType, &CreateEffectAlgorithm<EffectBassAmp>},
    {EffectChannelMixer::kType, &CreateEffectAlgorithm<EffectChannelMixer>},
    {EffectChorus::kType, &CreateEffectAlgorithm<EffectChorus>},
    {EffectDualChorus::kType, &CreateEffectAlgorithm<EffectDualChorus>},
    {EffectBlackChorus::kType, &CreateEffectAlgorithm<EffectBlackChorus>},
    {EffectVintageChorus::kType, &CreateEffectAlgorithm<EffectVintageChorus>},
    {EffectHarmonicChorus::kType, &CreateEffectAlgorithm<EffectHarmonicChorus>},
    {EffectEPChorus::kType, &CreateEffectAlgorithm<EffectEPChorus>},
    {EffectDecimator::kType, &CreateEffectAlgorithm<EffectDecimator>},
    {EffectCompressor::kType, &CreateEffectAlgorithm<EffectCompressor>},
    {EffectExciterEnhancer::kType, &CreateEffectAlgorithm<EffectExciterEnhancer>},
    {EffectExpander::kType, &CreateEffectAlgorithm<EffectExpander>},
    {EffectGate::kType, &CreateEffectAlgorithm<EffectGate>},
    {EffectLimiter::kType, &CreateEffectAlgorithm<EffectLimiter>},
    {EffectMasteringLimiter::kType, &CreateEffectAlgorithm<EffectMasteringLimiter>},
    {EffectMultibandCompressor::kType, &CreateEffectAlgorithm<EffectMultibandCompressor>},
    {EffectMultibandLimiter::kType, &CreateEffectAlgorithm<EffectMultibandLimiter>},
    {EffectNoiseReduction::kType, &CreateEffectAlgorithm<EffectNoiseReduction>},
    {EffectDynaCompressor::kType, &CreateEffectAlgorithm<EffectDynaCompressor>},
    {EffectRedCompressor::kType, &CreateEffectAlgorithm<EffectRedCompressor>},
    {EffectDynamicDelay::kType, &CreateEffectAlgorithm<EffectDynamicDelay>},
    {EffectEPAmpCabinet::kType, &CreateEffectAlgorithm<EffectEPAmpCabinet>},
    {EffectLCRDelay::kType, &CreateEffectAlgorithm<EffectLCRDelay>},
    {EffectLooper::kType, &CreateEffectAlgorithm<EffectLooper>},
    {EffectMicModelPreAmp::kType, &CreateEffectAlgorithm<EffectMicModelPreAmp>},
    {EffectModulationDelay::kType, &CreateEffectAlgorithm<EffectModulationDelay>},
    {EffectMultibandModDelay::kType, &CreateEffectAlgorithm<EffectMultibandModDelay>},
    {EffectMultitapChorusDelay::kType, &CreateEffectAlgorithm<EffectMultitapChorusDelay>},
    {EffectNuvel::kType, &CreateEffectAlgorithm<EffectNuvel>},
    {EffectMultitapDelay::kType, &CreateEffectAlgorithm<EffectMultitapDelay>},
    {EffectReverseDelay::kType, &CreateEffectAlgorithm<EffectReverseDelay>},
    {EffectSequenceDelay::kType, &CreateEffectAlgorithm<EffectSequenceDelay>},
    {EffectStereoCrossDelay::kType, &CreateEffectAlgorithm<EffectStereoCrossDelay>},
    {EffectTapeEcho::kType, &CreateEffectAlgorithm<EffectTapeEcho>},
    {EffectGraphicEQ::kType, &CreateEffectAlgorithm<EffectGraphicEQ>},
    {EffectGuitarAmp::kType, &CreateEffectAlgorithm<EffectGuitarAmp>},
    {EffectStereoGuitarCabinet::kType, &CreateEffectAlgorithm<EffectStereoGuitarCabinet>},
    {EffectStereoBassCabinet::kType, &CreateEffectAlgorithm<EffectStereoBassCabinet>},
    {EffectIsolator::kType, &CreateEffectAlgorithm<EffectIsolator>},
    {EffectMultiModeFilter::kType, &CreateEffectAlgorithm<EffectMultiModeFilter>},
    {EffectJexWah::kType, &CreateEffectAlgorithm<EffectJexWah>},
    {EffectWahAutoWah::kType, &CreateEffectAlgorithm<EffectWahAutoWah>},
    {EffectVintageCustomWah::kType, &CreateEffectAlgorithm<EffectVintageCustomWah>},
    {EffectTalkingModulator::kType, &CreateEffectAlgorithm<EffectTalkingModulator>},
    {EffectOverdriveWah::kType, &CreateEffectAlgorithm<EffectOverdriveWah>},
    {EffectParametricEQ::kType, &CreateEffectAlgorithm<EffectParametricEQ>},
    {EffectPianoBodyDamper::kType, &CreateEffectAlgorithm<EffectPianoBodyDamper>},
    {EffectQuiln::kType, &CreateEffectAlgorithm<EffectQuiln>},
    {EffectResonator::kType, &CreateEffectAlgorithm<EffectResonator>},
    {EffectReverb::kType, &CreateEffectAlgorithm<EffectReverb>},
    {EffectSpringReverb::kType, &CreateEffectAlgorithm<EffectSpringReverb>},
    {EffectEarlyReflections::kType, &CreateEffectAlgorithm<EffectEarlyReflections>},
    {EffectTremolo::kType, &CreateEffectAlgorithm<EffectTremolo>},
    {EffectTubePreAmp::kType, &CreateEffectAlgorithm<EffectTubePreAmp>},
    {EffectValveDrive::kType, &CreateEffectAlgorithm<EffectValveDrive>},
    {EffectWaveShaper::kType, &CreateEffectAlgorithm<EffectWaveShaper>},
    {EffectSmallPhase::kType, &CreateEffectAlgorithm<EffectSmallPhase>},
    {EffectOrangeBlackPhase::kOrangeType, &CreateEffectAlgorithm<EffectOrangeBlackPhase>},
    {EffectOrangeBlackPhase::kBlackType, &CreateEffectAlgorithm<EffectOrangeBlackPhase>},
    {EffectDualPhaser::kType, &CreateEffectAlgorithm<EffectDualPhaser>},
    {EffectBiPhaseModulation::kType, &CreateEffectAlgorithm<EffectBiPhaseModulation>},
    {EffectPhaserTremolo::kType, &CreateEffectAlgorithm<EffectPhaserTremolo>},
    {EffectEnsemble::kType, &CreateEffectAlgorithm<EffectEnsemble>},
    {EffectDumarelEnsemble::kType, &CreateEffectAlgorithm<EffectDumarelEnsemble>},
    {EffectDetune::kType, &CreateEffectAlgorithm<EffectDetune>},
    {EffectAutoFadeModulation::kType, &CreateEffectAlgorithm<EffectAutoFadeModulation>},
    {EffectVibrato::kType, &CreateEffectAlgorithm<EffectVibrato>},
    {EffectPitchShifter::kType, &CreateEffectAlgorithm<EffectPitchShifter>},
    {EffectPitchShiftMod::kType, &CreateEffectAlgorithm<EffectPitchShiftMod>},
    {EffectFrequencyShifter::kType, &CreateEffectAlgorithm<EffectFrequencyShifter>},
    {EffectRingModulator::kType, &CreateEffectAlgorithm<EffectRingModulator>},
    {EffectSubOscillator::kType, &CreateEffectAlgorithm<EffectSubOscillator>},
    // The sweep and trigger effects.
    {EffectPhaser::kType, &CreateEffectAlgorithm<EffectPhaser>},
    {EffectFlanger::kType, &CreateEffectAlgorithm<EffectFlanger>},
    {EffectVintageFlanger::kType, &CreateEffectAlgorithm<EffectVintageFlanger>},
    {EffectDoppler::kType, &CreateEffectAlgorithm<EffectDoppler>},
    {EffectGrainShifter::kType, &CreateEffectAlgorithm<EffectGrainShifter>},
    {EffectScratch::kType, &CreateEffectAlgorithm<EffectScratch>},
    // The effects built on the organ's components and the vocoder.
    {EffectRotarySpeaker::kType, &CreateEffectAlgorithm<EffectRotarySpeaker>},
    {EffectTW3VibratoChorus::kType, &CreateEffectAlgorithm<EffectTW3VibratoChorus>},
    {EffectVocoder::kType, &CreateEffectAlgorithm<EffectVocoder>},
};
// Counts table lines, not classes: EffectOrangeBlackPhase stands in the table twice, once for each
// of its two types. A type in kRows that has no line here does not stop the build; it shows up
// only when RegisterAll runs, as a message and a placeholder.
const int EffectAlgorithmRegistration::kNumClasses = static_cast<int>(std::size(kClasses));

// Turns a type into the function that makes its algorithm. The result depends only on kClasses, so
// it can be asked before anything is registered. One factory may be returned for more than one
// type, which is why the caller passes it the row: the row tells the algorithm which type it is
// made for.
EffectAlgorithmFactory EffectAlgorithmRegistration::FindFactory(EffectAlgorithmType type)
{
    // A plain search from the top is enough, since RegisterAll asks once per row, at most 85 times
    // 85 or 7225 comparisons in one pass. The lines of kClasses may therefore stand in any order,
    // unlike those of kRows. If two lines had the same type, the first would win and the second
    // would never be reached.
    for (const EffectClass& entry : kClasses)
        if (entry.type == type)
            return entry.factory;
    // Null means that no class claims the type. It is an expected answer and not an error here,
    // but the caller has to test it before calling through it.
    return nullptr;
}

// Registers every row of kRows in table order and returns true only if each type had an effect
// class and was accepted by the registry. False does not mean that nothing was registered: the
// loop goes on after a failure, so the other rows are still there. A second call adds nothing,
// because the registry refuses types it already holds; each new algorithm is deleted again and the
// result is false.
bool EffectAlgorithmRegistration::RegisterAll()
{
    EffectAlgorithmManager& manager = EffectAlgorithmManager::GetInstance();
    // Starts true and is only ever lowered, so one failure early in the table is still reported
    // after later rows succeed. If one row of the 85 had no class and the registry took them all,
    // 85 algorithms would be registered, one of them a placeholder, and the result would be false.
    bool all = true;
    // The loop must follow the table from top to bottom, because the registry numbers algorithms
    // as they arrive. Each type may stand in kRows only once: a refused row takes no number, so
    // the rows after it would each end up one index lower than their position says.
    for (const EffectAlgorithmRow& row : kRows)
    {
        // Looked up by type and not by position, since the two tables are ordered differently:
        // type 4 is the second row of kRows, while its class stands far down in kClasses.
        const EffectAlgorithmFactory factory = FindFactory(row.type);
        // The row keeps its index either way: stored sounds name effects by it.
        EffectAlgorithmBase* algorithm =
            factory != nullptr ? factory(row) : new EffectAlgorithm<PlaceholderEffect>(row);
        // Tested apart from the registration below, because the two failures are independent. A
        // missing class leaves a usable entry in the registry, while a refused registration leaves
        // none.
        if (factory == nullptr)
        {
            // Goes to stderr once for each row concerned, so that a forgotten line in kClasses can
            // be traced to its type. The cast makes the argument match %u whatever integer or enum
            // type the row uses.
            std::fprintf(stderr, "Effect type %u has no effect class: it is registered as a placeholder\n",
                         static_cast<unsigned>(row.type));
            // Reported as a failure even though the row goes on to be registered, so that the
            // caller can tell a complete catalogue from one with placeholders in it.
            all = false;
        }
        // On success the registry has the pointer, and it must not be deleted or used up here. On
        // refusal, for a type already present or a full table, the registry keeps nothing and the
        // algorithm still belongs to this function.
        if (!manager.RegisterNewEffectAlgorithm(algorithm, row.internalOnly))
        {
            // Without this the refused algorithm would leak, as no one else holds it. Deleting
            // through the base pointer is correct because EffectAlgorithmBase has a virtual
            // destructor.
            delete algorithm;
            // No message is printed for this case, so the return value is the only sign of it.
            all = false;
        }
    }
    // The caller learns only that something went wrong, not which row; for a missing class the
    // type is in the stderr message.
    return all;
}

// Sets the effect up through the EffectBase constructor alone: a unipolar wet/dry parameter that
// starts at 100, with the features FeatureAll asks for. It registers no parameter of its own, so a
// sound that uses a type without a class still has its common settings to show, change and store,
// but no place for settings specific to that effect.
PlaceholderEffect::PlaceholderEffect(const EffectSlotConfiguration& configuration,
                                     const EffectAlgorithm<PlaceholderEffect>& algorithm)
    : EffectBase(configuration, WetDryUnipolar, 100, FeatureAll), mAlgorithm(algorithm)
{
}

// Writes the common settings into whatever message the caller has for this effect. A placeholder
// can serve any type, so the message class is not known here and the common part has to be found
// at run time through descriptor and reflection. Returns false if the message has no such part or
// if that part is of another class.
bool PlaceholderEffect::StoreEffectMessage(google::protobuf::Message& message) const
{
    // The descriptor comes from the message's run-time type, so the search works on the actual
    // effect message although the parameter is only the protobuf base class.
    const google::protobuf::FieldDescriptor* field =
        EffectStorageUtil::FindEffectCommonField(message.GetDescriptor());
    // Has to come before any use of reflection, which needs a real field of this very message
    // type. At this point the message is still untouched.
    if (field == nullptr)
        return false;
    // MutableMessage creates the sub-message if it is not there yet, so the field counts as
    // present from here on, even if no setting is then written to it. The message keeps ownership
    // of the result, which must not be deleted.
    auto* common = dynamic_cast<TavuProtocolMessage::EffectCommon*>(
        message.GetReflection()->MutableMessage(&message, field));
    // The cast fails if the field holds some other message class. It also fails for a message
    // built at run time with DynamicMessage, whose sub-messages are not of the generated class
    // even when their fields are the same.
    if (common == nullptr)
        return false;
    // The same routine in EffectBase that any effect can use for this part, so a placeholder
    // writes the enable and wet/dry settings in the common form, and they can be read back by the
    // real class of that type.
    StoreCommon(*common);
    // True says that the common part was handed over. Any settings specific to the effect are left
    // in the message as they were.
    return true;
}

// The counterpart of StoreEffectMessage, with the same search and the same two reasons for
// returning false. In both of those cases the parameters keep the values they had, since nothing
// is applied until the common part has been found and its class checked.
bool PlaceholderEffect::RecallEffectMessage(const google::protobuf::Message& message)
{
    // Uses the same search as storing does, so both directions agree on which field holds the
    // common settings.
    const google::protobuf::FieldDescriptor* field =
        EffectStorageUtil::FindEffectCommonField(message.GetDescriptor());
    // A message without a common part is turned down as a whole, not treated as one with default
    // settings.
    if (field == nullptr)
        return false;
    // For a field that was never set, GetMessage returns the default instance and not null, so an
    // absent common part still gets through and is recalled with its default contents. Taking the
    // address lets a wrong class show up as a null pointer; a cast of the reference would throw
    // std::bad_cast instead.
    const auto* common = dynamic_cast<const TavuProtocolMessage::EffectCommon*>(
        &message.GetReflection()->GetMessage(message, field));
    // Only a class mismatch leads here, as the address of a reference is not null before the cast.
    if (common == nullptr)
        return false;
    // The pointer refers to data inside the message, so it is used at once and not kept after the
    // call.
    RecallCommon(*common);
    return true;
}

} // namespace Quorvane
