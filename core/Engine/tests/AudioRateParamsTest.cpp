/*
 * Checks the audio parameter block at the level of bytes, list links and time stamps. The first
 * tests compare fixed offsets after initialisation and after debug settings; the next ones add and
 * remove voices and patch slots on one working block. The Transfer tests assign that block to a
 * ring of four others, as successive audio slices would, and check which parts arrive. Lists
 * decide what is reachable, while stamps decide whether a reachable voice, effect or mixer body is
 * copied again. The tick is a global, so the fixture sets it before each test.
 */
#include "Engine/AudioRateParams.h"

#include "Engine/AudioTick.h"

#include "TransferredBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace Quorvane
{
namespace
{
// Reads through the raw address instead of a member, so a field that moves within the block makes
// the offset tests fail.
uint8_t ByteAt(const AudioRateParams& block, size_t offset)
{
    return reinterpret_cast<const uint8_t*>(&block)[offset];
}

// Copies the bytes because some tested offsets are not multiples of four, such as 4 + 3 * 10 + 4 =
// 38. Four bytes are read even for narrower fields, so the offset must leave that much room before
// the end.
uint32_t Word32At(const AudioRateParams& block, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + offset, 4);
    return v;
}

// Takes the whole object representation, padding included, so that stray writes between fields
// show up too.
std::vector<uint8_t> Snapshot(const AudioRateParams& block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    return std::vector<uint8_t>(bytes, bytes + sizeof(AudioRateParams));
}

// Blocks start from memory full of garbage, as shared memory does.
std::unique_ptr<MutableAudioRateParams> GarbageBlock()
{
    auto block = std::make_unique<MutableAudioRateParams>();
    // Overwrites whatever the constructor stored. From here on, a byte that still reads 0xAB was
    // not written.
    std::memset(static_cast<void*>(block.get()), 0xAB, sizeof(AudioRateParams));
    return block;
}

// Covers both halves of the contract: fields that must get a start value, and bytes expected to be
// 0xAB, which Initialize must leave alone.
TEST(AudioRateParamsInitialize, SetsTheDocumentedBytesAndKeepsTheRest)
{
    auto block = GarbageBlock();
    block->Initialize();
    struct Case
    {
        size_t offset;
        int width;
        uint32_t expected;
    };
    // Offsets are written as array start + index * record size + field. The starts follow from
    // each other: voices begin at 112, and 128 records of 312 bytes end at 40048, where the patch
    // slots begin; 40 records of 752 bytes then end at 70128, the active patch list.
    const Case cases[] = {
        {0, 4, 0xFFFFFFFF},                 // work list head
        {4 + 3 * 10 + 4, 2, 0},             // item 3 size
        {4 + 3 * 10 + 6, 4, 0xFFFFFFFF},    // item 3 voice list
        {104, 4, 0},                        // voice count
        {112 + 5 * 312 + 0, 4, 0xFFFFFFFF}, // voice 5 links
        {112 + 5 * 312 + 8, 4, 0},          // serial
        {112 + 5 * 312 + 20, 2, 0xFFFF},    // performance slot, channel
        {112 + 5 * 312 + 22, 2, 0xFFFF},    // patch slot -1
        {112 + 5 * 312 + 24, 1, 0},
        {112 + 5 * 312 + 25, 1, 0xAB},     // the framework's, untouched
        {40048 + 7 * 752 + 10, 2, 0xFFFF}, // patch performance slot, channel
        {40048 + 7 * 752 + 14, 1, 0xAB},   // patch padding untouched
        {40048 + 7 * 752 + 744, 4, 0},
        {70128, 4, 0xFFFFFFFF}, // active patch list
        {70132, 4, 0},          // mixer stamp
        {70136, 4, 0xFFFFFFFF},
        {70144 + 2 * 156 + 9, 1, 0xAB},        // channel byte 9 not set
        {70144 + 2 * 156 + 12, 4, 0xFFFFFFFF}, // insert slots
        {70144 + 2 * 156 + 24, 4, 0x7FFFFFFF},
        {70144 + 2 * 156 + 44, 4, 1},
        {70144 + 2 * 156 + 48, 4, 0x40000000},
        {70144 + 2 * 156 + 95, 1, 0xAB},
        {70144 + 2 * 156 + 96, 1, 0},
        {72640 + 4 * 328 + 9, 1, 0xFF},
        {72640 + 4 * 328 + 12, 2, 8}, // effect area size
        {72640 + 4 * 328 + 15, 1, 0xAB},
        {72640 + 4 * 328 + 28, 1, 0xAB}, // padding untouched
        {84448 + 208 + 6, 1, 0xAB},
        {84448 + 208 + 32, 4, 0xFFFFFFFF}, // sub-block effect slots
        {84448 + 208 + 32 + 12, 4, 0x7FFFFFFF},
        {84448 + 208 + 120 + 82, 4, 0xFFFFFFFF},
        {84864, 1, 0},
        {84868, 4, 0x7FFFFFFF}, // master gain
        {85440, 4, 997},
        {85444, 4, 0x7FFFFFFF},
        {85448, 4, 0},
        {85456, 4, 0},
    };
    for (const Case& c : cases)
    {
        // A two-byte field is taken from the low half of a four-byte read, which holds the first
        // two bytes on a little-endian machine.
        uint32_t actual = c.width == 4   ? Word32At(*block, c.offset)
                          : c.width == 2 ? (Word32At(*block, c.offset) & 0xFFFF)
                                         : ByteAt(*block, c.offset);
        EXPECT_EQ(actual, c.expected) << "offset " << c.offset;
    }
}

// Gives each test an initialised block whose tick is 10, the value expected in stamps set before
// the tick moves.
class WorkingBlock : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        working = GarbageBlock();
        working->Initialize();
        // Must come before the synchronisation, which takes the block's tick from this global.
        // Another test may have left a different value in it.
        AudioTick::sCurrent = 10;
        working->SynchronizeToAudioTick();
    }
    std::unique_ptr<MutableAudioRateParams> working;
};

