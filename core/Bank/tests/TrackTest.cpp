/*
 * Tests tracks inside a real performance: their names, routing, storage, MIDI handling, mixer
 * channels, and the way old sounding data fade while new data take over. The fixture maps a host,
 * installs its own cost budget and feedback publisher, and then steps the performance by hand, one
 * sub-rate tick at a time. Most results are read as raw words from the host's working parameters,
 * at 156 bytes for each mixer channel from offset 70144. The tick count, the mixer, the current
 * cost and the publisher are shared by the whole process, so a test that changes them has to put
 * them back.
 */
#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/MixerSignalGraph.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"

#include "Bank/Performance.pb.h"
#include "Bank/Track.pb.h"
#include "BankTestSupport.h"
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Keeps each notice as a list of its own. An empty list still counts as a notice, which is how a
// test tells "the loop is gone" from silence.
class RecordingPublisher : public PerformanceMixerFeedbackPublisher
{
  public:
    void PublishPerformanceMixerFeedback(const int64_t* ids, int count) override
    {
        notices.emplace_back(ids, ids + count);
    }
    std::vector<std::vector<int64_t>> notices;
};

// The members are ordered for their destruction: the performance goes first, then the host it
// writes to, then the budget. TearDown has already dropped the performance by then, while the
// publisher and the budget were still installed.
class TrackTest : public ::testing::Test
{
  protected:
    // The host and the publisher are in place before the performance is built. The fatal-failure
    // check is needed because a failed assertion in a helper returns only from that helper, and
    // SetUp would otherwise go on without a host.
    void SetUp() override
    {
        Testing::ConfigureTestCost(cost);
        ASSERT_NO_FATAL_FAILURE(Testing::StartTestHost(host));
        PerformanceMixerFeedbackPublisher::SetInstance(&publisher);
        performance = std::make_unique<Performance>();
        // After the performance: it may have brought up the engine, which
        // installs its own; that one comes back afterwards.
        previousCost = SystemCost::GetCurrent();
        SystemCost::SetCurrent(&cost);
    }
    void TearDown() override
    {
        // The performance is destroyed while its publisher and its budget are still installed, so
        // whatever it gives back goes to the budget it was taken from.
        performance.reset();
        PerformanceMixerFeedbackPublisher::SetInstance(nullptr);
        SystemCost::SetCurrent(previousCost);
    }

    MutableAudioRateParams& Params() { return host->GetWorkingParams(); }
    // Reads a value at a byte offset of the working parameters. The copy through memcpy works for
    // any alignment and type, but the caller has to name the type with the right width, as nothing
    // checks it.
    template <class T> T At(int offset)
    {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&Params()) + offset, sizeof(T));
        return value;
    }
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // Appends one track and gives it its type. A performance takes eight tracks at most, so a call
    // on a full list fails the check here.
    DynamicTrack* AddTrack(TrackType type)
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* track = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        track->SetType(type);
        return track;
    }
    // Gives null when the slot holds another type of track. The pointer belongs to the slot's
    // present track, so it should be fetched again after a type change.
    AuxTrack* Aux(DynamicTrack* slot) { return dynamic_cast<AuxTrack*>(slot->GetTrack()); }
    // One sub-rate tick as the transition manager runs it.
    void Tick()
    {
        // The count moves before the performance runs, so work with a target of n ticks ahead is
        // due within the n-th call. Rebuilding the channel list comes last, when the tracks have
        // taken or given up their channels.
        ++AudioTick::sCurrent;
        performance->ProcessSubRate();
        Testing::RebuildChangedMixerChannelList(*performance);
    }
    // Follows the mixer's linked list of channels in mixing order. The head is a 16-bit channel
    // number at 70136 + 4 * slot, and the first word of each channel block names the next channel,
    // so after channel 3 it reads at 70144 + 468 = 70612. A negative number ends the list, and the
    // guard stops after 16 entries should the list run in a circle.
    std::vector<int> ActiveChannels(int slot = 0)
    {
        std::vector<int> channels;
        int channel = At<int16_t>(70136 + 4 * slot);
        for (int guard = 0; channel >= 0 && guard < 16; ++guard)
        {
            channels.push_back(channel);
            channel = At<int16_t>(70144 + 156 * channel);
        }
        return channels;
    }
    // Sends one message of at most three bytes, which is all the buffer holds. The true length
    // goes along, so a test can send a message that is too short for its status.
    void Midi(std::initializer_list<int> bytes, MidiMessageContext context = {})
    {
        uint8_t data[3] = {};
        int n = 0;
        for (int b : bytes)
            data[n++] = static_cast<uint8_t>(b);
        SubRateMidiMessage message{data, static_cast<uint32_t>(n)};
        performance->HandleMidiMessage(context, message);
    }
    static SoundingTrackData* Data(DynamicTrack* slot) { return slot->GetTrack()->GetSoundingTrackData(); }

    Testing::TempPlatformRoot root;
    SystemCost cost;
    SystemCost* previousCost = nullptr;
    RecordingPublisher publisher;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
};

