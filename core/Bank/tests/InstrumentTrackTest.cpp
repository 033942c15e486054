/*
 * Drives instrument and aux tracks of a live performance by hand, one audio tick at a time, and
 * compares what reaches the shared DSP parameter memory with values worked out again in the test.
 * Program changes are followed through their stages: a request on the caller's thread, scheduling
 * in a sub-rate slice, loading from the background queue, and the swap in a later slice. Several
 * tests act as the served sub-rate thread themselves and count heap calls there. Others pin costs,
 * patch slots, undo, database rows and tags. Tests share static counters and the background
 * deletion list, so the fixture resets those first.
 */
#include "Bank/InstrumentTrack.h"
#include "Bank/AuxTrack.h"
#include "Bank/BackgroundLoader.h"
#include "Bank/DynamicTrack.h"
#include "Bank/MixerMidiControl.h"
#include "Bank/Performance.h"
#include "Bank/ProgramPool.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "MIDI/MidiMessage.h"
#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Storage/ObjectInfo.pb.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"

#include "Bank/InstrumentTrack.pb.h"
#include "Bank/Program.pb.h"
#include "BankTestSupport.h"
#include "ProgramFreedWatch.h"
#include "SoundLibraryFixture.h"
#include "Util/BackgroundDeletion.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SharedTestModels;
using Testing::TestPcmObject;
using Testing::TestProgramPatch;

// Fixture for the tests below. The names it uses without declaring them, such as host, engine,
// performance and cost, come with the hand-ticked parts it inherits. No audio clock runs: time
// passes when a test calls Tick, so a loop of ticks with a bound takes the place of waiting.
class InstrumentTrackTest : public ::testing::Test, protected Testing::HandTickedPerformanceParts
{
  protected:
    // A fatal assertion in a called function returns from that function alone, so the start of the
    // performance is wrapped to stop SetUp as well. The PCM counters are static and carry over
    // between tests; tests that compare activations with deactivations rely on both starting at
    // zero.
    void SetUp() override
    {
        // What earlier tests' slices let go is freed here, as the background
        // thread would, so that a test counts only its own.
        BackgroundDeletion::DeleteScheduled();
        models = &SharedTestModels::Get();
        ASSERT_GT(models->second, 0);
        ASSERT_NO_FATAL_FAILURE(StartPerformanceOnTestHost());
        Testing::TestPcmObject::sActivations = 0;
        Testing::TestPcmObject::sDeactivations = 0;
    }
    void TearDown() override
    {
        // The performance has to end before the count is read, because its tracks' patches give
        // their slots back as they go. A patch left holding a slot shows up here, in the test that
        // leaked it, instead of shrinking the room of a later test.
        EndPerformance();
        ASSERT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0) << "every patch slot given back";
    }

    static void Set(Object& parameter, int value) { Testing::SetTestValue(parameter, value); }
    template <class T> T At(int offset)
    {
        // Copies the bytes out instead of casting the address, since an offset into the parameter
        // block carries no promise about the alignment or type of T. The offset counts bytes from
        // the start of the working parameters, and nothing checks it against their size.
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&host->GetWorkingParams()) + offset, sizeof(T));
        return value;
    }
    DynamicTrack* AddTrack(TrackType type)
    {
        // Position -1 appends, which is why the new slot is then read as the last child. The
        // creation is checked with EXPECT because a fatal assertion cannot be used in a function
        // that returns a value; if creation failed, the code below would retype the slot that was
        // last before.
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(type);
        return slot;
    }
    static InstrumentTrack* Instrument(DynamicTrack* slot)
    {
        // Yields null for a slot whose track is of another type, an aux track for instance, so a
        // caller that is unsure of the type has to test the result.
        return dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    }
    // Patches of the given registry indices in the track's program.
    static void GivePatches(InstrumentTrack* track, std::initializer_list<int> types)
    {
        // Patches are appended behind those already there, so a second call adds to the program
        // instead of replacing its content. With types {a, b} on an empty program, patch 0 gets a
        // and patch 1 gets b. A failed assertion leaves this helper but not the test that called
        // it.
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        for (int type : types)
        {
            ASSERT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
            patches.GetPatch(patches.GetNumPatches() - 1)->SetType(type);
        }
    }
    // The queued work of the sub-rate and background threads, run here.
    void Tick()
    {
        // One slice, in an order the tests depend on. The tick number moves first and is published
        // to the host parameters; queued sub-rate tasks run next, so that a change asked for
        // before the tick is in place when the performance is processed and its words are written.
        // Work for the background queue may still be waiting there afterwards, and tests loop on
        // that queue to see a load being scheduled.
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        Testing::RunSubRateTasks(*engine);
        performance->ProcessSubRate();
        Testing::RebuildChangedMixerChannelList(*performance);
        if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
            registry->IncrementSubRateModuloIndex();
    }
    // The track switched off, ticked until it lets its sounding data go.
    void SwitchOff(Track& track)
    {
        // Switching off is not immediate: the sounding data fade first and are let go in a later
        // slice. The limit of 40 ticks turns data that would stay forever into a failed assertion
        // instead of an endless loop.
        Set(track.GetEnable(), 0);
        for (int i = 0; i < 40 && track.GetSoundingTrackData() != nullptr; ++i)
            Tick();
        ASSERT_EQ(track.GetSoundingTrackData(), nullptr) << "the track is off";
    }
    // The heap calls of the slices that switch the track on until it sounds,
    // this thread the sub-rate thread.
    long HeapCallsSwitchingOn(DynamicTrack* slot)
    {
        // The enable is set before counting starts, so its own heap use is left out. Counting
        // covers the first slice and as many further ones as the track needs to get a mixer
        // channel, and stops before the sub-rate role is given up. A result of 0 therefore speaks
        // for the slices alone.
        Set(slot->GetTrack()->GetEnable(), 1);
        StartSubRateHere();
        Testing::StartCountingHeapCalls();
        Tick();
        TickUntilSounding(slot);
        const long calls = Testing::StopCountingHeapCalls();
        engine->StopSubRate();
        return calls;
    }
    void TickUntilSounding(DynamicTrack* slot)
    {
        // The state is looked at before each tick, so a slot that already sounds costs no tick.
        // Having sounding data is not enough; they must also hold a mixer channel. After six ticks
        // the helper returns without reporting anything, so callers that need the channel assert
        // it themselves.
        for (int i = 0; i < 6; ++i)
        {
            SoundingTrackData* data = slot->GetTrack()->GetSoundingTrackData();
            if (data != nullptr && data->HoldsMixerChannel())
                return;
            Tick();
        }
    }
    // An instrument track without patches in the activated performance, ticked until it sounds.
    DynamicTrack* AddSoundingInstrumentSlot()
    {
        // Activates the performance before the track is added. The track's program has no patches,
        // so what a test then observes comes from the track and its mixer channel and not from
        // voices.
        performance->Activate(0, true);
        DynamicTrack* slot = AddTrack(TrackTypeInstrument);
        Tick();
        TickUntilSounding(slot);
        return slot;
    }
    // Ticks until the slot sounds and its patches have had their activation ticks.
    void TickUntilPatchesActive(DynamicTrack* slot)
    {
        // Holding a mixer channel comes before the patches are active, hence three more ticks once
        // the track sounds. Tests that read a patch's activation state or expect its PCM to be
        // requested use this instead of TickUntilSounding.
        Tick();
        TickUntilSounding(slot);
        for (int i = 0; i < 3; ++i)
            Tick();
    }
    static std::string Serialized(const char* name, int patches)
    {
        // Builds a throwaway program with the given name and number of patches and returns its
        // stored message as bytes, the form ReadFromBuffer takes. The name is what lets a test
        // tell later which of several requested programs ended up in the track.
        Program program;
        program.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                            false);
        program.GetPatches().CreateChildObjectsAt(-1, patches, Object::ChangeTypeInternal);
        TavuProtocolMessage::Program message;
        program.Store(message);
        return message.SerializeAsString();
    }
    // This thread becomes the served sub-rate thread until StopSubRate. Named
    // through the test class, called on the engine itself: the engine is no
    // ManualSubRateEngine to cast to.
    void StartSubRateHere()
    {
        // The function is a member of SubRateEngine, so its address has that class's pointer type
        // although it is named through ManualSubRateEngine. That lets it be called on an engine of
        // another derived type. Whoever calls this helper must call StopSubRate from the same
        // stretch of the test, before ordinary ticking goes on.
        void (SubRateEngine::*start)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
        (static_cast<SubRateEngine*>(engine)->*start)();
    }
    static std::string NameOf(const std::shared_ptr<Program>& program)
    {
        return program->GetNameParameter().GetValue().GetString();
    }

    const SharedTestModels* models = nullptr;
};

