/*
 * Checks the mixer channels of a performance without a running engine: a test sets parameters or
 * sends MIDI bytes, runs ProcessSubRate by hand and reads what it wrote into the shared parameter
 * block. That block holds the gain and two lists of effect slots, one for each side of the fader.
 * Activate comes before the passes that are checked, and Deactivate empties both lists and gives
 * the slots back. Other tests cover the stored form, where missing fields return to defaults and
 * values out of range are clipped.
 */
#include "Bank/AudioChannels.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/Mixer/Mixer.h"

#include "Bank/AudioOutputChannel.pb.h"
#include "BankTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace Quorvane
{
namespace
{
// Holds one output channel on the mixer's bus 0 and a mapped parameter block. It leaves the
// channel inactive, so each test that reads the block activates it first.
class AudioOutputChannelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        // The block is initialized before a channel writes to it, so a test starts from known
        // contents.
        host->GetWorkingParams().Initialize();
        channel.Initialize(nullptr, Mixer::GetInstance()->GetOutputs().GetBus(0));
    }
    PerformanceSubBlockAudioRateParams& Block()
    {
        // A reference into the mapped memory, so a later read sees what the last pass wrote.
        return host->GetWorkingParams().performances[0].subBlocks[0];
    }
    void Controller(int number, int value, int midiChannel = 0)
    {
        // A controller's status byte carries the channel in its low four bits: channel 2 gives
        // 0xB2.
        const uint8_t bytes[3] = {static_cast<uint8_t>(0xB0 | midiChannel), static_cast<uint8_t>(number),
                                  static_cast<uint8_t>(value)};
        channel.HandleMidiMessage(nullptr, MidiMessage(bytes, 3));
    }
    int Gain()
    {
        // Runs a pass before reading, because the gain in the block is as old as the last
        // ProcessSubRate.
        channel.ProcessSubRate(&Block(), nullptr);
        return Block().gain;
    }

    // Members are destroyed in reverse order, so the channel goes first, then the mapped memory,
    // and the platform root last.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    AudioOutputChannel channel;
};

TEST_F(AudioOutputChannelTest, ChildrenInOrder)
{
    EXPECT_STREQ(channel.GetName(), "Main");
    const char* names[] = {"MIDI Channel", "Mixer MIDI Control", "Pre-Fader Effects", "Volume",
                           "Post-Fader Effects"};
    // Asserted so that the loop does not index past the children.
    ASSERT_EQ(channel.GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(channel.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_EQ(channel.GetPreFaderEffects().GetNumChildObjects(), 2);
    EXPECT_EQ(channel.GetPostFaderEffects().GetNumChildObjects(), 1);
    EXPECT_EQ(channel.GetPreFaderEffects().GetInsertEffects().GetMixerSignalLocation(), 3);
    // This channel has no pan controller at all, and its volume controller starts switched off.
    EXPECT_FALSE(channel.GetMixerMidiControl().HasCc10());
    EXPECT_FALSE(channel.GetMixerMidiControl().IsCc7Enabled());
}

// The gain is a Q14 number, with 16384 for 1.0. Volume counts tenths of a decibel, and each
// enabled controller multiplies in the square of its position.
TEST_F(AudioOutputChannelTest, GainFollowsVolumeAndTheMidiVolumeSquareLaw)
{
    channel.Activate(&Block(), 0);
    EXPECT_EQ(Gain(), 16384) << "0.0 dB";
    Controller(7, 0);
    EXPECT_EQ(Gain(), 16384) << "CC 7 acts only when enabled";
    channel.GetMixerMidiControl().GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                          false);
    struct Case
    {
        int cc7;
        int gain;
    };
    // 64 is half way: 0.5 squared is 0.25, or 4096. 32 is a quarter: squared it is 0.0625, or
    // 1024.
    for (const Case& c : {Case{0, 0}, Case{64, 4096}, Case{127, 16384}, Case{32, 1024}})
    {
        Controller(7, c.cc7);
        EXPECT_EQ(Gain(), c.gain) << "CC 7 = " << c.cc7;
    }
    channel.GetVolume().SetValue(ParameterValue(-850), Object::ChangeTypeInternal, false);
    // The controller goes back to full, so the silence below comes from the volume parameter
    // alone.
    Controller(7, 127);
    EXPECT_EQ(Gain(), 0) << "-85.0 dB is silence";

    channel.GetVolume().SetValue(ParameterValue(60), Object::ChangeTypeInternal, false);
    // 6 dB is a factor of 1.9953, which makes 32690 and stays below the signed 16-bit limit of
    // 32767.
    EXPECT_NEAR(Gain(), 32690, 2) << "+6.0 dB, still inside the Q14 field";

    channel.GetVolume().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    // Controller 7 is still enabled at 127, a factor of 1, so the next gain shows expression
    // alone.
    channel.GetMixerMidiControl().GetEnableCc11().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                           false);
    Controller(11, 64);
    EXPECT_EQ(Gain(), 4096) << "expression applies the same law";
}