// Default names count tracks of the same type, not slots: the second aux track is number 2
// although it stands in the third slot.
TEST_F(TrackTest, SlotsNameThemselvesByTypeAndPositionAndStopAtEight)
{
    DynamicTrack* a = AddTrack(TrackTypeAux);
    DynamicTrack* off = AddTrack(TrackTypeOff);
    DynamicTrack* b = AddTrack(TrackTypeAux);
    EXPECT_EQ(a->GetNameParameter().GetValue().GetString(), "Aux Track 1");
    EXPECT_EQ(off->GetNameParameter().GetValue().GetString(), "Off Track 1");
    EXPECT_EQ(b->GetNameParameter().GetValue().GetString(), "Aux Track 2");

    // The list a, off, b is reversed to b, off, a, so the two aux tracks swap their numbers.
    performance->GetTracks().RearrangeChildObjects({2, 1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(b->GetNameParameter().GetValue().GetString(), "Aux Track 1");
    EXPECT_EQ(a->GetNameParameter().GetValue().GetString(), "Aux Track 2");
    a->GetNameParameter().SetValue(ParameterValue(std::string("Reverb Return")), Object::ChangeTypeInternal,
                                   false);
    // Reversed back, a is again the first aux track. It still uses up number 1 under its own name,
    // so b becomes "Aux Track 2".
    performance->GetTracks().RearrangeChildObjects({2, 1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(a->GetNameParameter().GetValue().GetString(), "Reverb Return") << "a user-set name stays";
    EXPECT_EQ(b->GetNameParameter().GetValue().GetString(), "Aux Track 2");

    off->SetType(TrackTypeInstrument);
    EXPECT_EQ(off->GetNameParameter().GetValue().GetString(), "Instrument Track 1") << "named by its type";

    // Three tracks exist, so five more fill the list to its limit of eight.
    EXPECT_EQ(performance->GetTracks().CreateChildObjectsAt(-1, 5, Object::ChangeTypeInternal), 5);
    EXPECT_EQ(performance->GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0)
        << "a ninth track is refused";
    EXPECT_EQ(performance->GetNumAuxTracks(), 2);
    // The index counts instrument tracks: this one stands in the second slot and still has index
    // 0. An index outside the range gives null.
    EXPECT_EQ(performance->GetInstrumentTrack(0), dynamic_cast<InstrumentTrack*>(off->GetTrack()));
    EXPECT_EQ(performance->GetInstrumentTrack(-1), nullptr);
    EXPECT_EQ(performance->GetInstrumentTrack(8), nullptr);

    const char* children[] = {"Effect Rack",
                              "Modulators",
                              "Modulation Matrix",
                              "Mixer MIDI Control",
                              "Output",
                              "Sends",
                              "Enable",
                              "Mute",
                              "Enable Keyboard",
                              "Enable Damper",
                              "Enable Other Controllers",
                              "Key Zone",
                              "MIDI Input Channel"};
    Track* aux = b->GetTrack();
    ASSERT_EQ(aux->GetNumChildObjects(), 13);
    // Both the order and the names of the children are fixed here, so inserting a child in the
    // middle fails this loop as well as the count.
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(aux->GetMutableChildObject(i)->GetName(), children[i]);
    EXPECT_EQ(aux->GetMidiInputChannel(), -1);
    EXPECT_EQ(aux->GetTotalProjectedFixedCost(), (Cost{4000, 15000})) << "EQ off, no effects";
    Set(aux->GetEnable(), 0);
    EXPECT_EQ(aux->GetTotalProjectedFixedCost(), Cost::Zero);
}

// A track's default name is made in the slice when its type is swapped in or
// the list changes: built and set in place, with no heap call, for every
// type and position.
TEST_F(TrackTest, DefaultNamesAreMadeWithoutTheHeap)
{
    DynamicTrack* first = AddTrack(TrackTypeInstrument);
    DynamicTrack* second = AddTrack(TrackTypeInstrument);
    ASSERT_EQ(second->GetNameParameter().GetValue().GetString(), "Instrument Track 2");
    struct Case
    {
        TrackType firstType;
        const char* secondName;
    };
    const Case cases[] = {{TrackTypeAux, "Instrument Track 1"},
                          {TrackTypeInstrument, "Instrument Track 2"},
                          {TrackTypeOff, "Instrument Track 1"}};
    // Only the first track's type changes. While it is an instrument track the second one is
    // number 2; as an aux or an off track it leaves number 1 to the second.
    for (const Case& c : cases)
    {
        first->SetType(c.firstType);
        Testing::StartCountingHeapCalls();
        second->NotifyDefaultNameChanged();
        performance->GetTracks().RefreshDefaultTrackNames(0);
        // Counting ends before the checks, since comparing and printing strings may use the heap
        // themselves.
        const long calls = Testing::StopCountingHeapCalls();
        EXPECT_EQ(calls, 0) << c.secondName;
        EXPECT_EQ(second->GetNameParameter().GetValue().GetString(), c.secondName);
    }
    EXPECT_EQ(first->GetNameParameter().GetValue().GetString(), "Off Track 1");
    EXPECT_EQ(first->GetDefaultName(), "Off Track 1");
}

TEST_F(TrackTest, AnAuxTrackSoundsInItsChannelBlock)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    AuxTrack* aux = Aux(slot);
    ASSERT_NE(aux, nullptr);
    // Both sends are created, but only send 0 is raised to 0.0 dB. Send 1 keeps its default level,
    // so the block can show an open send beside a closed one.
    ASSERT_EQ(aux->GetSends().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    Set(aux->GetSends().GetChild(0)->GetVolume(), 0);
    Tick();
    ASSERT_TRUE(slot->IsActive());
    SoundingTrackData* data = Data(slot);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->HoldsMixerChannel()) << "a free channel and budget: at once";
    EXPECT_EQ(data->GetCostTracker().GetCost(), (Cost{4000, 15000}));
    const int c = data->GetMixerChannel();
    ASSERT_GE(c, 0);
    const int block = 70144 + 156 * c;
    Tick();
    EXPECT_EQ(At<uint8_t>(block + 92), 4) << "main output";
    EXPECT_EQ(At<uint8_t>(block + 93), 0);
    EXPECT_EQ(At<uint8_t>(block + 94), 0);
    // 0.0 dB, centre: unity on the straight paths.
    EXPECT_EQ(At<int16_t>(block + 96), 16384);
    // 16384 is 1.0 in Q14. The words at 96 and 102 are the left-to-left and right-to-right paths,
    // with the two crossed paths at 98 and 100 between them.
    EXPECT_EQ(At<int16_t>(block + 102), 16384);
    EXPECT_EQ(At<int32_t>(block + 152), 0x7FFFFFFF) << "full transition level";
    EXPECT_EQ(At<uint8_t>(block + 10), 0);
    // A block has four sends of 12 bytes from offset 104 on, so send 1 starts at 116 and the last
    // one ends at 152, where the transition level lies. Sends 2 and 3 were not created, so all of
    // their bytes have to be 0.
    for (int i = 2; i < 4; ++i)
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(At<uint8_t>(block + 104 + 12 * i + b), 0) << "unused send " << i;
    EXPECT_NE(At<int16_t>(block + 104 + 4), 0) << "send 0 at 0.0 dB follows the output";
    EXPECT_EQ(At<int16_t>(block + 116 + 4), 0) << "send 1 at minus infinity";
    EXPECT_EQ(aux->GetOutput().GetOutputLevel(), 1.0f);

    Set(aux->GetMute(), 1);
    Tick();
    EXPECT_EQ(At<int16_t>(block + 96), 0);
    EXPECT_EQ(At<int16_t>(block + 104 + 4), 0) << "sends follow the output's mute";

    // Stealing only marks the data; the flag at offset 10 of the channel block follows on the next
    // tick.
    data->Steal();
    Tick();
    EXPECT_EQ(At<uint8_t>(block + 10), 1);
}

TEST_F(TrackTest, AnAuxTrackIsTheModulationContextOfItsModulators)
{
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    AuxTrack* aux = Aux(slot);
    // The track is used through its ModulationContext base here, so the comparisons below are
    // between pointers of that type. The ids 307 to 338 leave room for 32 sources of the track.
    const ModulationContext* context = aux;
    EXPECT_EQ(aux->GetModulationContext(), context);
    EXPECT_EQ(aux->GetContextOwnerObject(), aux);
    EXPECT_EQ(aux->GetFallbackContext(), static_cast<ModulationContext*>(performance.get()));
    EXPECT_EQ(aux->GetFirstModulationSourceId(), 307);
    EXPECT_EQ(aux->GetMaxModulationSourceId(), 338);
    EXPECT_STREQ(aux->GetTrackModulators().GetNamePrefix(), "Track");
    EXPECT_STREQ(aux->GetSourceDescriptor().GetName(), "Modulation Source Track");
    EXPECT_STREQ(aux->GetTargetDescriptor().GetName(), "Modulation Target Track");
    EXPECT_EQ(aux->GetMute().GetModulationContext(), context);
    EXPECT_EQ(aux->GetOutput().GetVolume().GetModulationContext(), context);

    // The track's modulators are slots of its context: 307 is the first.
    TavuProtocolMessage::Track message;
    // Two modulators are recalled and only the second is named, so finding that name under the
    // second id shows that position decides the id.
    for (int i = 0; i < 2; ++i)
        message.mutable_aux_track()->add_modulator()->mutable_number_generator();
    message.mutable_aux_track()->mutable_modulator(1)->set_name("Track Num Generator 2");
    slot->Recall(message);
    TavuProtocolMessage::Track stored;
    slot->Store(stored);
    ASSERT_EQ(stored.aux_track().modulator_size(), 2);
    // Stored ids count from 1 while source ids count from 307, so the second modulator is stored
    // as 2 and found in the context as 308.
    EXPECT_EQ(stored.aux_track().modulator(1).id(), 2u);
    EXPECT_EQ(stored.aux_track().modulator(1).name(), "Track Num Generator 2");
    EXPECT_NE(BankTest::Decode(stored, "Bank/Track.proto").find("number_generator {"), std::string::npos);
    ASSERT_NE(context->GetModulationSource(308), nullptr);
    EXPECT_EQ(context->GetModulationSource(308)->GetModulatorName(), "Track Num Generator 2");

    // A route on "Mute" is a row of the track's matrix; it mutes while its
    // rounded value is not 0.
    performance->Activate(0, true);
    Tick();
    BoolParameter& mute = aux->GetMute();
    // Giving a parameter a child creates a modulation route. The track's matrix lists the route
    // while the performance's own matrix stays empty, so the route belongs to the nearest context.
    ASSERT_EQ(mute.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto* route = dynamic_cast<Modulation*>(mute.GetMutableChildObject(0));
    ASSERT_NE(route, nullptr);
    route->GetSourceSelector().SetValue(ParameterValue(ModulationSourceIds::FirstUnipolarCC),
                                        Object::ChangeTypeInternal, false);
    route->GetIntensityParameter().SetValue(ParameterValue(100), Object::ChangeTypeInternal, false);
    EXPECT_EQ(aux->GetModulationMatrix().GetNumChildObjects(), 1);
    EXPECT_EQ(performance->GetModulationMatrix().GetNumChildObjects(), 0);
    const int block = 70144 + 156 * Data(slot)->GetMixerChannel();
    Tick();
    EXPECT_EQ(At<int16_t>(block + 96), 16384) << "controller 1 at rest";
    Midi({0xB0, 1, 127});
    Tick();
    EXPECT_EQ(At<int16_t>(block + 96), 0) << "modulated to 1: muted";
    EXPECT_EQ(mute.GetInt(), 0) << "the parameter itself is unchanged";
    Midi({0xB0, 1, 0});
    Tick();
    EXPECT_EQ(At<int16_t>(block + 96), 16384);
}

TEST_F(TrackTest, OutputSelectorsFollowAuxTracksAndTellTheMix)
{
    // Counts how often the selector says that its texts or its range changed. It is a local
    // object, so it has to be removed from the selector before the test ends.
    struct DescriptorRecorder : ParameterDescriptor::Listener
    {
        int changes = 0;
        void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changes; }
    } recorder;
    DynamicTrack* x = AddTrack(TrackTypeAux);
    DynamicTrack* y = AddTrack(TrackTypeAux);
    OutputBusSelector& bus = y->GetTrack()->GetOutput().GetBus();
    // None, Main Out, aux X: never its own track.
    ASSERT_EQ(bus.GetNumSignals(), 3);
    EXPECT_EQ(bus.GetSignalName(2), "Aux Track 1");
    OutputBusSelector& other = x->GetTrack()->GetOutput().GetBus();
    EXPECT_EQ(other.GetSignalName(2), "Aux Track 2");

    bus.AddDescriptorListener(&recorder);
    x->GetNameParameter().SetValue(ParameterValue(std::string("Reverb Return")), Object::ChangeTypeInternal,
                                   false);
    EXPECT_GT(recorder.changes, 0) << "a renamed aux track changes the texts";
    EXPECT_EQ(bus.GetSignalName(2), "Reverb Return");
    EXPECT_EQ(bus.ConvertTextToValue("Reverb Return").GetInt32(), 2);
    bus.RemoveDescriptorListener(&recorder);

    // The flag is cleared first, because adding and renaming the tracks may have set it already.
    performance->ClearActiveMixerChannelListChanged();
    bus.SetValueToAux(0);
    EXPECT_TRUE(performance->IsActiveMixerChannelListChanged()) << "a track's routing orders the mix";

    // When X stops being an aux track, the selector that pointed at it falls back to 0, and the
    // signals shrink from three to None and Main Out.
    x->SetType(TrackTypeInstrument);
    EXPECT_EQ(bus.GetInt(), 0) << "its aux track is no longer one: off";
    EXPECT_EQ(bus.GetNumSignals(), 2);
    y->SetType(TrackTypeOff);
    y->SetType(TrackTypeAux);
    EXPECT_EQ(y->GetTrack()->GetOutput().GetBus().GetNumSignals(), 2) << "still not its own track";
}

TEST_F(TrackTest, SeventeenInsertsElsewhereLeaveRoomForOneMore)
{
    // Four tracks with four inserts make 16, and one on the output makes 17. The limit of 18
    // covers the performance as a whole, so a request for two more is cut to one instead of being
    // refused.
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(Aux(AddTrack(TrackTypeAux))
                      ->GetEffectRack()
                      .GetInsertEffects()
                      .CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal),
                  4);
    auto& outputRack = performance->GetAudioOutputs().GetChannel(0)->GetPreFaderEffects().GetInsertEffects();
    ASSERT_EQ(outputRack.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    ASSERT_EQ(performance->GetNumOwnedEffectSlots(), 17);
    AuxTrack* fifth = Aux(AddTrack(TrackTypeAux));
    EXPECT_EQ(
        fifth->GetEffectRack().GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 1)
        << "one more, not two";
    EXPECT_EQ(performance->GetNumOwnedEffectSlots(), 18);
}

TEST_F(TrackTest, MidiControllersShapeLevelAndPan)
{
    // Pan is in Q30, where 2^30 is hard right. Controller value 64 leaves the pan as it is, and
    // 127 moves it fully right. Value 1 is already hard left, even from a pan that was hard right,
    // so 1 to 127 gives 63 steps on each side of 64.
    EXPECT_EQ(TrackUtil::ModulateTrackPanQ30WithCCValue(0, 0), -(1 << 30));
    EXPECT_EQ(TrackUtil::ModulateTrackPanQ30WithCCValue(12345, 64), 12345);
    EXPECT_EQ(TrackUtil::ModulateTrackPanQ30WithCCValue(0, 127), 1 << 30);
    EXPECT_EQ(TrackUtil::ModulateTrackPanQ30WithCCValue(1 << 30, 1), -(1 << 30));

    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    AuxTrack* aux = Aux(slot);
    Set(aux->GetMixerMidiControl().GetEnableCc7(), 1);
    Tick();
    // The volume controller does not act in a straight line: 64, about half of its range, gives a
    // quarter of the level, and 127 gives all of it.
    Midi({0xB0, 7, 64});
    Tick();
    EXPECT_FLOAT_EQ(aux->GetOutput().GetOutputLevel(), 0.25f);
    Midi({0xB0, 7, 127});
    Tick();
    EXPECT_FLOAT_EQ(aux->GetOutput().GetOutputLevel(), 1.0f);

    Set(aux->GetMixerMidiControl().GetEnableCc10(), 1);
    Midi({0xB0, 10, 0});
    Tick();
    const int block = 70144 + 156 * Data(slot)->GetMixerChannel();
    EXPECT_EQ(At<int16_t>(block + 102), 0) << "hard left: nothing reaches the right";
}

// The output's level and pan law are kept while their inputs stay: each
// change, a return to an earlier value among them, reaches the words on its tick.
TEST_F(TrackTest, OutputWordsFollowEveryVolumePanAndMuteChangeOnItsTick)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    AuxTrack* aux = Aux(slot);
    ASSERT_NE(aux, nullptr);
    Tick();
    ASSERT_NE(Data(slot), nullptr);
    ASSERT_TRUE(Data(slot)->HoldsMixerChannel());
    const int block = 70144 + 156 * Data(slot)->GetMixerChannel();
    struct Step
    {
        int volume;
        int pan;
        int mute;
    };
    // The steps change volume, pan and mute one at a time and together. Several return to an
    // earlier value, which a kept result might miss, and one step is repeated without any change.
    // The last volume, -850, is the bottom of the scale, where the level is 0.
    const Step steps[] = {{0, 0, 0}, {-60, 0, 0}, {-60, 50, 0},  {0, 50, 0},    {0, 0, 0},
                          {0, 0, 1}, {0, 0, 0},   {-60, -50, 0}, {-60, -50, 0}, {-850, 0, 0}};
    for (const Step& step : steps)
    {
        Track::OutputPath& output = aux->GetOutput();
        Set(output.GetVolume(), step.volume);
        Set(output.GetPan(), step.pan);
        Set(aux->GetMute(), step.mute);
        Tick();
        // The expected words are worked out apart from the track, from the unmodulated volume
        // alone. Mute wins over any volume, and the level is then rounded to Q14, so 1.0 becomes
        // 16384, before the pan law spreads it over the four paths.
        const float level =
            step.mute != 0
                ? 0.0f
                : MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(step.volume);
        StereoPanCoeffs expected{};
        PanUtil::CalculateStereoPanCoeffsWithLevel(expected, output.GetPan().GetValueNormalizedQ30(),
                                                   SaturateToInt16(FloatToQ14(level)));
        const std::string where = "volume " + std::to_string(step.volume) + ", pan " +
                                  std::to_string(step.pan) + ", mute " + std::to_string(step.mute);
        EXPECT_FLOAT_EQ(output.GetOutputLevel(), level) << where;
        EXPECT_EQ(At<int16_t>(block + 96), expected.leftToLeft) << where;
        EXPECT_EQ(At<int16_t>(block + 98), expected.leftToRight) << where;
        EXPECT_EQ(At<int16_t>(block + 100), expected.rightToLeft) << where;
        EXPECT_EQ(At<int16_t>(block + 102), expected.rightToRight) << where;
    }
}

TEST_F(TrackTest, ResetAllControllersResetsEveryControllerFirst)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    Track* track = slot->GetTrack();
    Midi({0xB2, 1, 99});
    Midi({0xB2, 32, 5});
    // Data bytes 0, 0 are the lowest pitch bend, far from the centre, so the reset has something
    // to undo.
    Midi({0xE2, 0, 0});
    Midi({0xA2, 60, 70});
    ASSERT_EQ(Data(slot)->GetChannelValues().GetControllerValue(1), 99);
    // Controller 121 is "reset all controllers". It clears the modulation wheel, the bend and the
    // note pressure in the sounding data and in the track's own values.
    Midi({0xB2, 121, 0});
    const ChannelValuesBase& values = Data(slot)->GetChannelValues();
    EXPECT_EQ(values.GetControllerValue(1), 0);
    EXPECT_EQ(values.GetControllerValue(32), 5) << "bank select LSB is not reset";
    EXPECT_EQ(values.GetPitchBend(), 0);
    EXPECT_EQ(values.GetPolyAfterTouch(60), 0);
    EXPECT_EQ(track->GetChannelValues().GetControllerValue(1), 0);
}

TEST_F(TrackTest, DyingDataHearOnlyWhatReleasesNotes)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    Track* track = slot->GetTrack();
    Midi({0x90, 60, 100});
    Midi({0xB0, 64, 127});
    // The pointer is kept, because once the data have moved to the dying list the slot no longer
    // leads to them.
    SoundingTrackData* old = Data(slot);
    track->MoveActiveTrackDataToDyingTrackDataList();
    EXPECT_EQ(old->GetSstState(), SstStateMachine::SstStateDyingSustain) << "a held note keeps it sounding";
    Tick();
    Midi({0xB0, 1, 90});
    // A note-on with velocity 0 is a note-off in MIDI, so it has to get through to dying data
    // although other note-ons do not matter to them.
    Midi({0x90, 60, 0});
    EXPECT_EQ(old->GetChannelValues().GetControllerValue(1), 0) << "CC 1 reaches only the current data";
    EXPECT_TRUE(old->GetChannelValues().GetHeldNotes().IsEmpty()) << "note-on 0 reaches dying data";
    // The note is released by now and only the damper keeps the data sustained. Its threshold for
    // dying data is 80: 80 still holds, while 79 lets go and moves them on to the hold state.
    Midi({0xB0, 64, 80});
    EXPECT_EQ(old->GetSstState(), SstStateMachine::SstStateDyingSustain) << "damper 80 still sustains";
    Midi({0xB0, 64, 79});
    EXPECT_EQ(old->GetSstState(), SstStateMachine::SstStateDyingHold);
}