// Pins the order and names of the track's children, the arithmetic of transpose and tune, the cost
// of an empty and a one-patch program, and a round trip through the stored message.
TEST_F(InstrumentTrackTest, ChildrenTransposeTuneAndStoredForm)
{
    InstrumentTrack* track = Instrument(AddTrack(TrackTypeInstrument));
    ASSERT_NE(track, nullptr);
    const char* children[] = {"Loading Track Data",
                              "Program",
                              "Arpeggiator",
                              "Octave Shift",
                              "Tune",
                              "Output",
                              "Sends",
                              "Enable",
                              "Mute",
                              "Solo",
                              "Enable Keyboard",
                              "Enable Damper",
                              "Enable Other Controllers",
                              "Key Zone",
                              "MIDI Input Channel"};
    // The qualified calls pick the ServerObject versions and bypass overrides further down, so the
    // list is the track's own row of children. The order matters as well as the names, because the
    // loop compares them index by index.
    ASSERT_EQ(track->ServerObject::GetNumChildObjects(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(track->ServerObject::GetMutableChildObject(i)->GetName(), children[i]) << i;
    // The descriptor's name differs from the child's: the child is called "Octave Shift" and its
    // descriptor "Track Octave Shift". Both are pinned, as a lookup by one would not find the
    // other.
    EXPECT_STREQ(track->GetOctaveShift().GetParameterDescriptor()->GetName(), "Track Octave Shift");
    EXPECT_STREQ(track->GetTune().GetParameterDescriptor()->GetName(), "Track Tune");
    // The container reaches through to the program, whose parent is the track.
    EXPECT_EQ(track->GetProgram()->GetParent(), track);
    EXPECT_NE(track->GetMutableChildObjectByPath("Program|Patches"), nullptr);

    // Octaves become semitones: -2 gives -2 * 12 = -24.
    Set(track->GetOctaveShift(), -2);
    EXPECT_EQ(track->GetTrackTranspose(), -24);
    // Cents become semitones in Q16: 50 cents give 50 * 65536 / 100 = 32768, half a semitone. For
    // -33 the quotient is -21626.88, and dropping the fraction gives -21626 where rounding would
    // give -21627.
    Set(track->GetTune(), 50);
    EXPECT_EQ(track->GetTrackTuneQ16(), 32768);
    Set(track->GetTune(), -33);
    EXPECT_EQ(track->GetTrackTuneQ16(), -21626) << "truncated toward zero";
    EXPECT_EQ(track->GetTotalProjectedFixedCost(), (Cost{4000, 15000})) << "an empty program";
    // The patch adds its own (300, 400) to the track's (4000, 15000), and the track now counts one
    // patch slot as owned although nothing sounds yet: ownership follows the patch objects, not
    // their activation.
    GivePatches(track, {models->second});
    EXPECT_EQ(track->GetTotalProjectedFixedCost(), (Cost{4300, 15400})) << "plus the patch's fixed cost";
    EXPECT_EQ(track->GetNumOwnedPatchSlots(), 1);

    TavuProtocolMessage::InstrumentTrack message;
    track->Store(message);
    // The message is decoded to text with field names, so the check covers which fields are
    // present and not merely that the bytes read back. Finding "value: -2" ties the octave shift
    // set above to the stored form.
    const std::string text = BankTest::Decode(message, "Bank/InstrumentTrack.proto");
    for (const char* field : {"common", "Program", "octave_shift", "tune_cents", "arpeggiator", "qn1_model"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
    EXPECT_NE(text.find("value: -2"), std::string::npos) << text;

    // Recalled into a second track of the same performance that still has its initial values, so
    // the octave shift, the tune and the patch type seen afterwards can only have come from the
    // message.
    InstrumentTrack* copy = Instrument(AddTrack(TrackTypeInstrument));
    copy->Recall(message);
    EXPECT_EQ(copy->GetOctaveShift().GetInt(), -2);
    EXPECT_EQ(copy->GetTune().GetInt(), -33);
    ASSERT_EQ(copy->GetProgram()->GetPatches().GetNumPatches(), 1);
    EXPECT_EQ(copy->GetProgram()->GetPatches().GetPatch(0)->GetType(), models->second);
}

TEST_F(InstrumentTrackTest, ASoloSilencesTheOtherInstrumentsWhileAuxTracksFollowOnlyMute)
{
    performance->Activate(0, true);
    DynamicTrack* a = AddTrack(TrackTypeInstrument);
    DynamicTrack* b = AddTrack(TrackTypeInstrument);
    DynamicTrack* aux = AddTrack(TrackTypeAux);
    Tick();
    // With a soloed, b has to fall silent although its own mute is untouched, while the aux track
    // stays open. An aux track may carry the soloed track's signal, so silencing it with the
    // others would cut part of what was soloed.
    Set(Instrument(a)->GetSolo(), 1);
    Tick();
    EXPECT_FALSE(a->GetTrack()->ShouldMute(nullptr));
    EXPECT_TRUE(b->GetTrack()->ShouldMute(nullptr));
    EXPECT_FALSE(aux->GetTrack()->ShouldMute(nullptr));
    // No tick lies between setting the mute and asking for it: ShouldMute reads the parameter
    // directly. The solo above is still on, which shows that the aux track's answer changed
    // because of its mute.
    Set(aux->GetTrack()->GetMute(), 1);
    EXPECT_TRUE(aux->GetTrack()->ShouldMute(nullptr));
}

// The output's level and pan are kept while the program's volume, mute and
// the MIDI volume, pan and expression stay: each change after a quiet tick,
// a return to an earlier value among them, reaches the channel's words on
// its tick.
TEST_F(InstrumentTrackTest, OutputWordsFollowEveryProgramVolumeAndMidiControlChangeOnItsTick)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    Track* track = slot->GetTrack();
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    ASSERT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    // Mixer channel blocks lie 156 bytes apart from byte 70144 of the working parameters, so
    // channel 2 starts at 70144 + 312 = 70456. The channel is read once, which holds as long as
    // the track keeps the same sounding data through the steps.
    const int block = 70144 + 156 * track->GetSoundingTrackData()->GetMixerChannel();
    Program& program = *Instrument(slot)->GetProgram();
    MixerMidiControl& control = program.GetMixerMidiControl();
    // The track's own volume stays as it is through the whole table, so its level is worked out
    // once and serves as a constant factor for every step.
    const float trackLevel = MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(
        track->GetOutput().GetVolume().GetInt());
    struct Step
    {
        int programVolume;
        int mute;
        int cc7; // -1: the control is off
        int cc10;
        int cc11;
    };
    // Each row is a full state, but what it tests is the move from the row before. The mute goes
    // on and off again and controller 7 goes from 100 to 127 and back, so that a return to an
    // earlier value is seen too. The next to last row switches all three controls off while the
    // channel still remembers their values, which must then have no effect.
    const Step steps[] = {{0, 0, -1, -1, -1},    {-60, 0, -1, -1, -1},  {-60, 0, 100, -1, -1},
                          {-60, 0, 100, 20, -1}, {-60, 0, 100, 20, 64}, {-60, 1, 100, 20, 64},
                          {-60, 0, 100, 20, 64}, {-60, 0, 127, 20, 64}, {-60, 0, 100, 20, 64},
                          {0, 0, 100, 90, 30},   {0, 0, -1, -1, -1},    {-850, 0, 100, 0, 1}};
    for (const Step& step : steps)
    {
        // A quiet tick first: the change lands on reused words.
        Tick();
        Set(program.GetVolume(), step.programVolume);
        Set(track->GetMute(), step.mute);
        // Pairs each controller number with the value of the step, in the same order as the enable
        // parameters below, so one index serves both arrays.
        const int ccs[][2] = {{7, step.cc7}, {10, step.cc10}, {11, step.cc11}};
        BoolParameter* const enables[] = {&control.GetEnableCc7(), &control.GetEnableCc10(),
                                          &control.GetEnableCc11()};
        for (int i = 0; i < 3; ++i)
        {
            // For -1 the control is disabled and no message is sent, so the channel keeps the
            // controller's last value. The enable is set before the message, yet both land ahead
            // of the tick and count together.
            Set(*enables[i], ccs[i][1] >= 0 ? 1 : 0);
            if (ccs[i][1] >= 0)
            {
                // 0xB0 is the status byte of a control change on the first MIDI channel; the
                // controller number and its value follow as the two data bytes.
                const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(ccs[i][0]),
                                          static_cast<uint8_t>(ccs[i][1])};
                track->HandleMidiMessage(nullptr, MidiMessage(bytes, 3));
            }
        }
        Tick();
        // The expected level is rebuilt from the step alone, without reading back anything the
        // track computed. Mute replaces the product by zero, and the controller factors applied
        // afterwards leave it at zero.
        float level =
            step.mute != 0
                ? 0.0f
                : trackLevel * MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(
                                   step.programVolume);
        int32_t pan = 0;
        // Volume and expression apply their gain twice, so the level follows the square of the
        // controller gain. With both at a gain of 0.5 the level drops to 0.5^4, a sixteenth.
        if (step.cc7 >= 0)
            level *= TrackUtil::ControllerGain(step.cc7) * TrackUtil::ControllerGain(step.cc7);
        if (step.cc10 >= 0)
            pan = TrackUtil::ModulateTrackPanQ30WithCCValue(pan, step.cc10);
        if (step.cc11 >= 0)
            level *= TrackUtil::ControllerGain(step.cc11) * TrackUtil::ControllerGain(step.cc11);
        StereoPanCoeffs expected{};
        // The level is turned into Q14 and limited to 16 bits before it scales the pan matrix: 1.0
        // becomes 16384, and from 2.0 upward the value stops at 32767. The expectation has to go
        // through the same limiting, or loud steps would differ from the words.
        PanUtil::CalculateStereoPanCoeffsWithLevel(expected, pan, SaturateToInt16(FloatToQ14(level)));
        const std::string where = "program volume " + std::to_string(step.programVolume) + ", mute " +
                                  std::to_string(step.mute) + ", controls " + std::to_string(step.cc7) + " " +
                                  std::to_string(step.cc10) + " " + std::to_string(step.cc11);
        EXPECT_FLOAT_EQ(track->GetOutput().GetOutputLevel(), level) << where;
        // The four coefficients are neighbouring 16-bit words, 4 bytes into the output path that
        // starts at block + 92. They are compared exactly, unlike the float level above, because
        // both sides come from the same integer conversion.
        EXPECT_EQ(At<int16_t>(block + 96), expected.leftToLeft) << where;
        EXPECT_EQ(At<int16_t>(block + 98), expected.leftToRight) << where;
        EXPECT_EQ(At<int16_t>(block + 100), expected.rightToLeft) << where;
        EXPECT_EQ(At<int16_t>(block + 102), expected.rightToRight) << where;
    }
}

// A channel block's path words as worked out from scratch: the output, the
// sends after it, the unused sends silent, and the transition gain.
struct PathWords
{
    // Held as raw bytes so that a whole path can be compared with one ==, including any bytes the
    // named fields do not cover. The zero initialisation is part of the expectation: a path that
    // no send writes must be all zero in the parameter block.
    std::array<std::array<uint8_t, sizeof(MixerChannelOutputPath)>,
               MixerChannelAudioRateParams::kNumOutputPaths>
        paths{};
    int32_t transitionGain = 0;
};

PathWords FreshPathWords(MultiSoundingTrack& track, const SoundingTrackData& data)
{
    // Recomputes the words from the parameters, the modulation source and the given sounding data,
    // with nothing kept between calls. The test's value depends on that: a copy of the engine's
    // reuse of earlier words here would hide the very errors it looks for. Call it after the tick,
    // so that it reads the modulation state the tick used.
    const ModulationSourceData* source = &track.GetMixerParameterData();
    const auto& volume = Track::GetTrackVolumeDescriptor();
    PathWords words;
    auto write = [&](int index, int code, const StereoPanCoeffs& coefficients)
    {
        // The signal identifier is stored as three bytes, lowest first, so 0x012345 becomes 45,
        // 23, 01. The path starts out zeroed, which gives the bytes between the identifier and the
        // coefficients a defined value for the comparison.
        MixerChannelOutputPath path{};
        path.signal[0] = static_cast<uint8_t>(code & 0xFF);
        path.signal[1] = static_cast<uint8_t>((code >> 8) & 0xFF);
        path.signal[2] = static_cast<uint8_t>((code >> 16) & 0xFF);
        std::memcpy(path.panCoefficients, &coefficients, sizeof coefficients);
        std::memcpy(words.paths[static_cast<size_t>(index)].data(), &path, sizeof path);
    };
    Track::OutputPath& output = track.GetOutput();
    // A muted track keeps level 0 but still gets its bus and pan worked out, since the identifier
    // in the path has to be right even when nothing is heard.
    float level = 0.0f;
    if (!track.ShouldMute(source))
        level = volume.GetLevelWithModulationsFloat(
                    output.GetVolume().GetInt(), output.GetVolume().GetModulationsSumNormalizedQ30(source)) *
                data.GetSoundingTrackDataVolume();
    // Pan begins with the track's modulated value, and the MIDI pan then shifts that result.
    // Replacing the order would give different words once both are in use.
    int32_t pan = output.GetPan().GetValueWithModulationsNormalizedQ30(source);
    if (const MixerMidiControl* control = data.GetMixerMidiControl())
    {
        // The controller values belong to this sounding data and not to the track. Two data of one
        // track, the current and a dying one, can therefore give different words in the same tick.
        const ChannelValuesBase& values = data.GetChannelValues();
        if (control->IsCc7Enabled())
            level *= TrackUtil::ControllerGain(values.GetControllerValue(7)) *
                     TrackUtil::ControllerGain(values.GetControllerValue(7));
        if (control->IsCc10Enabled())
            pan = TrackUtil::ModulateTrackPanQ30WithCCValue(pan, values.GetControllerValue(10));
        if (control->IsCc11Enabled())
            level *= TrackUtil::ControllerGain(values.GetControllerValue(11)) *
                     TrackUtil::ControllerGain(values.GetControllerValue(11));
    }
    StereoPanCoeffs main{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(main, pan, SaturateToInt16(FloatToQ14(level)));
    write(0, output.GetBus().GetMixerSignalIdentifier(), main);
    // Path 0 is the output and send i goes to path 1 + i. The count is capped at kMaxSends, so
    // surplus children of the send list get no path and the array is not overrun by them.
    for (int i = 0; i < std::min(track.GetSends().GetNumChildObjects(), Track::kMaxSends); ++i)
    {
        Track::OutputPath& send = *track.GetSends().GetChild(i);
        const float sendLevel = volume.GetLevelWithModulationsFloat(
            send.GetVolume().GetInt(), send.GetVolume().GetModulationsSumNormalizedQ30(source));
        // The send's own matrix is combined with the output's, 14 being the Q14 shift. The sends
        // thus come after the output: its level, pan and mute reach them too, and a muted track
        // sends nothing.
        StereoPanCoeffs own{};
        PanUtil::CalculateStereoPanCoeffsWithLevel(own,
                                                   send.GetPan().GetValueWithModulationsNormalizedQ30(source),
                                                   SaturateToInt16(FloatToQ14(sendLevel)));
        write(1 + i, send.GetBus().GetMixerSignalIdentifier(),
              PanUtil::ConcatenateStereoPanCoeffs(own, main, 14));
    }
    // The level is squared in 64 bits because a Q30 value times itself would overflow 32. At half,
    // 2^29, the result is 2^58 >> 29 = 2^29; at full, 2^30, it is 2^31, one more than fits, so the
    // minimum brings it to 0x7FFFFFFF.
    const int64_t transition = data.GetLevel();
    words.transitionGain =
        static_cast<int32_t>(std::min<int64_t>((transition * transition) >> 29, 0x7FFFFFFF));
    return words;
}

// The path words are written again unchanged while none of their inputs
// moved: each change of one, a return to an earlier value among them, and
// every tick of a route's moving source or a falling level reaches the
// words on its tick as a fresh computation gives them.
TEST_F(InstrumentTrackTest, PathWordsFollowEveryInputOnItsTick)
{
    // The second instrument track exists so that a solo somewhere else can silence the one under
    // test. It is added after the first already sounds, and one tick lets the performance take it
    // in before the mixer channel is read.
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    DynamicTrack* other = AddTrack(TrackTypeInstrument);
    Tick();
    auto* track = static_cast<MultiSoundingTrack*>(slot->GetTrack());
    SoundingTrackData* data = track->GetSoundingTrackData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->HoldsMixerChannel());
    const int block = 70144 + 156 * data->GetMixerChannel();
    Program& program = *Instrument(slot)->GetProgram();
    Track::OutputPath& output = track->GetOutput();
    Track::SendList& sends = track->GetSends();
    auto send = [&](int index) -> Track::OutputPath& { return *sends.GetChild(index); };
    auto midi = [&](int controller, int value)
    {
        const uint8_t bytes[3] = {0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)};
        track->HandleMidiMessage(nullptr, MidiMessage(bytes, 3));
    };
    // Adds one modulation as the parameter's first child, driven by the controller that the steps
    // move with midi(1, ...). The intensity of -100 makes the parameter fall as the controller
    // rises. An assertion that fails in here returns from the lambda alone.
    auto route = [&](ModulatableIntParameterBase& parameter)
    {
        ASSERT_EQ(parameter.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        auto* modulation = dynamic_cast<Modulation*>(parameter.GetMutableChildObject(0));
        ASSERT_NE(modulation, nullptr);
        Set(modulation->GetSourceSelector(), ModulationSourceIds::FirstUnipolarCC);
        Set(modulation->GetIntensityParameter(), -100);
    };
    auto unroute = [](ModulatableIntParameterBase& parameter)
    { parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal); };
    // The change is applied once and the words are then compared after each of the given ticks. A
    // second tick after the change is the one in which nothing moved, where words that were kept
    // have to be the ones just written.
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        int ticks;
    };
    // The steps build on each other, so moving or dropping one changes what the later ones test.
    // Three patterns recur: a value goes and comes back, a route appears, moves and goes, and
    // buses are inserted or removed while the output points at one of them, which shifts indices
    // without the output parameter being set. A controller moved while switched off must leave the
    // words alone and count once it is switched on.
    const Step steps[] = {
        {"nothing", [] {}, 2},
        {"output off", [&] { Set(output.GetBus(), 0); }, 1},
        {"output to the main out", [&] { output.GetBus().SetValueToMainOut(); }, 1},
        {"volume", [&] { Set(output.GetVolume(), -60); }, 2},
        {"pan", [&] { Set(output.GetPan(), 50); }, 1},
        {"mute", [&] { Set(track->GetMute(), 1); }, 1},
        {"mute off", [&] { Set(track->GetMute(), 0); }, 1},
        {"another track's solo", [&] { Set(Instrument(other)->GetSolo(), 1); }, 1},
        {"its own solo too", [&] { Set(Instrument(slot)->GetSolo(), 1); }, 1},
        {"both solos off", [&] { Set(Instrument(other)->GetSolo(), 0), Set(Instrument(slot)->GetSolo(), 0); },
         1},
        {"program volume", [&] { Set(program.GetVolume(), -30); }, 1},
        {"MIDI expression", [&] { Set(program.GetMixerMidiControl().GetEnableCc11(), 1), midi(11, 90); }, 1},
        {"MIDI expression moved", [&] { midi(11, 40); }, 1},
        {"MIDI expression off", [&] { Set(program.GetMixerMidiControl().GetEnableCc11(), 0); }, 1},
        {"MIDI volume", [&] { Set(program.GetMixerMidiControl().GetEnableCc7(), 1), midi(7, 70); }, 2},
        {"MIDI volume moved", [&] { midi(7, 100); }, 2},
        {"MIDI pan", [&] { Set(program.GetMixerMidiControl().GetEnableCc10(), 1), midi(10, 20); }, 2},
        {"MIDI pan moved", [&] { midi(10, 90); }, 2},
        {"MIDI volume and pan off",
         [&]
         {
             // Both controls go off in one step, so the level and the pan have to return to their
             // unmodified values in the same tick.
             Set(program.GetMixerMidiControl().GetEnableCc7(), 0);
             Set(program.GetMixerMidiControl().GetEnableCc10(), 0);
         },
         2},
        {"a switched-off MIDI volume moved", [&] { midi(7, 30); }, 1},
        {"MIDI volume on at it", [&] { Set(program.GetMixerMidiControl().GetEnableCc7(), 1); }, 1},
        {"MIDI volume off, expression moved",
         [&] { Set(program.GetMixerMidiControl().GetEnableCc7(), 0), midi(11, 100); }, 1},
        {"two buses",
         [&] { performance->GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal); }, 1},
        {"the output to the second", [&] { Set(output.GetBus(), 3); }, 2},
        {"a bus in front of it",
         [&] { performance->GetBuses().CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal); }, 2},
        {"the first bus gone",
         [&] { performance->GetBuses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }, 2},
        {"an aux track", [&] { AddTrack(TrackTypeAux); }, 1},
        {"the output to it", [&] { output.GetBus().SetValueToAux(0); }, 2},
        {"a bus in front of all",
         [&] { performance->GetBuses().CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal); }, 2},
        {"the output back to the main out", [&] { output.GetBus().SetValueToMainOut(); }, 1},
        {"a route on the mute",
         [&]
         {
             // The helper sets an intensity of -100, which would pull the mute further down. It is
             // turned to +100 here so that raising controller 1 to 127 can switch the mute on in
             // the next step.
             route(track->GetMute());
             Set(dynamic_cast<Modulation*>(track->GetMute().GetMutableChildObject(0))
                     ->GetIntensityParameter(),
                 100);
         },
         1},
        {"the mute's source moved", [&] { midi(1, 127); }, 2},
        {"the mute's source back", [&] { midi(1, 0); }, 1},
        {"the mute's route gone", [&] { unroute(track->GetMute()); }, 2},
        {"a send", [&] { sends.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal); }, 1},
        {"the send to the main out", [&] { send(0).GetBus().SetValueToMainOut(); }, 1},
        {"the send's volume", [&] { Set(send(0).GetVolume(), -90); }, 1},
        {"the send's pan", [&] { Set(send(0).GetPan(), -40); }, 1},
        {"a second send", [&] { sends.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal); }, 1},
        {"the second send's volume", [&] { Set(send(1).GetVolume(), 0); }, 1},
        {"the first send gone", [&] { sends.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }, 1},
        {"a route on the volume", [&] { route(output.GetVolume()); }, 1},
        {"the route's source moved", [&] { midi(1, 127); }, 2},
        {"the route's source back", [&] { midi(1, 0); }, 1},
        {"the route gone", [&] { unroute(output.GetVolume()); }, 1},
        {"a route on the send's pan", [&] { route(send(0).GetPan()); }, 1},
        {"its source moved", [&] { midi(1, 64); }, 1},
        {"that route gone", [&] { unroute(send(0).GetPan()); }, 1},
        {"the pan back", [&] { Set(output.GetPan(), 0); }, 1},
        {"the last send, off at 0 dB and centred, gone",
         [&] { sends.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }, 1},
        {"a quick release", [&] { track->QuickRelease(); }, 6},
    };
    for (const Step& step : steps)
    {
        // The change is made between slices, as a client's would be, and the first tick after it
        // must already show it.
        step.apply();
        for (int tick = 0; tick < step.ticks; ++tick)
        {
            Tick();
            // The pointer must stay the same through the whole table, the quick release at the end
            // included. Other data could sit in another mixer channel, and the block offset worked
            // out at the top would then point at the wrong words.
            ASSERT_EQ(track->GetSoundingTrackData(), data) << step.change;
            const PathWords fresh = FreshPathWords(*track, *data);
            for (size_t i = 0; i < fresh.paths.size(); ++i)
            {
                std::array<uint8_t, sizeof(MixerChannelOutputPath)> written{};
                // Paths are 12 bytes apart from block + 92: the output at 92, the first send at
                // 104, the second at 116. The paths of unused sends are compared as well, which
                // catches a send's words left behind after its removal.
                std::memcpy(written.data(),
                            reinterpret_cast<const uint8_t*>(&host->GetWorkingParams()) + block + 92 + 12 * i,
                            written.size());
                EXPECT_EQ(written, fresh.paths[i]) << step.change << ", tick " << tick << ", path " << i;
            }
            EXPECT_EQ(At<int32_t>(block + 152), fresh.transitionGain) << step.change << ", tick " << tick;
        }
    }
}

