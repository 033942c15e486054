#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFadeModulation.h"
#include "SubRate/Fx/AutoPanDelay/EffectAutoPanDelay.h"
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"
#include "SubRate/Fx/BiPhaseModulation/EffectBiPhaseModulation.h"
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"
#include "SubRate/Fx/Detune/EffectDetune.h"
#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/DualPhaser/EffectDualPhaser.h"
#include "SubRate/Fx/DumarelEnsemble/EffectDumarelEnsemble.h"
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"
#include "SubRate/Fx/DynamicDelay/EffectDynamicDelay.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/EPAmpCabinet/EffectEPAmpCabinet.h"
#include "SubRate/Fx/EPChorus/EffectEPChorus.h"
#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Ensemble/EffectEnsemble.h"
#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"
#include "SubRate/Fx/JexWah/EffectJexWah.h"
#include "SubRate/Fx/LCRDelay/EffectLCRDelay.h"
#include "SubRate/Fx/Looper/EffectLooper.h"
#include "SubRate/Fx/MicModelPreAmp/EffectMicModelPreAmp.h"
#include "SubRate/Fx/ModulationDelay/EffectModulationDelay.h"
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"
#include "SubRate/Fx/MultibandModDelay/EffectMultibandModDelay.h"
#include "SubRate/Fx/MultitapChorusDelay/EffectMultitapChorusDelay.h"
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"
#include "SubRate/Fx/Nuvel/EffectNuvel.h"
#include "SubRate/Fx/OrangeBlackPhase/EffectOrangeBlackPhase.h"
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"
#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"
#include "SubRate/Fx/PitchShiftMod/EffectPitchShiftMod.h"
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"
#include "SubRate/Fx/Quiln/EffectQuiln.h"
#include "SubRate/Fx/Resonator/EffectResonator.h"
#include "SubRate/Fx/Reverb/EffectReverb.h"
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"
#include "SubRate/Fx/RingModulator/EffectRingModulator.h"
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"
#include "SubRate/Fx/SmallPhase/EffectSmallPhase.h"
#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"
#include "SubRate/Fx/StereoBassCabinet/EffectStereoBassCabinet.h"
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"
#include "SubRate/Fx/StereoGuitarCabinet/EffectStereoGuitarCabinet.h"
#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"
#include "SubRate/Fx/TalkingModulator/EffectTalkingModulator.h"
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/TubePreAmp/EffectTubePreAmp.h"
#include "SubRate/Fx/Vibrato/EffectVibrato.h"
#include "SubRate/Fx/VintageChorus/EffectVintageChorus.h"
#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"
#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"
#include "SubRate/Fx/WaveShaper/EffectWaveShaper.h"
// The sweep and trigger effects.
#include "SubRate/Fx/Doppler/EffectDoppler.h"
#include "SubRate/Fx/Flanger/EffectFlanger.h"
#include "SubRate/Fx/GrainShifter/EffectGrainShifter.h"
#include "SubRate/Fx/Phaser/EffectPhaser.h"
#include "SubRate/Fx/Scratch/EffectScratch.h"
#include "SubRate/Fx/VintageFlanger/EffectVintageFlanger.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include "../../../Engine/tests/TempPlatformRoot.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Quorvane
{
namespace DelayEffectsDspStandInTestImpl
{
namespace Control = Platform::DspLinkControl;

struct DelayEffectCase
{
    EffectAlgorithmType type;
    const char* folder; // its tests/golden/<folder>.txt
    const char* storedCase;
    const char* byteWords = "";     // words of which only the first byte is written
    const char* skippedWords = "";  // words not written, or echoing the DSP's status
    const char* label = "defaults"; // the golden step the slot holds without a clock
    // The earlier row whose stored slot this one recalls, its case moved to
    // this row's own (the two types of one message), or none.
    const char* recalledFrom = nullptr;
    // A trigger selector the slot points at a controller of its context,
    // which then crosses the threshold up and down: the golden steps
    // "trigger source above the threshold" and "... below ...".
    const char* trigger = nullptr;
};

const DelayEffectCase kDelayEffects[] = {
    {EffectAutoPanDelay::kType, "AutoPanDelay", "auto_pan_delay_effect"},
    {EffectDynamicDelay::kType, "DynamicDelay", "dynamic_delay_effect"},
    {EffectLCRDelay::kType, "LCRDelay", "lcr_delay_effect"},
    {EffectLooper::kType, "Looper", "looper_effect"},
    {EffectModulationDelay::kType, "ModulationDelay", "modulation_delay_effect", "52"},
    {EffectMultibandModDelay::kType, "MultibandModDelay", "multiband_mod_delay_effect"},
    {EffectMultitapChorusDelay::kType, "MultitapChorusDelay", "multitap_chorus_delay_effect"},
    {EffectResonator::kType, "Resonator", "resonator_effect"},
    {EffectTapeEcho::kType, "TapeEcho", "tape_echo_effect"},
    {EffectMultitapDelay::kType, "MultitapDelay", "multitap_delay_effect"},
    {EffectReverseDelay::kType, "ReverseDelay", "reverse_delay_effect", "16,52"},
    {EffectSequenceDelay::kType, "SequenceDelay", "sequence_delay_effect", "", "", "defaults, clock stopped"},
    {EffectStereoCrossDelay::kType, "StereoCrossDelay", "stereo_cross_delay_effect", "40"},
    // Not a delay, but read the same way.
    {EffectTubePreAmp::kType, "TubePreAmp", "tube_pre_amp_effect", "12,28"},
    {EffectWaveShaper::kType, "WaveShaper", "wave_shaper_effect", "24,40,56"},
    {EffectMicModelPreAmp::kType, "MicModelPreAmp", "mic_model_pre_amp_effect", "80"},
    {EffectParametricEQ::kType, "ParametricEQ", "parametric_4_band_eq_effect"},
    // Byte 8 is never written; 136 to 143 echo the DSP's band statuses.
    {EffectMultibandCompressor::kType, "MultibandCompressor", "multiband_compressor_effect", "", "8,136,140"},
    {EffectReverb::kType, "Reverb", "reverb_effect", "8,56,72"},
    {EffectSpringReverb::kType, "SpringReverb", "spring_reverb_effect"},
    {EffectEarlyReflections::kType, "EarlyReflections", "early_reflections_effect", "8,24,188"},
    {EffectPianoBodyDamper::kType, "PianoBodyDamper", "piano_body_damper_effect", "20"},
    {EffectEPAmpCabinet::kType, "EPAmpCabinet", "ep_amp_cabinet_effect", "20"},
    // Flag and index bytes: the bytes after them carry no meaning.
    {EffectBassAmp::kType, "BassAmp", "bass_amp_effect", "36,48,56,236"},
    {EffectGuitarAmp::kType, "GuitarAmp", "guitar_amp_effect", "8,44:2,200:2"},
    {EffectStereoGuitarCabinet::kType, "StereoGuitarCabinet", "stereo_guitar_cabinet_effect", "36"},
    {EffectStereoBassCabinet::kType, "StereoBassCabinet", "stereo_bass_cabinet_effect", "16"},
    {EffectExciterEnhancer::kType, "ExciterEnhancer", "exciter_enhancer_effect", "8,24"},
    {EffectWahAutoWah::kType, "WahAutoWah", "wah_auto_wah_effect"},
    // Bytes 8 to 10 are the type, mode and polarity; byte 11 is never written.
    {EffectJexWah::kType, "JexWah", "jex_wah_effect", "8:3"},
    {EffectVintageCustomWah::kType, "VintageCustomWah", "vintage_custom_wah_effect"},
    {EffectTalkingModulator::kType, "TalkingModulator", "talking_modulator_effect"},
    // Byte 44 is the speaker switch; the EQ records start with shift bytes.
    {EffectOverdriveWah::kType, "OverdriveWah", "overdrive_wah_effect", "44,56,72,96,120,144,168,192"},
    {EffectNuvel::kType, "Nuvel", "nuvel_effect", "96,120,144"},
    {EffectQuiln::kType, "Quiln", "quiln_effect", "24,40,64,80,120,136,152,168,184,200,216,232,252,272"},
    {EffectSmallPhase::kType, "SmallPhase", "small_phase_effect", "12"},
    {EffectOrangeBlackPhase::kOrangeType, "OrangeBlackPhase", "orange_phase_effect"},
    {EffectOrangeBlackPhase::kBlackType, "OrangeBlackPhase", "black_phase_effect", "", "", "defaults",
     "orange_phase_effect"},
    {EffectDualPhaser::kType, "DualPhaser", "dual_phaser_effect"},
    {EffectDualChorus::kType, "DualChorus", "dual_chorus_effect"},
    {EffectBlackChorus::kType, "BlackChorus", "black_chorus_effect", "32"},
    {EffectVintageChorus::kType, "VintageChorus", "vintage_chorus_effect"},
    {EffectHarmonicChorus::kType, "HarmonicChorus", "harmonic_chorus_effect"},
    // The depth is a halfword; the two bytes after it are the DSP's.
    {EffectEPChorus::kType, "EPChorus", "ep_chorus_effect", "12:2"},
    {EffectBiPhaseModulation::kType, "BiPhaseModulation", "bi_phase_modulation_effect"},
    {EffectPhaserTremolo::kType, "PhaserTremolo", "phaser_tremolo_effect"},
    {EffectEnsemble::kType, "Ensemble", "ensemble_effect"},
    {EffectDumarelEnsemble::kType, "DumarelEnsemble", "dumarel_ensemble_effect"},
    {EffectDetune::kType, "Detune", "detune_effect"},
    {EffectAutoFadeModulation::kType, "AutoFadeModulation", "auto_fade_modulation_effect", "", "", "defaults",
     nullptr, "AutoFade Trigger Source"},
    {EffectVibrato::kType, "Vibrato", "vibrato_effect", "", "", "defaults", nullptr,
     "AutoFade Trigger Source"},
    // Bytes 12 and 28 are shift bytes; 80 to 83 echo the DSP's status.
    {EffectDynaCompressor::kType, "DynaCompressor", "dyna_compressor_effect", "12,28,76", "80"},
    {EffectPitchShifter::kType, "PitchShifter", "pitch_shifter_effect"},
    {EffectPitchShiftMod::kType, "PitchShiftMod", "pitch_shift_mod_effect"},
    // Byte 32 is the output flag; 33 to 35 are never written.
    {EffectFrequencyShifter::kType, "FrequencyShifter", "frequency_shifter_effect", "32"},
    {EffectRingModulator::kType, "RingModulator", "ring_modulator_effect"},
    // Without channel data the slot follows the note of a silent channel.
    {EffectSubOscillator::kType, "SubOscillator", "sub_oscillator_effect"},
    // The sweep and trigger effects; the Doppler's byte 68 is a flag byte.
    {EffectPhaser::kType, "Phaser", "phaser_effect"},
    {EffectFlanger::kType, "Flanger", "flanger_effect"},
    {EffectVintageFlanger::kType, "VintageFlanger", "vintage_flanger_effect", "", "", "defaults", nullptr,
     "LFO Reset Trigger|Trigger Source"},
    {EffectDoppler::kType, "Doppler", "doppler_effect", "68", "", "defaults", nullptr, "Trigger Source"},
    {EffectGrainShifter::kType, "GrainShifter", "grain_shifter_effect", "", "", "defaults", nullptr,
     "Reset Trigger Source"},
    {EffectScratch::kType, "Scratch", "scratch_effect", "", "", "defaults", nullptr,
     "Rec Gate Modulation Source"},
};

// The source of the slot's context that the trigger rows select: one the
// context itself owns, since the slot ticks without channel data.
constexpr ModulationSourceId kTriggerController = 275;

// The stored slot of an earlier row, its effect moved to this row's case.
TavuProtocolMessage::Effect RecallSource(const std::string& file, const char* storedCase)
{
    TavuProtocolMessage::Effect message;
    EXPECT_TRUE(StorableObjectBase::ReadFromFileStatic(file, message, message.GetTypeName(), 1, nullptr))
        << file;
    const google::protobuf::Reflection* reflection = message.GetReflection();
    const google::protobuf::FieldDescriptor* target = message.GetDescriptor()->FindFieldByName(storedCase);
    const google::protobuf::FieldDescriptor* held =
        reflection->GetOneofFieldDescriptor(message, target->containing_oneof());
    if (held != nullptr && held != target && held->message_type() == target->message_type())
    {
        const std::string bytes = reflection->GetMessage(message, held).SerializeAsString();
        reflection->MutableMessage(&message, target)->ParseFromString(bytes);
    }
    return message;
}

// Each delay effect in a real insert slot, ticked as the engine ticks its
// inserts against the DSP stand-in; a Python reader finds the golden default
// words where the DSP reads them, and the slot's stored form, in an object
// file, decodes with protoc.
TEST(DelayEffectsDspStandIn, TheDspReadsTheGoldenDefaultsAndTheStoredSlotsDecode)
{
    Testing::TempPlatformRoot root;
    EffectDspStandInTest::InsertsOnDspStandIn standIn;
    ASSERT_TRUE(standIn.Start());

    // The trigger rows' slots sit in a context with one controller.
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner context("Performance", nullptr, "Modulation Source Performance",
                                         "Modulation Target Performance");
    tree.root.AddChildObject(&context);
    ModulationTest::FixedSource& controller = context.AddSource(kTriggerController, "Controller", 0);

    for (const DelayEffectCase& c : kDelayEffects)
    {
        SCOPED_TRACE(c.folder);
        DynamicInsertEffect insert("0");
        if (c.trigger != nullptr)
            context.AddChildObject(&insert);
        EffectDspStandInTest::MakeFirstInsertOf(insert, c.type);
        ASSERT_NE(insert.GetEffect(), nullptr);
        ASSERT_EQ(insert.GetEffect()->GetEffectAlgorithm()->GetEffectAlgorithmType(), c.type);
        if (c.recalledFrom != nullptr)
        {
            insert.Recall(RecallSource(root.Path() + "/" + c.recalledFrom + ".effect", c.storedCase));
            ASSERT_EQ(insert.GetEffect()->GetEffectAlgorithm()->GetEffectAlgorithmType(), c.type);
        }
        insert.Activate(0);
        const int slot = insert.GetEffectSlot();
        ASSERT_GE(slot, 0);
        auto runTicks = [&](int count) { ASSERT_TRUE(standIn.Ticks(insert, count)); };
        runTicks(40);
        EXPECT_TRUE(insert.GetEnablement().IsEnabled());
        EXPECT_EQ(standIn.dsp->GetCurrentStatus()->effectSlots[slot].valid, 1);

        TavuProtocolMessage::Effect message;
        insert.Store(message);
        const std::string objectFile = root.Path() + "/" + c.storedCase + ".effect";
        ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(objectFile, message, message.GetTypeName(), 1,
                                                          nullptr, true));

        const std::string size = std::to_string(
            insert.GetEffect()->GetEffectAlgorithm()->GetEffectAlgorithmSpecificAudioRateParamsSize());
        auto readSlot = [&](const std::string& label)
        {
            const std::string command =
                std::string(QUORVANE_PYTHON) + " '" QUORVANE_TEST_DIR "/read_effect_slot.py' '" +
                Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "' " + std::to_string(slot) + " " +
                size + " '" QUORVANE_TEST_DIR "/../" + c.folder + "/tests/golden/" + c.folder + ".txt' '" +
                label + "' '" + objectFile + "' '" + QUORVANE_PROTOC + "' '" QUORVANE_SCHEMA_ROOT "' '" +
                message.name() + "' " + c.storedCase + " '" + c.byteWords + "' '" + c.skippedWords + "' " +
                std::to_string(EffectAlgorithmManager::GetInstance().GetRegistryIndex(c.type));
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        };
        readSlot(c.label);
        if (c.trigger != nullptr)
        {
            insert.GetEffect()->GetMutableChildObjectByPath(c.trigger)->SetValue(
                ParameterValue(static_cast<int32_t>(kTriggerController)), Object::ChangeTypeInternal, false);
            auto* selector = dynamic_cast<ModulationSourceSelector*>(
                insert.GetEffect()->GetMutableChildObjectByPath(c.trigger));
            ASSERT_NE(selector, nullptr);
            EXPECT_EQ(selector->GetCurrentSource(), &controller);
            controller.value = 16384;
            runTicks(13);
            readSlot("trigger source above the threshold");
            controller.value = 0;
            runTicks(13);
            readSlot("trigger source below the threshold");
            context.RemoveChildObject(context.GetIndexOfChildObject(&insert), 1, false);
        }
        insert.Deactivate();
    }
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&context), 1, false);
    EXPECT_TRUE(standIn.Stop());
}
} // namespace DelayEffectsDspStandInTestImpl
} // namespace Quorvane