// Runs the cases one after another on the same block, so the second case of a name must also undo
// the first.
TEST_F(WorkingBlock, DebugParametersLandAtTheirBytes)
{
    struct Case
    {
        const char* name;
        int32_t value;
        size_t offset;
        int bytes;
        uint32_t expected;
    };
    // The switch accepts 1 only: 2 is stored as 0. The sizes 66000 and 130000 do not fit in 16
    // bits and so prove that the whole word is written.
    const Case cases[] = {
        {"Enable Busy Loop", 1, 85424, 1, 1},
        {"Enable Busy Loop", 2, 85424, 1, 0},
        {"DSP Busy Loop Size", 66000, 85428, 4, 66000},
        {"CPU Busy Loop Size", 130000, 85432, 4, 130000},
        {"McBSP1 Output", 6, 85436, 1, 6},
        {"McBSP4 Output", 4, 85437, 1, 4},
        {"Output Frequency", 440, 85440, 4, 440},
        {"Output Gain", 0x7FFFFFFF, 85444, 4, 0x7FFFFFFF},
        {"Output Gain", 0, 85444, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since earlier cases have already changed the block.
        const std::vector<uint8_t> before = Snapshot(*working);
        ASSERT_TRUE(working->SetDebugParameter(c.name, c.value));
        EXPECT_EQ(c.bytes == 1 ? ByteAt(*working, c.offset) : Word32At(*working, c.offset), c.expected);
        // Nothing outside the field moves.
        for (size_t i = 0; i < sizeof(AudioRateParams); ++i)
        {
            if (i >= c.offset && i < c.offset + c.bytes)
                continue;
            ASSERT_EQ(ByteAt(*working, i), before[i]) << "byte " << i;
        }
    }
    // Names must match exactly, including case. A wrong, empty or null name returns false and
    // leaves every byte as it was.
    const std::vector<uint8_t> before = Snapshot(*working);
    EXPECT_FALSE(working->SetDebugParameter("Output gain", 5));
    EXPECT_FALSE(working->SetDebugParameter("", 5));
    EXPECT_FALSE(working->SetDebugParameter(nullptr, 5));
    EXPECT_EQ(Snapshot(*working), before);
}

// The stamps come from the block's own tick, and a negative tick must pass through unchanged.
TEST_F(WorkingBlock, TouchesCopyTheBlocksTick)
{
    AudioTick::sCurrent = -5;
    working->SynchronizeToAudioTick();
    working->TouchAudioRateParamsTimeStamp(working->voices[7]);
    // Slot 35 is the last one: 36 records of 328 bytes fill the space from 72640 to 84448.
    working->TouchEffectSlotAudioRateParamsTimeStamp(&working->effectSlots[35]);
    working->TouchMixerAudioRateParamsTimeStamp();
    EXPECT_EQ(Word32At(*working, 112 + 7 * 312 + 16), static_cast<uint32_t>(-5));
    EXPECT_EQ(Word32At(*working, 72640 + 35 * 328 + 4), static_cast<uint32_t>(-5));
    EXPECT_EQ(Word32At(*working, 70132), static_cast<uint32_t>(-5));
    // Other voices keep their stamps.
    EXPECT_EQ(Word32At(*working, 112 + 6 * 312 + 16), 0u);
}

TEST_F(WorkingBlock, FirstVoiceOfAModelJoinsTheWorkListAndLeavesWithTheLast)
{
    // The values are voice, model, block size, performance slot, mixer channel and patch slot, as
    // the expectations below show. The size is kept in the model's work list item, not in the
    // voice.
    ASSERT_TRUE(working->AddVoice({7, 3, 40, 1, 5, 12}));
    EXPECT_EQ(working->workList.last, 3);
    EXPECT_EQ(working->workList.first, 3);
    EXPECT_EQ(working->workListItems[3].voiceBlockSize, 40);
    EXPECT_EQ(working->workListItems[3].voices.first, 7);
    EXPECT_EQ(working->voiceCount, 1);
    EXPECT_EQ(working->voices[7].serial, 1u);
    EXPECT_EQ(working->voices[7].timeStamp, 10);
    EXPECT_EQ(working->voices[7].performanceSlot, 1);
    EXPECT_EQ(working->voices[7].mixerChannel, 5);
    EXPECT_EQ(working->voices[7].patchSlot, 12);

    // The second voice of the model is linked behind the first and takes serial 2. A patch slot of
    // -1 is stored as it is.
    ASSERT_TRUE(working->AddVoice({9, 3, 40, 0, 0, -1}));
    EXPECT_EQ(working->voiceSerialCounter, 2u);
    EXPECT_EQ(working->voices[7].next, 9);
    EXPECT_EQ(working->voices[9].previous, 7);
    EXPECT_EQ(working->voices[9].patchSlot, -1);

    // Voice 9 still belongs to model 3, so the model must stay on the work list until that voice
    // goes as well.
    EXPECT_TRUE(working->RemoveVoice(7, 3));
    EXPECT_EQ(working->workList.last, 3);
    EXPECT_FALSE(working->RemoveVoice(7, 3)) << "not a member any more";
    EXPECT_TRUE(working->RemoveVoice(9, 3));
    EXPECT_EQ(working->workList.last, -1);
    EXPECT_EQ(working->workList.first, -1);
    EXPECT_EQ(working->voiceCount, 0);
}

// Tries the first index past each end, 128 for voices, 10 for models and 40 for patch slots, and
// -1 below.
TEST_F(WorkingBlock, OutOfRangeIndicesChangeNothing)
{
    EXPECT_FALSE(working->AddVoice({128, 0, 8, 0, 0, -1}));
    EXPECT_FALSE(working->AddVoice({0, 10, 8, 0, 0, -1}));
    EXPECT_FALSE(working->AddVoice({-1, 0, 8, 0, 0, -1}));
    // A refused voice must not use up a serial number.
    EXPECT_EQ(working->voiceSerialCounter, 0u);
    working->ActivatePatchSlot(40, 1, 0, 0, 100);
    working->ActivatePatchSlot(-1, 1, 0, 0, 100);
    EXPECT_EQ(working->activePatches.last, -1);
    EXPECT_FALSE(working->RemoveVoice(-1, 0));
}

// The second identical call finds slot 4 on the list and must do nothing; slot 9 is then appended
// behind it.
TEST_F(WorkingBlock, PatchSlotActivatesOnceAndDeactivates)
{
    working->ActivatePatchSlot(4, 2, 1, 6, 300);
    working->ActivatePatchSlot(4, 2, 1, 6, 300);
    working->ActivatePatchSlot(9, 1, 0, 3, 64);
    const PatchAudioRateParams& patch = working->patches[4];
    EXPECT_EQ(patch.activationCount, 1u) << "a member is not activated again";
    EXPECT_EQ(patch.voiceModelIndex, 2);
    EXPECT_EQ(patch.performanceSlot, 1);
    EXPECT_EQ(patch.mixerChannel, 6);
    EXPECT_EQ(patch.patchBlockSize, 300);
    EXPECT_EQ(working->activePatches.first, 4);
    EXPECT_EQ(working->activePatches.last, 9);

    // Leaving the list resets the slot's fields but keeps the activation count, so the next
    // activation counts 2 and can be told from the first.
    working->DeactivatePatchSlot(4);
    EXPECT_EQ(working->activePatches.first, 9);
    EXPECT_EQ(patch.voiceModelIndex, 0);
    EXPECT_EQ(patch.patchBlockSize, 0);
    EXPECT_EQ(patch.performanceSlot, 0xFF);
    EXPECT_EQ(patch.mixerChannel, 0xFF);
    working->ActivatePatchSlot(4, 2, 1, 6, 300);
    EXPECT_EQ(patch.activationCount, 2u);
}

// Adds four initialised target blocks. Their stamps differ from the working block's at first, so a
// stamped part moves on its first transfer to each of them.
class Transfer : public WorkingBlock
{
  protected:
    void SetUp() override
    {
        WorkingBlock::SetUp();
        for (auto& block : ring)
        {
            block = GarbageBlock();
            block->Initialize();
        }
    }
    // One slice: the block goes into the next ring block and the tick moves on.
    void Send()
    {
        *ring[next % 4] = *working;
        // The tick advances after the copy, so the first target receives tick 10 while the working
        // block goes on with 11.
        ++next;
        ++AudioTick::sCurrent;
        working->SynchronizeToAudioTick();
    }
    std::unique_ptr<MutableAudioRateParams> ring[4];
    int next = 0;
};

// A stamp is compared with the one each target already holds, so one change takes four transfers
// to reach the whole ring.
TEST_F(Transfer, UnchangedVoiceGetsOnlyItsLinksUntilItsStampIsRenewed)
{
    ASSERT_TRUE(working->AddVoice({5, 0, 16, 0, 0, -1}));
    working->voices[5].modelArea[0] = 0x11;
    // Four transfers give each ring block the first value together with stamp 10.
    for (int i = 0; i < 4; ++i)
        Send();
    for (auto& block : ring)
        EXPECT_EQ(block->voices[5].modelArea[0], 0x11);

    // A change without a new stamp reaches no ring block that holds the stamp.
    working->voices[5].modelArea[0] = 0x22;
    // The fifth transfer goes to ring block 0 again. It already holds stamp 10, so the area stays
    // at 0x11 while the link arrives.
    working->voices[5].next = 77; // links always move
    Send();
    EXPECT_EQ(ring[0]->voices[5].modelArea[0], 0x11);
    EXPECT_EQ(ring[0]->voices[5].next, 77);

    // Five transfers have moved the tick to 15, so this stamp is new to the four targets.
    working->voices[5].timeStamp = working->tick;
    for (int i = 0; i < 4; ++i)
        Send();
    for (auto& block : ring)
        EXPECT_EQ(block->voices[5].modelArea[0], 0x22);

    // Ring block 1 is next and already holds stamp 15, so the new byte must not reach it.
    working->voices[5].modelArea[0] = 0x33;
    Send();
    EXPECT_EQ(ring[(next - 1) % 4]->voices[5].modelArea[0], 0x22) << "fifth transfer moves only the links";
}

// Sizes are rounded up to a multiple of eight and capped at the 280-byte model area: 13 moves 16
// bytes, 17 moves 24 and 1000 moves 280.
TEST_F(Transfer, VariableAreasMoveInEightByteUnits)
{
    struct Case
    {
        uint16_t size;
        size_t copied;
    };
    const Case cases[] = {{0, 0}, {13, 16}, {16, 16}, {17, 24}, {280, 280}, {1000, 280}};
    // Each size gets a fresh voice, because a second copy of the same voice would find its stamp
    // in the target and skip the area. Each also has its own model, since the size belongs to the
    // model's item.
    int voice = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        working->workListItems[voice % 10].voices = {-1, -1};
        ASSERT_TRUE(working->AddVoice({voice, voice % 10, c.size, 0, 0, -1}));
        std::memset(working->voices[voice].modelArea, 0x5A, sizeof working->voices[voice].modelArea);
        // With the target area cleared, the leading run of 0x5A bytes is the number of bytes
        // copied.
        std::memset(ring[0]->voices[voice].modelArea, 0, sizeof ring[0]->voices[voice].modelArea);
        *ring[0] = *working;
        const uint8_t* area = ring[0]->voices[voice].modelArea;
        size_t copied = 0;
        while (copied < sizeof ring[0]->voices[voice].modelArea && area[copied] == 0x5A)
            ++copied;
        EXPECT_EQ(copied, c.copied);
        ++voice;
    }
}