TEST_F(AudioOutputChannelTest, OnlyItsOwnMidiChannelReachesIt)
{
    channel.GetMixerMidiControl().GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                          false);
    channel.Activate(&Block(), 0);
    Controller(7, 64);
    ASSERT_EQ(Gain(), 4096);
    Controller(7, 0, 2);
    EXPECT_EQ(Gain(), 4096) << "channel 2 does not reach \"MIDI Channel\" 0";
    // A timing clock is a single byte without a channel. The 8 in its low bits must not be taken
    // for one, nor may the missing data bytes be read as a controller.
    const uint8_t clock[1] = {0xF8};
    channel.HandleMidiMessage(nullptr, MidiMessage(clock, 1));
    EXPECT_EQ(Gain(), 4096);
    // The same message now takes effect, which shows that the channel number was what held it back
    // before.
    channel.GetMidiChannel().SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    Controller(7, 0, 2);
    EXPECT_EQ(Gain(), 0);
}

TEST_F(AudioOutputChannelTest, BothRacksWriteTheirSlotsAndDeactivationClearsThem)
{
    channel.GetPreFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    channel.GetPostFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    channel.Activate(&Block(), 0);
    channel.ProcessSubRate(&Block(), nullptr);
    // The lists are signed bytes, so the end mark 255 is stored as -1. A value of 0 or more is a
    // real slot, and the cast lets the mark be compared as 255.
    EXPECT_GE(Block().effectSlots[0], 0);
    EXPECT_EQ(static_cast<uint8_t>(Block().effectSlots[1]), 255);
    EXPECT_GE(Block().moreEffectSlots[0], 0);
    EXPECT_GE(Block().moreEffectSlots[1], 0);
    EXPECT_EQ(static_cast<uint8_t>(Block().moreEffectSlots[2]), 255);

    channel.Deactivate(&Block());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(static_cast<uint8_t>(Block().effectSlots[i]), 255);
        EXPECT_EQ(static_cast<uint8_t>(Block().moreEffectSlots[i]), 255);
    }
    // Clearing the lists is not enough: the slots must also return to the manager, or they would
    // stay taken.
    EXPECT_EQ(EffectSlotManager::GetInstance()->GetNumAllocated(), 0);
}

