/*
 * Tests reading single members out of a collection file and the index cache that makes this
 * possible. A read names a payload entry and an item. The cache finds the item through a table of
 * offsets built from the file header and the size prefixes, so later reads need not parse the
 * header again. The fixture tests go through the storable object, while the others drive a cache
 * or a local manager directly, so their counts start at zero.
 */
#include "CollectionFiles.h"
#include "Storage/CollectionFileCache.h"

#include <gtest/gtest.h>

namespace Quorvane::StorageTests
{
namespace
{

class CollectionFile : public ::testing::Test
{
  protected:
    TempFolder folder;
};

TEST_F(CollectionFile, ReadsAnyMemberWithItsMetadata)
{
    const std::string path = folder / "collection";
    WriteAll(path, CollectionBytes(50));
    for (const int index : {0, 1, 27, 49})
    {
        Sound sound;
        TavuProtocolMessage::ObjectInfo info;
        ASSERT_TRUE(sound.ReadFromCollectionFile(path, 0, index, &info)) << index;
        EXPECT_EQ(sound.state.tempo, index);
        EXPECT_EQ(info.name(), "member " + std::to_string(index));
        // Passing no metadata target must not change which object is read.
        Sound bare;
        ASSERT_TRUE(bare.ReadFromCollectionFile(path, 0, index, nullptr));
        EXPECT_EQ(bare.state.tempo, index);
    }
}

TEST_F(CollectionFile, OutOfRangeOrMismatchedRequestsFail)
{
    const std::string path = folder / "collection";
    WriteAll(path, CollectionBytes(5));
    const std::string noInfo = folder / "no-info";
    WriteAll(noInfo, CollectionBytes(5, false));
    struct Case
    {
        const char* what;
        std::string path;
        int payload;
        int item;
        bool wantInfo;
        int version;
    };
    // The good file has payloads 0 and 1 with five items each, so payload 2 and item 5 are each
    // one past the end. Payload 1 is in range but its type is "ObjectInfo", not the sound's. The
    // sounds are stored as version 2, so asking as version 1 is refused. The file without metadata
    // has no entry after payload 0 to take the metadata from.
    const Case cases[] = {
        {"payload index equal to the entry count", path, 2, 0, false, 2},
        {"negative payload index", path, -1, 0, false, 2},
        {"item index equal to the item count", path, 0, 5, false, 2},
        {"negative item index", path, 0, -1, false, 2},
        {"metadata entry read as the object", path, 1, 0, false, 2},
        {"other version", path, 0, 0, false, 1},
        {"metadata wanted, object entry last", noInfo, 0, 0, true, 2},
        {"missing file", folder / "missing", 0, 0, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sound sound;
        sound.mVersion = c.version;
        // Item 0 is stored with tempo 0, so -1 shows whether a refused read touched the state.
        sound.state.tempo = -1;
        TavuProtocolMessage::ObjectInfo info;
        EXPECT_FALSE(sound.ReadFromCollectionFile(c.path, c.payload, c.item, c.wantInfo ? &info : nullptr));
        EXPECT_EQ(sound.state.tempo, -1);
        EXPECT_EQ(sound.recallCount, 0);
    }
    // The last item of the same file reads when no metadata is asked for, so the refusal above
    // came from the missing metadata entry alone.
    Sound sound;
    EXPECT_TRUE(sound.ReadFromCollectionFile(noInfo, 0, 4, nullptr));
}

TEST_F(CollectionFile, HeaderIsReadOncePerFile)
{
    const std::string path = folder / "collection";
    WriteAll(path, CollectionBytes(3));
    Sound sound;
    ASSERT_TRUE(sound.ReadFromCollectionFile(path, 0, 0, nullptr));
    // Spoil the magic: a second read uses the cached index and still works.
    std::string bytes = ReadAll(path);
    // The length stays the same, so the offsets in the cached index still fit the rewritten file.
    bytes[0] = 'X';
    WriteAll(path, bytes);
    ASSERT_TRUE(sound.ReadFromCollectionFile(path, 0, 2, nullptr));
    EXPECT_EQ(sound.state.tempo, 2);
}

TEST(CollectionFileCache, IndexesEveryItemOffset)
{
    TempFolder folder;
    const std::string path = folder / "collection";
    const std::string bytes = CollectionBytes(4);
    WriteAll(path, bytes);
    CollectionFileCache cache;
    ASSERT_TRUE(cache.ReadCollectionFileInfo(path));
    // Items of all payloads are counted: four sounds and four metadata records.
    EXPECT_EQ(cache.GetItemCount(), 8);
    ASSERT_EQ(cache.GetItemOffsets().size(), 2u);
    // Walking the size prefixes from the first offset meets every offset.
    int expected = cache.GetItemOffsets()[0][0];
    for (const auto& entry : cache.GetItemOffsets())
    {
        for (const int offset : entry)
        {
            EXPECT_EQ(offset, expected);
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
            // An offset points at a four-byte little-endian size, with the record right behind it.
            // A size of 5 therefore puts the next offset 9 bytes further on. The walk crosses from
            // the sounds into the metadata without a gap and must end exactly at the end of the
            // file.
            expected += 4 + static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
        }
    }
    EXPECT_EQ(expected, static_cast<int>(bytes.size()));
}

TEST(CollectionFileCache, FilesThatCannotBeIndexedAreNotCached)
{
    TempFolder folder;
    // Announces 10 sounds but holds 6; then one that claims two billion.
    std::string shortFile = CollectionBytes(6, false, 10);
    WriteAll(folder / "short", shortFile);
    // The count comes from the header and cannot be relied on; indexing has to fail once the data
    // runs out.
    WriteAll(folder / "huge", CollectionBytes(6, false, 2000000000));
    CollectionFileCacheManager manager;
    EXPECT_EQ(manager.FindOrCreateCollectionFileCache(folder / "short"), nullptr);
    EXPECT_EQ(manager.FindOrCreateCollectionFileCache(folder / "huge"), nullptr);
    EXPECT_EQ(manager.FindOrCreateCollectionFileCache(folder / "missing"), nullptr);
    // A failed attempt must leave neither an empty entry nor a partial item count behind.
    EXPECT_EQ(manager.GetCacheCount(), 0);
    EXPECT_EQ(manager.GetTotalItems(), 0);

    Sound sound;
    EXPECT_FALSE(sound.ReadFromCollectionFile(folder / "short", 0, 0, nullptr));
    // Not cached, so a repaired file is indexed on the next try.
    WriteAll(folder / "short", CollectionBytes(10, false));
    EXPECT_NE(manager.FindOrCreateCollectionFileCache(folder / "short"), nullptr);
}

TEST(CollectionFileCache, DropsTheOldestPastTheItemLimit)
{
    TempFolder folder;
    // Without metadata the item count of a file equals its number of sounds, which keeps the sums
    // below simple.
    for (const int count : {40000, 50000, 20000, 10000})
        WriteAll(folder / std::to_string(count), CollectionBytes(count, false));

    struct Case
    {
        int third;
        bool firstDropped;
        int totalAfter;
    };
    // With 40000 and 50000 held, adding 20000 makes 110000, so the 40000 goes and 70000 remain.
    // Adding 10000 makes exactly 100000, which is still allowed, so nothing is dropped.
    for (const Case& c : {Case{20000, true, 70000}, Case{10000, false, 100000}})
    {
        SCOPED_TRACE(c.third);
        CollectionFileCacheManager manager;
        ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / "40000"), nullptr);
        ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / "50000"), nullptr);
        // A hit on the oldest does not protect it.
        ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / "40000"), nullptr);
        // The repeated lookup was a hit: the 40000 items are not counted twice.
        EXPECT_EQ(manager.GetTotalItems(), 90000);
        // Taken before the third file is added, so that this holder is already there when the
        // index is dropped.
        const auto held = manager.FindOrCreateCollectionFileCache(folder / "40000");
        ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / std::to_string(c.third)), nullptr);
        EXPECT_EQ(manager.IsCached(folder / "40000"), !c.firstDropped);
        EXPECT_TRUE(manager.IsCached(folder / "50000"));
        EXPECT_EQ(manager.GetTotalItems(), c.totalAfter);
        // A holder keeps a dropped index usable.
        EXPECT_EQ(held->GetItemCount(), 40000);
    }
}

TEST(CollectionFileCache, OneFileAboveTheLimitIsStillCached)
{
    TempFolder folder;
    WriteAll(folder / "small", CollectionBytes(10, false));
    // One item over the limit on its own. The small index is dropped, but the newest one stays, so
    // the total may pass 100000 when a single file is held.
    WriteAll(folder / "big", CollectionBytes(100001, false));
    CollectionFileCacheManager manager;
    ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / "small"), nullptr);
    ASSERT_NE(manager.FindOrCreateCollectionFileCache(folder / "big"), nullptr);
    EXPECT_FALSE(manager.IsCached(folder / "small"));
    EXPECT_EQ(manager.GetCacheCount(), 1);
    EXPECT_EQ(manager.GetTotalItems(), 100001);
}

} // namespace
} // namespace Quorvane::StorageTests