TEST_F(Transfer, ListsDecideWhatMoves)
{
    // A voice and a patch slot on no list, and an effect on no channel.
    working->voices[20].modelArea[0] = 0x44;
    // Stamp 99 is new to the target, so only the missing list membership can keep the voice from
    // moving. The same holds for the effect slot below.
    working->voices[20].timeStamp = 99;
    working->patches[3].patchArea[0] = 0x44;
    working->effectSlots[30].block[0] = 0x44;
    working->effectSlots[30].timeStamp = 99;
    // A patch slot on the list moves without any stamp.
    working->ActivatePatchSlot(6, 1, 0, 0, 8);
    working->patches[6].patchArea[0] = 0x66;
    working->patches[6].patchArea[8] = 0x67; // beyond its 8 bytes
    Send();
    EXPECT_NE(ring[0]->voices[20].modelArea[0], 0x44);
    EXPECT_NE(ring[0]->patches[3].patchArea[0], 0x44);
    EXPECT_NE(ring[0]->effectSlots[30].block[0], 0x44);
    EXPECT_EQ(ring[0]->patches[6].patchArea[0], 0x66);
    // A size of 8 moves bytes 0 to 7, so byte 8 keeps the target's initial zero.
    EXPECT_EQ(ring[0]->patches[6].patchArea[8], 0);
    EXPECT_EQ(ring[0]->activePatches.last, 6);
    EXPECT_EQ(ring[0]->tick, 10);
}

