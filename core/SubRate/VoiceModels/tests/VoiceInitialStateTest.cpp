/*
 * Checks a pool that hands out voice start states, along with the defaults and copy behaviour of
 * the state itself. States go out through Acquire, with or without a patch and note, and come back
 * through Free, which makes the most recently freed one the next to leave. The pool starts with
 * 256 free states, grows past that up to a fixed limit, and can chain its states through Link and
 * Next. Tests that need a pool build a local one, so their counts start fresh; the last test reads
 * the shared instance instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "SubRate/VoiceModels/VoiceInitialState.h"

#include "HeapCallCounter.h"

namespace Quorvane
{
namespace
{
TEST(VoiceInitialStateTest, DefaultsAndTheTemplate)
{
    const VoiceInitialState state;
    EXPECT_EQ(state.patch, nullptr);
    // Fatal on failure, because the next three lines index the raw bytes. They spell a MIDI
    // note-on for channel 1, note 60, velocity 100.
    ASSERT_EQ(state.noteMessage.GetRawDataSize(), 3);
    EXPECT_EQ(state.noteMessage.GetRawData()[0], 0x90);
    EXPECT_EQ(state.noteMessage.GetRawData()[1], 0x3C);
    EXPECT_EQ(state.noteMessage.GetRawData()[2], 0x64);
    EXPECT_EQ(state.velocityScale, 100);
    EXPECT_EQ(state.talvorEquivalentVoices, 1);
    EXPECT_EQ(state.voiceCost, Cost::Zero);
}

TEST(VoiceInitialStateTest, AcquireWithAPatchResetsWhateverTheStateHeld)
{
    VoiceInitialStatePool pool;
    VoiceInitialState* used = pool.Acquire();
    // Every value written here differs from the one expected after the second Acquire, so a field
    // that the reset misses shows up below.
    used->noteOffset = 7;
    used->velocityScale = 40;
    used->triggerMode = 2;
    used->talvorEquivalentVoices = 3;
    used->delayTicks = 99;
    used->unisonPanPolarity = -1;
    used->triggeredByNoteOff = true;
    used->voiceCost = {10, 20};
    used->modelData[63] = 0xAB;
    used->noteMessage = MidiMessage::NoteOn(2, 10, 1);
    pool.Free(used);

    // A made-up address with no object behind it: the test only compares the pointer, and Acquire
    // must not read through it.
    auto* patch = reinterpret_cast<ProgramPatchBase*>(0x1000);
    const MidiMessage note = MidiMessage::NoteOn(1, 64, 90);
    VoiceInitialState* fresh = pool.Acquire(patch, note);
    // The reset checks mean something only on the state that was dirtied above, so a different
    // pointer ends the test here.
    ASSERT_EQ(fresh, used) << "the last freed state comes back first";
    EXPECT_EQ(fresh->patch, patch);
    EXPECT_EQ(fresh->noteMessage, note);
    EXPECT_EQ(fresh->noteOffset, 0);
    EXPECT_EQ(fresh->velocityScale, 100);
    EXPECT_EQ(fresh->triggerMode, 0);
    EXPECT_EQ(fresh->talvorEquivalentVoices, 1);
    EXPECT_EQ(fresh->delayTicks, 0);
    EXPECT_EQ(fresh->unisonPanPolarity, 0);
    EXPECT_FALSE(fresh->triggeredByNoteOff);
    EXPECT_EQ(fresh->voiceCost, Cost::Zero);
    EXPECT_EQ(fresh->modelData[63], 0);
}

TEST(VoiceInitialStateTest, The257thStateGrowsThePoolAndNoneMoves)
{
    VoiceInitialStatePool pool;
    EXPECT_EQ(pool.GetNumStates(), 256);
    EXPECT_EQ(pool.GetNumFree(), 256);
    std::vector<VoiceInitialState*> states;
    std::vector<VoiceInitialState> contents;
    for (int i = 0; i < 256; ++i)
    {
        states.push_back(pool.Acquire());
        // Tags each state with its index, so that the loop after the growth can tell whether any
        // state was moved or overwritten.
        states.back()->noteOffset = i;
    }
    EXPECT_EQ(pool.GetNumFree(), 0);
    VoiceInitialState* extra = pool.Acquire();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(pool.GetNumStates(), 257);
    std::set<VoiceInitialState*> distinct(states.begin(), states.end());
    distinct.insert(extra);
    // 256 states plus the extra one; a pointer handed out twice would make the set smaller.
    EXPECT_EQ(distinct.size(), 257u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(states[static_cast<size_t>(i)]->noteOffset, i) << "state " << i << " stayed in place";

    for (VoiceInitialState* state : states)
        pool.Free(state);
    // Freed last on purpose, since the final check expects the next Acquire to return this one.
    pool.Free(extra);
    EXPECT_EQ(pool.GetNumFree(), 257);
    EXPECT_EQ(pool.Acquire(), extra);
}

TEST(VoiceInitialStateTest, PastItsRoomThePoolRefusesAndCountsWithoutTheHeap)
{
    VoiceInitialStatePool pool;
    std::vector<VoiceInitialState*> states;
    // Room is set aside before counting starts, so push_back does not allocate inside the counted
    // stretch.
    states.reserve(VoiceInitialStatePool::kMaxStates);
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < VoiceInitialStatePool::kMaxStates; ++i)
        states.push_back(pool.Acquire());
    // With the pool at its limit, both forms of Acquire return null, and each adds one to the
    // refused count, giving the 2 checked below.
    VoiceInitialState* beyond = pool.Acquire();
    VoiceInitialState* beyondWithPatch = pool.Acquire(nullptr, MidiMessage::NoteOn(1, 60, 100));
    for (VoiceInitialState* state : states)
        pool.Free(state);
    // Counting stops before the checks below, as building the std::set allocates. The stretch
    // covers growth, refusals and frees alike.
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);

    EXPECT_EQ(std::count(states.begin(), states.end(), nullptr), 0);
    EXPECT_EQ(std::set<VoiceInitialState*>(states.begin(), states.end()).size(), states.size());
    EXPECT_EQ(beyond, nullptr);
    EXPECT_EQ(beyondWithPatch, nullptr);
    EXPECT_EQ(pool.GetNumRefused(), 2u);
    EXPECT_EQ(pool.GetNumStates(), VoiceInitialStatePool::kMaxStates);
    EXPECT_EQ(pool.GetNumFree(), VoiceInitialStatePool::kMaxStates);
}

TEST(VoiceInitialStateTest, FreeingTwiceOrAForeignStateChangesNothing)
{
    VoiceInitialStatePool pool;
    VoiceInitialState foreign;
    VoiceInitialState* state = pool.Acquire();
    pool.Free(state);
    pool.Free(state);
    pool.Free(&foreign);
    pool.Free(nullptr);
    // The one state taken is back exactly once; had the second Free counted, the total would be
    // one higher.
    EXPECT_EQ(pool.GetNumFree(), VoiceInitialStatePool::kNumPreallocated);
    EXPECT_EQ(pool.Acquire(), state);
    EXPECT_NE(pool.Acquire(), state) << "handed out once";
}

TEST(VoiceInitialStateTest, StatesChainInOrderAndAForeignOneHasNoLink)
{
    VoiceInitialStatePool pool;
    VoiceInitialState foreign;
    std::vector<VoiceInitialState*> states;
    // Past the first 256 too: the states made later chain like the others.
    for (int i = 0; i < VoiceInitialStatePool::kNumPreallocated + 3; ++i)
        states.push_back(pool.Acquire());
    // The last state links to null, which is what ends the walk below.
    for (std::size_t i = 0; i < states.size(); ++i)
        ASSERT_TRUE(pool.Link(states[i], i + 1 < states.size() ? states[i + 1] : nullptr));
    std::vector<VoiceInitialState*> walked;
    // The size bound stops a chain that loops back on itself: the walk ends one entry past the
    // expected length and the comparison fails instead of hanging.
    for (VoiceInitialState* state = states.front(); state != nullptr && walked.size() <= states.size();
         state = pool.Next(state))
        walked.push_back(state);
    EXPECT_EQ(walked, states);

    EXPECT_FALSE(pool.Link(&foreign, nullptr));
    EXPECT_FALSE(pool.Link(states[0], &foreign)) << "a link never leads out of the pool";
    EXPECT_EQ(pool.Next(states[0]), states[1]) << "a refused link changes nothing";
    EXPECT_EQ(pool.Next(&foreign), nullptr);
    EXPECT_EQ(pool.Next(nullptr), nullptr);
}

TEST(VoiceInitialStateTest, CopiesTakeTheMessageDeeply)
{
    VoiceInitialState a;
    const unsigned char payload[] = {1, 2, 3, 4, 5, 6};
    a.noteMessage = MidiMessage::CreateSysExMessage(payload, 6);
    a.modelData[0] = 5;
    VoiceInitialState b;
    b = a;
    EXPECT_EQ(b.noteMessage, a.noteMessage);
    EXPECT_NE(b.noteMessage.GetRawData(), a.noteMessage.GetRawData());
    EXPECT_EQ(b.modelData[0], 5);
    // The buffer address is taken before the move, since a no longer holds its message afterwards.
    // Finding the same address in c shows that the buffer was handed over, whereas the assignment
    // to b made a new one.
    const uint8_t* held = a.noteMessage.GetRawData();
    VoiceInitialState c(std::move(a));
    EXPECT_EQ(c.noteMessage.GetRawData(), held);
}

TEST(VoiceInitialStateTest, TheSharedPoolExistsBeforeMain)
{
    // A lower bound, not an exact count, because the shared pool may already have grown when this
    // runs.
    EXPECT_GE(VoiceInitialStatePool::mInstance.GetNumStates(), 256);
}
} // namespace
} // namespace Quorvane