// The unison words are kept while the settings stand, yet every value, every
// new route, every move of a routed source and every route's removal reaches
// the sounding data's modifiers on its tick, and new sounding data of the
// same program get the words on their first tick.
TEST_F(InstrumentTrackTest, UnisonModifiersFollowEverySettingAndRouteOnItsTick)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    Track* track = slot->GetTrack();
    VoiceAssignmentSettings& settings = Instrument(slot)->GetProgram()->GetVoiceAssignmentSettings();
    IntParameter& detune = settings.GetUnisonDetune();
    IntParameter& thickness = settings.GetUnisonThickness();
    IntParameter& spread = settings.GetUnisonStereoSpread();
    auto midi = [&](int value)
    {
        const uint8_t bytes[3] = {0xB0, 1, static_cast<uint8_t>(value)};
        track->HandleMidiMessage(nullptr, MidiMessage(bytes, 3));
    };
    auto route = [&](ModulatableIntParameterBase& parameter, int intensity)
    {
        ASSERT_EQ(parameter.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        auto* modulation = dynamic_cast<Modulation*>(parameter.GetMutableChildObject(0));
        ASSERT_NE(modulation, nullptr);
        Set(modulation->GetSourceSelector(), ModulationSourceIds::FirstUnipolarCC);
        Set(modulation->GetIntensityParameter(), intensity);
    };
    auto unroute = [](ModulatableIntParameterBase& parameter)
    { parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal); };
    using Words = std::array<int32_t, 3>;
    // Worked out from scratch over the data.
    auto fresh = [&](const ModulationSourceData* data) -> Words
    {
        // Rounds the Q14 cents to the nearest whole cent with halves going away from zero. 8192,
        // half a cent, gives 16384 >> 14 = 1. For -8192 the added 8191 gives -1 >> 14 = -1, where
        // adding 8192 would give 0 and make the two signs unequal.
        const int q14 = detune.GetValueWithModulationsQ14(data);
        return {q14 >= 0 ? (q14 + 8192) >> 14 : (q14 + 8191) >> 14,
                thickness.GetValueWithModulationsNormalizedQ30(data),
                spread.GetValueWithModulationsNormalizedQ30(data)};
    };
    // Besides matching the fresh values, a step states whether the words should differ from the
    // previous ones. Without that flag, a route that had no effect at all would agree with the
    // fresh computation and pass unnoticed.
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        int ticks;
        bool moves; // the words differ from the step before's
    };
    // Detune and spread are routed from the same controller, so one message moves both until the
    // detune's route is removed. Once no route is left, moving the controller must change nothing.
    // The last step gives the track new sounding data, whose words have to equal those of the old
    // data since the settings did not change.
    const Step steps[] = {
        {"nothing", [] {}, 2, false},
        {"detune", [&] { Set(detune, 25); }, 2, true},
        {"thickness", [&] { Set(thickness, 40); }, 1, true},
        {"spread", [&] { Set(spread, 70); }, 1, true},
        {"detune again", [&] { Set(detune, 3); }, 1, true},
        {"a route on the detune", [&] { route(detune, 50), midi(64); }, 1, true},
        {"its source moved", [&] { midi(127); }, 2, true},
        {"its source back", [&] { midi(0); }, 1, true},
        {"a route on the spread", [&] { route(spread, -100), midi(90); }, 1, true},
        {"their source moved", [&] { midi(20); }, 1, true},
        {"the detune's route gone", [&] { unroute(detune); }, 2, true},
        {"the spread's source moved", [&] { midi(100); }, 1, true},
        {"the spread's route gone", [&] { unroute(spread); }, 2, true},
        {"a routed source moved after", [&] { midi(10); }, 1, false},
        {"a route on the thickness", [&] { route(thickness, 100), midi(127); }, 1, true},
        {"its route gone", [&] { unroute(thickness); }, 1, true},
        {"the track switched off and on",
         [&]
         {
             // SwitchOff waits until the old data are gone, so those found after switching on
             // again are new and have had no words written by an earlier step.
             SwitchOff(*track);
             Set(track->GetEnable(), 1);
             TickUntilSounding(slot);
         },
         2, false},
    };
    // Starts as three zeros, and the first step expects no move. That pins the unmodified settings
    // of a new program as zero in all three words.
    Words before{};
    for (const Step& step : steps)
    {
        step.apply();
        for (int tick = 0; tick < step.ticks; ++tick)
        {
            Tick();
            // Fetched anew on each tick because the last step replaces the sounding data; a
            // pointer taken before the loop would be stale by then.
            auto* data = dynamic_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
            ASSERT_NE(data, nullptr) << step.change;
            ASSERT_TRUE(data->HoldsMixerChannel()) << step.change;
            const VoiceModifiers& modifiers = *data->GetVoiceModifiers();
            const Words written{modifiers.unisonDetuneCents, modifiers.unisonThicknessQ30,
                                modifiers.unisonStereoSpreadQ30};
            EXPECT_EQ(written, fresh(data)) << step.change << ", tick " << tick;
            // The move is judged on a step's first tick. On later ticks of the same step nothing
            // changes any more, so the comparison with the words before would fail for steps that
            // do move them.
            if (tick == 0)
                EXPECT_EQ(written != before, step.moves) << step.change;
            before = written;
        }
    }
    // With the routes gone, the words must equal the plain parameter values: the detune last set
    // to 3, and the thickness and spread without modulation. The check on the spread makes sure
    // that this is not a comparison of zeros.
    EXPECT_EQ(before, (Words{3, settings.GetUnisonThickness().GetValueNormalizedQ30(),
                             settings.GetUnisonStereoSpread().GetValueNormalizedQ30()}));
    EXPECT_NE(before[2], 0);
}

