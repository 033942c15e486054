/*
 * Checks how a sparse map of keys and velocity nodes is built and searched. Each test starts from
 * the fixture's four nodes, changes them through SetData where needed, and asks GetRectSoundInfo
 * for the two keys around a pitch and the two nodes around a velocity on each key. The sounds,
 * with -1 for none, and the weights are compared with values worked out by hand. The note-on and
 * note-off lists live in one object: node counts cover both, key counts are per list.
 */
#include "Bank/PCM/WaveMotionKeyMapList.h"

#include "Util/tests/support/HeapCallCounter.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using RectSoundInfo = WaveMotionKeyMapList::RectSoundInfo;

// Q16 semitones from note 69.
int32_t PitchOfNote(int note)
{
    // Note 69 is pitch 0, so note 66 is -196608 and note 72 is 196608.
    return (note - 69) * 65536;
}

// Keys 60 and 72 of the note-on list, each with nodes at 64 and 127:
// sounds 0, 1 under key 60 and 2, 3 under key 72.
class KeyMapListTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs on a half-built map.
        ASSERT_TRUE(list.SetData(0, 60, 64, true, true));
        ASSERT_TRUE(list.SetData(1, 60, 127, true, true));
        ASSERT_TRUE(list.SetData(2, 72, 64, true, true));
        ASSERT_TRUE(list.SetData(3, 72, 127, true, true));
    }

    RectSoundInfo Look(int note, int velocity, bool noteOnList = true) const
    {
        RectSoundInfo info{};
        list.GetRectSoundInfo(info, PitchOfNote(note), velocity, noteOnList);
        return info;
    }

    WaveMotionKeyMapList list;
};

TEST_F(KeyMapListTest, SetDataRefusesBadInputAndUnchangedFlags)
{
    EXPECT_FALSE(list.SetData(-1, 60, 64, true, true)) << "negative sound";
    EXPECT_FALSE(list.SetData(0, -1, 64, true, true));
    EXPECT_FALSE(list.SetData(0, 128, 64, true, true));
    EXPECT_FALSE(list.SetData(0, 60, 0, true, true));
    EXPECT_FALSE(list.SetData(0, 60, 128, true, true));
    // The node at key 60, velocity 64 is already enabled. A call that would leave its flag as it
    // is returns false, even though it names sound 9 and not 0.
    EXPECT_FALSE(list.SetData(9, 60, 64, true, true)) << "already enabled";
    // Each real change of the flag succeeds but creates nothing: the counts below are still two
    // keys and four nodes.
    EXPECT_TRUE(list.SetData(9, 60, 64, true, false));
    EXPECT_FALSE(list.SetData(9, 60, 64, true, false)) << "already disabled";
    EXPECT_TRUE(list.SetData(9, 60, 64, true, true));
    EXPECT_EQ(list.GetNumKeyEntries(true), 2);
    EXPECT_EQ(list.GetNumKeyEntries(false), 0);
    EXPECT_EQ(list.GetNumNodes(), 4);

    // The sound of an existing node stays.
    EXPECT_EQ(Look(60, 64).lowerKeyLowerVelocitySound, 0);

    // Out-of-order inserts land sorted.
    ASSERT_TRUE(list.SetData(7, 66, 90, true, true));
    // A new node may come in disabled and is still stored and counted. The keys end up as 48, 60,
    // 66 and 72, and the nodes are the four of SetUp plus these three.
    ASSERT_TRUE(list.SetData(8, 66, 10, true, false));
    ASSERT_TRUE(list.SetData(6, 48, 20, true, true));
    int previous = -1;
    for (const auto* entry = list.GetFirstKeyEntry(true); entry != nullptr; entry = entry->next)
    {
        // The strict comparison also rules out a key stored twice.
        EXPECT_GT(entry->key, previous);
        previous = entry->key;
        for (const auto* node = entry->first; node != nullptr && node->next != nullptr; node = node->next)
            EXPECT_LT(node->velocity, node->next->velocity);
    }
    EXPECT_EQ(list.GetNumKeyEntries(true), 4);
    EXPECT_EQ(list.GetNumNodes(), 7);

    list.ClearAll();
    EXPECT_EQ(list.GetNumKeyEntries(true), 0);
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_EQ(list.GetFirstKeyEntry(true), nullptr);
}

