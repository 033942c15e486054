#include "CollectionFiles.h"
#include "Storage/CollectionFileCache.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quorvane::StorageTests
{
namespace
{

std::string GoodSoundFile(const TempFolder& folder)
{
    Sound sound;
    sound.state = MakeSoundState(3);
    TavuProtocolMessage::ObjectInfo info;
    info.set_name("meta");
    const std::string path = folder / "good";
    sound.WriteToFile(path, &info);
    return ReadAll(path);
}

// Every proper prefix of a file is refused, from memory and from disk.
TEST(CorruptFiles, EveryTruncationIsRefused)
{
    TempFolder folder;
    const std::string good = GoodSoundFile(folder);
    const std::string metadataItem = Sized(
        []
        {
            TavuProtocolMessage::ObjectInfo info;
            info.set_name("meta");
            return info.SerializeAsString();
        }());
    const std::size_t objectEnd = good.size() - metadataItem.size();
    for (std::size_t length = 0; length < good.size(); ++length)
    {
        SCOPED_TRACE(length);
        const std::string cut = good.substr(0, length);
        Sound sound;
        // Without a metadata record the object alone decides; a cut inside
        // the metadata still reads the object.
        EXPECT_EQ(sound.ReadFromFileBuffer(cut, nullptr), length >= objectEnd);
        WriteAll(folder / "cut", cut);
        Sound fromFile;
        EXPECT_EQ(fromFile.ReadFromFile(folder / "cut", nullptr), length >= objectEnd);
        TavuProtocolMessage::ObjectInfo info;
        EXPECT_FALSE(StorableObjectBase::ReadObjectInfoFromFile(folder / "cut", &info, nullptr));
    }
}

// Any single changed byte either reads or fails cleanly; a failed read leaves
// the object as it was. Run under the sanitizers this also shows no read
// outside the data.
TEST(CorruptFiles, EverySingleByteChangeIsSafe)
{
    TempFolder folder;
    const std::string good = GoodSoundFile(folder);
    int refused = 0;
    for (std::size_t position = 0; position < good.size(); ++position)
    {
        for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF})
        {
            std::string bad = good;
            if (static_cast<unsigned char>(bad[position]) == value)
                continue;
            bad[position] = static_cast<char>(value);
            Sound sound;
            sound.state = MakeSoundState(1);
            const SoundState before = sound.state;
            TavuProtocolMessage::ObjectInfo info;
            if (!sound.ReadFromFileBuffer(bad, &info))
            {
                ++refused;
                EXPECT_EQ(sound.state, before) << position;
                EXPECT_EQ(sound.recallCount, 0) << position;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

// The parser stops at a zero or end-group tag as if the message had ended
// there; a record whose last byte is such a tag is damaged, not shorter.
TEST(CorruptFiles, RecordsEndingInAStrayTagAreRefused)
{
    TempFolder folder;
    const std::filesystem::path corpus = std::filesystem::path(QUORVANE_TEST_DIR) / "corpus" / "ObjectFile";
    const std::string good = ReadAll((corpus / "performance-with-metadata.tavu").string());
    {
        Sound sound;
        TavuProtocolMessage::ObjectInfo info;
        ASSERT_TRUE(sound.ReadFromFileBuffer(good, &info));
        ASSERT_EQ(info.name(), "Grand Hall");
    }
    struct Case
    {
        const char* file;
        bool objectReads;
        // The metadata reader skips the object unparsed.
        bool metadataReads;
    } cases[] = {
        {"header-ends-in-zero-tag", false, false},
        {"header-ends-in-end-group-tag", false, false},
        {"object-ends-in-zero-tag", false, true},
        {"object-ends-in-end-group-tag", false, true},
        // Metadata that does not read leaves the object standing.
        {"metadata-ends-in-zero-tag", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = (corpus / c.file).string();
        const std::string bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), good.size() + 1);
        Sound sound;
        TavuProtocolMessage::ObjectInfo info;
        EXPECT_EQ(sound.ReadFromFileBuffer(bytes, &info), c.objectReads);
        Sound fromFile;
        EXPECT_EQ(fromFile.ReadFromFile(path, nullptr), c.objectReads);
        StorageTest::Performance message;
        EXPECT_EQ(StorableObjectBase::ReadFromFileStatic(path, message, "Performance", 2, nullptr),
                  c.objectReads);
        TavuProtocolMessage::ObjectInfo onlyInfo;
        EXPECT_EQ(StorableObjectBase::ReadObjectInfoFromFile(path, &onlyInfo, nullptr), c.metadataReads);
    }
}

TEST(CorruptFiles, CollectionIndexSurvivesChangedBytes)
{
    TempFolder folder;
    const std::string good = CollectionBytes(4);
    for (std::size_t position = 0; position < good.size(); ++position)
    {
        std::string bad = good;
        bad[position] = static_cast<char>(0xFF);
        const std::string path = folder / ("c" + std::to_string(position));
        WriteAll(path, bad);
        CollectionFileCache cache;
        if (!cache.ReadCollectionFileInfo(path))
            continue;
        // An index that was built points inside the file only.
        for (const auto& entry : cache.GetItemOffsets())
        {
            for (const int offset : entry)
                EXPECT_LE(offset + 4, static_cast<int>(bad.size())) << position;
        }
    }
}

} // namespace
} // namespace Quorvane::StorageTests