TEST_F(TrackTest, AtMostThreeDyingDataFadeNormally)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    Track* track = slot->GetTrack();
    Midi({0xB0, 64, 127}); // every one of them sustains
    std::vector<SoundingTrackData*> dying;
    // Each round sends the current data to the dying list and activates new ones. The damper is
    // sent again in each round, so the data activated last are also sustained when their turn
    // comes to die.
    for (int i = 0; i < 4; ++i)
    {
        dying.push_back(Data(slot));
        track->MoveActiveTrackDataToDyingTrackDataList();
        track->Activate(false);
        Midi({0xB0, 64, 127});
    }
    // The fourth is over the limit of three that fade normally. The oldest is released quickly but
    // stays in the list until it is dead, so the count is 4 and not 3.
    ASSERT_EQ(track->GetNumDyingTrackData(), 4);
    EXPECT_TRUE(dying[0]->IsQuickReleased()) << "the oldest goes";
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(dying[i]->IsQuickReleased()) << i;
}

// The walk of the tracks that lets dead data go is left out while no track
// has dying data: data that start dying, however many and however they
// do, are let go once dead, and the walk stops when none is left.
TEST_F(TrackTest, DyingDataAreLetGoOnceDeadHoweverTheyStartDying)
{
    performance->Activate(0, true);
    Track* a = AddTrack(TrackTypeAux)->GetTrack();
    Track* b = AddTrack(TrackTypeAux)->GetTrack();
    Tick();
    ASSERT_FALSE(Track::AnyTrackHasDyingData());
    // The usual handover: the old data move to the dying list and the track is activated again, so
    // it has current data for the next round.
    auto startDying = [](Track* track)
    {
        track->MoveActiveTrackDataToDyingTrackDataList();
        track->Activate(false);
    };
    // The cases differ in how many data die, on which tracks, and whether the list overflows or is
    // emptied at once. They run on the same two tracks, so each has to end with nothing dying.
    const struct
    {
        const char* how;
        std::function<void()> start;
    } cases[] = {
        {"one track's data", [&] { startDying(a); }},
        {"both tracks' data", [&] { startDying(a), startDying(b); }},
        {"more than the list holds",
         [&]
         {
             for (int i = 0; i < Track::kMaxDyingTrackData + 2; ++i)
                 startDying(b);
         }},
        {"data whose track lets all go",
         [&] { startDying(a), startDying(a), a->Deactivate(), a->Activate(false); }},
    };
    for (const auto& c : cases)
    {
        c.start();
        const int dying = a->GetNumDyingTrackData() + b->GetNumDyingTrackData();
        // The flag is compared with the real count, since a case may already have let all of its
        // dying data go before the first tick.
        EXPECT_EQ(Track::AnyTrackHasDyingData(), dying > 0) << c.how;
        // A tick only moves the fade on; dead data leave the lists in PruneDeadTrackData. The
        // limit of 5000 ticks turns data that never die into a failed check instead of an endless
        // loop.
        for (int tick = 0; tick < 5000 && a->GetNumDyingTrackData() + b->GetNumDyingTrackData() > 0; ++tick)
        {
            Tick();
            performance->PruneDeadTrackData();
        }
        EXPECT_EQ(a->GetNumDyingTrackData() + b->GetNumDyingTrackData(), 0) << c.how;
        EXPECT_FALSE(Track::AnyTrackHasDyingData()) << c.how;
    }
}

