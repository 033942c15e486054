#include "CollectionFiles.h"
#include "Storage/CollectionFileCache.h"

#include <gtest/gtest.h>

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