// Kept words belong to one sounding data: after a quiet spell, the data a
// program change brings writes its own program's volume and MIDI controls
// on its first tick, and the old data, dying in its own channel, follows
// its falling level.
TEST_F(InstrumentTrackTest, TheDataOfAProgramChangeWriteTheirOwnPathWords)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    auto* track = static_cast<MultiSoundingTrack*>(slot->GetTrack());
    SoundingTrackData* old = track->GetSoundingTrackData();
    ASSERT_NE(old, nullptr);
    // Expression 40 is sent while the old program has its expression control off, so the old words
    // ignore it. The new program switches the control on, which gives the two programs different
    // words for the same track settings.
    const uint8_t expression[3] = {0xB0, 11, 40};
    track->HandleMidiMessage(nullptr, MidiMessage(expression, 3));
    for (int i = 0; i < 4; ++i)
        Tick();
    // Reads back the words of whichever data it is given, from that data's own channel. The block
    // is worked out on each call because the old and the new data can hold different channels at
    // the same time.
    auto written = [&](const SoundingTrackData& data)
    {
        PathWords words;
        const uint8_t* params = reinterpret_cast<const uint8_t*>(&host->GetWorkingParams());
        const int block = 70144 + 156 * data.GetMixerChannel();
        for (size_t i = 0; i < words.paths.size(); ++i)
            std::memcpy(words.paths[i].data(), params + block + 92 + 12 * i, words.paths[i].size());
        std::memcpy(&words.transitionGain, params + block + 152, sizeof words.transitionGain);
        return words;
    };
    auto expectFresh = [&](const SoundingTrackData& data, const std::string& where)
    {
        const PathWords fresh = FreshPathWords(*track, data);
        const PathWords words = written(data);
        EXPECT_EQ(words.paths, fresh.paths) << where;
        EXPECT_EQ(words.transitionGain, fresh.transitionGain) << where;
    };
    // Confirms the starting point and keeps a copy of the words, so that the last check can tell
    // new words from old ones simply carried over.
    expectFresh(*old, "before the change");
    const PathWords before = written(*old);

    // Both the volume and the expression control differ from the old program's, so words reused
    // from the old data would show up in the level.
    Program next("Next");
    Set(next.GetVolume(), -120);
    Set(next.GetMixerMidiControl().GetEnableCc11(), 1);
    TavuProtocolMessage::Program message;
    next.Store(message);
    ASSERT_TRUE(Instrument(slot)->GetProgramContainer().ReadFromBuffer(message.SerializeAsString()));
    SoundingTrackData* fresh = nullptr;
    // Each round runs one slice and then the waiting background work, since the change passes from
    // one to the other and back. The loop stops at new data that hold a channel. Until then the
    // old data are compared while they die; the dying count is tested before the old pointer is
    // used, so it is read while the track still lists one dying data.
    for (int i = 0; i < 60 && fresh == nullptr; ++i)
    {
        Tick();
        Drain();
        SoundingTrackData* current = track->GetSoundingTrackData();
        if (current != nullptr && current != old && current->HoldsMixerChannel())
            fresh = current;
        else if (track->GetNumDyingTrackData() == 1 && old->HoldsMixerChannel())
            expectFresh(*old, "the old data dying, tick " + std::to_string(i));
    }
    ASSERT_NE(fresh, nullptr) << "the new program sounds";
    Tick();
    // The words are compared before each tick, so the first round looks at what the tick above
    // wrote, and the later ones at ticks where nothing of the program changed.
    for (int i = 0; i < 3; ++i)
    {
        expectFresh(*fresh, "the new data, tick " + std::to_string(i));
        Tick();
    }
    EXPECT_NE(written(*fresh).paths, before.paths) << "the new program's volume and expression count";
}

TEST_F(InstrumentTrackTest, AnAdoptedProgramIsCutToWhatThePerformanceHasRoomFor)
{
    // 18 patch slots and 16 inserts owned by the other tracks.
    for (int t = 0; t < 2; ++t)
    {
        // Nine patches in each of two tracks make the 18 slots. They count by being owned; these
        // tracks are not activated, so the room is worked out from the objects and not from what
        // sounds.
        InstrumentTrack* other = Instrument(AddTrack(TrackTypeInstrument));
        other->GetProgram()->GetPatches().CreateChildObjectsAt(-1, 9, Object::ChangeTypeInternal);
    }
    for (int t = 0; t < 4; ++t)
    {
        // Four aux tracks with four inserts each make the 16.
        auto* rack = &dynamic_cast<AuxTrack*>(AddTrack(TrackTypeAux)->GetTrack())->GetEffectRack();
        ASSERT_EQ(rack->GetInsertEffects().CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal), 4);
    }
    ASSERT_EQ(performance->GetTracks().GetNumOwnedPatchSlots(), 18);
    InstrumentTrack* track = Instrument(AddTrack(TrackTypeInstrument));
    // The track's own patch and insert bring the totals to 19 and 17. They matter for the sum
    // below, because the program they belong to is replaced and its share becomes free again.
    track->GetProgram()->GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    track->GetProgram()->GetEffectRack().GetInsertEffects().CreateChildObjectsAt(-1, 1,
                                                                                 Object::ChangeTypeInternal);
    // Asked for five, the list offers 20 - 19 = 1. Growing a program in place is limited this way,
    // whereas adopting a complete one cuts it afterwards.
    EXPECT_EQ(track->GetProgram()->GetPatches().GetNumCreatableChildObjects(5), 1) << "20 in all";

    auto program = Program::Create("New");
    program->GetPatches().CreateChildObjectsAt(-1, 5, Object::ChangeTypeInternal);
    program->GetEffectRack().GetInsertEffects().CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
    track->ReplaceProgram(program);
    // 5 + 19 - 1 - 20 = 3 patches and 4 + 17 - 1 - 18 = 2 inserts cut.
    EXPECT_EQ(track->GetProgram(), program);
    EXPECT_EQ(program->GetPatches().GetNumPatches(), 2);
    // The adopted object itself is changed: the surplus is removed from the program handed in, not
    // from a copy. It also takes the name of the child it replaces and gets the track as parent
    // and the performance as its fallback context.
    EXPECT_EQ(program->GetEffectRack().GetInsertEffects().GetNumChildObjects(), 2);
    EXPECT_STREQ(program->GetName(), "Program");
    EXPECT_EQ(program->GetParent(), track);
    EXPECT_EQ(program->GetInstrumentTrack(), track);
    EXPECT_EQ(program->GetFallbackContext(), performance.get());
}