// Kept path words belong to their data's channel block: data that let their
// channel go and took another one write the same words there on the first
// tick they hold it.
TEST_F(TrackTest, KeptPathWordsFollowTheirDataIntoAnotherChannel)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    // Volume and pan are moved off their defaults, so the words to compare are not those of any
    // fresh track.
    Set(slot->GetTrack()->GetOutput().GetVolume(), -60);
    Set(slot->GetTrack()->GetOutput().GetPan(), 30);
    for (int i = 0; i < 3; ++i)
        Tick();
    SoundingTrackData* data = Data(slot);
    ASSERT_TRUE(data->HoldsMixerChannel());
    // The paths and the transition gain.
    using Words = std::array<uint8_t, 64>;
    // Copies 64 bytes from offset 92 up to the end of the 156-byte channel block, because 92 + 64
    // = 156.
    auto words = [&](int channel)
    {
        Words w{};
        std::memcpy(w.data(), reinterpret_cast<const uint8_t*>(&Params()) + 70144 + 156 * channel + 92,
                    w.size());
        return w;
    };
    const int first = data->GetMixerChannel();
    const Words before = words(first);
    // A block of zeros would match another block of zeros, so the words have to hold something
    // before the comparison means anything.
    ASSERT_NE(before, Words{});

    // Deactivating frees the channel, and the test takes one itself before the data ask again, so
    // they have to land in another block. Between the two blocks neither volume nor pan changes,
    // so words that were only written on a change would be missing from the new one.
    data->Deactivate();
    Mixer* mixer = Mixer::GetInstance();
    mixer->GetChannelAllocator().Reserve();
    const int taken = mixer->AllocateChannel(1);
    data->Activate(false);
    for (int i = 0; i < 10 && !data->HoldsMixerChannel(); ++i)
        Tick();
    ASSERT_TRUE(data->HoldsMixerChannel());
    // They are still the same data, so what they kept from the first channel is carried along.
    ASSERT_EQ(Data(slot), data);
    ASSERT_NE(data->GetMixerChannel(), first) << "the first channel is taken";
    Tick();
    EXPECT_EQ(words(data->GetMixerChannel()), before);
    mixer->FreeChannel(taken);

    // Another host's image: the words land there.
    std::unique_ptr<DspSharedMemHostInterface> next;
    // The new host becomes the current instance while the old one still exists. The next tick has
    // to write the words into the new image even though the data's channel and settings stay the
    // same.
    ASSERT_NO_FATAL_FAILURE(Testing::StartMappedHost(next));
    ASSERT_EQ(DspSharedMemHostInterface::GetInstance(), next.get());
    Tick();
    Words moved{};
    std::memcpy(moved.data(),
                reinterpret_cast<const uint8_t*>(&next->GetWorkingParams()) + 70144 +
                    156 * data->GetMixerChannel() + 92,
                moved.size());
    EXPECT_EQ(moved, before);
    // Before the host it writes to goes.
    performance.reset();
}

