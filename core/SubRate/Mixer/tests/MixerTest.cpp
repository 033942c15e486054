/*
 * Checks the mixer directly, without running the engine. The fixture tests set a tick or plant
 * values in the working parameters, call the mixer, and read the blocks, links and stamp back from
 * the same memory. The bus tests use no host, because names, aliases and the input source list
 * live outside the parameter image. Planted values matter throughout: they tell a field that was
 * left alone from one that was written with its default.
 */
#include "SubRate/Mixer/Mixer.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"
#include "Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
// The mixer is a singleton shared by the tests, so channels taken in one would still be taken in
// the next; the host and its parameters are made anew for each.
class MixerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        // The mixer reaches its blocks through the host, so the host is created and its parameters
        // initialised before a test makes any mixer call.
        params().Initialize();
        mixer = Mixer::GetInstance();
        ASSERT_NE(mixer, nullptr);
    }
    void TearDown() override
    {
        // Channels are freed while the host still exists, so that the frees can also reach their
        // blocks. Those not allocated are skipped by FreeChannel itself.
        for (int c = 0; c < Mixer::kNumChannels; ++c)
            mixer->FreeChannel(c);
        host.reset();
    }
    MutableAudioRateParams& params() { return host->GetWorkingParams(); }
    MixerChannelAudioRateParams& block(int c) { return params().mixer.channels[c]; }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Mixer* mixer = nullptr;
};

TEST_F(MixerTest, SixteenChannelsLowestFirstThenNone)
{
    params().tick = 40;
    // The slot alternates with the channel number, so channel 3 belongs to slot 3 % 2 = 1, as
    // checked below.
    for (int c = 0; c < 16; ++c)
        ASSERT_EQ(mixer->AllocateChannel(c % 2), c);
    EXPECT_EQ(mixer->AllocateChannel(0), -1) << "the seventeenth";
    EXPECT_EQ(block(3).activationCount, 1u);
    EXPECT_EQ(block(3).active, 1);
    EXPECT_EQ(block(3).performanceSlot, 1);
    EXPECT_EQ(params().mixer.timeStamp, 40);

    // Channel 9 is freed before 5, so reusing the longest-free channel would return 9 and fail the
    // next check. Two frees and one allocation then leave 16 - 2 + 1 = 15.
    mixer->FreeChannel(9);
    mixer->FreeChannel(5);
    EXPECT_EQ(mixer->AllocateChannel(0), 5) << "the lowest free channel";
    EXPECT_EQ(block(5).activationCount, 2u) << "raised at every allocation, never reset";
    EXPECT_EQ(mixer->GetChannelAllocator().GetNumAllocated(), 15);
    EXPECT_EQ(GetMixerChannelAllocator(), &mixer->GetChannelAllocator())
        << "stealing sees the same allocator";
}

TEST_F(MixerTest, AllocationConsumesAReservationAndClearsTheStolenFlag)
{
    mixer->GetChannelAllocator().Reserve();
    // Planted by hand, so the 0 expected below can only come from the allocation.
    block(0).stolen = 1;
    ASSERT_EQ(mixer->AllocateChannel(0), 0);
    EXPECT_EQ(mixer->GetChannelAllocator().GetReserved(), 0);
    EXPECT_EQ(block(0).stolen, 0);
}