TEST_F(InstrumentTrackTest, PatchesTakeTheirCostAndASlotAndOnlyAPatchProcessIsListed)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    // The second patch has type 0, which the test treats as Off. It becomes active and takes a
    // slot like the first, and the checks below show what sets it apart: no cost, no activation
    // count and no place in the active list.
    GivePatches(track, {models->second, 0});
    // Reserved and allocated cost are added up because the share of a track can move from the one
    // to the other while it starts. The sum is taken after the patches are given and before the
    // first tick, so the difference below is what starting the track takes.
    const Cost before = cost.GetReservedFixedCost() + cost.GetAllocatedFixedCost();
    Tick();
    TickUntilSounding(slot);
    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    ASSERT_TRUE(data->HoldsMixerChannel());
    for (int i = 0; i < 4; ++i)
        Tick();
    Program::PatchList& patches = track->GetProgram()->GetPatches();
    ProgramPatchBase* synth = patches.GetPatch(0)->GetPatch();
    ProgramPatchBase* off = patches.GetPatch(1)->GetPatch();
    ASSERT_EQ(synth->GetActivationState(), DelayedActivationBase::Active);
    ASSERT_EQ(off->GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 2) << "Off holds a slot too";
    EXPECT_EQ(data->GetNumAllocatedAndReservedPatchSlots(), 2);
    const int p = synth->GetPatchSlot();
    // Patch blocks are 752 bytes apart from byte 40048, so slot 1 starts at 40800. The slot number
    // is asked for and not assumed, since slots are handed out by a shared manager.
    const int block = 40048 + 752 * p;
    EXPECT_EQ(At<uint32_t>(block + 4), 1u) << "activation count";
    EXPECT_EQ(At<uint16_t>(block + 8), models->second) << "model index";
    EXPECT_EQ(At<int16_t>(70128), p) << "head of the active patch list";
    EXPECT_EQ(At<uint32_t>(40048 + 752 * off->GetPatchSlot() + 4), 0u) << "Off is never listed";
    EXPECT_GT(static_cast<TestProgramPatch*>(synth)->patchProcessed, 0);
    // The increase is the track's (4000, 15000) plus the first patch's (300, 400). The Off patch
    // adds nothing, and the same (4300, 15400) is what the sounding data report as theirs.
    EXPECT_EQ(cost.GetReservedFixedCost() + cost.GetAllocatedFixedCost(),
              before + Cost(4000, 15000) + Cost(300, 400));
    EXPECT_EQ(data->GetTotalAllocatedAndReservedFixedCost(), (Cost{4300, 15400}));
    // Compares addresses, not contents: the voices are to read the program's own modifiers, so
    // later changes to these reach them without a copy.
    EXPECT_EQ(data->GetVoiceModifiers()->macroModifiers, &track->GetProgram()->GetMacroModifiers());

    // A type change of an active slot: the new patch sounds in the same step.
    ParameterValue type(models->first);
    patches.GetPatch(1)->GetTypeParameter().SetValueInternal(type, Object::ChangeTypeInternal);
    EXPECT_EQ(patches.GetPatch(1)->GetPatch()->GetVoiceModel()->GetVoiceModelType(),
              SharedTestModels::kFirstType);
    EXPECT_NE(patches.GetPatch(1)->GetPatch()->GetActivationState(), DelayedActivationBase::Inactive);
}

TEST_F(InstrumentTrackTest, APatchCostThatDoesNotFitSwitchesTheTrackOff)
{
    performance->Activate(0, true);
    // Stealing on: a reservation beyond the budget then fails.
    cost.SetFixedCostStealingEnabled(true);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    // The patch's cost cannot be reserved. The outcome is that the whole track is disabled and the
    // patch stays inactive, and not that the track goes on sounding without it.
    GivePatches(track, {models->expensive});
    Tick();
    TickUntilSounding(slot);
    Tick();
    EXPECT_EQ(track->GetEnable().GetInt(), 0);
    EXPECT_EQ(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch()->GetActivationState(),
              DelayedActivationBase::Inactive);
}

TEST_F(InstrumentTrackTest, OfThreeChangesInOneTickOnlyTheLastLoadsOnceTheSoundIsDead)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    SoundingTrackData* old = track->GetSoundingTrackData();
    const std::shared_ptr<Program> first = track->GetProgram();
    ProgramContainer& container = track->GetProgramContainer();
    // Serialized gives the first two one patch and the last one two, so the patch count confirms
    // the name when the loaded program is identified.
    EXPECT_TRUE(container.ReadFromBuffer(Serialized("One", 1)));
    EXPECT_TRUE(container.ReadFromBuffer(Serialized("Two", 1)));
    EXPECT_TRUE(container.ReadFromBuffer(Serialized("Three", 2)));
    // Runs the queued tasks without processing the performance, so the requests are scheduled but
    // the sound has had no slice in which to fade. That makes the state in between visible: quick
    // release begun, one change waiting, nothing handed to the background queue.
    while (engine->GetSubRateTaskQueue().ExecuteOne())
    {
    }
    EXPECT_TRUE(old->IsQuickReleased());
    EXPECT_TRUE(track->HasDeferredProgramChange());
    EXPECT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), 0u) << "waits for the sound to die";
    // Ticks until the fade is over and the load gets queued. One task, not three, shows that the
    // earlier two requests were dropped before any loading was done for them.
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    EXPECT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), 1u) << "one load";
    Drain();
    EXPECT_EQ(NameOf(track->GetProgram()), "Three");
    EXPECT_EQ(track->GetProgram()->GetPatches().GetNumPatches(), 2);
    EXPECT_NE(track->GetProgram(), first);
    // The quick-released data cannot be revived, so the new program comes with data of its own.
    // The program's pointer to its sounding data must follow, and the old program, still held by
    // this test, must have let go of its pointer.
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    EXPECT_FALSE(track->GetSoundingTrackData()->IsQuickReleased()) << "new sounding data";
    TickUntilSounding(slot);
    EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    EXPECT_EQ(track->GetProgram()->GetSoundingTrackData(), track->GetSoundingTrackData());
    EXPECT_EQ(first->GetSoundingTrackData(), nullptr) << "the old program no longer plays";
}

TEST_F(InstrumentTrackTest, AFailedRecallLetsTheOldProgramSoundAgain)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    const std::shared_ptr<Program> old = track->GetProgram();
    // Bytes that do not parse as a program message. The failure shows up in the loading step, when
    // the quick release of the old sound has already begun, so the track has to recover from it
    // and cannot merely refuse the request.
    track->GetProgramContainer().ReadFromBuffer("\xff\xff\xff not a program");
    Tick();
    EXPECT_TRUE(track->GetSoundingTrackData()->IsQuickReleased());
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    Drain();
    // The program object is the same one as before, but it plays through data that are not
    // quick-released and hold a channel again. Without this step a failed recall would leave the
    // track silent.
    EXPECT_EQ(track->GetProgram(), old);
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    TickUntilSounding(slot);
    EXPECT_EQ(old->GetSoundingTrackData(), track->GetSoundingTrackData());
    EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    EXPECT_FALSE(track->GetSoundingTrackData()->IsQuickReleased());
}

TEST_F(InstrumentTrackTest, ADatabaseCopyKeepsTheOldSoundDyingWhileTheNewOneSounds)
{
    BankTest::TemporarySoundLibrary library;
    Program stored("Stored");
    stored.GetNameParameter().SetValue(ParameterValue(std::string("Stored")), Object::ChangeTypeInternal,
                                       false);
    stored.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    stored.GetPatches().GetPatch(0)->SetType(models->first);
    // Row 0 asks for a new record, and the call returns the id it was given. Ids are positive, so
    // a result of 0 or less means that the write failed.
    const std::int64_t row = stored.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);

    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    SoundingTrackData* old = track->GetSoundingTrackData();
    // Unlike a recall from a buffer, this change does not wait for the old sound to fade: one
    // slice and one drain are enough to put the new program in place, and the old sounding data
    // move to the track's dying list.
    EXPECT_TRUE(track->GetProgramContainer().CopyFromDatabase(row, Object::ChangeTypeInternal));
    Tick();
    Drain();
    EXPECT_EQ(NameOf(track->GetProgram()), "Stored");
    EXPECT_EQ(track->GetProgram()->GetCopiedFromDatabaseRowId(), row);
    ASSERT_EQ(track->GetNumDyingTrackData(), 1);
    EXPECT_EQ(track->GetDyingTrackData(0), old);
    // Without voices it fades at once, still in its own channel.
    EXPECT_GE(old->GetSstState(), SstStateMachine::SstStateDyingSustain);
    EXPECT_TRUE(old->HoldsMixerChannel()) << "the old program keeps its channel while it dies";
    TickUntilSounding(slot);
    EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());

    // A record that is no program, and a missing one, change nothing.
    const std::shared_ptr<Program> current = track->GetProgram();
    // Reading a row that does not exist must leave the current program in place. It is compared by
    // identity, so a fresh copy of the same content would fail too.
    track->GetProgramContainer().CopyFromDatabase(row + 100, Object::ChangeTypeInternal);
    Tick();
    Drain();
    EXPECT_EQ(track->GetProgram(), current);
}

// What a client that follows the container's notices learns of its rows.
class ContainerRowWatcher : public Object::Listener
{
  public:
    // Records the row the object reports at the moment of the notice. A container that announced
    // the change before taking over the new row would therefore leave the old value here.
    void ObjectDatabaseIdChanged(Object* object) override
    {
        copiedFromRows.push_back(object->GetCopiedFromDatabaseRowId());
    }
    void ObjectInfoChanged(Object* object) override
    {
        // An object without a record adds an empty name, so the list still has one entry per
        // notice.
        const TavuProtocolMessage::ObjectInfo* info = object->GetObjectInfo();
        names.push_back(info != nullptr ? info->name() : std::string());
    }
    std::vector<std::int64_t> copiedFromRows;
    std::vector<std::string> names;
};