TEST_F(TrackTest, ChannelReservationsStealOnlyWhenTheyMust)
{
    Mixer* mixer = Mixer::GetInstance();
    auto& channels = mixer->GetChannelAllocator();
    std::vector<int> taken;
    // All 16 channels are taken. Each Reserve is used up by the AllocateChannel(1) that follows
    // it, so the reservations are back at zero before the track asks for one.
    for (int i = 0; i < 16; ++i)
    {
        channels.Reserve();
        taken.push_back(mixer->AllocateChannel(1));
    }
    // Announces that one channel is about to come free. The track can therefore wait for it, and
    // no other sound has to be stolen.
    channels.AddPendingRelease(1);
    performance->Activate(0, true);
    DynamicTrack* first = AddTrack(TrackTypeAux);
    Tick();
    EXPECT_EQ(Data(first)->GetActivationState(), DelayedActivationBase::Activating) << "no channel yet";
    EXPECT_EQ(channels.GetReserved(), 1);
    EXPECT_EQ(Data(first)->GetTargetTick(), AudioTick::sCurrent + 2);

    // Dying before a channel came: the reservation goes back, no channel taken.
    Data(first)->StartDying();
    Tick();
    EXPECT_EQ(channels.GetReserved(), 0);
    EXPECT_EQ(Data(first)->GetMixerChannel(), -1);
    EXPECT_EQ(Data(first)->GetActivationState(), DelayedActivationBase::Inactive);
    // The cost reserved for the waiting data goes back together with the channel reservation;
    // otherwise the budget would shrink with each activation that was given up.
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);

    for (int channel : taken)
        mixer->FreeChannel(channel);
}

TEST_F(TrackTest, ASecondWaitingActivationStealsADyingChannel)
{
    performance->Activate(0, true);
    DynamicTrack* a = AddTrack(TrackTypeAux);
    Tick();
    // The damper keeps the old data in the sustain state, so they go on holding a channel that can
    // be stolen.
    Midi({0xB0, 64, 127});
    SoundingTrackData* dying = Data(a);
    a->GetTrack()->MoveActiveTrackDataToDyingTrackDataList();
    a->GetTrack()->Activate(false);
    ASSERT_EQ(dying->GetSstState(), SstStateMachine::SstStateDyingSustain);

    Mixer* mixer = Mixer::GetInstance();
    auto& channels = mixer->GetChannelAllocator();
    std::vector<int> taken;
    // Takes what is left, so each channel is now held by a track or by the test.
    while (channels.GetNumAllocated() < Mixer::kNumChannels)
    {
        channels.Reserve();
        taken.push_back(mixer->AllocateChannel(1));
    }
    channels.AddPendingRelease(1);
    AddTrack(TrackTypeAux);
    Tick();
    EXPECT_FALSE(dying->IsStolen()) << "one reservation against the one channel to come";
    // Another track brings the reservations to two while only one channel is expected, and the
    // channel still missing has to be taken from a dying sound.
    AddTrack(TrackTypeAux);
    Tick();
    EXPECT_TRUE(dying->IsStolen()) << "two against one: a dying channel is stolen";

    // The allocator belongs to the mixer and is shared with other tests. The performance gives up
    // its channels first, then the test frees its own and winds the announced releases back to
    // zero, if any are left.
    performance->Deactivate();
    for (int channel : taken)
        mixer->FreeChannel(channel);
    if (channels.GetPendingRelease() > 0)
        channels.AddPendingRelease(-channels.GetPendingRelease());
    EXPECT_EQ(channels.GetReserved(), 0);
}