TEST_F(KeyMapListTest, BetweenTwoKeysWeighsTheVelocityNodes)
{
    // Velocity 90 lies between the nodes at 64 and 127, which gives (90 - 64) / (127 - 64) = 26 /
    // 63, about 0.4127. The key weight is not graded this way: between 60 and 72 it is plainly 0.
    const RectSoundInfo info = Look(66, 90);
    EXPECT_EQ(info.lowerKey, 60);
    EXPECT_EQ(info.upperKey, 72);
    EXPECT_EQ(info.lowerKeyLowerVelocitySound, 0);
    EXPECT_EQ(info.lowerKeyUpperVelocitySound, 1);
    EXPECT_EQ(info.upperKeyLowerVelocitySound, 2);
    EXPECT_EQ(info.upperKeyUpperVelocitySound, 3);
    EXPECT_NEAR(info.lowerKeyVelocityWeight, 0.4127f, 1e-4f);
    EXPECT_NEAR(info.upperKeyVelocityWeight, 0.4127f, 1e-4f);
    EXPECT_EQ(info.keyWeight, 0.0f);

    // A fractional pitch compares by its integer part; a key exactly
    // reached is the lower key.
    RectSoundInfo at{};
    // One step below note 72 the integer part is still note 71, so key 60 stays the lower key.
    list.GetRectSoundInfo(at, PitchOfNote(72) - 1, 127, true);
    EXPECT_EQ(at.lowerKey, 60);
    list.GetRectSoundInfo(at, PitchOfNote(72), 127, true);
    EXPECT_EQ(at.lowerKey, 72);
    EXPECT_EQ(at.upperKey, -1);
    // Velocity 127 exactly reaches the highest node, which therefore counts as the lower one.
    EXPECT_EQ(at.lowerKeyLowerVelocitySound, 3);
    EXPECT_EQ(at.lowerKeyUpperVelocitySound, -1);
    EXPECT_EQ(at.lowerKeyVelocityWeight, 0.0f) << "no node above";
}

TEST_F(KeyMapListTest, OutsideTheMappedKeys)
{
    // Below the lowest key both sides name that key and the key weight is 1. Above the highest key
    // the upper key is -1 and the key weight is 0.
    const RectSoundInfo below = Look(40, 90);
    EXPECT_EQ(below.lowerKey, 60);
    EXPECT_EQ(below.upperKey, 60);
    EXPECT_EQ(below.lowerKeyLowerVelocitySound, 0);
    EXPECT_EQ(below.lowerKeyUpperVelocitySound, 1);
    EXPECT_EQ(below.upperKeyLowerVelocitySound, 0);
    EXPECT_EQ(below.keyWeight, 1.0f);
    EXPECT_NEAR(below.lowerKeyVelocityWeight, 0.4127f, 1e-4f);

    const RectSoundInfo above = Look(100, 90);
    EXPECT_EQ(above.lowerKey, 72);
    EXPECT_EQ(above.upperKey, -1);
    EXPECT_EQ(above.upperKeyLowerVelocitySound, 2) << "repeats the lower key";
    EXPECT_EQ(above.upperKeyUpperVelocitySound, 3);
    EXPECT_EQ(above.keyWeight, 0.0f);
    EXPECT_EQ(above.upperKeyVelocityWeight, 0.0f);

    // Far outside the keyboard the position clamps to 0 and 127.
    RectSoundInfo clamped{};
    // This is note 69 - 200 = -131, taken as 0; the second call is note 269, taken as 127.
    list.GetRectSoundInfo(clamped, -200 * 65536, 90, true);
    EXPECT_EQ(clamped.lowerKey, 60);
    list.GetRectSoundInfo(clamped, 200 * 65536, 90, true);
    EXPECT_EQ(clamped.lowerKey, 72);
}

