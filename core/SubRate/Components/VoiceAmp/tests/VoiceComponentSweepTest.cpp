/*
 * Sweeps component parameters through their minimum, starting and maximum values and checks that
 * what the components hand on stays in range. The fixture holds one voice and one set of amp,
 * envelope and pitch components; for each swept value a short note is played with fresh records,
 * so nothing in them carries over from the value before. The filter test does the same for each
 * filter type in turn within one slot of a filter matrix. The tests look only at bounds, not at
 * exact results.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Bank/Program.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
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
        // The components are already built on the patch here. The zone is set to 1.0 in Q14, so it
        // does not hide an excessive level by scaling it down.
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 64, 90));
        state->zoneMultiplierQ14 = 16384;
        voice.Init(state, false);
    }
    // The body runs before the members are destroyed, so the state goes back to the pool while the
    // patch it was acquired for still exists.
    ~SweepFixture() override { VoiceInitialStatePool::mInstance.Free(state); }

    // A note through all three components for 20 ticks; every slice in range.
    void PlayAndCheck(const char* name, int value)
    {
        // Zeroed records for each call; only the components and the voice are shared between
        // calls.
        ModulatorBaseSubRateParams envelopeRecord{};
        VoiceAmpSubRateParams ampSub{};
        VoiceAmpAudioRateParams ampAudio{};
        VoicePortamentoPitchModSubRateParams pitchSub{};
        ModulationValue<short> envelope{0, 0};
        // The amp reads this local through the pointer, and the loop refreshes it after each
        // envelope tick and before the amp runs.
        ampSub.envelopeOutput = &envelope;
        eg.InitializeCommon(&voice, envelopeRecord);
        eg.ProcessNoteOn(&voice, envelopeRecord);
        pitch.TriggerVoice(&voice, &pitchSub);
        amp.TriggerVoice(&voice, &ampSub, &ampAudio);
        for (int tick = 0; tick < 20; ++tick)
        {
            // Ten ticks held and ten released, so both attack and release settings take part.
            if (tick == 10)
                eg.Release(&voice, envelopeRecord);
            eg.ProcessSubRate(&voice, envelopeRecord);
            envelope = {envelopeRecord.outputValue, envelopeRecord.outputDiscontinuity};
            pitch.ProcessSubRate(&voice, &pitchSub, &voice);
            amp.ProcessSubRate(&voice, &ampSub, &ampAudio);
            // The envelope may be negative, down to -1.0 in Q14, whereas the amp levels below may
            // not. A failed ASSERT leaves only this function, so the sweep goes on with the next
            // value.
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
    // Declaration order matters: the amp, envelope and pitch below are constructed from the patch,
    // so it must come before them, and after the program and model it is created from.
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
    // Guards the sweep itself: if parameters were no longer found, the range checks would pass
    // without having tested them.
    EXPECT_GE(swept, 28u);
}
// Each filter model in a slot: every parameter at its minimum, default and
// maximum, through a trigger and 20 ticks; the slot keeps its type byte and
// the trims stay in range.
TEST_F(SweepFixture, EveryFilterModelParameterKeepsTheSlotsInRange)
{
    FilterMatrix matrix("Filter Matrix", &patch->GetVoiceComponents());
    DynamicFilter& slot = matrix.GetFilter(0);
    // Both slots are initialized, though only the first one is played.
    slot.Initialize();
    matrix.GetFilter(1).Initialize();
    for (int type = 1; type < kNumDynamicFilterTypes; ++type)
    {
        slot.SetType(static_cast<DynamicFilterType>(type));
        // Gathered again after each SetType, because the parameters are those of the object the
        // slot then holds.
        std::vector<ModulatableIntParameterBase*> parameters;
        Testing::CollectSweepParameters(*slot.GetObject(), parameters);
        // Without this an empty list would let the type pass with nothing checked.
        ASSERT_GE(parameters.size(), 6u) << type;
        for (ModulatableIntParameterBase* parameter : parameters)
        {
            const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
            // Read before the loop changes it. It serves as the middle value and is put back
            // afterwards, so just one parameter is away from its start at a time.
            const int initial = parameter->GetInt();
            for (int value : {descriptor->GetMinValue(), initial, descriptor->GetMaxValue()})
            {
                parameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
                DynamicFilterSubRateParams sub{};
                DynamicFilterAudioRateParams audio{};
                slot.TriggerVoice(&voice, &sub, &audio);
                for (int tick = 0; tick < 20; ++tick)
                {
                    slot.ProcessSubRate(&voice, &sub, &audio);
                    // These checks sit in the test body itself, so the first failure ends the
                    // whole sweep.
                    ASSERT_EQ(audio.type, type) << parameter->GetName() << " = " << value;
                    ASSERT_GE(audio.model.inputTrimQ15, 0) << parameter->GetName() << " = " << value;
                    ASSERT_GE(audio.model.outputLevelQ15, 0) << parameter->GetName() << " = " << value;
                }
            }
            parameter->SetValue(ParameterValue(initial), Object::ChangeTypeInternal, false);
        }
    }
}
} // namespace
} // namespace Quorvane