TEST_F(TrackTest, SwitchingEnableOffFadesThenLetsGo)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    ASSERT_EQ(slot->GetActivationState(), DelayedActivationBase::Active);
    SoundingTrackData* data = Data(slot);
    Set(slot->GetTrack()->GetEnable(), 0);
    EXPECT_TRUE(data->IsQuickReleased());
    // The slot keeps its data while they fade, which takes 18 ticks. After 17 it is still
    // deactivating, and on the next tick it lets the data go.
    EXPECT_EQ(slot->GetActivationState(), DelayedActivationBase::Deactivating);
    EXPECT_EQ(slot->GetTargetTick(), AudioTick::sCurrent + 18);
    for (int i = 0; i < 17; ++i)
        Tick();
    EXPECT_EQ(slot->GetActivationState(), DelayedActivationBase::Deactivating);
    Tick();
    EXPECT_EQ(slot->GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(Data(slot), nullptr);
    Set(slot->GetTrack()->GetEnable(), 1);
    Tick();
    EXPECT_EQ(slot->GetActivationState(), DelayedActivationBase::Active);
}

TEST_F(TrackTest, AFixedCostShortageSwitchesTheTrackOff)
{
    struct EnableListener : Object::Listener
    {
        int changes = 0;
        void ObjectValueChanged(Object*) override { ++changes; }
    } heard;
    // This budget is never configured, so it cannot grant the fixed cost of an aux track. It is
    // installed before the performance is activated, so that the first tick already asks it.
    SystemCost tiny;
    tiny.SetFixedCostStealingEnabled(true);
    SystemCost::SetCurrent(&tiny);
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    slot->GetTrack()->GetEnable().AddListener(&heard);
    Tick();
    EXPECT_EQ(slot->GetTrack()->GetEnable().GetInt(), 0);
    EXPECT_EQ(heard.changes, 1) << "published like any change";
    EXPECT_FALSE(performance->HasBeenEdited()) << "an internal change, not undoable";
    // The listener and the small budget are locals: one is removed from the parameter, and the
    // other is replaced by the fixture's budget, before they go out of scope.
    slot->GetTrack()->GetEnable().RemoveListener(&heard);
    SystemCost::SetCurrent(&cost);
    performance->Deactivate();
}

TEST_F(TrackTest, StoredTracksDecodeAndRecall)
{
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    AuxTrack* aux = Aux(slot);
    aux->GetSends().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    Set(aux->GetMidiInputChannelParameter(), 3);
    TavuProtocolMessage::Track message;
    slot->Store(message);
    // For a protobuf oneof, the case value is the field number of the member that is set, so this
    // fixes the number under which aux tracks are stored.
    EXPECT_EQ(message.track_type_case(), 13);
    const std::string text = BankTest::Decode(message, "Bank/Track.proto");
    EXPECT_NE(text.find("aux_track {"), std::string::npos) << text;
    EXPECT_NE(text.find("name: \"Aux Track 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("send {"), std::string::npos) << text;

    // Five copies of the one stored send make six, two more than a track can hold; recall keeps
    // four. The input channel is cleared to show that a missing field gives the default, -1, and
    // not the 3 set before.
    TavuProtocolMessage::Track stored = message;
    for (int i = 0; i < 5; ++i)
        *stored.mutable_aux_track()->mutable_common()->add_send() = stored.aux_track().common().send(0);
    stored.mutable_aux_track()->mutable_common()->clear_midi_input_channel();
    slot->Recall(stored);
    EXPECT_EQ(aux->GetSends().GetNumChildObjects(), 4) << "six sends recall four";
    EXPECT_EQ(aux->GetMidiInputChannel(), -1);

    // No rack stored: an empty rack whose EQ is recalled from the empty
    // message, so it is off.
    ASSERT_EQ(aux->GetEffectRack().GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal),
              1);
    Set(aux->GetEffectRack().GetEQ().GetEnable(), 1);
    // The track has an insert and its EQ is on before the recall, so both results show that a
    // missing rack resets the old state rather than leaving it.
    TavuProtocolMessage::Track noRack = message;
    noRack.mutable_aux_track()->clear_effect_rack();
    slot->Recall(noRack);
    EXPECT_EQ(aux->GetEffectRack().GetInsertEffects().GetNumChildObjects(), 0);
    EXPECT_EQ(aux->GetEffectRack().GetEQ().GetEnable().GetInt(), 0);

    TavuProtocolMessage::Track external;
    external.mutable_external_instrument_track();
    slot->Recall(external);
    EXPECT_EQ(slot->GetType(), TrackTypeOff);
    // The slot is made an aux track again, so the Off that follows comes from the second recall
    // and is not left over from the first.
    slot->SetType(TrackTypeAux);
    TavuProtocolMessage::Track audio;
    audio.mutable_audio_track();
    slot->Recall(audio);
    EXPECT_EQ(slot->GetType(), TrackTypeOff);
}

TEST_F(TrackTest, NineStoredTracksRecallEightTypesFirst)
{
    TavuProtocolMessage::Performance message;
    // One track more than a performance can hold. The ninth is dropped, and index 7 is the last
    // that can still be pointed at.
    for (int i = 0; i < 9; ++i)
        message.add_track()->mutable_aux_track();
    message.add_bus();
    // The first track sends to the bus that is stored after it.
    auto* send = message.mutable_track(0)->mutable_aux_track()->mutable_common()->add_send();
    send->mutable_target_signal()->set_type(TavuProtocolMessage::MixerSignalIdentifier::SIGNAL_TYPE_BUS);
    send->mutable_target_signal()->set_index(0);
    // The second outputs to the last aux track.
    auto* output = message.mutable_track(1)->mutable_aux_track()->mutable_common()->mutable_output();
    output->mutable_target_signal()->set_type(
        TavuProtocolMessage::MixerSignalIdentifier::SIGNAL_TYPE_AUX_TRACK);
    output->mutable_target_signal()->set_index(7);
    // Both selectors point at something that comes later in the message. Tracks and buses
    // therefore have to exist, with their types, before the selectors are recalled; otherwise the
    // targets would not be found and the selections would be lost.
    performance->Recall(message);
    ASSERT_EQ(performance->GetTracks().GetNumChildObjects(), 8);
    Track* first = performance->GetTracks().GetChild(0)->GetTrack();
    ASSERT_EQ(first->GetSends().GetNumChildObjects(), 1);
    EXPECT_EQ(first->GetSends().GetChild(0)->GetBus().GetSignalBusIndex(
                  first->GetSends().GetChild(0)->GetBus().FindSignal(
                      first->GetSends().GetChild(0)->GetBus().GetInt())),
              0);
    // The selector's value is looked up among its signals first, and the signal then tells which
    // track it stands for.
    Track* second = performance->GetTracks().GetChild(1)->GetTrack();
    EXPECT_EQ(second->GetOutput().GetBus().GetSignalTrackIndex(
                  second->GetOutput().GetBus().FindSignal(second->GetOutput().GetBus().GetInt())),
              7);

    TavuProtocolMessage::Performance again;
    performance->Store(again);
    EXPECT_EQ(again.track_size(), 8);
    EXPECT_EQ(again.track(1).aux_track().common().output().target_signal().index(), 7);
}

TEST_F(TrackTest, NoteOffsFollowTheirNoteOns)
{
    performance->Activate(0, true);
    DynamicTrack* a = AddTrack(TrackTypeAux);
    DynamicTrack* b = AddTrack(TrackTypeAux);
    // With a key zone from 70 up, b does not hear the first note, which shows that the zone is
    // tested for each track.
    Set(b->GetTrack()->GetKeyZone().GetBottomParameter(), 70);
    Tick();
    // Note 60 sounds as 62 with this transpose. It is then changed to 5 while the key is down, so
    // a note-off worked out afresh would release 65 and leave 62 hanging; the note map remembers
    // what the note-on became.
    Set(performance->GetTranspose(), 2);
    Midi({0x90, 60, 100});
    EXPECT_EQ(Data(a)->GetChannelValues().GetLastNote(), 62);
    EXPECT_EQ(Data(b)->GetChannelValues().GetNumHeldNotes(), 0) << "outside b's key zone";
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 1);
    Set(performance->GetTranspose(), 5);
    Midi({0x80, 60, 0});
    EXPECT_EQ(Data(a)->GetChannelValues().GetNumHeldNotes(), 0)
        << "released with the transpose of its note-on";
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 0);

    // The same key twice gives two entries, and each note-off takes one of them away.
    Midi({0x90, 64, 100});
    Midi({0x90, 64, 100});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 2);
    Midi({0x80, 64, 0});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 1) << "one note-off, one entry";
    Midi({0x80, 64, 0});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 0);

    Set(performance->GetTranspose(), 0);
    // Two octaves up from 120 would be 144, beyond the highest MIDI note, 127. The note comes down
    // by octaves until it fits: 132 is still too high, 120 is not.
    Set(performance->GetOctaveShift(), 2);
    Midi({0x90, 120, 100});
    EXPECT_EQ(Data(b)->GetChannelValues().GetLastNote(), 120) << "+24 on 120 folds back to 120";
    Midi({0x80, 120, 0});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), 0);

    MidiMessageContext routed;
    routed.routingMode = 1;
    // Channel 4 counts from 0, as the low half of the status byte 0x94 does. The octave shift of 2
    // is still set, and note 50 arrives as 50 all the same.
    Set(a->GetTrack()->GetMidiInputChannelParameter(), 4);
    Midi({0x94, 50, 100}, routed);
    EXPECT_EQ(Data(a)->GetChannelValues().GetLastNote(), 50) << "channel-routed: no performance transpose";
    Midi({0xB4, 123, 0}, routed);
    EXPECT_EQ(Data(a)->GetChannelValues().GetNumHeldNotes(), 0) << "all notes off on that channel";
}