TEST_F(MixerTest, FreeingSilencesThePathsAndKeepsTheLinks)
{
    const int c = mixer->AllocateChannel(0);
    mixer->AppendActiveChannel(0, c);
    mixer->AppendActiveChannel(0, mixer->AllocateChannel(0));
    // Every field gets a non-zero value first, which shows both what freeing clears and what it
    // leaves, such as the 7 in the reserved byte.
    for (MixerChannelOutputPath& path : block(c).outputPaths)
        path = {{3, 2, 0xFF}, 7, {1, 2, 3, 4}};
    for (int8_t& slot : block(c).insertEffectSlots)
        slot = 4;
    block(c).eq[0] = 9;
    params().tick = 77;

    mixer->FreeChannel(c);
    EXPECT_EQ(block(c).active, 0);
    for (const MixerChannelOutputPath& path : block(c).outputPaths)
    {
        // The OR is 0 only when all three signal bytes are 0.
        EXPECT_EQ(path.signal[0] | path.signal[1] | path.signal[2], 0);
        EXPECT_EQ(path.reserved, 7) << "the reserved byte is not the mixer's to clear";
        for (int16_t coefficient : path.panCoefficients)
            EXPECT_EQ(coefficient, 0);
    }
    // The slots are signed bytes, so 255 here is the bit pattern of -1.
    for (int8_t slot : block(c).insertEffectSlots)
        EXPECT_EQ(static_cast<uint8_t>(slot), 255);
    EXPECT_EQ(block(c).eq[0], 9);
    EXPECT_EQ(block(c).next, 1) << "still linked until the list is rebuilt";
    // Only allocation raises the counter; freeing leaves it at 1.
    EXPECT_EQ(block(c).activationCount, 1u);
    EXPECT_EQ(params().mixer.timeStamp, 77);
}

TEST_F(MixerTest, BadFreesChangeNothing)
{
    mixer->AllocateChannel(0);
    // Tick and stamp differ on purpose: a stray touch would turn the 1 into 5.
    params().tick = 5;
    params().mixer.timeStamp = 1;
    block(3).outputPaths[0].signal[0] = 4;
    // Covers both sides of the range and channel 3, which is valid but was never allocated.
    for (int c : {-1, 16, 3, 1000})
        mixer->FreeChannel(c);
    EXPECT_EQ(mixer->GetChannelAllocator().GetNumAllocated(), 1);
    EXPECT_EQ(block(3).outputPaths[0].signal[0], 4);
    EXPECT_EQ(params().mixer.timeStamp, 1);
}

TEST_F(MixerTest, ListsAppendInOrderAndClearOnlyWhatIsReachable)
{
    MixerChannelList& list = params().mixer.lists[1];
    // None of these channels is allocated: appending checks the channel's range, not its
    // allocation. The order 4, 2, 9 also shows that the list keeps the order of the calls and does
    // not sort.
    mixer->AppendActiveChannel(1, 4);
    mixer->AppendActiveChannel(1, 2);
    mixer->AppendActiveChannel(1, 9);
    EXPECT_EQ(list.first, 4);
    EXPECT_EQ(list.last, 9);
    EXPECT_EQ(block(4).next, 2);
    EXPECT_EQ(block(4).previous, -1);
    EXPECT_EQ(block(2).next, 9);
    EXPECT_EQ(block(2).previous, 4);
    EXPECT_EQ(block(9).next, -1);
    EXPECT_EQ(block(9).previous, 2);

    // A stale link outside the list survives the clearing.
    block(7).next = 3;
    block(7).previous = 8;
    params().tick = 123;
    // The walk starts at list.first and follows next, visiting 4, 2 and 9; nothing leads to 7, so
    // its links stay.
    mixer->ClearActiveChannelList(1);
    EXPECT_EQ(list.first, -1);
    EXPECT_EQ(list.last, -1);
    for (int c : {4, 2, 9})
    {
        EXPECT_EQ(block(c).next, -1);
        EXPECT_EQ(block(c).previous, -1);
    }
    EXPECT_EQ(block(7).next, 3);
    EXPECT_EQ(block(7).previous, 8);
    EXPECT_EQ(params().mixer.timeStamp, 123);

    // A new tick is needed to tell the second touch from the first, which left 123.
    params().tick = 124;
    mixer->ClearActiveChannelList(1);
    EXPECT_EQ(params().mixer.timeStamp, 124) << "an empty list still touches the stamp";
    EXPECT_EQ(params().mixer.lists[0].first, -1) << "the other slot's list is untouched";
}