// The walk over the channels must take place even when the channel data itself is skipped, or a
// changed insert effect would be lost.
TEST_F(Transfer, EffectsOfChannelsMoveEvenWhenTheMixerStampIsUnchanged)
{
    // Channel 2 on list 0 with insert effect 11, sent once with a new mixer stamp.
    working->mixer.lists[0] = {2, 2};
    working->mixer.channels[2].next = -1;
    working->mixer.channels[2].previous = -1;
    working->mixer.channels[2].insertEffectSlots[1] = 11;
    working->mixer.channels[2].insertEffectTail[0] = 0x10;
    working->mixer.timeStamp = working->tick;
    Send();
    EXPECT_EQ(ring[0]->mixer.channels[2].insertEffectTail[0], 0x10);

    working->mixer.channels[2].insertEffectTail[0] = 0x20; // no new mixer stamp
    working->effectSlots[11].block[0] = 0x77;
    working->effectSlots[11].blockSize = 8;
    working->effectSlots[11].timeStamp = working->tick;
    // These fill blocks 1 to 3, so that the assignment below returns to block 0, the one that
    // already holds mixer stamp 10.
    for (int i = 0; i < 3; ++i)
        Send();
    *ring[0] = *working;
    EXPECT_EQ(ring[0]->mixer.channels[2].insertEffectTail[0], 0x10) << "the mixer stamp did not change";
    EXPECT_EQ(ring[0]->effectSlots[11].block[0], 0x77);
}