TEST_F(InstrumentTrackTest, AProgramFromTheDatabaseAnnouncesItsRowOnTheServedContainer)
{
    BankTest::TemporarySoundLibrary library;
    // Two different rows are copied one after the other into the same container, which shows that
    // the second copy is announced as well and not just the first.
    std::vector<std::int64_t> rows;
    for (const char* name : {"First", "Second"})
    {
        Program stored("Stored");
        stored.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                           false);
        rows.push_back(stored.WriteToDatabase(0, nullptr));
        ASSERT_GT(rows.back(), 0);
    }
    InstrumentTrack* track = Instrument(AddTrack(TrackTypeInstrument));
    ProgramContainer& container = track->GetProgramContainer();
    ASSERT_EQ(container.GetCopiedFromDatabaseRowId(), 0);
    ContainerRowWatcher watcher;
    // The watcher lives on this function's stack and is taken off the container again at the end;
    // a notice sent to it later would reach a dead object.
    container.AddListener(&watcher);
    for (const std::int64_t row : rows)
    {
        EXPECT_TRUE(container.CopyFromDatabase(row, Object::ChangeTypeInternal));
        Tick();
        Drain();
        ASSERT_EQ(container.GetCopiedFromDatabaseRowId(), row);
        ASSERT_FALSE(watcher.copiedFromRows.empty()) << "the container announces its new row";
        EXPECT_EQ(watcher.copiedFromRows.back(), row);
    }
    // Compares the whole list, so exactly one notice about the record is expected per copy. For
    // the row notices the last one is checked, which leaves room for more than one.
    EXPECT_EQ(watcher.names, std::vector<std::string>({"First", "Second"})) << "and its new record";
    container.RemoveListener(&watcher);
}

TEST_F(InstrumentTrackTest, APerformanceRecordYieldsItsFirstInstrumentProgram)
{
    BankTest::TemporarySoundLibrary library;
    Performance source("Source");
    // The aux track comes first and the instrument track second, so a loader that simply took the
    // first track would find no program. Three patches mark the program as the one that was
    // stored.
    source.GetTracks().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    source.GetTracks().GetChild(0)->SetType(TrackTypeAux);
    source.GetTracks().GetChild(1)->SetType(TrackTypeInstrument);
    auto* first = dynamic_cast<InstrumentTrack*>(source.GetTracks().GetChild(1)->GetTrack());
    first->GetProgram()->GetNameParameter().SetValue(ParameterValue(std::string("")),
                                                     Object::ChangeTypeInternal, false);
    first->GetProgram()->GetPatches().CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal);
    source.GetNameParameter().SetValue(ParameterValue(std::string("Whole")), Object::ChangeTypeInternal,
                                       false);
    const std::int64_t row = source.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);

    // The performance is read at once, on the background step's thread.
    BackgroundLoader* loader = BackgroundLoader::GetInstance();
    loader->Initialize();
    // The row belongs to a performance, not to a program, and the container accepts it all the
    // same. The loader is started before the request and shut down after the drain, so it runs for
    // the whole of the load.
    InstrumentTrack* track = Instrument(AddTrack(TrackTypeInstrument));
    track->GetProgramContainer().CopyFromDatabase(row, Object::ChangeTypeInternal);
    Drain();
    loader->Shutdown();
    EXPECT_EQ(track->GetProgram()->GetPatches().GetNumPatches(), 3);
    EXPECT_EQ(NameOf(track->GetProgram()), "Whole") << "an unnamed program takes the record's name";
    // The row remembered by the program is the performance's, the record it was actually taken
    // from.
    EXPECT_EQ(track->GetProgram()->GetCopiedFromDatabaseRowId(), row);
}

TEST_F(InstrumentTrackTest, AUserCopyGoesThroughUndo)
{
    BankTest::TemporarySoundLibrary library;
    Program stored("Stored");
    const std::int64_t row = stored.WriteToDatabase(0, nullptr);
    // Undo needs the performance to be reachable from a root that the engine directory knows,
    // which the other tests do without. Root and directory are locals here, so at the end the
    // performance is taken out and the directory cleared before they go out of scope.
    ServerObject rootObject("");
    RootObjectDirectory directory(&rootObject);
    ObjectDirectory::SetEngineDirectory(&directory);
    rootObject.AddChildObject(performance.get());
    InstrumentTrack* track = Instrument(AddTrack(TrackTypeInstrument));
    UndoManager& undo = performance->GetPerformanceUndoManager();
    // A transaction of its own makes the count start at zero. The one action is there as soon as
    // the copy has been requested, before the drain that finishes it.
    undo.BeginNewTransaction("");
    EXPECT_TRUE(track->GetProgramContainer().CopyFromDatabase(row, Object::ChangeTypeUser));
    EXPECT_EQ(undo.GetNumActionsInCurrentTransaction(), 1);
    Drain();
    EXPECT_EQ(track->GetProgram()->GetCopiedFromDatabaseRowId(), row);
    rootObject.RemoveChildObject(0, 1, false);
    ObjectDirectory::SetEngineDirectory(nullptr);
}

TEST_F(InstrumentTrackTest, PcmShortOfMemorySwitchesTheTrackOff)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    TestPcmObject pcm;
    // The static list hands the local PCM object to the test models, and it is emptied at the end
    // because the object dies with this function. Of the patch types used here, the one given
    // below is the one that asks for PCM.
    Testing::TestPcmObject::sObjects = {&pcm};
    GivePatches(track, {models->first});
    TickUntilPatchesActive(slot);
    EXPECT_EQ(Testing::TestPcmObject::sActivations, 1);
    // The track follows the PCM object's status, and that is how it learns of the change made
    // next. One tick after the status says out of memory, the track has switched itself off.
    ASSERT_EQ(track->GetFollowedObjects().size(), 1u);
    pcm.SetStatus(PoolObject::StatusOutOfMemory);
    Tick();
    EXPECT_EQ(track->GetEnable().GetInt(), 0);
    Testing::TestPcmObject::sObjects.clear();
}

TEST_F(InstrumentTrackTest, DestroyingTheTrackEndsTheBackgroundWaitAndGivesThePcmBack)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    TestPcmObject pcm;
    Testing::TestPcmObject::sObjects = {&pcm};
    // A stored program whose patch loads PCM.
    Program next;
    next.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    next.GetPatches().GetPatch(0)->SetType(models->first);
    TavuProtocolMessage::Program message;
    next.Store(message);
    track->GetProgramContainer().ReadFromBuffer(message.SerializeAsString());
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    ASSERT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), 1u);
    // The loading step blocks until its PCM is ready, and the status of this object is never set
    // to loaded. It has to run on a thread of its own, or the test would wait for itself.
    std::thread background([this] { engine->GetBackgroundTaskQueue().ExecuteOne(); });
    // Polls for up to 2000 rounds of a millisecond, about two seconds, until the step has begun to
    // follow the object. Destroying the track earlier would miss the wait that this test is about.
    for (int i = 0; i < 2000 && track->GetFollowedObjects().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(track->GetFollowedObjects().size(), 1u) << "the background step waits for the load";
    // Changing the slot's type destroys the instrument track while the background step waits on
    // its behalf. The destruction has to end that wait, otherwise the join on the next line would
    // not return.
    slot->SetType(TrackTypeOff);
    background.join();
    // Read after the join, when the background step can no longer add activations. The drain then
    // finishes what is left, and each activation must have found its deactivation.
    const int activations = Testing::TestPcmObject::sActivations;
    Drain();
    EXPECT_EQ(Testing::TestPcmObject::sDeactivations, activations) << "the loaded program's PCM goes back";
    Testing::TestPcmObject::sObjects.clear();
}

// A second program picked while the first one's samples load: the slice
// that schedules it neither waits for the loading step (which holds the
// first change's context for the whole load) nor touches the heap; the
// cancel ends that wait, and the second program is the one that sounds.
TEST_F(InstrumentTrackTest, AProgramPickedWhileTheFirstOnesSamplesLoadNeitherStallsNorAllocatesTheSlice)
{
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    TestPcmObject pcm;
    Testing::TestPcmObject::sObjects = {&pcm};
    Program loading;
    loading.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    loading.GetPatches().GetPatch(0)->SetType(models->first);
    TavuProtocolMessage::Program message;
    loading.Store(message);
    track->GetProgramContainer().ReadFromBuffer(message.SerializeAsString());
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    ASSERT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), 1u);
    // A shared pointer, so the first change's context stays alive for the checks on its cancelled
    // flag, even after the track has moved on to the second change.
    const InstrumentTrack::ContextPointer first = track->GetProgramChangeInProgress();
    ASSERT_NE(first, nullptr);
    std::thread background([this] { engine->GetBackgroundTaskQueue().ExecuteOne(); });
    for (int i = 0; i < 2000 && track->GetFollowedObjects().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(track->GetFollowedObjects().size(), 1u) << "the background step waits for the load";

    // Asked for on this thread; scheduled in the next slice, on another.
    track->GetProgramContainer().ReadFromBuffer(Serialized("Second", 1));
    // Starts at -1 so that a slice which did not get as far as the count cannot pass for one
    // without heap calls. The value is read after the join, which makes the write on the other
    // thread visible here.
    long heapCalls = -1;
    std::promise<void> sliceDone;
    std::thread slice(
        [&]
        {
            // The served sub-rate thread, as the engine's own is.
            StartSubRateHere();
            Testing::StartCountingHeapCalls();
            Tick();
            heapCalls = Testing::StopCountingHeapCalls();
            engine->StopSubRate();
            sliceDone.set_value();
        });
    // Far below the loading step's own bound of 30 s.
    const bool sliceEnded =
        sliceDone.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    slice.join();
    background.join();
    EXPECT_TRUE(sliceEnded) << "the slice waited for the loading step";
    EXPECT_EQ(heapCalls, 0) << "scheduling a program change in a slice";
    EXPECT_TRUE(static_cast<bool>(first->cancelled));
    // Either state is right, depending on how far the cancelled step has come: the second change
    // still waits for the first to be taken back, or it has already taken its place.
    EXPECT_TRUE(track->HasDeferredProgramChange() || track->GetProgramChangeInProgress() != first);

    // Slices and background work alternate until the second program is in. The equal counts below
    // then show that the first program's PCM, requested before the cancel, was given back.
    for (int i = 0; i < 60 && NameOf(track->GetProgram()) != "Second"; ++i)
    {
        Tick();
        Drain();
    }
    EXPECT_EQ(NameOf(track->GetProgram()), "Second");
    EXPECT_EQ(Testing::TestPcmObject::sDeactivations, Testing::TestPcmObject::sActivations)
        << "the cancelled program's PCM goes back";
    Testing::TestPcmObject::sObjects.clear();
}

// A track about to sound (its performance being chosen) gets its sounding
// data off the slice: the slice the track activates in takes them without
// the heap. Data made for a program the track no longer plays are let go,
// and the track makes its own as before.
TEST_F(InstrumentTrackTest, SoundingDataPreparedOffTheSliceAreTakenWhenTheTrackActivates)
{
    // Asks for the manager ahead of the counted slices, so that making it on first use cannot be
    // mistaken for a heap call of the slice.
    ASSERT_NE(PatchSlotManager::GetInstance(), nullptr);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    GivePatches(track, {models->first, models->second});
    // It has sounded once, as keltrix's first track does at start-up.
    performance->Activate(0, true);
    TickUntilPatchesActive(slot);
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    SwitchOff(*track);

    // Called on the performance here, which passes it on to its tracks, and further down on the
    // track itself. The data are made with the track off, and the flag goes back to false once a
    // slice has taken them.
    performance->PrepareSoundingTrackData();
    ASSERT_TRUE(track->HasPreparedSoundingTrackData());
    EXPECT_EQ(HeapCallsSwitchingOn(slot), 0) << "the track's sounding data taken, not made";
    EXPECT_FALSE(track->HasPreparedSoundingTrackData());
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    TickUntilPatchesActive(slot);
    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    // Taking prepared data must give a complete track: they belong to the program in place now,
    // and their voice allocator has channels.
    EXPECT_EQ(data->GetProgram(), track->GetProgram());
    EXPECT_GT(data->GetVoiceAllocator()->GetNumChannels(), 0);

    // Made for a program replaced since: not taken.
    SwitchOff(*track);
    track->PrepareSoundingTrackData();
    ASSERT_TRUE(track->HasPreparedSoundingTrackData());
    // The program changes after the data were prepared, so they point at one the track no longer
    // plays. Switching on must discard them, and the data found afterwards have to name the new
    // program.
    track->ReplaceProgram(std::make_shared<Program>());
    Set(track->GetEnable(), 1);
    TickUntilPatchesActive(slot);
    EXPECT_FALSE(track->HasPreparedSoundingTrackData());
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    EXPECT_EQ(static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())->GetProgram(),
              track->GetProgram());

    // Prepared and never taken: they go with the track.
    SwitchOff(*track);
    track->PrepareSoundingTrackData();
    EXPECT_TRUE(track->HasPreparedSoundingTrackData());
}