TEST_F(TrackTest, DispatchPassesWhatTheStateAndTheContextLetThrough)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    const ChannelValuesBase& own = performance->GetChannelValues();
    const ChannelValuesBase& track = Data(slot)->GetChannelValues();
    // System messages and short ones of any status go nowhere, without harm.
    for (int status = 0x80; status <= 0xFF; ++status)
        Midi({status});
    Midi({0xF0, 0x7E, 0xF7});
    Midi({0x40, 1, 90});
    EXPECT_EQ(track.GetControllerValue(1), 0) << "a data byte is no status";
    Midi({0xB0, 1, 90});
    EXPECT_EQ(own.GetControllerValue(1), 90);
    EXPECT_EQ(track.GetControllerValue(1), 90);

    MidiMessageContext routed;
    routed.routingMode = 1;
    Midi({0xB0, 1, 20}, routed);
    EXPECT_EQ(own.GetControllerValue(1), 90) << "channel-routed: not the performance's own channel";
    EXPECT_EQ(track.GetControllerValue(1), 90) << "the track listens to no input channel";
    MidiMessageContext skip;
    skip.skipTracks = true;
    Midi({0xB0, 1, 30}, skip);
    EXPECT_EQ(own.GetControllerValue(1), 90) << "only the router sees it";
    EXPECT_EQ(track.GetControllerValue(1), 90);

    // Dying: only what releases notes gets through.
    Midi({0x90, 60, 100});
    ASSERT_EQ(track.GetNumHeldNotes(), 1);
    // The held note keeps the performance sounding while it dies, so there is still track data to
    // receive the messages that follow.
    performance->StartDying();
    ASSERT_NE(performance->GetSstState(), SstStateMachine::SstStateActive);
    Midi({0x90, 62, 100});
    EXPECT_EQ(track.GetNumHeldNotes(), 1) << "no new notes";
    Midi({0xB0, 1, 10});
    EXPECT_EQ(track.GetControllerValue(1), 90) << "no modulation wheel";
    EXPECT_EQ(own.GetControllerValue(1), 90);
    Midi({0xB0, 64, 127});
    EXPECT_EQ(track.GetControllerValue(64), 127) << "the damper";
    // The bend value is 0x60 * 128 = 12288, above the centre of 8192, so a bend that gets through
    // cannot read as 0.
    Midi({0xE0, 0, 0x60});
    EXPECT_NE(track.GetPitchBend(), 0) << "the bend";
    Midi({0x90, 60, 0});
    EXPECT_EQ(track.GetNumHeldNotes(), 0) << "a note-on of velocity 0 releases";
}

TEST_F(TrackTest, AFullNoteMapReleasesItsOldestNote)
{
    performance->Activate(0, true);
    AddTrack(TrackTypeAux);
    Tick();
    constexpr int kFull = NoteToOutputDescriptionMap::kMaxEntries;
    // Note 60 goes in first and is the oldest entry. The rest of the map is filled with note 61,
    // so it is clear which entry made room for 62.
    Midi({0x90, 60, 100});
    for (int i = 1; i < kFull; ++i)
        Midi({0x90, 61, 100});
    ASSERT_EQ(performance->GetNoteMap().GetCount(), kFull);
    Midi({0x90, 62, 100});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), kFull) << "the oldest made room";
    // A note-off without an entry in the map changes nothing. Had 61 been dropped in place of 60,
    // the count would fall here.
    Midi({0x80, 60, 0});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), kFull) << "60 was released already";
    Midi({0x80, 62, 0});
    EXPECT_EQ(performance->GetNoteMap().GetCount(), kFull - 1) << "the newest was recorded";
}

TEST_F(TrackTest, UnroutedTracksMixLastFirst)
{
    performance->Activate(0, true);
    DynamicTrack* t1 = AddTrack(TrackTypeAux);
    DynamicTrack* t2 = AddTrack(TrackTypeAux);
    DynamicTrack* t3 = AddTrack(TrackTypeAux);
    Tick();
    // Without routings between them the tracks have no order of their own, so the order comes from
    // the walk over the list, which puts the last track first.
    EXPECT_EQ(ActiveChannels(), (std::vector<int>{Data(t3)->GetMixerChannel(), Data(t2)->GetMixerChannel(),
                                                  Data(t1)->GetMixerChannel()}));
}