// Whatever the list held, the room after a rack's effects reads "no slot",
// an empty rack's whole list included.
TEST_F(AudioOutputChannelTest, TheRoomAfterARacksEffectsReadsNoSlot)
{
    struct Row
    {
        int pre, post;
    };
    // The empty row comes again at the end, after racks that held effects, so slots left over from
    // them would show.
    for (const Row& row : {Row{0, 0}, Row{1, 0}, Row{0, 3}, Row{2, 1}, Row{0, 0}})
    {
        InsertEffectGroup& pre = channel.GetPreFaderEffects().GetInsertEffects();
        InsertEffectGroup& post = channel.GetPostFaderEffects().GetInsertEffects();
        pre.CreateChildObjectsAt(-1, row.pre, Object::ChangeTypeInternal);
        post.CreateChildObjectsAt(-1, row.post, Object::ChangeTypeInternal);
        channel.Activate(&Block(), 0);
        // Filled after Activate with 7, which is not the end mark, so an entry that the next pass
        // leaves unwritten fails the check.
        std::memset(Block().effectSlots, 7, sizeof Block().effectSlots);
        std::memset(Block().moreEffectSlots, 7, sizeof Block().moreEffectSlots);
        channel.ProcessSubRate(&Block(), nullptr);
        for (int i = 0; i < 4; ++i)
        {
            // Comparing the two conditions tests both directions: entries within the rack must
            // name a slot, and those after it must not.
            EXPECT_EQ(static_cast<uint8_t>(Block().effectSlots[i]) == 255, i >= row.pre)
                << row.pre << " before the fader, entry " << i;
            EXPECT_EQ(static_cast<uint8_t>(Block().moreEffectSlots[i]) == 255, i >= row.post)
                << row.post << " after the fader, entry " << i;
        }
        // Deactivation comes before the effects are deleted, and both racks are empty again for
        // the next row.
        channel.Deactivate(&Block());
        pre.DeleteChildObjects(0, pre.GetNumChildObjects(), Object::ChangeTypeInternal);
        post.DeleteChildObjects(0, post.GetNumChildObjects(), Object::ChangeTypeInternal);
    }
}

// Quiet ticks of empty racks only name their kept slots: an insert added or
// removed on either side of the fader shows in the next tick's lists.
TEST_F(AudioOutputChannelTest, KeptSlotListsFollowInsertsAddedAndRemovedAfterQuietTicks)
{
    InsertEffectGroup& pre = channel.GetPreFaderEffects().GetInsertEffects();
    InsertEffectGroup& post = channel.GetPostFaderEffects().GetInsertEffects();
    channel.Activate(&Block(), 0);
    // Three passes without a change bring the channel to the state in which it just repeats its
    // kept lists.
    const auto quietTicks = [&]
    {
        for (int tick = 0; tick < 3; ++tick)
            channel.ProcessSubRate(&Block(), nullptr);
    };
    // Counts the entries before the first end mark. The array is taken by reference to keep its
    // length of 4, and the bound stops the count on a full list.
    const auto named = [](const int8_t(&list)[4])
    {
        int n = 0;
        while (n < 4 && static_cast<uint8_t>(list[n]) != 255)
            ++n;
        return n;
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int pre, post;
    };
    // The steps build on each other, so their order matters: the counts go from 0 and 0 to 1 and
    // 0, 1 and 2, 0 and 2, and last 0 and 1.
    const Step steps[] = {
        {"one before the fader", [&] { pre.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal); }, 1, 0},
        {"two after the fader", [&] { post.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal); }, 1, 2},
        {"the one before removed", [&] { pre.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }, 0, 2},
        {"one after removed", [&] { post.DeleteChildObjects(1, 1, Object::ChangeTypeInternal); }, 0, 1},
    };
    quietTicks();
    for (const Step& step : steps)
    {
        step.change();
        // A single pass has to show the change, and the quiet ticks after it must not bring the
        // old list back.
        channel.ProcessSubRate(&Block(), nullptr);
        EXPECT_EQ(named(Block().effectSlots), step.pre) << step.what;
        EXPECT_EQ(named(Block().moreEffectSlots), step.post) << step.what;
        quietTicks();
        EXPECT_EQ(named(Block().effectSlots), step.pre) << step.what << ", quiet";
        EXPECT_EQ(named(Block().moreEffectSlots), step.post) << step.what << ", quiet";
    }
    channel.Deactivate(&Block());
}