TEST_F(KeyMapListTest, BelowTheLowestVelocityNode)
{
    // With no node at or below velocity 10 the lower sound is -1, and the weight climbs from zero
    // velocity to the first node: 10 / 64 = 0.15625.
    const RectSoundInfo soft = Look(66, 10);
    EXPECT_EQ(soft.lowerKeyLowerVelocitySound, -1);
    EXPECT_EQ(soft.upperKeyLowerVelocitySound, -1);
    EXPECT_EQ(soft.lowerKeyUpperVelocitySound, 0);
    EXPECT_EQ(soft.upperKeyUpperVelocitySound, 2);
    EXPECT_FLOAT_EQ(soft.lowerKeyVelocityWeight, 10.0f / 64.0f);
    EXPECT_FLOAT_EQ(soft.upperKeyVelocityWeight, 10.0f / 64.0f);

    const RectSoundInfo silent = Look(66, 0);
    // Velocity 0 is weighed as 0.127, which gives about 0.002 and not zero.
    EXPECT_FLOAT_EQ(silent.lowerKeyVelocityWeight, 0.127f / 64.0f);
    EXPECT_FLOAT_EQ(silent.upperKeyVelocityWeight, 0.127f / 64.0f);
}

TEST_F(KeyMapListTest, DisabledNodesAndKeysAreSkipped)
{
    // Key 66 whose only node is disabled does not stand between 60 and 72.
    ASSERT_TRUE(list.SetData(5, 66, 100, true, true));
    EXPECT_EQ(Look(68, 90).lowerKey, 66);
    ASSERT_TRUE(list.SetData(5, 66, 100, true, false));
    const RectSoundInfo info = Look(68, 90);
    EXPECT_EQ(info.lowerKey, 60);
    EXPECT_EQ(info.upperKey, 72);

    // A disabled node of a key is passed over: velocity 127 of key 60 off.
    ASSERT_TRUE(list.SetData(1, 60, 127, true, false));
    const RectSoundInfo loud = Look(60, 90);
    EXPECT_EQ(loud.lowerKeyLowerVelocitySound, 0);
    EXPECT_EQ(loud.lowerKeyUpperVelocitySound, 3) << "the upper key's high node stands in";
    EXPECT_EQ(loud.lowerKeyVelocityWeight, 0.0f);
}

TEST_F(KeyMapListTest, LookUpAllocatesNothing)
{
    Testing::StartCountingHeapCalls();
    RectSoundInfo info{};
    // The note doubles as the velocity and its lowest bit picks the list, so both the filled and
    // the empty list are searched.
    for (int note = 0; note < 128; ++note)
        list.GetRectSoundInfo(info, PitchOfNote(note), note, (note & 1) != 0);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}

TEST_F(KeyMapListTest, ListsAreSeparateAndEmptyListsGiveNone)
{
    // An empty list gives key weight 1, as a pitch below the mapped keys does; only the -1 sounds
    // tell the two cases apart.
    const RectSoundInfo none = Look(66, 90, false);
    EXPECT_EQ(none.lowerKey, -1);
    EXPECT_EQ(none.upperKey, -1);
    EXPECT_EQ(none.lowerKeyLowerVelocitySound, -1);
    EXPECT_EQ(none.lowerKeyUpperVelocitySound, -1);
    EXPECT_EQ(none.upperKeyLowerVelocitySound, -1);
    EXPECT_EQ(none.upperKeyUpperVelocitySound, -1);
    EXPECT_EQ(none.keyWeight, 1.0f);
    EXPECT_EQ(none.lowerKeyVelocityWeight, 0.0f);
    EXPECT_EQ(none.upperKeyVelocityWeight, 0.0f);

    ASSERT_TRUE(list.SetData(11, 64, 100, false, true));
    EXPECT_EQ(Look(66, 90, false).lowerKey, 64);
    EXPECT_EQ(Look(66, 90, true).lowerKey, 60);
    EXPECT_EQ(list.GetNumKeyEntries(false), 1);
    EXPECT_EQ(list.GetNumNodes(), 5);
}
} // namespace
} // namespace Quorvane
