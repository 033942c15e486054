#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Bank/Program.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/tests/support/ComponentSweep.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

struct SweepFixture : ::testing::Test
{
    SweepFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          amp(&patch->GetVoiceComponents(), "Amp", 100.0f, true), eg(patch.get(), "Amp EG", 1),
          pitch(&patch->GetVoiceComponents(), 1, 69 * 65536, "Pitch")
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 64, 90));
        state->zoneMultiplierQ14 = 16384;
        voice.Init(state, false);
    }
    ~SweepFixture() override { VoiceInitialStatePool::mInstance.Free(state); }

    // A note through all three components for 20 ticks; every slice in range.
    void PlayAndCheck(const char* name, int value)
    {
        ModulatorBaseSubRateParams envelopeRecord{};
        VoiceAmpSubRateParams ampSub{};
        VoiceAmpAudioRateParams ampAudio{};
        VoicePortamentoPitchModSubRateParams pitchSub{};
        ModulationValue<short> envelope{0, 0};
        ampSub.envelopeOutput = &envelope;
        eg.InitializeCommon(&voice, envelopeRecord);
        eg.ProcessNoteOn(&voice, envelopeRecord);
        pitch.TriggerVoice(&voice, &pitchSub);
        amp.TriggerVoice(&voice, &ampSub, &ampAudio);
        for (int tick = 0; tick < 20; ++tick)
        {
            if (tick == 10)
                eg.Release(&voice, envelopeRecord);
            eg.ProcessSubRate(&voice, envelopeRecord);
            envelope = {envelopeRecord.outputValue, envelopeRecord.outputDiscontinuity};
            pitch.ProcessSubRate(&voice, &pitchSub, &voice);
            amp.ProcessSubRate(&voice, &ampSub, &ampAudio);
            ASSERT_GE(envelopeRecord.outputValue, -16384) << name << " = " << value;
            ASSERT_LE(envelopeRecord.outputValue, 16384) << name << " = " << value;
            ASSERT_GE(ampAudio.levelQ15, 0) << name << " = " << value;
            ASSERT_GE(ampAudio.startLevelQ15, 0) << name << " = " << value;
            for (int32_t p : {pitchSub.pitch.pitch, pitchSub.pitch.peakPitch, pitchSub.glidePitch})
            {
                ASSERT_GE(p, PitchQ16::kMin) << name << " = " << value;
                ASSERT_LE(p, PitchQ16::kMax) << name << " = " << value;
            }
        }
    }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VoiceAmp amp;
    AmpEG eg;
    VoicePortamentoPitchMod pitch;
    VoiceInitialState* state = nullptr;
    Voice voice;
};

TEST_F(SweepFixture, EveryParameterAtMinimumDefaultAndMaximumKeepsTheSlicesInRange)
{
    // Portamento on, so its own parameters take part.
    pitch.GetPortamento().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    const std::size_t swept = Testing::SweepEveryParameter(
        {&amp, &eg, &pitch}, [this](const char* name, int value) { PlayAndCheck(name, value); });
    EXPECT_GE(swept, 28u);
}
} // namespace
} // namespace Quorvane