// Adjacent members may be copied together, but a single run from 2 to 5 would drag channel 4
// along.
TEST_F(Transfer, ChannelsMoveInRunsOfListMembersOnly)
{
    // List 0 walks 5, 2, 3, out of index order; list 1 holds 9. Channels 4
    // and 10 lie between and beside the members, on no list.
    MixerAudioRateParams& mixer = working->mixer;
    // The list starts at 5 and ends at 3; the next links below give the order between.
    mixer.lists[0] = {5, 3};
    mixer.channels[5].next = 2;
    mixer.channels[2].next = 3;
    mixer.channels[3].next = -1;
    mixer.lists[1] = {9, 9};
    mixer.channels[9].next = -1;
    // A different byte for each channel shows a copy that lands in the wrong channel.
    for (int c : {2, 3, 4, 5, 9, 10})
        mixer.channels[c].eq[0] = static_cast<uint8_t>(0x40 + c);
    mixer.timeStamp = working->tick;
    Send();
    for (int c : {2, 3, 5, 9})
        EXPECT_EQ(ring[0]->mixer.channels[c].eq[0], 0x40 + c) << "member " << c;
    for (int c : {4, 10})
        EXPECT_NE(ring[0]->mixer.channels[c].eq[0], 0x40 + c) << "channel " << c << " is on no list";
    EXPECT_EQ(ring[0]->mixer.channels[5].next, 2);
}

