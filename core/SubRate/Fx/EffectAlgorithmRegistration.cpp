#include "SubRate/Fx/EffectAlgorithm.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "SubRate/Fx/EffectCommon.pb.h"

namespace Quorvane
{
namespace
{
using Law = EffectBase::WetDryLaw;

// The field of a message holding its EffectCommon, or null.
const google::protobuf::FieldDescriptor* FindCommonField(const google::protobuf::Descriptor* descriptor)
{
    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const google::protobuf::FieldDescriptor* field = descriptor->field(i);
        if (field->type() == google::protobuf::FieldDescriptor::TYPE_MESSAGE && !field->is_repeated() &&
            field->message_type()->name() == "EffectCommon")
            return field;
    }
    return nullptr;
}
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
const int EffectAlgorithmRegistration::kNumRows = static_cast<int>(std::size(kRows));
const EffectAlgorithmRow EffectAlgorithmRegistration::kBypassRow = {0, {0, 0}, 8, Law::Bypass, false};

bool EffectAlgorithmRegistration::RegisterAll()
{
    EffectAlgorithmManager& manager = EffectAlgorithmManager::GetInstance();
    bool all = true;
    for (const EffectAlgorithmRow& row : kRows)
    {
        auto* algorithm = new EffectAlgorithm<PlaceholderEffect>(row);
        if (!manager.RegisterNewEffectAlgorithm(algorithm, row.internalOnly))
        {
            delete algorithm;
            all = false;
        }
    }
    return all;
}

PlaceholderEffect::PlaceholderEffect(const EffectSlotConfiguration& configuration,
                                     const EffectAlgorithm<PlaceholderEffect>& algorithm)
    : EffectBase(configuration, WetDryUnipolar, 100, FeatureAll), mAlgorithm(algorithm)
{
}

bool PlaceholderEffect::StoreEffectMessage(google::protobuf::Message& message) const
{
    const google::protobuf::FieldDescriptor* field = FindCommonField(message.GetDescriptor());
    if (field == nullptr)
        return false;
    auto* common = dynamic_cast<TavuProtocolMessage::EffectCommon*>(
        message.GetReflection()->MutableMessage(&message, field));
    if (common == nullptr)
        return false;
    StoreCommon(*common);
    return true;
}

bool PlaceholderEffect::RecallEffectMessage(const google::protobuf::Message& message)
{
    const google::protobuf::FieldDescriptor* field = FindCommonField(message.GetDescriptor());
    if (field == nullptr)
        return false;
    const auto* common = dynamic_cast<const TavuProtocolMessage::EffectCommon*>(
        &message.GetReflection()->GetMessage(message, field));
    if (common == nullptr)
        return false;
    RecallCommon(*common);
    return true;
}

} // namespace Quorvane