TEST_F(AudioOutputChannelTest, StoredChannelDecodesWithoutAPostFaderEq)
{
    channel.GetVolume().SetValue(ParameterValue(-60), Object::ChangeTypeInternal, false);
    channel.GetMidiChannel().SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
    channel.GetPostFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    channel.GetMixerMidiControl().GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                          false);
    TavuProtocolMessage::AudioOutputChannel stored;
    channel.Store(stored);
    EXPECT_FALSE(stored.post_fader_effect_rack().has_eq());
    EXPECT_TRUE(stored.pre_fader_effect_rack().has_eq());
    EXPECT_FALSE(stored.mixer_midi_control().has_enable_cc10());
    const std::string text = BankTest::Decode(stored, "Bank/AudioOutputChannel.proto");
    EXPECT_NE(text.find("target_port_name: \"Main\""), std::string::npos) << text;
    EXPECT_NE(text.find("midi_channel: 4"), std::string::npos) << text;
    // The parameter's -60 tenths are stored as -6 decibels, and Recall turns them back into -60.
    EXPECT_NE(text.find("volume_db {\n  value: -6\n"), std::string::npos) << text;
    // The insert stores its name and, being "Off", no case of its effect.
    EXPECT_NE(text.find("post_fader_effect_rack {\n  effect {\n    name: \"Effect 1\"\n  }\n}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("enable_cc10"), std::string::npos) << text;

    AudioOutputChannel copy;
    copy.Initialize(nullptr, Mixer::GetInstance()->GetOutputs().GetBus(0));
    copy.Recall(stored);
    EXPECT_EQ(copy.GetVolume().GetInt(), -60);
    EXPECT_EQ(copy.GetMidiChannel().GetInt(), 4);
    EXPECT_EQ(copy.GetPostFaderEffects().GetInsertEffects().GetNumChildObjects(), 1);
    EXPECT_TRUE(copy.GetMixerMidiControl().IsCc7Enabled());

    // An empty message resets the channel: fields that are absent take their defaults and do not
    // keep the values recalled before.
    copy.Recall(TavuProtocolMessage::AudioOutputChannel());
    EXPECT_EQ(copy.GetVolume().GetInt(), 0);
    EXPECT_EQ(copy.GetMidiChannel().GetInt(), 0);
    EXPECT_FALSE(copy.GetMixerMidiControl().IsCc7Enabled()) << "the output channel's default is off";

    TavuProtocolMessage::AudioOutputChannel bad;
    bad.set_midi_channel(99);
    copy.Recall(bad);
    // Channels count from 0, so 15 is the highest of the sixteen.
    EXPECT_EQ(copy.GetMidiChannel().GetInt(), 15) << "clipped";

    copy.GetPreFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    // A reset removes the inserts themselves and does not just reset their values.
    copy.ResetToDefaults();
    EXPECT_EQ(copy.GetPreFaderEffects().GetInsertEffects().GetNumChildObjects(), 0);
    EXPECT_EQ(copy.GetPostFaderEffects().GetInsertEffects().GetNumChildObjects(), 0);
    EXPECT_EQ(copy.GetMidiChannel().GetInt(), 0);
}

TEST(AudioInputChannel, StoresItsPortAndChannelOnly)
{
    // The input is declared before the channel that points to it, so it is destroyed after it.
    AudioInput input("Line", "Line In", 2);
    AudioInputChannel channel;
    channel.Initialize(nullptr, &input);
    channel.GetMidiChannel().SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::AudioInputChannel stored;
    channel.Store(stored);
    // The first of the two names is stored, not "Line In".
    EXPECT_EQ(stored.target_port_name(), "Line");
    EXPECT_EQ(stored.midi_channel(), 3);
}

// The law squares the controller's position, which is worked out in whole steps of 1/16384. The
// ends and the middle come out exact: 0, 0.5 squared and 1.
TEST(AudioOutputChannelLaw, ControllerGainTable)
{
    EXPECT_FLOAT_EQ(AudioOutputChannel::ControllerGain(0), 0.0f);
    EXPECT_FLOAT_EQ(AudioOutputChannel::ControllerGain(64), 0.25f);
    EXPECT_FLOAT_EQ(AudioOutputChannel::ControllerGain(127), 1.0f);
    // 65 maps to (64 x 16384) / 126 = 8322 (integer division).
    EXPECT_FLOAT_EQ(AudioOutputChannel::ControllerGain(65), (8322.0f / 16384.0f) * (8322.0f / 16384.0f));
}
} // namespace
} // namespace Quorvane