TEST_F(TrackTest, RoutingsOrderTheMixAndLoopsAreReported)
{
    performance->Activate(0, true);
    performance->GetBuses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    DynamicTrack* x = AddTrack(TrackTypeAux);
    DynamicTrack* b = AddTrack(TrackTypeAux);
    DynamicTrack* a = AddTrack(TrackTypeAux);
    Tick();
    const int cx = Data(x)->GetMixerChannel();
    const int ca = Data(a)->GetMixerChannel();
    const int cb = Data(b)->GetMixerChannel();

    // A sends to the bus that B takes as an effect input.
    Track* ta = a->GetTrack();
    ta->GetSends().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    Track::OutputPath* send = ta->GetSends().GetChild(0);
    // A selector's value is its position among the signals it offers, so the bus named by {2, 0,
    // 0} has to be converted for each selector.
    send->GetBus().SetValue(ParameterValue(send->GetBus().GetFlatSignalIndex({2, 0, 0})),
                            Object::ChangeTypeInternal, false);
    // This selector stands in for an effect's side-chain input. It is a local object added to a
    // track's inserts by hand, so it has to be taken out again before the test ends.
    InputSignalSelector sideChain("Side Chain", performance.get(), 1, "Effect Input");
    sideChain.SetValue(ParameterValue(sideChain.GetFlatSignalIndex({2, 0, 0})), Object::ChangeTypeInternal,
                       false);
    Aux(b)->GetEffectRack().GetInsertEffects().AddInputSelector(&sideChain);
    // The order is worked out again only when this flag is set, so the test sets it after each
    // change it makes by hand.
    performance->SetActiveMixerChannelListChanged();
    Tick();
    std::vector<int> order = ActiveChannels();
    ASSERT_EQ(order.size(), 3u);
    // A track has to be mixed before whatever takes its signal. Only the two positions are
    // compared, since the third track may stand anywhere.
    EXPECT_LT(std::find(order.begin(), order.end(), ca) - order.begin(),
              std::find(order.begin(), order.end(), cb) - order.begin());

    // A outputs to aux X (which is first in the list).
    ta->GetOutput().GetBus().SetValueToAux(0);
    // The identifier holds the kind of signal in its low byte and the target's mixer channel above
    // it: channel 5 would give 2 + 5 * 256 = 1282.
    ASSERT_EQ(ta->GetOutput().GetBus().GetMixerSignalIdentifier(), 2 | (cx << 8));
    performance->SetActiveMixerChannelListChanged();
    Tick();
    order = ActiveChannels();
    EXPECT_LT(std::find(order.begin(), order.end(), ca) - order.begin(),
              std::find(order.begin(), order.end(), cx) - order.begin());

    // A takes the bus it sends to: a loop.
    Aux(b)->GetEffectRack().GetInsertEffects().RemoveInputSelector(&sideChain);
    Aux(a)->GetEffectRack().GetInsertEffects().AddInputSelector(&sideChain);
    // The earlier notices are dropped, so the single one counted below comes from the loop.
    publisher.notices.clear();
    performance->SetActiveMixerChannelListChanged();
    Tick();
    ASSERT_EQ(publisher.notices.size(), 1u);
    EXPECT_EQ(publisher.notices[0], (std::vector<int64_t>{sideChain.GetObjectID()}));
    EXPECT_EQ(ActiveChannels().size(), 3u) << "a loop still mixes everything";

    Aux(a)->GetEffectRack().GetInsertEffects().RemoveInputSelector(&sideChain);
    performance->SetActiveMixerChannelListChanged();
    Tick();
    ASSERT_EQ(publisher.notices.size(), 2u);
    EXPECT_TRUE(publisher.notices[1].empty()) << "the loop is gone";

    // A dying performance orders its mix again but tells no one.
    Aux(a)->GetEffectRack().GetInsertEffects().AddInputSelector(&sideChain);
    performance->StartDying();
    ASSERT_NE(performance->GetSstState(), SstStateMachine::SstStateActive);
    performance->SetActiveMixerChannelListChanged();
    Tick();
    // Still the two notices from before, although the selector closes the loop again.
    EXPECT_EQ(publisher.notices.size(), 2u);
    EXPECT_EQ(ActiveChannels().size(), 3u);
    Aux(a)->GetEffectRack().GetInsertEffects().RemoveInputSelector(&sideChain);
}

TEST_F(TrackTest, DeactivatingDataKeepAVertexIdleOnesNone)
{
    performance->Activate(0, true);
    DynamicTrack* slot = AddTrack(TrackTypeAux);
    Tick();
    Track* track = slot->GetTrack();
    // The channel number is read before the data move, because the slot leads to the new data
    // afterwards.
    const int old = Data(slot)->GetMixerChannel();
    track->MoveActiveTrackDataToDyingTrackDataList();
    track->Activate(false);
    Tick();
    std::vector<int> order = ActiveChannels();
    // The old and the new data each hold a channel and are mixed side by side, so one track counts
    // twice here.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], old) << "within a track the dying data mix first";
    // Deactivated data give up their channel and drop out of the mix on the next tick, though the
    // track goes on sounding with its new data.
    track->GetDyingTrackData(0)->Deactivate();
    Tick();
    EXPECT_EQ(ActiveChannels().size(), 1u);
}
// A type change clears the selections that pointed at the track, so undoing it has to restore
// those along with the type. The user change type is used for the edits because internal changes
// are not recorded for undo.
TEST_F(TrackTest, UndoingAnAuxTypeChangeRestoresTheSendsThatPointedAtIt)
{
    // Undo finds objects by path.
    ServerObject rootObject("");
    RootObjectDirectory directory(&rootObject);
    ObjectDirectory::SetEngineDirectory(&directory);
    rootObject.AddChildObject(performance.get());
    DynamicTrack* x = AddTrack(TrackTypeAux);
    DynamicTrack* a = AddTrack(TrackTypeAux);
    Track* ta = a->GetTrack();
    ta->GetSends().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    OutputBusSelector& bus = ta->GetSends().GetChild(0)->GetBus();
    bus.SetValueToAux(0);
    ASSERT_EQ(bus.GetSignalTrackIndex(bus.FindSignal(bus.GetInt())), 0);
    // The track knows which selectors point at it, and that is how a type change can find the
    // selections it has to clear.
    ASSERT_EQ(x->GetReferringParameters().GetSelectors().size(), 1u);

    UndoManager& undo = performance->GetPerformanceUndoManager();
    undo.BeginNewTransaction("");
    x->GetTypeParameter().SetValue(ParameterValue(0), Object::ChangeTypeUser, false);
    EXPECT_EQ(x->GetType(), TrackTypeOff);
    EXPECT_EQ(bus.GetInt(), 0) << "the send lost its target";
    x->GetTypeParameter().SetValue(ParameterValue(1), Object::ChangeTypeUser, false);
    // Both type changes share one action, so a single Undo goes back to the state before the first
    // of them, when the send still pointed at X. Setting the type back by hand did not restore the
    // send.
    EXPECT_EQ(undo.GetNumActionsInCurrentTransaction(), 1) << "consecutive type changes merge";
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(x->GetType(), TrackTypeAux);
    EXPECT_EQ(bus.GetSignalTrackIndex(bus.FindSignal(bus.GetInt())), 0) << "the send points at X again";
    // The performance is taken out of the tree before the local root object goes, since the
    // fixture's unique_ptr still owns it. The directory is local too, so the engine's pointer to
    // it is cleared.
    rootObject.RemoveChildObject(0, 1, false);
    ObjectDirectory::SetEngineDirectory(nullptr);
}
} // namespace
} // namespace Quorvane
