/*
 * Checks a performance object from several sides: its child parameters, its stored protobuf form,
 * and what it writes into the memory shared with the DSP. Most tests change the fixture's
 * performance through its own setters or through Recall, then read the result back through
 * getters, through Store, or as raw bytes at fixed offsets. The later tests cover structural
 * changes to the bus and track lists, where hooks and listeners must run a known number of times
 * and in a known order. Activation needs a slot number, and those tests deactivate again before
 * they end.
 */
#include "Bank/Performance.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Storage/SubRateBlocker.h"
#include "SubRate/Mixer/Mixer.h"

#include "Bank/Performance.pb.h"
#include "BankTestSupport.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Quorvane
{
namespace
{
class PerformanceTest : public Testing::PerformanceWithImageFixture
{
  protected:
    // Reads a T at a byte offset from the start of the working parameters. Copying with memcpy
    // keeps the read valid whatever the alignment or declared type of the bytes there.
    template <class T> T At(int offset)
    {
        T value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&host->GetWorkingParams()) + offset, sizeof(T));
        return value;
    }
    // Takes the parameter's internal integer, not the displayed or stored value; a tempo of 90.5,
    // for instance, is passed as 9050.
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
};

TEST_F(PerformanceTest, ChildrenInOrder)
{
    const char* names[] = {"Name",
                           "Loading Performance Data",
                           "Tracks",
                           "Buses",
                           "Audio Inputs",
                           "Audio Outputs",
                           "Common Effect LFO",
                           "Modulators",
                           "Modulation Matrix",
                           "Tempo",
                           "Octave Shift",
                           "Transpose",
                           "Random Pitch Range",
                           "Vortelle Controller",
                           "Use Performance Scale",
                           "Scale List",
                           "Scale"};
    ASSERT_EQ(performance->GetNumChildObjects(), 17);
    // Position matters here as well as presence: inserting or reordering a child shifts each later
    // index and fails this loop.
    for (int i = 0; i < 17; ++i)
        EXPECT_STREQ(performance->GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_EQ(performance->GetAudioOutputs().GetNumChildObjects(), 1);
    EXPECT_EQ(performance->GetStorageVersion(), 2);
    EXPECT_EQ(performance->GetAssociatedDatabaseTypes()[0], 5);
    EXPECT_EQ(performance->GetTempo().GetInt(), 12000);
}

TEST_F(PerformanceTest, StoredFormDecodesAndRoundTrips)
{
    performance->GetNameParameter().SetValue(ParameterValue(std::string("Grand")), Object::ChangeTypeInternal,
                                             false);
    // An index of -1 appends, and the return value is the number of buses really created, which
    // can be lower than the number requested.
    ASSERT_EQ(performance->GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    performance->GetBuses().GetChild(1)->GetNameParameter().SetValue(ParameterValue(std::string("Reverb")),
                                                                     Object::ChangeTypeInternal, false);
    // The two parameters scale differently in storage: tempo counts hundredths, so 9050 becomes
    // 90.5, while random pitch range counts tenths, so 125 becomes 12.5.
    Set(performance->GetTempo(), 9050);
    Set(performance->GetRandomPitchRange(), 125);

    TavuProtocolMessage::Performance message;
    performance->Store(message);
    const std::string text = BankTest::Decode(message, "Bank/Performance.proto");
    EXPECT_NE(text.find("name: \"Grand\""), std::string::npos) << text;
    EXPECT_NE(text.find("value: \"Reverb\""), std::string::npos) << text;
    EXPECT_EQ(message.bus_size(), 2);
    EXPECT_EQ(message.common_fx_lfo_size(), 2);
    EXPECT_FLOAT_EQ(message.tempo().value(), 90.5f);
    EXPECT_FLOAT_EQ(message.random_pitch_range().value(), 12.5f);
    EXPECT_FALSE(message.has_default_key_velocity_map_index());
    EXPECT_EQ(message.key_velocity_map_size(), 0);
    EXPECT_EQ(text.find("default_key_velocity_map_index"), std::string::npos);

    Performance other("Other");
    other.Recall(message);
    TavuProtocolMessage::Performance again;
    other.Store(again);
    // Comparing the serialized bytes of both messages catches a field that Store writes but Recall
    // drops or alters, without naming each field.
    EXPECT_EQ(again.SerializeAsString(), message.SerializeAsString());
    EXPECT_EQ(other.GetTempo().GetInt(), 9050);
    EXPECT_EQ(other.GetBuses().GetNumChildObjects(), 2);
}

TEST_F(PerformanceTest, ExtraBusesAreIgnoredAndMissingLfosTakeDefaults)
{
    TavuProtocolMessage::Performance message;
    // One bus more than the list holds, so the fifth must be dropped while the first four are
    // kept.
    for (int i = 0; i < 5; ++i)
        message.add_bus()->mutable_name()->set_value("Bus " + std::to_string(i));
    performance->Recall(message);
    EXPECT_EQ(performance->GetBuses().GetNumChildObjects(), 4);
    // GetName yields the position in the list, not the recalled text "Bus 3", which belongs to the
    // name parameter.
    EXPECT_STREQ(performance->GetBuses().GetChild(3)->GetName(), "3");
    EXPECT_EQ(performance->GetTempo().GetInt(), 12000) << "an absent tempo recalls the default";
    TavuProtocolMessage::Performance stored;
    performance->Store(stored);
    // The recalled message carried no LFOs, yet both are written back.
    EXPECT_EQ(stored.common_fx_lfo_size(), 2);

    TavuProtocolMessage::Performance garbage;
    // Each byte has its high bit set, so the protobuf tag never ends and parsing fails. The four
    // buses from the earlier recall must survive that.
    EXPECT_FALSE(performance->ReadFromBuffer(std::string("\xFF\xFF\xFF", 3)));
    EXPECT_EQ(performance->GetBuses().GetNumChildObjects(), 4) << "an unparsable message recalls nothing";

    // Audio outputs are matched by bus name in any letter case; unknown names
    // are skipped.
    TavuProtocolMessage::Performance outputs;
    auto* main = outputs.add_audio_output_channel();
    main->set_target_port_name("mAiN");
    main->mutable_volume_db()->set_value(-6.0f);
    outputs.add_audio_output_channel()->set_target_port_name("Nowhere");
    performance->Recall(outputs);
    ASSERT_EQ(performance->GetAudioOutputs().GetNumChildObjects(), 1);
    // Volume is held in tenths of a decibel, so the stored -6.0 reads back as -60. The count of
    // one above shows that "Nowhere" added no channel.
    EXPECT_EQ(performance->GetAudioOutputs().GetChannel(0)->GetVolume().GetInt(), -60);
}

TEST_F(PerformanceTest, ScaleSelectorAndTotalTranspose)
{
    EXPECT_FALSE(performance->IsScaleListEnabled());
    EXPECT_FALSE(performance->GetScaleList().IsEnabled());
    EXPECT_FALSE(performance->GetScaleIndex().IsEnabled());
    // Being disabled does not stop the index from being a modulation target.
    EXPECT_TRUE(performance->GetScaleIndex().CanModulate());
    Set(performance->GetUseScaleSelector(), 1);
    EXPECT_TRUE(performance->IsScaleListEnabled());
    EXPECT_TRUE(performance->GetScaleList().IsEnabled());
    EXPECT_TRUE(performance->GetScaleIndex().IsEnabled());
    Set(performance->GetUseScaleSelector(), 0);
    EXPECT_FALSE(performance->IsScaleListEnabled());

    // The list and its index are stored, and recalled in that order.
    TavuProtocolMessage::Performance message;
    for (int key = 0; key < 3; ++key)
        message.add_scale_and_key()->mutable_base_key()->set_value(key + 5);
    // Index 2 is the last of the three scales, so it is in range only once the list has been
    // filled. The base keys are 5, 6 and 7, which is why child 2 reads 7.
    message.mutable_scale_selection()->set_value(2);
    performance->Recall(message);
    ASSERT_EQ(performance->GetScaleList().GetNumChildObjects(), 3);
    EXPECT_EQ(performance->GetScaleList().GetChild(2)->GetBaseKey().GetInt(), 7);
    EXPECT_EQ(performance->GetScaleIndex().GetInt(), 2);
    TavuProtocolMessage::Performance stored;
    performance->Store(stored);
    EXPECT_EQ(stored.scale_and_key_size(), 3);
    EXPECT_EQ(stored.scale_selection().value(), 2);
    EXPECT_EQ(stored.scale_and_key(1).base_key().value(), 6);

    Set(performance->GetOctaveShift(), 2);
    Set(performance->GetTranspose(), -12);
    // Two octaves up give 24 semitones, and the transpose of -12 leaves 12.
    EXPECT_EQ(performance->GetTotalTranspose(), 12);
}

TEST_F(PerformanceTest, ActivationWritesTheSlotBlock)
{
    // Slot blocks lie 208 bytes apart in the working parameters, so slot 1 starts at 84656. These
    // offsets are a layout shared with the DSP side and must change together with it.
    constexpr int kSlot0 = 84448;
    constexpr int kSlot1 = kSlot0 + 208;
    performance->Activate(0, true);
    EXPECT_TRUE(performance->IsSounding());
    EXPECT_EQ(At<uint32_t>(kSlot0), 1u);
    EXPECT_EQ(At<uint8_t>(kSlot0 + 4), 1);
    EXPECT_EQ(At<uint8_t>(kSlot0 + 5), 0);
    EXPECT_EQ(At<uint8_t>(kSlot0 + 28), 0) << "input channels";
    EXPECT_EQ(At<uint8_t>(kSlot0 + 29), 1) << "output channels";
    for (int i = 0; i < 100; ++i)
        performance->ProcessSubRate();
    // In 32-bit signed fixed point, 1.0 would be 0x80000000, one past the largest value, so it is
    // clamped to 0x7FFFFFFF.
    EXPECT_EQ(At<uint32_t>(kSlot0 + 8), 0x7FFFFFFFu) << "unity squared, saturated";
    EXPECT_EQ(performance->GetPerformanceAudioRateStatus(), nullptr) << "the DSP has not echoed the counter";

    performance->Deactivate();
    EXPECT_FALSE(performance->IsSounding());
    EXPECT_EQ(At<uint8_t>(kSlot0 + 4), 0);

    Performance second("Second");
    second.Activate(1, true);
    // Slot 1 also starts at 1 although slot 0 was activated before it, so the two activations do
    // not share one running count.
    EXPECT_EQ(At<uint32_t>(kSlot1), 1u);
    EXPECT_EQ(At<uint8_t>(kSlot1 + 4), 1);
    second.Deactivate();
}

// The hooks are plain functions without a context argument, so their counts live at namespace
// scope. The first counts blocks entered and is never lowered; the second returns to zero when
// each begin has had its end.
int gSignalListBlocks = 0;
int gSignalListBlockDepth = 0;
void BeginSignalListBlock()
{
    ++gSignalListBlocks;
    ++gSignalListBlockDepth;
}
void EndSignalListBlock()
{
    --gSignalListBlockDepth;
}

TEST_F(PerformanceTest, ASoundingPerformancesBusesChangeInsideTheSubRateBlocker)
{
    // The hooks are saved because Install replaces them beyond this test's own objects; they are
    // put back at the end.
    const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(BeginSignalListBlock, EndSignalListBlock);
    gSignalListBlocks = 0;
    BusList& buses = performance->GetBuses();
    ASSERT_EQ(buses.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    EXPECT_EQ(gSignalListBlocks, 0) << "a silent performance needs no block";
    performance->Activate(0, true);
    ASSERT_EQ(buses.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    // Exactly one also shows that Activate itself opened no block.
    EXPECT_EQ(gSignalListBlocks, 1);
    ASSERT_TRUE(buses.DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
    ASSERT_EQ(performance->GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    // Deleting a bus and adding a track each open one more block: 1 + 1 + 1 = 3.
    EXPECT_EQ(gSignalListBlocks, 3);
    EXPECT_EQ(gSignalListBlockDepth, 0);
    performance->Deactivate();
    SubRateBlocker::Install(oldBegin, oldEnd);
}

TEST_F(PerformanceTest, BusListTellsListenersAndRenames)
{
    std::vector<int> calls;
    // Both recorders append to the same vector, which shows the order between listeners, while
    // each keeps its own list of index and count pairs.
    struct Recorder : PerformanceSignalListListener
    {
        Recorder(int id, std::vector<int>& calls) : id(id), calls(calls) {}
        int id;
        std::vector<int>& calls;
        std::vector<std::pair<int, int>> added;
        void SignalsAdded(int index, int count) override
        {
            added.emplace_back(index, count);
            calls.push_back(id);
        }
    } first(1, calls), second(2, calls);
    BusList& buses = performance->GetBuses();
    buses.AddListener(&first);
    buses.AddListener(&second);
    // Registering the same listener twice must have no effect; otherwise 1 would appear more than
    // twice in the calls below.
    buses.AddListener(&first);
    ASSERT_EQ(buses.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    ASSERT_EQ(buses.CreateChildObjectsAt(1, 1, Object::ChangeTypeInternal), 1);
    // Inserting at index 1 pushes the old second bus to index 2, and its name follows its new
    // position.
    EXPECT_STREQ(buses.GetChild(2)->GetName(), "2");
    // The append made with -1 is reported with its real index 0, and a batch of two buses gives
    // one call, not two.
    EXPECT_EQ(first.added, (std::vector<std::pair<int, int>>{{0, 2}, {1, 1}}));
    EXPECT_EQ(second.added, first.added);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2})) << "in registration order";
    // Three buses exist already, so only one of the three requested fits.
    EXPECT_EQ(buses.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 1) << "at most four";
    // The recorders are locals, while the bus list belongs to the fixture's performance and
    // outlives them, so they must be unregistered before they go out of scope.
    buses.RemoveListener(&first);
    buses.RemoveListener(&second);
}
} // namespace
} // namespace Quorvane
