/*
 * Plays one scripted note through the amp envelope, the portamento pitch and the voice amp
 * together, and compares a text dump of the results with a stored golden file. On each tick the
 * script applies its event first, then runs the envelope, copies its output to where the amp's
 * record points, and runs pitch and amp. A change in any of the three components therefore shows
 * up as a changed row at the tick where it begins.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Bank/MacroModifiers.h"
#include "Bank/Program.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

void SetScenarioInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

std::string ScenarioGoldenPath(const char* name)
{
    // The golden directory is looked up beside this source, as the compiler spelled its path, with
    // '/' as separator.
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// A note through the amp envelope, the pitch and the voice amp as a model
// drives them: note-on with the "Attack" macro at 1/8, a bend down at tick
// 20, a soft restrike at 60, the key up at 120, 200 ticks in all.
TEST(VoiceComponentScenarioTest, VoiceBlocksMatchTheReviewedOnes)
{
    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch(
        static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)));
    ModulationContext* context = &patch->GetVoiceComponents();
    VoiceAmp amp(context, "Amp", 90.0f, true);
    SetScenarioInt(amp.GetVelocityIntensity(), 60);
    AmpEG eg(patch.get(), "Amp EG", 1);
    SetScenarioInt(eg.GetStage(EGBase::AttackGroup).time, 30);
    SetScenarioInt(eg.GetStage(EGBase::SlopeGroup).level, 70);
    SetScenarioInt(eg.GetStage(EGBase::ReleaseGroup).time, 40);
    // Key 69 as a Q16 pitch, with 65536 to the semitone.
    VoicePortamentoPitchMod pitch(context, 1, 69 * 65536, "Pitch");
    SetScenarioInt(pitch.GetTune(), 25);
    SetScenarioInt(pitch.GetPitchBendRangeDown(), -7);

    VoiceInitialState* state =
        VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 64, 100));
    // About 0.916 in Q14, so the zone multiplier takes part in the dumped levels instead of being
    // neutral.
    state->zoneMultiplierQ14 = 15000;
    Voice voice;
    voice.Init(state, false);
    MacroModifiers macros;
    auto& attack = macros.GetMacro(MacroModifiers::Attack);
    SetScenarioInt(attack, attack.GetParameterDescriptor()->GetMaxValue() / 8);
    // Comes after the value is set, so the macro's current value is worked out from the new
    // setting before the envelope starts.
    attack.CalculateCurrentValue(nullptr);
    ComponentTestData data(voice);
    data.modifiers.macroModifiers = &macros;

    ModulatorBaseSubRateParams envelopeRecord{};
    ModulationValue<short> envelope{0, 0};
    VoiceAmpSubRateParams ampSub{};
    // Bound before the trigger. At that point the envelope is still {0, 0}, as its first tick runs
    // only in the loop.
    ampSub.envelopeOutput = &envelope;
    VoiceAmpAudioRateParams ampAudio{};
    VoicePortamentoPitchModSubRateParams pitchSub{};
    eg.InitializeCommon(&data, envelopeRecord);
    eg.ProcessNoteOn(&data, envelopeRecord);
    pitch.TriggerVoice(&voice, &pitchSub);
    amp.TriggerVoice(&voice, &ampSub, &ampAudio);

    std::string dump =
        "tick envelope fast amp-level amp-start amp-fast restrike pitch pitch-fast peak bent\n";
    // Eleven ints of at most 11 characters, ten spaces, the newline and the terminator need 133
    // bytes, so no row is cut short.
    char line[160];
    for (int tick = 0; tick < 200; ++tick)
    {
        // Events come before the components run, so a row already shows the effect of its own
        // tick's event. The bend bytes are low then high: 0x20 * 128 = 4096, halfway from the
        // centre 8192 to the bottom.
        if (tick == 20)
            data.channel.HandleMidiBytes(0xE0, 0, 0x20);
        if (tick == 60)
            VoiceAmp::ApplyRestrikeLevelScaling(&ampSub, 30);
        if (tick == 120)
            eg.Release(&data, envelopeRecord);
        eg.ProcessSubRate(&data, envelopeRecord);
        // Has to sit between the envelope and the amp; otherwise the amp would work with the
        // previous tick's envelope.
        envelope = {envelopeRecord.outputValue, envelopeRecord.outputDiscontinuity};
        pitch.ProcessSubRate(&voice, &pitchSub, &voice);
        amp.ProcessSubRate(&data, &ampSub, &ampAudio);
        // The standalone voice has no channel of its own: the bend is read
        // through the test data's channel.
        const int bent = pitch.CalculateModulatedPitch(&data, {pitchSub.pitch.notePitch, 0}).first;
        std::snprintf(line, sizeof(line), "%d %d %d %d %d %d %d %d %d %d %d\n", tick, envelope.first,
                      envelope.second, ampAudio.levelQ15, ampAudio.startLevelQ15, ampAudio.fastTransition,
                      ampSub.restrikeLevelQ30, pitchSub.pitch.pitch, pitchSub.pitch.fastPitch,
                      pitchSub.pitch.peakPitch, bent);
        dump += line;
    }
    // The voice and the test data refer to this state through the loop, so it returns to the pool
    // only after the last tick.
    VoiceInitialStatePool::mInstance.Free(state);
    Testing::MatchesComponentGolden(ScenarioGoldenPath("VoiceComponentScenario.txt"), dump);
}
} // namespace
} // namespace Quorvane