// An aux track of the performance being chosen gets its sounding data off
// the slice too, taken by the slice it activates in without the heap; data
// never taken go with the track.
TEST_F(InstrumentTrackTest, AnAuxTracksSoundingDataPreparedOffTheSliceAreTakenWhenItActivates)
{
    // An aux track has no program, so there is no counterpart to the replaced-program case above:
    // prepared data are either taken or kept until the track goes.
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    auto* aux = dynamic_cast<AuxTrack*>(slot->GetTrack());
    ASSERT_NE(aux, nullptr);
    performance->Activate(0, true);
    TickUntilSounding(slot);
    SwitchOff(*aux);

    performance->PrepareSoundingTrackData();
    ASSERT_TRUE(aux->HasPreparedSoundingTrackData());
    EXPECT_EQ(HeapCallsSwitchingOn(slot), 0) << "the track's sounding data taken, not made";
    EXPECT_FALSE(aux->HasPreparedSoundingTrackData());
    ASSERT_NE(aux->GetSoundingTrackData(), nullptr);
    EXPECT_TRUE(aux->GetSoundingTrackData()->HoldsMixerChannel());

    // Ends with the prepared data still in place. They are released when the fixture tears the
    // performance down, with no slice having used them.
    SwitchOff(*aux);
    aux->PrepareSoundingTrackData();
    EXPECT_TRUE(aux->HasPreparedSoundingTrackData());
}

// A client switching a track on has its sounding data made on the thread
// that asks, before the value reaches the slice: the slice the track
// activates in takes them without the heap. Asking while on, or to switch
// off, makes none.
TEST_F(InstrumentTrackTest, ATrackAClientSwitchesOnTakesSoundingDataMadeBeforeItsSlice)
{
    ASSERT_NE(PatchSlotManager::GetInstance(), nullptr);
    performance->Activate(0, true);
    // Both track types share the test, and the second round runs with the first track still
    // sounding in the same performance.
    for (const TrackType type : {TrackTypeInstrument, TrackTypeAux})
    {
        SCOPED_TRACE(type == TrackTypeInstrument ? "instrument track" : "aux track");
        DynamicTrack* slot = AddTrack(type);
        Track* track = slot->GetTrack();
        // The question is asked of the concrete type, so the lambda tries the instrument track and
        // falls back to the aux track. Those are the two types in the loop, which is why the
        // second cast is used unchecked.
        const auto prepared = [track]
        {
            if (auto* instrument = dynamic_cast<InstrumentTrack*>(track))
                return instrument->HasPreparedSoundingTrackData();
            return dynamic_cast<AuxTrack*>(track)->HasPreparedSoundingTrackData();
        };
        if (type == TrackTypeInstrument)
            GivePatches(Instrument(slot), {models->first, models->second});
        TickUntilPatchesActive(slot);
        ASSERT_NE(track->GetSoundingTrackData(), nullptr);

        // PrepareValueChange announces a value without setting it; the enable itself changes in
        // HeapCallsSwitchingOn. The first two calls cover the requests that change nothing, on
        // while on and off while off, and neither may leave data behind.
        track->GetEnable().PrepareValueChange(ParameterValue(1));
        EXPECT_FALSE(prepared()) << "asked while on";
        SwitchOff(*track);
        track->GetEnable().PrepareValueChange(ParameterValue(0));
        EXPECT_FALSE(prepared()) << "asked to stay off";

        track->GetEnable().PrepareValueChange(ParameterValue(1));
        EXPECT_TRUE(prepared());
        EXPECT_EQ(HeapCallsSwitchingOn(slot), 0) << "the track's sounding data taken, not made";
        EXPECT_FALSE(prepared());
        ASSERT_NE(track->GetSoundingTrackData(), nullptr);
        EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    }
}

// A burst of recalls while the first one loads: each newer one replaces the
// one waiting and marks the loading one cancelled. The slices that schedule
// them, and the one that takes the cancelled change back and starts the
// newest, let the replaced and ended changes go without the heap; the
// background thread frees them, and the newest program sounds.
TEST_F(InstrumentTrackTest, ABurstOfRecallsIsScheduledAndLetGoInTheSliceWithoutTheHeap)
{
    // Made at start-up in the program, here by the first patch that sounds.
    ASSERT_NE(PatchSlotManager::GetInstance(), nullptr);
    DynamicTrack* slot = AddSoundingInstrumentSlot();
    InstrumentTrack* track = Instrument(slot);
    ProgramContainer& container = track->GetProgramContainer();
    // This first recall is brought to the point where its load is queued but has not run. It stays
    // in that state through the burst, so the later recalls find a change in progress that they
    // cannot simply replace.
    container.ReadFromBuffer(Serialized("First", 1));
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    ASSERT_EQ(engine->GetBackgroundTaskQueue().GetNumberOfTasks(), 1u);
    // A weak pointer, because the test has to see the context go away. A shared one would keep it
    // alive, and the check for expiry and the number of deletions below would both come out
    // differently.
    const std::weak_ptr<InstrumentTrack::ProgramChangeContext> first = track->GetProgramChangeInProgress();
    ASSERT_FALSE(first.expired());

    // The sum over three slices. The second recall becomes the waiting change, and the third and
    // fourth each replace the one before, so both scheduling and replacing are covered.
    long scheduling = 0;
    StartSubRateHere();
    for (const char* name : {"Second", "Third", "Fourth"})
    {
        // Asked for outside the slice, which the count leaves out.
        container.ReadFromBuffer(Serialized(name, 1));
        Testing::StartCountingHeapCalls();
        Tick();
        scheduling += Testing::StopCountingHeapCalls();
    }
    engine->StopSubRate();
    EXPECT_EQ(scheduling, 0) << "three recalls scheduled, two of them replacing the one waiting";
    EXPECT_TRUE(track->HasDeferredProgramChange());
    ASSERT_TRUE(first.lock() != nullptr && first.lock()->cancelled.load());

    // The cancelled first one's loading step, on the background thread.
    ASSERT_TRUE(engine->GetBackgroundTaskQueue().ExecuteOne());
    StartSubRateHere();
    // Counted apart from the scheduling: in this slice the cancelled change comes back from its
    // loading step, its context is dropped and the fourth recall starts.
    Testing::StartCountingHeapCalls();
    Tick();
    const long completing = Testing::StopCountingHeapCalls();
    engine->StopSubRate();
    EXPECT_EQ(completing, 0) << "the cancelled change taken back and the newest one started";
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(BackgroundDeletion::IsEmpty()) << "what the slice let go waits for the background thread";
    // The replaced changes are "Second" and "Third", and the ended one is "First". Running the
    // deletions here also empties the list, so the count after the next slice starts from nothing.
    EXPECT_GE(BackgroundDeletion::DeleteScheduled(), 3u) << "two replaced changes and the ended one";

    // The newest one's loading step, then the slice that puts its program
    // and the sounding data made for it in place and lets the old data go.
    for (int i = 0; i < 30 && engine->GetBackgroundTaskQueue().IsEmpty(); ++i)
        Tick();
    ASSERT_TRUE(engine->GetBackgroundTaskQueue().ExecuteOne());
    // The pointer is taken before the slice and is afterwards compared by address alone; by then
    // the data may have been handed over for deletion.
    SoundingTrackData* old = track->GetSoundingTrackData();
    StartSubRateHere();
    Testing::StartCountingHeapCalls();
    Tick();
    const long installing = Testing::StopCountingHeapCalls();
    engine->StopSubRate();
    EXPECT_EQ(installing, 0) << "the recalled program and its sounding data swapped in";
    EXPECT_EQ(NameOf(track->GetProgram()), "Fourth");
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    EXPECT_NE(track->GetSoundingTrackData(), old);
    EXPECT_FALSE(track->HasDeferredProgramChange());
    // Nothing waits and nothing is in progress, so the burst has settled completely: four requests
    // led to one installed program.
    EXPECT_EQ(track->GetProgramChangeInProgress(), nullptr);
    EXPECT_GE(BackgroundDeletion::DeleteScheduled(), 1u) << "the old sounding data";

    TickUntilPatchesActive(slot);
    EXPECT_TRUE(track->GetSoundingTrackData()->HoldsMixerChannel());
    EXPECT_EQ(track->GetProgram()->GetSoundingTrackData(), track->GetSoundingTrackData());
}

TEST_F(InstrumentTrackTest, AProgramLastDroppedInASliceGoesOnTheBackgroundThread)
{
    // Two programs follow the two ways of the same call. On an ordinary thread the object is freed
    // before the call returns; on the served sub-rate thread it is put on the background list,
    // because freeing touches the heap.
    auto program = Program::Create("Doomed");
    Testing::FreedWatch watch(*program);
    // Outside the slice: at once.
    auto other = Program::Create("Other");
    Testing::FreedWatch watchOther(*other);
    Program::ScheduleBackgroundProgramDeletion(other);
    EXPECT_TRUE(watchOther.IsFreed());

    StartSubRateHere();
    Program::ScheduleBackgroundProgramDeletion(program);
    engine->StopSubRate();
    // The call empties the caller's pointer. That matters for the next check: the program is still
    // alive, and what keeps it so is the list and not this variable.
    EXPECT_EQ(program, nullptr);
    EXPECT_FALSE(watch.IsFreed()) << "held by the handed-over list";
    EXPECT_FALSE(BackgroundDeletion::IsEmpty());
    // The program, then its count block, which went with it in the slice.
    EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 2u);
    EXPECT_TRUE(watch.IsFreed());
}