// Effects can also be reached through either slot array of a performance's sub-blocks, though only
// through as many sub-blocks as the count allows.
TEST_F(Transfer, EffectsOfPerformanceSubBlocksMove)
{
    PerformanceAudioRateParams& performance = working->performances[1];
    performance.subBlocksInUse = 1;
    performance.subBlockCount = 1;
    performance.subBlocks[0].moreEffectSlots[2] = 20;
    performance.subBlocks[1].effectSlots[0] = 21; // beyond the count in use
    // Both effects get a stamp the target lacks, so the difference in the result comes from
    // reachability alone.
    working->effectSlots[20].timeStamp = 5;
    working->effectSlots[20].block[0] = 0x20;
    working->effectSlots[21].timeStamp = 5;
    working->effectSlots[21].block[0] = 0x21;
    Send();
    EXPECT_EQ(ring[0]->effectSlots[20].block[0], 0x20);
    EXPECT_NE(ring[0]->effectSlots[21].block[0], 0x21);
    EXPECT_EQ(ring[0]->performances[1].subBlocks[0].moreEffectSlots[2], 20);
}

// Compares the assignment with an independent byte map from the test helper, over 40 random
// states. The fixed seed repeats the same states on every run.
TEST_F(Transfer, EveryReachedByteEqualsTheSourceAndNoOtherMoves)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        // Random bytes everywhere, then random but well-formed lists over them.
        auto source = GarbageBlock();
        auto* bytes = reinterpret_cast<uint8_t*>(source.get());
        for (size_t i = 0; i < sizeof(AudioRateParams); ++i)
            bytes[i] = static_cast<uint8_t>(random());
        // Random links would make the lists meaningless, so they are emptied before members are
        // added.
        source->workList = {-1, -1};
        for (auto& item : source->workListItems)
            item.voices = {-1, -1};
        source->voiceCount = 0;
        source->activePatches = {-1, -1};
        // About two thirds of the voices join a list. Sizes up to 299 go past the 280-byte area
        // and so exercise the cap.
        for (int v = 0; v < kNumVoices; ++v)
            if (random() % 3 != 0)
                source->AddVoice({v, static_cast<int>(random() % kMaxVoiceModels),
                                  static_cast<uint16_t>(random() % 300), 0, 0, -1});
        // Sizes up to 799 exceed even the whole 752-byte patch record, so the limit on the patch
        // area is tested too.
        for (int p = 0; p < kNumPatchSlots; ++p)
            if (random() % 2 == 0)
                source->ActivatePatchSlot(p, 0, 0, 0, random() % 800);
        source->mixer.lists[0] = {-1, -1};
        source->mixer.lists[1] = {-1, -1};
        // Channels are appended by hand, each to one of the two lists, about a third of them to
        // list 1. None is left off a list here; ChannelsMoveInRunsOfListMembersOnly covers that
        // case.
        for (int c = 0; c < kNumMixerChannels; ++c)
        {
            MixerChannelList& list = source->mixer.lists[random() % 3 == 0 ? 1 : 0];
            auto& channel = source->mixer.channels[c];
            channel.next = -1;
            channel.previous = list.last;
            if (list.last == -1)
                list.first = static_cast<int16_t>(c);
            else
                source->mixer.channels[list.last].next = static_cast<int16_t>(c);
            list.last = static_cast<int16_t>(c);
            // Half the entries are empty, the rest valid indices. Random bytes left here could
            // point past the effect slots.
            for (auto& e : channel.insertEffectSlots)
                e = static_cast<int8_t>(random() % 2 == 0 ? -1 : random() % kNumEffectSlots);
        }
        for (auto& performance : source->performances)
        {
            // Gives -1, 0, 1 or 2, so counts that reach no sub-block are tried as well.
            performance.subBlockCount = static_cast<int8_t>(random() % 4 - 1);
            for (auto& sub : performance.subBlocks)
            {
                for (auto& e : sub.effectSlots)
                    e = static_cast<int8_t>(random() % 2 == 0 ? -1 : random() % kNumEffectSlots);
                for (auto& e : sub.moreEffectSlots)
                    e = static_cast<int8_t>(random() % 2 == 0 ? -1 : random() % kNumEffectSlots);
            }
        }
        // The target: random bytes too, with some stamps equal to the source's.
        auto target = GarbageBlock();
        auto* targetBytes = reinterpret_cast<uint8_t*>(target.get());
        for (size_t i = 0; i < sizeof(AudioRateParams); ++i)
            targetBytes[i] = static_cast<uint8_t>(random());
        // Random stamps would hardly ever match, so about half are made equal to test the path
        // that skips a voice's body.
        for (int v = 0; v < kNumVoices; ++v)
            if (random() % 2 == 0)
                target->voices[v].timeStamp = source->voices[v].timeStamp;
        for (int e = 0; e < kNumEffectSlots; ++e)
            if (random() % 2 == 0)
                target->effectSlots[e].timeStamp = source->effectSlots[e].timeStamp;
        if (round % 2 == 0)
            target->mixer.timeStamp = source->mixer.timeStamp;

        const std::vector<uint8_t> before = Snapshot(*target);
        // Must be worked out before the assignment, which alters the target stamps that the
        // decision depends on.
        const std::vector<bool> moves = Testing::BytesToMove(*source, target.get());
        *target = *source;
        const std::vector<uint8_t> after = Snapshot(*target);
        int wrong = 0;
        // Stops after five wrong bytes in a round, so that one misplaced block does not flood the
        // output.
        for (size_t i = 0; i < sizeof(AudioRateParams) && wrong < 5; ++i)
        {
            const uint8_t expected = moves[i] ? bytes[i] : before[i];
            if (after[i] != expected)
            {
                ADD_FAILURE() << "byte " << i << (moves[i] ? " should move" : " should stay");
                ++wrong;
            }
        }
    }
}

// The main check is that the transfer returns at all.
TEST_F(Transfer, BrokenListsEndTheWalk)
{
    // A cycle and an index past the end must neither hang nor overrun.
    working->workList = {0, 0};
    working->workListItems[0].previous = 0;
    working->workListItems[0].voices = {1, 0};
    working->voices[1].previous = 1;
    // Slot 200 lies far beyond the 40 patch slots and must end the walk without being read.
    working->activePatches = {200, 0};
    working->mixer.lists[1] = {3, 3};
    working->mixer.channels[3].next = 3;
    // Differs from the target's stamp, so the mixer is not skipped and the self-linked channel 3
    // is really walked.
    working->mixer.timeStamp = 77;
    Send();
    EXPECT_EQ(ring[0]->workList.last, 0);
}
} // namespace
} // namespace Quorvane