TEST_F(MixerTest, ChannelBlocksOnlyInsideTheSlice)
{
    // The range check comes before the address is formed, so an outside channel gives null and not
    // a pointer to neighbouring data; 15 is the last valid one.
    EXPECT_EQ(mixer->GetMixerChannelAudioRateParams(-1), nullptr)
        << "channel -1 would lie over the stamp and the list heads";
    EXPECT_EQ(mixer->GetMixerChannelAudioRateParams(16), nullptr);
    EXPECT_EQ(mixer->GetMixerChannelAudioRateParams(15), &block(15));
    EXPECT_EQ(mixer->GetMixerChannelAudioRateStatus(-1), nullptr);
    EXPECT_EQ(mixer->GetMixerChannelAudioRateStatus(16), nullptr);
}

TEST(MixerBuses, FindBusByNameTakesNamesAndAliasesInAnyCase)
{
    const Mixer::OutputList& outputs = Mixer::GetInstance()->GetOutputs();
    ASSERT_EQ(outputs.GetNumBuses(), 1);
    EXPECT_EQ(outputs.GetBus(0)->GetDisplayName(), "Main Out");
    for (const char* name : {"Main", "MAIN", "main", "Master", "master", "mAsTeR", ""})
        EXPECT_EQ(outputs.FindBusByName(name), 0) << '"' << name << '"';
    // The display name is not searched, a longer word is no match, and a space is not trimmed to
    // the empty alias.
    for (const char* name : {"Main Out", "Mains", "Aux", " "})
        EXPECT_EQ(outputs.FindBusByName(name), -1) << '"' << name << '"';
    // No input has been added, so a name known among the outputs is not found here.
    EXPECT_EQ(Mixer::GetInstance()->GetInputs().FindBusByName("Main"), -1);
}

TEST(MixerBuses, AudioInputSourceListIsNoneWithoutInputs)
{
    Mixer* mixer = Mixer::GetInstance();
    mixer->InitializeAudioInputSourceDescriptor();
    const ParameterDescriptor* descriptor = mixer->GetAudioInputSourceDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->GetName(), "Audio Input Source");
    EXPECT_EQ(descriptor->GetMinValue(), 0);
    // The list holds only "None", so the maximum is 1 - 1 = 0.
    EXPECT_EQ(descriptor->GetMaxValue(), 0);
    EXPECT_EQ(descriptor->GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(0)), "None");
    EXPECT_EQ(descriptor->ConvertValueToStorage(ParameterValue(0)).GetString(), "None");
    // The number 12 is not a string, so it is read as "", which matches no entry and falls back to
    // 0.
    EXPECT_EQ(descriptor->ConvertValueFromStorage(ParameterValue(12)).GetInt32(), 0)
        << "a stored value that is not a text reads as \"\"";
}

TEST(MixerBuses, InputChannelNames)
{
    const AudioInput mono("Mic", "Mic In", 1);
    const AudioInput stereo("Line", "Line In", 2);
    const AudioInput four("Multi", "Multi In", 4);
    const AudioInput none("Off", "Off", 0);
    // The mono suffix is empty, so the bus name comes back without a trailing space.
    EXPECT_EQ(mono.GetChannelName(0, true), "Mic");
    EXPECT_EQ(mono.GetChannelName(0, false), "");
    EXPECT_EQ(stereo.GetChannelName(1, true), "Line R");
    EXPECT_EQ(stereo.GetChannelName(0, false), "L");
    EXPECT_EQ(stereo.GetChannelName(2, true), "");
    // Numbered suffixes start at 1 while channel indexes start at 0, so index 3 is "4".
    EXPECT_EQ(four.GetChannelName(3, true), "Multi 4");
    EXPECT_EQ(none.GetNumChannels(), 0);
    EXPECT_EQ(none.GetChannelName(0, true), "");

    // The same strings that a single stereo input named Line would produce, with "Line R" at index
    // 3.
    const StringVectorParameterTextConverter text({"None", "Line", "Line L", "Line R"});
    EXPECT_EQ(text.ConvertTextToValue("Line R"), 3);
    EXPECT_EQ(text.ConvertTextToValue("line r"), 0) << "exact matches only";
    // Index 4 is one past the end; both outside values give "" and not the nearest entry.
    EXPECT_EQ(text.ConvertValueToText(4), "");
    EXPECT_EQ(text.ConvertValueToText(-1), "");
}
} // namespace
} // namespace Quorvane
