/*
 * Plays notes on a track that carries the analog-modelling patch and checks the words that reach
 * the DSP's memory, the voices' sub-rate state and the stored form of the patch. The fixture
 * builds the track and finds its patch for each test; a test then sends MIDI bytes or edits
 * parameters, runs ticks, and reads the raw ring or a voice's typed block and state. Several tests
 * walk through a list of steps and compare sounding voices with a fresh calculation for one voice
 * alone, which exposes a word wrongly shared across a list. A change needs two ticks before voices
 * of both lists show it.
 */
#include "SubRate/VoiceModels/QN1/ProgramPatchQN1.h"
#include "SubRate/VoiceModels/QN1/VoiceModelQN1.h"

#include "Engine/SystemPreferences.h"
#include "HeapCallCounter.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"
#include "Util/PitchUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// The source id of the patch's first common modulator.
constexpr ModulationSourceId kFirstPatchCommonSource = 339;

// Takes the base Object, so one helper serves levels, times, switches and waveform choices alike.
// The value is only stored here; voices that work from it per pass need ticks afterwards.
void SetPatchInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The model in the shared registry under its own type, ahead of the test
// models that would take that type otherwise.
// A route from `source` at half the intensity range, of `sign`.
void RouteHalf(IntParameter& target, ModulationSourceId source, int sign)
{
    // The child count before the insertion is the new route's index, since position -1 puts it
    // behind the existing ones.
    const int index = target.GetNumChildObjects();
    // A failed ASSERT returns from this helper only; the calling test carries on, so a missing
    // route also shows up in its later checks.
    ASSERT_EQ(target.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto& modulation = *static_cast<Modulation*>(target.GetMutableChildObject(index));
    modulation.GetSourceSelector().SetValue(ParameterValue(source), Object::ChangeTypeInternal, false);
    // The sign is multiplied in before the integer division, which truncates towards zero, so both
    // signs give the same size: a maximum of 25 would give 12 and -12.
    modulation.GetIntensityParameter().SetValue(
        ParameterValue(sign * target.GetIntensityDescriptor()->GetMaxValue() / 2), Object::ChangeTypeInternal,
        false);
}

void Unroute(IntParameter& target)
{
    // Takes off every route the parameter has, not just the last one added, so a parameter with
    // routes of its own would lose those too.
    target.DeleteChildObjects(0, target.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// Gives back the type number that set-up uses both to look the model up and to create the track.
// Each test's set-up calls it, so it has to bear repeated calls within one process.
int RegisterQN1()
{
    return Testing::RegisterVoiceModelOnce(VoiceModelType{2}, VoiceModelQN1::GetInstance());
}

// Gives each test a sounding track with this model's patch in its first slot. Voices and patch
// belong to the engine side; the fixture holds plain pointers to them, good only between SetUp and
// TearDown.
class QN1PatchWithDsp : public Testing::VoicesWithDspFixture
{
  protected:
    QN1PatchWithDsp() : VoicesWithDspFixture("QN-1") {}

    void SetUp() override
    {
        // Runs before the base set-up, so that this model already holds its type when the engine
        // side is brought up.
        model = RegisterQN1();
        VoicesWithDspFixture::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so both
        // are tested here. Leaving now keeps `data` null, which TearDown relies on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Makes sure the type leads to this model and not to another one registered under it;
        // otherwise the tests would be exercising a different patch.
        ASSERT_EQ(VoiceModelManager::GetInstance()->GetVoiceModel(model), VoiceModelQN1::GetInstance());
        track = AddSoundingInstrumentTrack(model);
        for (int i = 0; i < 4; ++i)
            Tick();
        data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
        // The cast gives null if the slot holds another kind of patch, and the assertion then
        // stops the test body from running. `data` is set by this time, so TearDown still lets
        // voices end.
        patch = dynamic_cast<ProgramPatchQN1*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(patch, nullptr);
    }
    void TearDown() override
    {
        // Null means that set-up stopped before a track was sounding, so there are no voices to
        // let go.
        if (data != nullptr)
        {
            // Sends a key-up for all 128 MIDI notes, which spares the tests from tracking the keys
            // they leave held.
            for (int note = 0; note < 128; ++note)
                Keyboard(0x80, note, 0);
            // Gives the releases time to finish before the engine is taken down. The bound of 40
            // ticks keeps a voice that does not end from hanging the run.
            for (int i = 0; i < 40 && data->GetVoiceAllocator()->GetVoiceCount() > 0; ++i)
                Tick();
        }
        VoicesWithDspFixture::TearDown();
    }

    // Null when the patch has no voice, so callers check the result before using it.
    Voice* Newest() const { return data->GetVoiceAllocator()->GetNewestVoiceForPatch(patch); }
    // A note that has been processed at least once.
    Voice* Play(int note, int velocity = 100)
    {
        // 0x90 is a MIDI note-on. Any two ticks in a row cover both lists, so three are enough for
        // a pass over the new voice whichever list it joins.
        Keyboard(0x90, note, velocity);
        for (int i = 0; i < 3; ++i)
            Tick();
        return Newest();
    }
    // Byte offset of a voice's area in the ring: 112 bytes come before the first area and each
    // takes 312. Voice number 2 starts at 112 + 624 = 736. The model's own block begins 32 bytes
    // into the area, and 32 + 280 fills the 312.
    static std::size_t Area(const Voice* voice) { return 112 + 312 * std::size_t(voice->GetVoiceNumber()); }

    // One entry of a scripted test: a label for failure messages and the change to make. The
    // changes capture locals of the test by reference, so a list must not outlive the test body.
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    // Each step's change, two ticks (the two lists take alternate ticks: two
    // bring every voice past the change), then `check` of every voice sounded
    // since the first step, newest last.
    void CheckEveryVoiceAfterEachStep(const std::vector<Step>& steps,
                                      const std::function<void(std::size_t step, Voice* voice)>& check)
    {
        // Voices are added and not taken out again, so the steps must not end a note: its voice
        // would still be checked at each later step.
        std::vector<Voice*> voices;
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            steps[i].change();
            Tick();
            Tick();
            SCOPED_TRACE(steps[i].what);
            Voice* newest = Newest();
            // Leaves the helper if nothing sounds, so the first step has to start a note. The
            // calling test goes on after the call and still restores its parameters.
            ASSERT_NE(newest, nullptr);
            // A step that only edits a parameter finds the same newest voice as before; the search
            // keeps it from being checked twice.
            if (std::find(voices.begin(), voices.end(), newest) == voices.end())
                voices.push_back(newest);
            for (Voice* voice : voices)
            {
                // This trace nests inside the step's label, so a failure names both the change and
                // the note.
                SCOPED_TRACE(voice->GetNoteNumber());
                check(i, voice);
            }
        }
    }

    int model = 0;
    InstrumentTrack* track = nullptr;
    // Stays null until set-up has a sounding track; TearDown reads it as the sign that there is
    // something to release.
    SoundingInstrumentTrackData* data = nullptr;
    ProgramPatchQN1* patch = nullptr;
};

// Reads the raw ring by byte offset instead of through the structs, so a moved or resized field
// fails here even if all the code that uses the structs still agrees with itself.
TEST_F(QN1PatchWithDsp, VoiceSlicesReachTheDspAtTheirOffsets)
{
    // The driver is switched on so that its words, checked below, differ from those of a stage
    // that is off.
    SetPatchInt(patch->GetDriver().GetEnable(), 1);
    Voice* voice = Play(69);
    ASSERT_NE(voice, nullptr);
    // Offsets below count from the voice's area, whose block begins at 32: the oscillator is at
    // 32, the filter matrix at 128, the amp at 288, the driver at 294 and the pan output at 300.
    const std::size_t block = Area(voice);
    // Note 69 is 440 Hz. On a 32-bit phase at 48 kHz that is 2^32 * 440 / 48000 = 39370533 a
    // sample, and dropping two bits gives 9842633.
    EXPECT_EQ(Ring<int32_t>(block + 32), 9842633) << "Osc 1 increment A";
    EXPECT_EQ(Ring<int32_t>(block + 32 + 4), 9842633);
    // The level is in Q14, where 16384 is one. The same number in the drive check below means 50
    // %, because a full drive is 32768 there.
    EXPECT_EQ(Ring<int16_t>(block + 32 + 56), 16384) << "Osc 1 level 100 %";
    EXPECT_EQ(Ring<int16_t>(block + 32 + 66), 0) << "noise level 0 %";
    EXPECT_EQ(Ring<int32_t>(block + 32 + 44), 1 << 27) << "edge 0 %";
    EXPECT_EQ(Ring<int8_t>(block + 128), FilterMatrixRoutingSingle);
    EXPECT_EQ(Ring<uint8_t>(block + 128 + 1), 0) << "mono into the matrix";
    EXPECT_GT(Ring<int16_t>(block + 288), 0) << "the amp's level";
    EXPECT_EQ(Ring<uint8_t>(block + 294), 1) << "the driver is on";
    EXPECT_EQ(Ring<int16_t>(block + 296), 16384) << "drive 50 %";
    EXPECT_EQ(Ring<uint8_t>(block + 300), data->GetMixerChannel());
    EXPECT_EQ(Ring<uint8_t>(block + 301), 0) << "the pan output follows the mono matrix";
    // The level that the patch reports for a voice has to be the one its pan stage worked out,
    // seen as an unsigned 16-bit number.
    EXPECT_EQ(patch->GetCurrentTotalPatchLevelQ15(voice),
              static_cast<uint16_t>(ProgramPatchQN1::VoiceState(voice)->pan.levelQ15));
}

// Guards the order of the stages within a pass: were the oscillator to run before the pitch, it
// would hold the pitch of the pass before and differ after the bend.
TEST_F(QN1PatchWithDsp, EveryStageRunsOverTheWholeListInOrder)
{
    Voice* first = Play(60);
    Voice* second = Play(67);
    ASSERT_NE(first, second);
    // A bend moves the pitch; the oscillator, later in the same pass, reads it.
    Keyboard(0xE0, 0, 0x60);
    // Four ticks give each list two passes. The checks also hold on a tick that skips a voice's
    // list, since its pitch and its increment then both date from the same earlier pass.
    for (int i = 0; i < 4; ++i)
    {
        Tick();
        for (Voice* voice : {first, second})
        {
            const QN1VoiceSubRateParams* state = ProgramPatchQN1::VoiceState(voice);
            EXPECT_EQ(state->osc.osc1Pitch, state->pitch.pitch.pitch);
            // The block must hold the increment of the very pitch in the state. This works because
            // nothing detunes the first oscillator here; the second one's own tune would have to
            // be added.
            EXPECT_EQ(
                ProgramPatchQN1::VoiceBlock(voice)->osc.osc1IncrementA,
                static_cast<int32_t>(PitchUtil::ConvertPitchQ16ToPhaseInc(state->pitch.pitch.pitch) >> 2));
            // Compares addresses, not values: the amp reads its envelope straight from the same
            // voice's envelope state, viewed as a ModulationValue. That state must therefore keep
            // its output at its very beginning.
            EXPECT_EQ(state->amp.envelopeOutput,
                      reinterpret_cast<const ModulationValue<short>*>(&state->ampEG));
            // Also an address: a link to another voice's pitch would pass a comparison of values
            // whenever both play the same note.
            EXPECT_EQ(state->osc.osc1PitchInput, &state->pitch.pitch);
        }
    }
    // The bound is -2 semitones in Q16, or -131072: pitch counts from note 69, and 67 lies two
    // below it. Without the upward bend the pitch would equal the bound and fail the strict
    // comparison.
    EXPECT_GT(ProgramPatchQN1::VoiceState(second)->pitch.pitch.pitch, 7 * 65536 - 9 * 65536);
}

// Follows a stolen voice from the cut, made at once, to the moment the patch reports it finished
// and the allocator gives it up.
TEST_F(QN1PatchWithDsp, AStealCutsAtOnceAndCompletesAtTheStealTick)
{
    Voice* voice = Play(64);
    ASSERT_NE(voice, nullptr);
    VoicePool::mInstance.Steal(voice->GetCluster());
    ASSERT_EQ(voice->GetState(), Voice::Stolen);
    // Read with no tick in between, so the steal itself has to write these two words instead of
    // leaving them to the next pass.
    const QN1VoiceAudioRateParams* block = ProgramPatchQN1::VoiceBlock(voice);
    EXPECT_EQ(block->amp.levelQ15, 0);
    EXPECT_EQ(block->amp.fastTransition, 1);
    const QN1VoiceSubRateParams* state = ProgramPatchQN1::VoiceState(voice);
    // The steal notes the current audio tick. The DSP lags behind it, and the voice may go only
    // when the DSP has reached that tick.
    EXPECT_EQ(state->amp.silentTick, AudioTick::sCurrent.load());
    // The signed difference keeps the comparison right when the counter wraps. With a silent tick
    // of 1000, a DSP tick of 998 gives -2, not complete, and 1000 gives 0, complete.
    EXPECT_EQ(patch->IsVoiceReleaseComplete(voice),
              static_cast<int32_t>(DelayedActivationBase::GetDspTick() - state->amp.silentTick) >= 0);
    // Copied, so that the loop's condition does not read the voice's state after the voice may
    // have been given up.
    const int32_t stealTick = state->amp.silentTick;
    // Asks before each tick, while the DSP is still short of the steal tick. The bound of six
    // stops the loop if the DSP's tick does not advance.
    for (int i = 0; i < 6 && DelayedActivationBase::GetDspTick() - stealTick < 0; ++i)
    {
        EXPECT_FALSE(patch->IsVoiceReleaseComplete(voice));
        Tick();
    }
    // Reaching the steal tick makes the voice ready to go, but the allocator drops it during a
    // later tick, so a few more are allowed.
    for (int i = 0; i < 4 && data->GetVoiceAllocator()->GetVoiceCount() > 0; ++i)
        Tick();
    EXPECT_EQ(data->GetVoiceAllocator()->GetVoiceCount(), 0);
}

// Plays the same note with two release times to tell the two ways out apart: the envelope fading
// the voice, or the amp cutting it.
TEST_F(QN1PatchWithDsp, AZeroReleaseTimeCutsAtOnceAndOtherReleasesWaitForTheEnvelope)
{
    Voice* voice = Play(62);
    ASSERT_NE(voice, nullptr);
    voice->Release(64);
    // 1 << 30 is one in Q30. An ordinary release leaves this factor at full and puts the envelope
    // into its release stage, which does the fading.
    EXPECT_EQ(ProgramPatchQN1::VoiceState(voice)->amp.restrikeLevelQ30, 1 << 30)
        << "a release leaves the amp";
    EXPECT_EQ(EGBase::StateOf(ProgramPatchQN1::VoiceState(voice)->ampEG).stage, EGSubRateParams::Release);
    // The first voice has to be gone before the release time changes, or the second Play could
    // meet it still sounding.
    for (int i = 0; i < 40 && data->GetVoiceAllocator()->GetVoiceCount() > 0; ++i)
        Tick();

    SetPatchInt(patch->GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
    voice = Play(62);
    ASSERT_NE(voice, nullptr);
    voice->Release(64);
    // Checked straight after Release: with no time to fade in, the level word is already zero and
    // marked as a fast transition, as it is for a steal.
    const QN1VoiceAudioRateParams* block = ProgramPatchQN1::VoiceBlock(voice);
    EXPECT_EQ(block->amp.levelQ15, 0);
    EXPECT_EQ(block->amp.fastTransition, 1);
    EXPECT_EQ(ProgramPatchQN1::VoiceState(voice)->amp.restrikeLevelQ30, 0);
}

TEST_F(QN1PatchWithDsp, AQuickReleaseFallsToZeroInNineProcessedTicks)
{
    Voice* voice = Play(65);
    ASSERT_NE(voice, nullptr);
    const QN1VoiceSubRateParams* state = ProgramPatchQN1::VoiceState(voice);
    ASSERT_EQ(state->amp.restrikeLevelQ30, 1 << 30);
    voice->QuickRelease();
    // 2^30 / 9 is 119304647.1, rounded up. Nine steps of 119304647 would leave 1 over, while nine
    // of 119304648 pass zero by 8, so the ninth ends at zero.
    EXPECT_EQ(state->amp.restrikeStepQ30, 119304648);
    // Starts with the full level, which makes the final count ten: the start and nine falls.
    std::vector<int32_t> levels{1 << 30};
    // The voice's list is passed on every other tick, so nine steps take about 18 ticks; 24 leaves
    // some room and still ends if the level gets stuck.
    for (int i = 0; i < 24 && levels.back() != 0; ++i)
    {
        Tick();
        // On the other list's ticks the level stays as it was; only a change counts as a processed
        // tick.
        if (levels.back() != state->amp.restrikeLevelQ30)
            levels.push_back(state->amp.restrikeLevelQ30);
    }
    ASSERT_EQ(levels.size(), 10u) << "nine processed ticks";
    EXPECT_EQ(levels[1], (1 << 30) - 119304648);
    EXPECT_EQ(levels.back(), 0);
}

TEST_F(QN1PatchWithDsp, TheDriverAddsExactlyItsCostToTheEstimate)
{
    // Relies on the driver being off in a fresh patch, so that this estimate is the one without
    // it.
    const Cost off = patch->GetVoiceCostEstimate();
    SetPatchInt(patch->GetDriver().GetEnable(), 1);
    const Cost on = patch->GetVoiceCostEstimate();
    // All of the driver's cost falls on the audio rate: its sub-rate work does not change the
    // estimate.
    EXPECT_EQ(on.audioRateCost - off.audioRateCost, 1800);
    EXPECT_EQ(on.subRateCost, off.subRateCost);
    // The base figures are those that the model states as its voice cost. The patch's estimate may
    // add to them but must not go below.
    EXPECT_GE(off.audioRateCost, 17300);
    EXPECT_GE(off.subRateCost, 7600);
}

// Neither change can be made under a sounding voice, so the patch fades the voice out first. Both
// halves test the state directly after the edit, without a tick.
TEST_F(QN1PatchWithDsp, RoutingOrFilterTypeChangesQuickReleaseSoundingVoices)
{
    Voice* voice = Play(60);
    ASSERT_NE(voice, nullptr);
    // The routing starts as Single, as the offset test shows, so Serial is a real change.
    SetPatchInt(patch->GetFilterMatrix().GetRouting(), FilterMatrixRoutingSerial);
    EXPECT_EQ(voice->GetState(), Voice::QuickReleased);
    // Lets the first voice end, so that the second half starts with a fresh one. The routing stays
    // Serial for it.
    for (int i = 0; i < 40 && data->GetVoiceAllocator()->GetVoiceCount() > 0; ++i)
        Tick();

    voice = Play(61);
    ASSERT_NE(voice, nullptr);
    patch->GetFilterMatrix().GetFilter(1).SetType(DynamicFilterTypeTwoPoleResonantLowPass);
    EXPECT_EQ(voice->GetState(), Voice::QuickReleased);
}

TEST_F(QN1PatchWithDsp, ALegatoNoteMovesOnlyThePitch)
{
    // With a random start phase, a restarted oscillator would most likely draw another value, so
    // an unchanged phase shows that the legato note did not restart it.
    SetPatchInt(patch->GetOscillator().GetOsc1().GetPhaseRandom(), 1);
    Voice* voice = Play(60);
    ASSERT_NE(voice, nullptr);
    const QN1VoiceSubRateParams* state = ProgramPatchQN1::VoiceState(voice);
    const QN1VoiceAudioRateParams* block = ProgramPatchQN1::VoiceBlock(voice);
    const int32_t phaseA = block->osc.osc1StartPhaseA;
    // This is the bare note pitch. Comparing the full pitch with it later works only while tuning,
    // transposition and bend are all at zero.
    const int32_t before = state->pitch.pitch.notePitch;
    // A copy of the envelope from before the legato note; `after` below is a reference to the live
    // state.
    const EGSubRateParams envelope = EGBase::StateOf(const_cast<QN1VoiceSubRateParams*>(state)->ampEG);
    voice->TriggerLegato(MidiMessage::NoteOn(1, 72, 100));
    // Compared before any tick, so that the envelope's normal progress cannot hide a jump back to
    // the start.
    const EGSubRateParams& after = EGBase::StateOf(const_cast<QN1VoiceSubRateParams*>(state)->ampEG);
    EXPECT_EQ(after.stage, envelope.stage);
    EXPECT_EQ(after.elapsedSteps, envelope.elapsedSteps);
    EXPECT_EQ(block->osc.osc1StartPhaseA, phaseA);
    for (int i = 0; i < 3; ++i)
        Tick();
    // From note 60 to 72 is 12 semitones, 786432 in Q16.
    EXPECT_EQ(state->pitch.pitch.pitch - before, 12 * 65536);
    EXPECT_EQ(block->osc.osc1StartPhaseA, phaseA);
    // By now the envelope may have moved on to another stage, so all that is asked is that it
    // still runs.
    EXPECT_NE(EGBase::StateOf(const_cast<QN1VoiceSubRateParams*>(state)->ampEG).stage, EGSubRateParams::Idle);
}

// The words of unrouted parameters are worked out once per list and shared:
// each change of a parameter, a route or its source, and each new voice,
// reaches every voice's words on its processed tick, as if it were alone.
TEST_F(QN1PatchWithDsp, OscillatorWordsFollowEveryParameterRouteAndSourceChangeOnItsTick)
{
    QN1Osc& osc = patch->GetOscillator();
    IntParameter& level = osc.GetOsc1().GetLevel();
    IntParameter& saturation = osc.GetNoiseSaturation();
    IntParameter& tune = osc.GetOsc2().GetPitch().GetTune();
    const auto route = [](IntParameter& target, ModulationSourceId source, int sign)
    {
        const int index = target.GetNumChildObjects();
        ASSERT_EQ(target.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        auto& modulation = *static_cast<Modulation*>(target.GetMutableChildObject(index));
        modulation.GetSourceSelector().SetValue(ParameterValue(source), Object::ChangeTypeInternal, false);
        modulation.GetIntensityParameter().SetValue(
            ParameterValue(sign * target.GetIntensityDescriptor()->GetMaxValue() / 2),
            Object::ChangeTypeInternal, false);
    };
    const auto unroute = [](IntParameter& target)
    { target.DeleteChildObjects(0, target.GetNumChildObjects(), Object::ChangeTypeInternal); };
    constexpr ModulationSourceId kVelocity = ModulationSourceIds::Velocity;
    constexpr ModulationSourceId kModWheel = ModulationSourceIds::FirstUnipolarCC;
    // The voices have different velocities: 30, 120, 80 and 100. While velocity is routed each
    // voice needs its own word, and one shared over the list would be wrong for some. Taking the
    // routes off tests the way back to shared words.
    const std::vector<Step> steps = {
        {"a first voice", [&] { Keyboard(0x90, 60, 30); }},
        {"Osc 1 level", [&] { SetPatchInt(level, 70); }},
        {"velocity routed to the Osc 1 level", [&] { route(level, kVelocity, -1); }},
        {"a second voice", [&] { Keyboard(0x90, 67, 120); }},
        {"the mod wheel routed to the noise saturation", [&] { route(saturation, kModWheel, 1); }},
        {"the mod wheel moves", [&] { Keyboard(0xB0, 1, 100); }},
        {"the mod wheel moves back", [&] { Keyboard(0xB0, 1, 0); }},
        {"Osc 2 tune", [&] { SetPatchInt(tune, 250); }},
        {"velocity routed to Osc 2 tune", [&] { route(tune, kVelocity, 1); }},
        {"a third voice", [&] { Keyboard(0x90, 72, 80); }},
        {"the routes removed",
         [&]
         {
             // All three routes go in one step, so several parameters return to shared words in
             // the same pass.
             unroute(level);
             unroute(saturation);
             unroute(tune);
         }},
        {"Osc 1 level again", [&] { SetPatchInt(level, 40); }},
        {"a fourth voice", [&] { Keyboard(0x90, 48, 100); }},
    };
    CheckEveryVoiceAfterEachStep(
        steps,
        [&](std::size_t, Voice* voice)
        {
            const QN1OscAudioRateParams& words = ProgramPatchQN1::VoiceBlock(voice)->osc;
            // The calculation for one voice works on copies, which leaves the live state and block
            // as the engine made them. `expected` starts from the live words, so bytes that the
            // stage does not write compare equal.
            QN1OscSubRateParams alone = ProgramPatchQN1::VoiceState(voice)->osc;
            QN1OscAudioRateParams expected = words;
            osc.ProcessSubRate(voice, &alone, &expected);
            EXPECT_EQ(std::memcmp(&words, &expected, sizeof words), 0);
            // The checks from here on go to the parameters themselves, because a mistake made in
            // both the shared and the single path would pass the comparison above.
            EXPECT_EQ(words.osc1LevelQ14, Q30ToQ14(level.GetValueWithModulationsNormalizedQ30(voice)));
            EXPECT_EQ(words.noiseSaturationQ15, QN1Osc::CalculateNoiseSaturationQ15(
                                                    saturation.GetValueWithModulationsNormalizedQ30(voice)));
            // The second oscillator's tune is added to the voice's pitch in Q16 before the
            // conversion to an increment, then two bits are dropped as for the first oscillator.
            EXPECT_EQ(words.osc2IncrementA,
                      static_cast<int32_t>(PitchUtil::ConvertPitchQ16ToPhaseInc(
                                               ProgramPatchQN1::VoiceState(voice)->pitch.pitch.pitch +
                                               osc.GetOsc2().GetPitch().GetTuneQ16(voice)) >>
                                           2));
        });
}

// Master tune, the track's tune, the bend and the patch's transposition are
// worked out once per list: each change moves every voice's pitch on its
// processed tick, by what it changes and as if the voice were alone.
TEST_F(QN1PatchWithDsp, VoicePitchFollowsTuneBendAndTranspositionChangesOnTheirTick)
{
    // Belongs to the engine's preferences and not to the patch, so a value left behind would
    // detune more than this patch.
    IntParameter& masterTune = engine->GetSystemPreferences()->GetMasterTune();
    VoicePortamentoPitchMod& pitch = patch->GetPitch();
    // The table of moves below is indexed by step: a step added, removed or moved here needs the
    // same done there.
    const std::vector<Step> steps = {
        {"a first voice", [&] { Keyboard(0x90, 60, 100); }},
        {"master tune", [&] { SetPatchInt(masterTune, 50); }},
        {"the track's tune", [&] { SetPatchInt(track->GetTune(), -25); }},
        {"a second voice", [&] { Keyboard(0x90, 67, 100); }},
        {"the transposition", [&] { SetPatchInt(pitch.GetTranspose(), 2); }},
        {"the octave", [&] { SetPatchInt(pitch.GetOctave(), -1); }},
        {"a bend", [&] { Keyboard(0xE0, 0, 0x60); }},
        {"the track's tune back", [&] { SetPatchInt(track->GetTune(), 0); }},
        {"master tune back", [&] { SetPatchInt(masterTune, 0); }},
    };
    // What each step moves the voices sounding before it by; -1: not a fixed amount.
    const int64_t moveQ16[] = {0, 32768, -16384, 0, 2 * 65536, -12 * 65536, -1, 16384, -32768};
    // Each voice's pitch at the step before, so that a step is judged by the move it causes and
    // not by the sum of all changes so far.
    std::map<const Voice*, int32_t> before;
    CheckEveryVoiceAfterEachStep(
        steps,
        [&](std::size_t step, Voice* voice)
        {
            const VoicePitchModSubRateParams& state = ProgramPatchQN1::VoiceState(voice)->pitch.pitch;
            const auto previous = before.find(voice);
            // A voice has no entry at the step that starts it, so its first pitch only sets the
            // base. The tunes count 100 to a semitone: 50 moves the pitch by 32768 and -25 by
            // -16384. An octave down is -786432. Steps that start a note expect 0, so voices
            // already sounding must stay put.
            if (previous != before.end() && moveQ16[step] != -1)
                EXPECT_EQ(state.pitch - previous->second, moveQ16[step]);
            // Works the pitch out anew from the voice's own note and legato offset, and so also
            // covers the bend, which has no fixed move in the table.
            const ModulationValue<int> alone = pitch.CalculateModulatedPitch(
                static_cast<const ModulationSourceData*>(voice), {state.notePitch + state.legatoOffset, 0});
            EXPECT_EQ(state.pitch, alone.first);
            EXPECT_EQ(state.fastPitch, alone.second);
            before[voice] = state.pitch;
        });
    // The steps have put back both tunes already; the transposition, the octave and the bend are
    // left. A high byte of 0x40 is the bend's centre, 0x40 * 128 = 8192.
    SetPatchInt(pitch.GetTranspose(), 0);
    SetPatchInt(pitch.GetOctave(), 0);
    Keyboard(0xE0, 0, 0x40);
    Tick();
}

// The amp's level and which of its built-in routes give nothing are worked
// out once per list: each change of the level, a route, a built-in route's
// source or intensity reaches every voice's level word on its processed
// tick, as if the voice were alone.
TEST_F(QN1PatchWithDsp, AmpLevelFollowsLevelRouteAndBuiltInRouteChangesOnTheirTick)
{
    VoiceAmp& amp = patch->GetAmp();
    VoiceAmp::VoiceAmpLevelParameter& level = amp.GetLevel();
    const int initialLevel = level.GetInt();
    // A source of each type from the patch's common list.
    runTasks = true;
    CommonModulatorList& slots = patch->GetCommonModulators();
    // Adds a modulator of the given type to the patch's common list and returns the id under which
    // routes can name it.
    const auto source = [&](int type) -> ModulationSourceId
    {
        const int index = slots.GetNumChildObjects();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(slots.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        auto* slot = static_cast<DynamicModulator*>(slots.GetModulator(index));
        slot->GetTypeParameter().SetValue(ParameterValue(type), Object::ChangeTypeInternal, false);
        for (int i = 0; i < 3; ++i)
            Tick();
        // Ids in the common list follow the search key, which counts from 1: key 1 gives 339 and
        // key 2 gives 340.
        return static_cast<ModulationSourceId>(kFirstPatchCommonSource + slot->GetSearchKey() - 1);
    };
    const ModulationSourceId keyTrackSource = source(ModulatorTypeKeyTrack);
    // Has to come second: the LFO is fetched below as entry 1 of the list, behind the key track.
    const ModulationSourceId lfoSource = source(ModulatorTypeLFO);
    // A slow square holds its value over the test: the voices are checked
    // ticks after their list ran.
    auto* slowLfo = dynamic_cast<LFO*>(static_cast<DynamicModulator*>(slots.GetModulator(1))->GetModulator());
    // Null if entry 1 holds something other than an LFO, which would happen if the two sources
    // above were created in the other order.
    ASSERT_NE(slowLfo, nullptr);
    SetPatchInt(slowLfo->GetWaveform(), LFO::Square);
    SetPatchInt(slowLfo->GetFrequency(),
                static_cast<const IntParameterDescriptor*>(slowLfo->GetFrequency().GetParameterDescriptor())
                    ->GetMinValue());
    // Sets a built-in route's source and its intensity as a percentage of the maximum. It
    // multiplies before dividing, so the integer division loses as little as possible.
    const auto builtIn = [](BuiltInModulation& modulation, ModulationSourceId id, int percentOfMax)
    {
        modulation.GetSourceSelector().SetValue(ParameterValue(id), Object::ChangeTypeInternal, false);
        ASSERT_EQ(modulation.GetSourceSelector().GetSourceId(), id);
        modulation.GetIntensityParameter().SetValue(
            ParameterValue(modulation.GetIntensityDescriptor()->GetMaxValue() * percentOfMax / 100),
            Object::ChangeTypeInternal, false);
    };
    BuiltInModulation& keyTrack = amp.GetLevelKeyTrackModulation();
    BuiltInModulation& lfo = amp.GetLevelLfoModulation();
    // A built-in route gives nothing in two ways, and both occur: a source with intensity 0, and
    // intensity -50 with the source off. Notes 48, 72 and 60 make the key track differ between
    // voices, so a level shared while it is active would be wrong.
    const std::vector<Step> steps = {
        {"a first voice", [&] { Keyboard(0x90, 48, 100); }},
        {"the level", [&] { SetPatchInt(level, 60); }},
        {"a second voice", [&] { Keyboard(0x90, 72, 30); }},
        {"the key track's source at no intensity", [&] { builtIn(keyTrack, keyTrackSource, 0); }},
        {"the key track's intensity", [&] { builtIn(keyTrack, keyTrackSource, -50); }},
        {"the LFO route's source and intensity", [&] { builtIn(lfo, lfoSource, 40); }},
        {"velocity routed to the level",
         [&]
         {
             // The new route is taken as child 0, which holds because the level has no other
             // routes at this step.
             ASSERT_EQ(level.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
             auto& route = *static_cast<Modulation*>(level.GetMutableChildObject(0));
             route.GetSourceSelector().SetValue(ParameterValue(ModulationSourceIds::Velocity),
                                                Object::ChangeTypeInternal, false);
             route.GetIntensityParameter().SetValue(
                 ParameterValue(-level.GetIntensityDescriptor()->GetMaxValue() / 2),
                 Object::ChangeTypeInternal, false);
         }},
        {"the level's route removed",
         [&] { level.DeleteChildObjects(0, level.GetNumChildObjects(), Object::ChangeTypeInternal); }},
        {"the level again", [&] { SetPatchInt(level, 90); }},
        {"the LFO route's intensity at 0", [&] { builtIn(lfo, lfoSource, 0); }},
        {"the key track's source off", [&] { builtIn(keyTrack, ModulationSourceIds::Off, -50); }},
        {"a third voice", [&] { Keyboard(0x90, 60, 90); }},
    };
    CheckEveryVoiceAfterEachStep(steps,
                                 [&](std::size_t, Voice* voice)
                                 {
                                     const VoiceAmpAudioRateParams& words =
                                         ProgramPatchQN1::VoiceBlock(voice)->amp;
                                     // The reference value comes from the voice alone. Its first
                                     // part is the level in Q30, its second says whether the
                                     // change must be fast, which the block stores as 0 or 1.
                                     const ModulationValue<int> alone = amp.GetTotalLevelQ30(
                                         voice, &ProgramPatchQN1::VoiceState(voice)->amp, true, 0);
                                     EXPECT_EQ(words.levelQ15, Q30ToQ15(alone.first));
                                     EXPECT_EQ(words.fastTransition, alone.second != 0 ? 1 : 0);
                                 });
    // The built-in routes let go of their sources before the list is emptied, so none still names
    // a modulator that has been deleted.
    builtIn(lfo, ModulationSourceIds::Off, 0);
    builtIn(keyTrack, ModulationSourceIds::Off, 0);
    slots.DeleteChildObjects(0, slots.GetNumChildObjects(), Object::ChangeTypeInternal);
    SetPatchInt(level, initialLevel);
    Tick();
}

// The envelope's trigger and its unrouted stage levels and times are worked
// out once per list: after each change of a time, a level, a route or the
// trigger's source every voice's stage holds its own level and time and its
// trigger has read its own source.
TEST_F(QN1PatchWithDsp, AmpEnvelopeFollowsStageTimeLevelRouteAndTriggerChangesOnTheirTick)
{
    AmpEG& eg = patch->GetAmpEG();
    IntParameter& attack = eg.GetStage(EGBase::AttackGroup).time;
    IntParameter& sustain = eg.GetStage(EGBase::SlopeGroup).level;
    ModulationSourceSelector& trigger = eg.GetTrigger().GetSource();
    IntParameter& decay = eg.GetStage(EGBase::DecayGroup).time;
    IntParameter& slope = eg.GetStage(EGBase::SlopeGroup).time;
    const int initialTimes[] = {attack.GetInt(), decay.GetInt(), slope.GetInt()};
    const int initialSustain = sustain.GetInt();
    // The longest attack keeps the first voices in their attack stage, where the steps that change
    // its time can be seen.
    const int longAttack =
        static_cast<const IntParameterDescriptor*>(attack.GetParameterDescriptor())->GetMaxValue();
    const auto source = [&](ModulationSourceId id)
    {
        trigger.SetValue(ParameterValue(id), Object::ChangeTypeInternal, false);
        ASSERT_EQ(trigger.GetSourceId(), id);
    };
    constexpr ModulationSourceId kVelocity = ModulationSourceIds::Velocity;
    SetPatchInt(attack, longAttack);
    const std::vector<Step> steps = {
        // Two of each velocity, so that each list holds both.
        {"a first voice", [&] { Keyboard(0x90, 48, 100); }},
        {"a second voice", [&] { Keyboard(0x90, 50, 30); }},
        {"a third voice", [&] { Keyboard(0x90, 52, 100); }},
        {"a fourth voice", [&] { Keyboard(0x90, 53, 30); }},
        {"the attack time", [&] { SetPatchInt(attack, longAttack / 2); }},
        {"a fifth voice", [&] { Keyboard(0x90, 72, 30); }},
        {"velocity routed to the attack time", [&] { RouteHalf(attack, kVelocity, -1); }},
        {"the attack time's route removed", [&] { Unroute(attack); }},
        {"no attack, decay or slope",
         [&]
         {
             // With these three times at zero the voices can move on to the sustain stage, where
             // the following changes of the sustain level take effect.
             for (IntParameter* time : {&attack, &decay, &slope})
                 SetPatchInt(*time, 0);
         }},
        {"the sustain level", [&] { SetPatchInt(sustain, 40); }},
        {"velocity routed to the sustain level", [&] { RouteHalf(sustain, kVelocity, 1); }},
        {"the trigger's source", [&] { source(kVelocity); }},
        {"the sustain level's route removed", [&] { Unroute(sustain); }},
        {"the trigger's source off", [&] { source(ModulationSourceIds::Off); }},
        {"a sixth voice", [&] { Keyboard(0x90, 60, 90); }},
    };
    CheckEveryVoiceAfterEachStep(
        steps,
        [&](std::size_t, Voice* voice)
        {
            const EGSubRateParams& state = EGBase::StateOf(ProgramPatchQN1::VoiceState(voice)->ampEG);
            // Checked in every stage, before the early return: the trigger keeps the value it last
            // read, and with velocity as its source that has to be the voice's own.
            EXPECT_EQ(state.trigger.previousValue,
                      static_cast<int16_t>(trigger.GetCurrentSource()->GetValueQ14(voice)));
            // Only the stages from attack to sustain are compared with the patch's levels and
            // times. The range test depends on those stages lying next to each other in the
            // enumeration.
            if (state.stage < EGSubRateParams::Attack || state.stage > EGSubRateParams::Sustain)
                return;
            EXPECT_EQ(state.targetLevel, eg.GetModulatedLevelQ14(state.stage, voice));
            // The sustain stage holds until the key is released, so it is checked for its level
            // but not for a time.
            if (state.stage != EGSubRateParams::Sustain)
                EXPECT_EQ(state.stageTime, eg.GetModulatedTimeTicks(state.stage, voice, state));
        });
    // The source goes back to off first, so no trigger follows velocity while the times and the
    // level are put back.
    source(ModulationSourceIds::Off);
    SetPatchInt(attack, initialTimes[0]);
    SetPatchInt(decay, initialTimes[1]);
    SetPatchInt(slope, initialTimes[2]);
    SetPatchInt(sustain, initialSustain);
    Tick();
}

// The pan output's level, position and coefficients are worked out once per
// list while nothing routes them: after each change every voice's words are
// those it would have alone.
TEST_F(QN1PatchWithDsp, PanWordsFollowLevelPositionRouteRandomAndMuteChangesOnTheirTick)
{
    PanOutput& pan = patch->GetPanOutput();
    const int initialLevel = pan.GetLevel().GetInt();
    const int initialPan = pan.GetPan().GetInt();
    // The third voice starts while random pan is on and the others before it, so the list then
    // holds voices from both sides of that switch. Random pan and mute are both back at 0 when the
    // steps end.
    const std::vector<Step> steps = {
        {"a first voice", [&] { Keyboard(0x90, 48, 100); }},
        {"the level", [&] { SetPatchInt(pan.GetLevel(), -60); }},
        {"the position", [&] { SetPatchInt(pan.GetPan(), 40); }},
        {"a second voice", [&] { Keyboard(0x90, 72, 30); }},
        {"velocity routed to the position",
         [&] { RouteHalf(pan.GetPan(), ModulationSourceIds::Velocity, 1); }},
        {"the position's route removed", [&] { Unroute(pan.GetPan()); }},
        {"random pan", [&] { SetPatchInt(pan.GetRandom(), 1); }},
        {"a third voice", [&] { Keyboard(0x90, 60, 90); }},
        {"random pan off", [&] { SetPatchInt(pan.GetRandom(), 0); }},
        {"mute", [&] { SetPatchInt(pan.GetMute(), 1); }},
        {"mute off", [&] { SetPatchInt(pan.GetMute(), 0); }},
    };
    CheckEveryVoiceAfterEachStep(steps,
                                 [&](std::size_t, Voice* voice)
                                 {
                                     const PanOutputSubRateParams& state =
                                         ProgramPatchQN1::VoiceState(voice)->pan;
                                     const PanOutputAudioRateParams& words =
                                         ProgramPatchQN1::VoiceBlock(voice)->pan;
                                     // Starts from the voice's own state, so whatever the stage
                                     // keeps there for this voice goes into the calculation alone
                                     // as well.
                                     PanOutputSubRateParams alone = state;
                                     PanOutputAudioRateParams expected = words;
                                     pan.ProcessSubRate(voice, &alone, &expected, true, false);
                                     // The level is kept in the state, not in the words for the
                                     // DSP, so the comparison of the block would not cover it.
                                     EXPECT_EQ(state.levelQ15, alone.levelQ15);
                                     EXPECT_EQ(std::memcmp(&words, &expected, sizeof words), 0);
                                 });
    SetPatchInt(pan.GetLevel(), initialLevel);
    SetPatchInt(pan.GetPan(), initialPan);
    Tick();
}

// The drive stage's words are worked out once per list while nothing routes
// them: after each change every voice's words are those it would have alone.
TEST_F(QN1PatchWithDsp, DriveWordsFollowEnableDriveAndRouteChangesOnTheirTick)
{
    Driver& driver = patch->GetDriver();
    const int initial[] = {driver.GetEnable().GetInt(), driver.GetDrive().GetInt()};
    // The drive goes on with two voices already sounding and off again with four, so each switch
    // has to reach voices that did not start under it.
    const std::vector<Step> steps = {
        {"a first voice", [&] { Keyboard(0x90, 48, 100); }},
        {"a second voice", [&] { Keyboard(0x90, 50, 30); }},
        {"the drive on", [&] { SetPatchInt(driver.GetEnable(), 1); }},
        {"the drive", [&] { SetPatchInt(driver.GetDrive(), 80); }},
        {"a third voice", [&] { Keyboard(0x90, 52, 100); }},
        {"a fourth voice", [&] { Keyboard(0x90, 53, 30); }},
        {"velocity routed to the drive",
         [&] { RouteHalf(driver.GetDrive(), ModulationSourceIds::Velocity, 1); }},
        {"the drive's route removed", [&] { Unroute(driver.GetDrive()); }},
        {"the drive off", [&] { SetPatchInt(driver.GetEnable(), 0); }},
    };
    CheckEveryVoiceAfterEachStep(steps,
                                 [&](std::size_t, Voice* voice)
                                 {
                                     const DriverAudioRateParams& words =
                                         ProgramPatchQN1::VoiceBlock(voice)->driver;
                                     DriverAudioRateParams alone = words;
                                     // The driver is given no sub-rate state: its words have to
                                     // follow from the patch and the voice alone.
                                     driver.ProcessSubRate(voice, nullptr, &alone);
                                     EXPECT_EQ(std::memcmp(&words, &alone, sizeof words), 0);
                                 });
    SetPatchInt(driver.GetEnable(), initial[0]);
    SetPatchInt(driver.GetDrive(), initial[1]);
    Tick();
}

TEST_F(QN1PatchWithDsp, ProcessingTheVoicesAllocatesNothing)
{
    // The notes are started before the counting, as only the running pass has to do without the
    // heap, not the start of a voice.
    for (int note : {48, 52, 55, 60})
        Play(note);
    Testing::StartCountingHeapCalls();
    // Calls the patch's pass directly instead of ticking, so heap calls made elsewhere in the
    // engine do not enter the count. Repeating it 200 times also catches storage that grows only
    // now and then.
    for (int i = 0; i < 200; ++i)
        patch->DoProcessVoiceListSubRate(Newest(), 1);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}

TEST_F(QN1PatchWithDsp, TheSlotStoresCaseElevenThatProtocDecodes)
{
    // Two settings that differ from the defaults, so the recall below can be told from a patch
    // that was merely reset.
    SetPatchInt(patch->GetOscillator().GetOsc1().GetWaveform(), QN1OscSubRateParams::DetunedSaw1);
    SetPatchInt(patch->GetDriver().GetEnable(), 1);
    TavuProtocolMessage::VoiceModelPatch slot;
    track->GetProgram()->GetPatches().GetPatch(0)->Store(slot);
    ASSERT_EQ(slot.voice_model_type_case(), TavuProtocolMessage::VoiceModelPatch::kQn1Model);
    // The case number is the field number in the stored message. Changing it would make patches
    // that are already stored unreadable as this model.
    EXPECT_EQ(static_cast<int>(slot.voice_model_type_case()), 11);
    ASSERT_EQ(slot.qn1_model().osc().oscillator_size(), 2);
    EXPECT_EQ(slot.qn1_model().osc().oscillator(0).waveform().value(),
              TavuProtocolMessage::QN1Osc::DETUNED_SAW_1);

    // These bytes are the model's message alone, without the slot around it, so they are decoded
    // as QN1Model.
    std::string bytes;
    ASSERT_TRUE(patch->WriteToBuffer(&bytes));
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.QN1Model",
                                                       "SubRate/VoiceModels/QN1/QN1Model.proto", bytes);
    // Looks for each part by its name and opening brace in the decoded text, so a part left out
    // when writing shows up by name.
    for (const char* field :
         {"common {", "amp_eg {", "osc {", "driver {", "filter {", "amp {", "external_input {", "pitch {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    // Without `osc` the block goes to its reset state, not its defaults.
    TavuProtocolMessage::QN1Model message;
    // Takes one part out of otherwise valid bytes, to see what a patch stored without it turns
    // into.
    message.ParseFromString(bytes);
    message.clear_osc();
    ASSERT_TRUE(patch->ReadFromBuffer(message.SerializeAsString()));
    EXPECT_EQ(patch->GetOscillator().GetOsc1().GetLevel().GetInt(), 0);
    EXPECT_EQ(patch->GetOscillator().GetOsc2().GetLevel().GetInt(), 0);
    EXPECT_EQ(patch->GetOscillator().GetOsc1().GetWaveform().GetInt(), 0);
    EXPECT_EQ(patch->GetDriver().GetEnable().GetInt(), 1) << "the other fields are recalled";

    // Reading the full bytes has to undo the reset: the level goes from 0 back to 100.
    ASSERT_TRUE(patch->ReadFromBuffer(bytes));
    EXPECT_EQ(patch->GetOscillator().GetOsc1().GetWaveform().GetInt(), QN1OscSubRateParams::DetunedSaw1);
    EXPECT_EQ(patch->GetOscillator().GetOsc1().GetLevel().GetInt(), 100);
}

// Finds the golden file next to this source by cutting __FILE__ at its last slash: `a/tests/T.cpp`
// gives `a/tests/golden/QN1VoiceBlocks.txt`. If the compiler was given a relative path, the result
// is relative to the working directory.
std::string QN1GoldenPath()
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/QN1VoiceBlocks.txt";
}

// Notes with every waveform, a bend, a width change, a legato note, key-ups,
// a quick release and a steal; each line is one sounding voice's 280 bytes
// as the DSP read them after a slice, in 32-bit words.
TEST_F(QN1PatchWithDsp, VoiceBlocksMatchTheReviewedOnes)
{
    QN1Osc& osc = patch->GetOscillator();
    // The generator is shared by all oscillators and moves on with use, so without a fixed state
    // the random phases would depend on the tests that ran before.
    QN1Osc::sRandom.SetState(QN1Osc::kRandomSeed);
    // Sets nearly every oscillator parameter to something other than zero, so that a word that
    // stops being written shows up in the dump.
    SetPatchInt(osc.GetOsc1().GetPulseWidth(), 70);
    SetPatchInt(osc.GetOsc1().GetWaveMorph(), 35);
    SetPatchInt(osc.GetOsc2().GetLevel(), 60);
    SetPatchInt(osc.GetOsc2().GetFmAmount(), 25);
    SetPatchInt(osc.GetOsc2().GetSync(), 1);
    SetPatchInt(osc.GetOsc2().GetFrequencyOffset(), 42);
    SetPatchInt(osc.GetSubOscLevel(), 40);
    SetPatchInt(osc.GetNoiseLevel(), 30);
    SetPatchInt(osc.GetNoiseSaturation(), 50);
    SetPatchInt(osc.GetRingModLevel(), 20);
    SetPatchInt(osc.GetEdge(), -30);
    SetPatchInt(osc.GetStereo(), 1);
    SetPatchInt(patch->GetAmpEG().GetStage(EGBase::AttackGroup).time, 3);
    SetPatchInt(patch->GetDriver().GetEnable(), 1);

    // Ties a voice to the note it is expected to play, because a Voice object can be used again
    // for a later note.
    struct Tracked
    {
        int label;
        Voice* voice;
        int note; // the one it plays, a legato change's after it
    };
    std::vector<Tracked> voices;
    // Words 0-23 oscillator, 24-63 filter matrix, 64-65 amp, 65-67 driver,
    // 67-69 pan output (little-endian, the 16-bit fields pairwise).
    std::string dump = "tick label state: the 70 words of the voice block from byte 32\n";
    int tick = 0;
    const auto slice = [&](const std::function<void()>& midSlice = {})
    {
        Tick(midSlice);
        ++tick;
        for (const Tracked& t : voices)
        {
            // Leaves out voices that have ended and those now playing another note; the latter
            // would otherwise be written twice, once under an old label.
            if (t.voice->GetState() == Voice::Idle || t.voice->GetNoteNumber() != t.note)
                continue;
            char line[32];
            std::snprintf(line, sizeof line, "%d %d %d:", tick, t.label,
                          static_cast<int>(t.voice->GetState()));
            dump += line;
            // 280 bytes in steps of 4 make the 70 words of a line, read 32 bytes into the voice's
            // area where its block begins.
            for (std::size_t word = 0; word < 280; word += 4)
            {
                std::snprintf(line, sizeof line, " %08x", Ring<uint32_t>(Area(t.voice) + 32 + word));
                dump += line;
            }
            dump += "\n";
        }
    };
    // The first oscillator runs through eight waveforms; the second has six, so 6 and 7 wrap to 0
    // and 1. The start phase goes from -180 to 100 in steps of 40, and the velocity rises from 60
    // to 116.
    for (int waveform = 0; waveform < 8; ++waveform)
    {
        SetPatchInt(osc.GetOsc1().GetWaveform(), waveform);
        SetPatchInt(osc.GetOsc2().GetWaveform(), waveform % 6);
        SetPatchInt(osc.GetOsc2().GetPhaseRandom(), waveform % 2);
        SetPatchInt(osc.GetOsc1().GetInitialPhase(), waveform * 40 - 180);
        const int note = 48 + 3 * waveform;
        Keyboard(0x90, note, 60 + 8 * waveform);
        // The new voice joins the list only after this slice, so its first line in the dump comes
        // from the second tick of the note.
        slice();
        Voice* voice = Newest();
        ASSERT_NE(voice, nullptr);
        voices.push_back({waveform, voice, note});
        for (int i = 0; i < 4; ++i)
            slice();
        // The bend is not centred again, so the notes after this one start bent: 0x70 * 128 =
        // 14336, three quarters of the way up from 8192.
        if (waveform == 2)
            Keyboard(0xE0, 0, 0x70);
        // The new pulse width likewise stays for the rest of the run.
        if (waveform == 3)
            SetPatchInt(osc.GetOsc1().GetPulseWidth(), 20);
        if (waveform == 4)
        {
            // Moves the voice from 60 to 65. The tracked note has to follow, or the filter in
            // `slice` would take the voice for a reused one and stop writing it.
            voice->TriggerLegato(MidiMessage::NoteOn(1, note + 5, 90));
            voices.back().note = note + 5;
        }
        for (int i = 0; i < 3; ++i)
            slice();
        // The last three waveforms end in different ways: quick release, steal and key-up. The
        // others end by key-up too.
        if (waveform == 5)
            voice->QuickRelease();
        else if (waveform == 6)
            VoicePool::mInstance.Steal(voice->GetCluster());
        else
            Keyboard(0x80, note, 40);
        slice();
    }
    // Goes on writing while the remaining voices fade, so their release is part of the comparison.
    for (int i = 0; i < 12; ++i)
        slice();
    // Compares the whole text, so any change to the layout, the arithmetic, the order of random
    // draws or the timing alters it.
    Testing::MatchesComponentGolden(QN1GoldenPath(), dump);
}
} // namespace
} // namespace Quorvane