TEST_F(InstrumentTrackTest, LayoutAndModelTagsAndTheMissingRecordsName)
{
    InstrumentTrack* a = Instrument(AddTrack(TrackTypeInstrument));
    // The tags are derived from the tracks and their patches, and those the program manages are
    // replaced while a user's own stay. Of the three given, "Layer" goes because there is a single
    // track, "Mine" stays, and "TS" is there once and not doubled; "Single" and "TF" are added,
    // which makes four.
    GivePatches(a, {models->second, models->first});
    TavuProtocolMessage::ObjectInfo info;
    info.add_tag("Layer");
    info.add_tag("TS");
    info.add_tag("Mine");
    performance->UpdateManagedObjectInfo(info);
    ASSERT_EQ(info.tag_size(), 4);
    EXPECT_EQ(info.tag(0), "Mine");
    EXPECT_EQ(info.tag(1), "Single");
    EXPECT_EQ(info.tag(2), "TF") << "sorted";
    EXPECT_EQ(info.tag(3), "TS");

    InstrumentTrack* b = Instrument(AddTrack(TrackTypeInstrument));
    // The second track's model is already in the first, so it brings no new model tag. Three tags
    // remain: the layout and the two models.
    GivePatches(b, {models->second});
    info.Clear();
    performance->UpdateManagedObjectInfo(info);
    ASSERT_EQ(info.tag_size(), 3);
    EXPECT_EQ(info.tag(0), "Layer");
    EXPECT_EQ(info.tag(2), "TS") << "once each";
    // Narrowing the key zone of one track turns the layout from "Layer" to "Split", although the
    // other track's zone is untouched and still overlaps it.
    Set(b->GetKeyZone().GetTopParameter(), 60);
    info.Clear();
    performance->UpdateManagedObjectInfo(info);
    EXPECT_EQ(info.tag(0), "Split");

    std::vector<std::string> before;
    std::vector<std::string> after;
    performance->LoadOriginalProgram(&before, &after);
    // One entry per instrument track. The text between the fixed start and the closing bracket
    // varies with the program, so the check looks at the two ends only.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].rfind("(!!! missing in database !!! UUID: ", 0), 0u) << after[0];
    EXPECT_EQ(after[0].back(), ')');
}
TEST_F(InstrumentTrackTest, SavingAProgramRefreshesThePooledCopyOfItsRecordWithoutPinningIt)
{
    BankTest::TemporarySoundLibrary library;
    Program stored("Stored");
    const std::int64_t row = stored.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);
    ProgramPool* pool = ProgramPool::GetInstance();
    // Get takes a reference for the caller, which is given back further down. The status is set to
    // loaded by hand, since no loader runs in this test and the point is to see that status being
    // taken back.
    Program* pooled = pool->Get(row, PoolLoader::LoadPriorityNone, nullptr);
    ASSERT_NE(pooled, nullptr);
    pooled->SetStatus(PoolObject::StatusLoaded);
    // Remembered because saving looks up the pooled copy and uses it for a moment. A use not given
    // back would keep the copy in the pool for good.
    const int uses = pooled->GetReferenceCount();

    Program edited("Edited");
    // Loading from the row is what links the edited program with the record, so that the save
    // below writes over it and returns the same id instead of making a new one.
    ASSERT_TRUE(edited.LoadFromDatabase(row, false));
    ASSERT_EQ(edited.GetCopiedFromDatabaseRowId(), row);
    EXPECT_EQ(edited.WriteToDatabase(row, nullptr), row) << "saved over its record";
    EXPECT_EQ(pooled->GetStatus(), PoolObject::StatusNotLoaded) << "read again from its record";
    EXPECT_EQ(pooled->GetReferenceCount(), uses) << "the use taken is given back";
    pooled->ReleaseReference(true);

    // Without a pooled copy nothing else happens.
    Program lone("Lone");
    EXPECT_GT(lone.WriteToDatabase(0, nullptr), 0);
}
TEST_F(InstrumentTrackTest, ANoteOnsVoicesFollowChordUnisonDamperAndTrigger)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    // One patch able to do unison is enough for the first part, and it has to be active before
    // voices are asked for. Chord, unison and patch count then multiply: 3 notes * 3 voices * 1
    // patch = 9 states.
    GivePatches(track, {models->first});
    TickUntilPatchesActive(slot);
    const std::shared_ptr<Program> program = track->GetProgram();
    VoiceAssignmentSettings& settings = program->GetVoiceAssignmentSettings();
    Set(settings.GetNumUnisonVoices(), 3);
    Set(settings.GetChordMode(), 1);
    Chord& chord = settings.GetChord();
    ASSERT_EQ(chord.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    Set(chord.GetNote(0)->GetNoteOffset(), 4);
    Set(chord.GetNote(0)->GetVelocityScale(), 80);
    Set(chord.GetNote(1)->GetNoteOffset(), 7);
    Set(chord.GetNote(1)->GetVelocityScale(), 60);
    std::vector<VoiceInitialState*> states;
    // The states come from a static pool and belong to the caller once they are in the vector.
    // Each query is followed by this, or by a check that it gave none; clearing the vector alone
    // would use the pool up.
    auto release = [&states]()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
        states.clear();
    };
    const MidiMessage noteOn = MidiMessage::NoteOn(1, 60, 100);

    program->GetRequiredVoiceInfo(noteOn, states);
    ASSERT_EQ(states.size(), 9u);
    // The states are grouped by note, first the played one and then the chord notes in their
    // order, with the unison voices next to each other. Index i thus stands for note i / 3 and
    // voice i % 3; state 4 is the middle voice of the note 4 semitones up.
    const int offsets[] = {0, 0, 0, 4, 4, 4, 7, 7, 7};
    const int scales[] = {100, 100, 100, 80, 80, 80, 60, 60, 60};
    // The first voice of each unison group is marked 2 and the others 0, which shows where one
    // group ends and the next begins in the flat list.
    const int markers[] = {2, 0, 0, 2, 0, 0, 2, 0, 0};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(states[i]->noteOffset, offsets[i]) << i;
        EXPECT_EQ(states[i]->velocityScale, scales[i]) << i;
        EXPECT_EQ(states[i]->unisonGroupMarker, markers[i]) << i;
        EXPECT_EQ(states[i]->unisonPanPolarity, PanOutput::GetUnisonPanPolarity(i % 3, 3)) << i;
        EXPECT_EQ(states[i]->triggerMode, 0) << i;
        EXPECT_EQ(states[i]->unisonPitchCoefficients, VoicePitchMod::GetUnisonPitchCoefficientsQ14(i % 3, 3))
            << i;
    }
    release();

    // A chord note at offset 0 is the played note.
    ASSERT_EQ(chord.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal), 1);
    Set(chord.GetNote(0)->GetVelocityScale(), 90);
    // The inserted note has offset 0 and takes the place of the played note, so there are still 9
    // states and not 12. Its velocity scale of 90 replaces the 100 that the played note had
    // before.
    program->GetRequiredVoiceInfo(noteOn, states);
    ASSERT_EQ(states.size(), 9u);
    EXPECT_EQ(states[0]->velocityScale, 90);
    release();

    // With chord mode off the chord notes stay stored but are ignored, which leaves 1 note * 3
    // unison voices.
    Set(settings.GetChordMode(), 0);
    program->GetRequiredVoiceInfo(noteOn, states);
    EXPECT_EQ(states.size(), 3u) << "the played note alone";
    release();

    // A patch that cannot do unison turns it off for the whole note-on.
    GivePatches(track, {models->piano});
    for (int i = 0; i < 3; ++i)
        Tick();
    program->GetRequiredVoiceInfo(noteOn, states);
    // Two patches with one voice each. The first patch could still do unison, and counting it
    // alone would have given 3 + 1 = 4 states.
    EXPECT_EQ(states.size(), 2u);
    release();
    EXPECT_EQ(program->GetRestrikeLimitForNote(60), 3) << "the piano answers 0";
    // The piano's answer of 0 did not lower the program's limit of 3, but the organ brings it down
    // to 2. The limit is asked for directly after the patch is added, with no tick in between.
    GivePatches(track, {models->organ});
    EXPECT_EQ(program->GetRestrikeLimitForNote(60), 2);
    EXPECT_FALSE(program->AllPatchesCanDoMonoLegato());
    // Removes the piano and the organ, so the first patch is the last one left, and with it the
    // program can do mono legato and unison again.
    program->GetPatches().DeleteChildObjects(1, 2, Object::ChangeTypeInternal);
    EXPECT_TRUE(program->AllPatchesCanDoMonoLegato());

    // "Damper Control": no voices while the damper is below 80.
    ProgramPatchBase* patch = program->GetPatches().GetPatch(0)->GetPatch();
    Set(patch->GetDamperControl(), 1);
    // 79 and 80 are the two sides of the threshold: one step of the damper decides between no
    // voices and three.
    track->HandleMidiMessage(nullptr, MidiMessage::ControlChange(1, 64, 79));
    program->GetRequiredVoiceInfo(noteOn, states);
    EXPECT_TRUE(states.empty());
    track->HandleMidiMessage(nullptr, MidiMessage::ControlChange(1, 64, 80));
    program->GetRequiredVoiceInfo(noteOn, states);
    EXPECT_EQ(states.size(), 3u);
    release();

    // Trigger modes: a delay starts later, "Trigger on Key Off" at key-off.
    Set(patch->GetDamperControl(), 0);
    Set(patch->GetDelay(), 75);
    program->GetRequiredVoiceInfo(noteOn, states);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0]->triggerMode, 1);
    EXPECT_EQ(states[0]->delayTicks, 75);
    release();
    // The delay of 75 is still set here, so mode 2 also shows that key-off triggering takes
    // precedence over a delay. Without either setting the mode was 0 in the first part.
    Set(patch->GetTriggerOnKeyOff(), 1);
    program->GetRequiredVoiceInfo(noteOn, states);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0]->triggerMode, 2);
    release();
}

TEST_F(InstrumentTrackTest, AUserTypeChangeOfASoundingSlotIsOneUndoableStep)
{
    // As for the undoable copy, the performance is hung under a local root that the engine
    // directory knows. It is deactivated and taken out again before the locals die.
    ServerObject rootObject("");
    RootObjectDirectory directory(&rootObject);
    ObjectDirectory::SetEngineDirectory(&directory);
    rootObject.AddChildObject(performance.get());
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeInstrument);
    InstrumentTrack* track = Instrument(slot);
    GivePatches(track, {models->first});
    TickUntilPatchesActive(slot);
    DynamicProgramPatch* patch = track->GetProgram()->GetPatches().GetPatch(0);
    ASSERT_EQ(patch->GetPatch()->GetActivationState(), DelayedActivationBase::Active);

    UndoManager& undo = performance->GetPerformanceUndoManager();
    undo.BeginNewTransaction("");
    // The patch is active, so the request is queued and the type is the old one until the tick
    // below. Undo takes the same way and needs a tick of its own before the old type is back.
    patch->GetTypeParameter().SetValue(ParameterValue(models->second), Object::ChangeTypeUser, false);
    // Asynchronous: the change is made in the next slice.
    Tick();
    EXPECT_EQ(patch->GetType(), models->second);
    EXPECT_NE(patch->GetPatch()->GetActivationState(), DelayedActivationBase::Inactive)
        << "the new patch sounds in the same step";
    // Replacing the patch, activating the new one and storing the type count as one action, so a
    // single Undo restores the whole step.
    EXPECT_EQ(undo.GetNumActionsInCurrentTransaction(), 1);
    ASSERT_TRUE(undo.Undo());
    Tick();
    EXPECT_EQ(patch->GetType(), models->first);
    EXPECT_NE(patch->GetPatch()->GetActivationState(), DelayedActivationBase::Inactive);
    performance->Deactivate();
    rootObject.RemoveChildObject(0, 1, false);
    ObjectDirectory::SetEngineDirectory(nullptr);
}
} // namespace
} // namespace Quorvane
