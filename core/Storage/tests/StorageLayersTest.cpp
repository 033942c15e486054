/*
 * Checks the storage classes in memory: type names, buffer and stream reads, the blocking around a
 * recall, and the reader's inline memory block. A read parses the whole message first and only
 * then recalls it into the object, so bad bytes must change nothing and start no block. The
 * blocking tests use BlockCounter hooks, installed and removed around each test. To show that a
 * small parse needs no heap, the process-wide operator new is replaced by a counting one.
 */
#include "TestStorables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every heap allocation of the process, so a test can show that a read
// stays inside the reader's inline block.
namespace
{
// Atomic because the replaced operator serves every thread of the process.
std::atomic<long> sAllocations{0};
} // namespace

// Replaces the global operator for the whole test program. The default array form calls this one,
// so arrays are counted too.
void* operator new(std::size_t size)
{
    // Relaxed order is enough, as the count guards no other data.
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes must still give a non-null pointer, which malloc(0) does not promise,
    // so it asks for 1.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Must use free, since the blocks now come from malloc. The sized form below has to match for the
// same reason.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace Quorvane::StorageTests
{
namespace
{

TEST(StorageLayers, TypeNameIsTheMessageShortName)
{
    Sound sound;
    Patch patch;
    ListItem item;
    EXPECT_STREQ(sound.GetStorageTypeName(), "Performance");
    EXPECT_STREQ(patch.GetStorageTypeName(), "Program");
    // A nested message answers its own name, not the outer or generated one.
    EXPECT_STREQ(item.GetStorageTypeName(), "Item");
    // The extension is the type name in lower case behind a dot.
    EXPECT_EQ(Sound::GetFileExtension(), ".performance");
    EXPECT_EQ(ListItem::GetFileExtension(), ".item");
    EXPECT_TRUE(sound.IsStorable());
    EXPECT_EQ(patch.GetStorageVersion(), 0);
}

TEST(StorageLayers, NonStorableObjectRefusesEverything)
{
    Node node;
    std::string bytes = "untouched";
    EXPECT_STREQ(node.GetStorageTypeName(), "Unknown");
    EXPECT_FALSE(node.IsStorable());
    EXPECT_FALSE(node.ReadFromBuffer(""));
    EXPECT_FALSE(node.WriteToBuffer(&bytes));
    // A refused write must not even clear the caller's string.
    EXPECT_EQ(bytes, "untouched");
    CodedStreamInput input;
    input.OpenBuffer("", 0);
    EXPECT_FALSE(node.ReadFromCodedStream(input));
    EXPECT_EQ(node.DebugString(), "");
}

TEST(StorageLayers, BufferRoundTripAndDebugString)
{
    Sound source;
    source.state = MakeSoundState(5);
    std::string bytes;
    ASSERT_TRUE(source.WriteToBuffer(&bytes));
    Sound copy;
    ASSERT_TRUE(copy.ReadFromBuffer(bytes));
    EXPECT_EQ(copy.state, source.state);
    EXPECT_NE(source.DebugString().find("name: \"Grand Hall\""), std::string::npos);
    ListItem item;
    item.value = -7;
    ASSERT_TRUE(item.WriteToBuffer(&bytes));
    ListItem itemCopy;
    ASSERT_TRUE(itemCopy.ReadFromBuffer(bytes));
    EXPECT_EQ(itemCopy.value, -7);
}

// No bytes at all are a valid message with every field at its default. The read therefore succeeds
// and resets the object, instead of counting as a failure.
TEST(StorageLayers, EmptyBufferRecallsAnEmptyMessage)
{
    Sound sound;
    sound.state = MakeSoundState(2);
    ASSERT_TRUE(sound.ReadFromBuffer(""));
    EXPECT_EQ(sound.recallCount, 1);
    EXPECT_EQ(sound.state, SoundState{});
}

TEST(StorageLayers, UnparsableBytesLeaveTheObjectUnchanged)
{
    const std::string badInputs[] = {std::string("\x0a\x05\x41", 3), // string field longer than the bytes
                                     std::string("\x12\x01", 2),     // varint field without its value
                                     std::string("\x07", 1),         // field number 0
                                     std::string("\x1a\x80\x80\x80", 4)}; // unfinished length
    for (const std::string& bytes : badInputs)
    {
        Sound sound;
        sound.state = MakeSoundState(2);
        const SoundState before = sound.state;
        EXPECT_FALSE(sound.ReadFromBuffer(bytes));
        EXPECT_EQ(sound.recallCount, 0);
        EXPECT_EQ(sound.state, before);

        CodedStreamInput input;
        // The stream expects a four-byte little-endian length in front. The inputs have at most 4
        // bytes, so setting the lowest byte is enough. The length is right, which leaves the
        // message itself as the reason for the failure.
        std::string sized(4, '\0');
        sized[0] = static_cast<char>(bytes.size());
        sized += bytes;
        input.OpenBuffer(sized.data(), static_cast<int>(sized.size()));
        EXPECT_FALSE(sound.ReadFromCodedStream(input));
        EXPECT_EQ(sound.state, before);
    }
}

// The hooks are shared by the whole process, so they are taken out after each test; tests outside
// this fixture count on running without them.
class SubRateBlocking : public ::testing::Test
{
  protected:
    void SetUp() override { BlockCounter::Install(); }
    void TearDown() override { BlockCounter::Remove(); }
};

TEST_F(SubRateBlocking, OnlySoundingBlockingClassesBlock)
{
    std::string bytes;
    Sound{}.WriteToBuffer(&bytes);

    Sound silent;
    ASSERT_TRUE(silent.ReadFromBuffer(bytes));
    EXPECT_FALSE(silent.blockedDuringRecall);
    EXPECT_EQ(BlockCounter::begins, 0);

    Sound sounding;
    sounding.SetSounding(true);
    ASSERT_TRUE(sounding.ReadFromBuffer(bytes));
    EXPECT_TRUE(sounding.blockedDuringRecall);
    EXPECT_EQ(BlockCounter::begins, 1);
    // Depth is back at zero, so the one block that began has also ended.
    EXPECT_EQ(BlockCounter::depth, 0);

    // A class without the flag never blocks, sounding or not.
    Patch patch;
    patch.SetSounding(true);
    ASSERT_TRUE(patch.ReadFromBuffer(""));
    EXPECT_EQ(BlockCounter::begins, 1);

    // A parse failure ends before any block begins.
    EXPECT_FALSE(sounding.ReadFromBuffer("\x07"));
    EXPECT_EQ(BlockCounter::begins, 1);
}

// The exception reaches the caller, yet the block must be closed on the way out, or it would stay
// in force after the failed recall.
TEST_F(SubRateBlocking, BlockEndsWhenRecallThrows)
{
    Sound sound;
    sound.SetSounding(true);
    sound.throwOnRecall = true;
    EXPECT_THROW(sound.ReadFromBuffer(""), std::runtime_error);
    EXPECT_EQ(BlockCounter::begins, 1);
    EXPECT_EQ(BlockCounter::depth, 0);
}

// Uses no fixture, so no hooks are installed; the sounding object must still recall normally.
TEST(StorageLayers, BlockWithoutInstalledHooksDoesNothing)
{
    Sound sound;
    sound.SetSounding(true);
    ASSERT_TRUE(sound.ReadFromBuffer(""));
    EXPECT_FALSE(sound.blockedDuringRecall);
}

TEST(StorageReader, SmallMessageParsesWithoutHeapUse)
{
    Sound source;
    source.state = MakeSoundState(40);
    std::string bytes;
    ASSERT_TRUE(source.WriteToBuffer(&bytes));

    // Results are kept in plain variables and checked later, because the test macros may allocate
    // themselves.
    bool parsed = false;
    int parameters = 0;
    std::size_t space = 0;
    // Nothing but the read itself between the two counts.
    const long before = sAllocations.load();
    {
        // The reader lives in its own scope, so its construction and destruction fall between the
        // two counts as well.
        StorageReader<StorageTest::Performance> reader;
        parsed = reader.GetMessage().ParseFromString(bytes);
        parameters = reader.GetMessage().parameters_size();
        space = reader.SpaceAllocated();
    }
    const long after = sAllocations.load();
    ASSERT_TRUE(parsed);
    // Forty sub-messages and their strings all came from the inline block.
    EXPECT_EQ(parameters, 40);
    // Equal to the inline size means that no further block was added.
    EXPECT_EQ(space, StorageReader<StorageTest::Performance>::kInlineBlockSize);
    EXPECT_EQ(after, before);
}

// The other side of the limit: 2000 parameters must still parse, with memory taken beyond the
// inline block.
TEST(StorageReader, LargeMessageGrowsBeyondTheInlineBlock)
{
    Sound source;
    source.state = MakeSoundState(2000);
    std::string bytes;
    ASSERT_TRUE(source.WriteToBuffer(&bytes));
    StorageReader<StorageTest::Performance> reader;
    ASSERT_TRUE(reader.GetMessage().ParseFromString(bytes));
    EXPECT_EQ(reader.GetMessage().parameters_size(), 2000);
    EXPECT_GT(reader.SpaceAllocated(), StorageReader<StorageTest::Performance>::kInlineBlockSize);
}

} // namespace
} // namespace Quorvane::StorageTests
