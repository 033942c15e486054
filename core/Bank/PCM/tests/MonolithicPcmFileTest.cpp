/*
 * Checks on disk what MonolithicPcmFile writes: a 64-byte head with the data size at byte 60, the
 * data from byte 64, and then an ObjectInfo message behind a 4-byte length. Tests that read a file
 * back write it in an inner scope, so that the writer is destroyed before the raw bytes are
 * examined. The message parts go through protoc, so their check does not lean on the writer's own
 * code. Other cases cover an empty file, a size changed late, a head rewritten over existing data
 * and a path that cannot be opened.
 */
#include "Bank/PCM/MonolithicPcmFile.h"

#include "FlatBankTestSupport.h"
#include "Storage/CodedStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the bytes because the word may lie unaligned, as the one at 8 + n does. There is no
// bounds check, so at + 4 must not pass the end, and the host has to be little-endian.
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// protoc's text form of a message held in bytes [from, from + length) of a file.
std::string Decode(const std::string& folder, const std::vector<uint8_t>& bytes, std::size_t from,
                   std::size_t length, const char* type, const char* proto)
{
    // Each call overwrites the same slice file; only the returned text is kept.
    const std::string slice = folder + "/slice";
    WriteFile(slice, std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + length));
    int status = 0;
    const std::string text = RunCommand(std::string("protoc --decode=") + type + " -I " +
                                            QUORVANE_SOURCE_DIR + "/core " + proto + " < " + slice,
                                        &status);
    EXPECT_EQ(status, 0);
    return text;
}

// Starts 3, 10, 17 and repeats after 256 bytes, because the value is cut to one byte.
std::vector<uint8_t> Pattern(std::size_t size)
{
    std::vector<uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

class PcmFile : public ::testing::Test
{
  protected:
    std::string Folder() const { return root.Path() + "/Collections/Sample/00-0007"; }
    TempDataRoot root;
    const std::string collection = "Bank Seven";
};

TEST_F(PcmFile, HeadDataAndObjectInfoLieWhereReadersLookForThem)
{
    const std::vector<uint8_t> data = Pattern(1000);
    std::string path;
    {
        MonolithicPcmFile file(Folder(), collection, 7, 2, 1000);
        ASSERT_TRUE(file.WriteHeader(true));
        // The stream stands right behind the head, so the data can be written without a seek.
        EXPECT_EQ(file.GetOutputStream()->Tell(), 64);
        file.GetOutputStream()->WriteRaw(data.data(), static_cast<int>(data.size()));
        file.WriteObjectInfo();
        path = file.GetFilePath();
    }
    // The name is a UUID: the bank number 7 shows as 07 00, and after it the file index 2 as 02 00
    // 00 00, low byte first.
    EXPECT_EQ(path, Folder() + "/54617675-0000-0000-0004-070002000000");
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 1064u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Tavu");

    int status = 0;
    // od reads the size word on its own, as an unsigned 4-byte number padded to its column width.
    EXPECT_EQ(RunCommand("od -An -tu4 -j60 -N4 " + path, &status), "       1000\n");

    // The length of the FileInfo message, which fills bytes 8 to 8 + n.
    const uint32_t n = Le32(bytes, 4);
    const std::string info =
        Decode(root.Path(), bytes, 8, n, "TavuProtocolMessage.FileInfo", "Storage/FileInfo.proto");
    EXPECT_EQ(info, "tavu_file_version: 1\n"
                    "payload_info {\n  type: \"PCM\"\n  num_items: 1\n}\n"
                    "payload_info {\n  type: \"padding\"\n  num_items: 1\n}\n"
                    "payload_info {\n  type: \"ObjectInfo\"\n  num_items: 1\n}\n");
    // The padding has a length word too, and its zeros end where the size word begins at 60. If n
    // were 40, the word at 48 would hold 8, and bytes 52 to 59 would be zero.
    const uint32_t padding = Le32(bytes, 8 + n);
    EXPECT_EQ(padding, 56 - (8 + n));
    for (std::size_t i = 12 + n; i < 60; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 64));

    // The data ends at 64 + 1000 = 1064. The length word takes 4 bytes, the message starts at
    // 1068, and nothing may follow it.
    const uint32_t infoSize = Le32(bytes, 1064);
    ASSERT_EQ(bytes.size(), 1068u + infoSize);
    const std::string objectInfo = Decode(root.Path(), bytes, 1068, infoSize,
                                          "TavuProtocolMessage.ObjectInfo", "Storage/ObjectInfo.proto");
    // The same 16 bytes as in the file name, in protoc's octal escapes.
    EXPECT_NE(objectInfo.find("uuid: \"Tavu\\000\\000\\000\\000\\000\\004\\007\\000\\002\\000\\000\\000\""),
              std::string::npos)
        << objectInfo;
    EXPECT_NE(objectInfo.find("author: \"Tavu\""), std::string::npos);
    EXPECT_NE(objectInfo.find("collection_name: \"Bank Seven\""), std::string::npos);
}

TEST_F(PcmFile, AnEmptyFileIsTheHeadAndTheObjectInfo)
{
    std::string path;
    {
        MonolithicPcmFile file(Folder(), collection, 7, MonolithicPcmFile::kStartCacheFileIndex, 0);
        ASSERT_TRUE(file.WriteHeader(true));
        file.WriteObjectInfo();
        path = file.GetFilePath();
    }
    // The start-cache file of bank 7: bytes 10 to 15 are 07 00 FE FF FF FF.
    EXPECT_EQ(path, Folder() + "/54617675-0000-0000-0004-0700feffffff");
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // 64 bytes of head and the 4-byte length of the ObjectInfo, which follows at once when there
    // is no data.
    ASSERT_GE(bytes.size(), 68u);
    EXPECT_EQ(Le32(bytes, 60), 0u);
    EXPECT_EQ(bytes.size(), 68u + Le32(bytes, 64));
}

TEST_F(PcmFile, ASizeChangedAfterTheHeadIsPatchedWhenTheWriterGoes)
{
    std::string path;
    {
        MonolithicPcmFile file(Folder(), collection, 7, 0, 100);
        ASSERT_TRUE(file.WriteHeader(true));
        const std::vector<uint8_t> data = Pattern(300);
        file.GetOutputStream()->WriteRaw(data.data(), 300);
        // The head already written was made for 100 bytes. The test reads the file only after the
        // scope ends, so the correction may come as late as the destructor.
        file.SetDataSize(300);
        file.WriteObjectInfo();
        path = file.GetFilePath();
    }
    EXPECT_EQ(Le32(ReadBytes(path), 60), 300u);
}

TEST_F(PcmFile, RewritingTheHeadLeavesTheData)
{
    const std::vector<uint8_t> data = Pattern(500);
    std::string path;
    {
        MonolithicPcmFile file(Folder(), collection, 7, 0, 500);
        ASSERT_TRUE(file.WriteHeader(true));
        file.GetOutputStream()->WriteRaw(data.data(), 500);
        path = file.GetFilePath();
    }
    {
        // Data written later at its place, then the head again.
        MonolithicPcmFile file(Folder(), collection, 7, 0, 800);
        // The position counts from the start of the file, head included: 64 + 500 = 564 is the
        // first byte after the data already there.
        ASSERT_TRUE(file.OpenExistingFileForWrite(64 + 500));
        const std::vector<uint8_t> more = Pattern(300);
        file.GetOutputStream()->WriteRaw(more.data(), 300);
        ASSERT_TRUE(file.WriteHeader(false));
    }
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // 64 + 500 + 300. Neither writer wrote an ObjectInfo, so the file ends with the data.
    ASSERT_EQ(bytes.size(), 864u);
    EXPECT_EQ(Le32(bytes, 60), 800u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 64));
}

TEST_F(PcmFile, AFileThatCannotBeOpenedIsReported)
{
    // A regular file stands where the folder should be, so no file can be created below it.
    WriteFile(root.Path() + "/blocker", {1});
    MonolithicPcmFile file(root.Path() + "/blocker", collection, 7, 0, 10);
    // These are expectations and not assertions, so that the calls below still run on a writer
    // without an open file.
    EXPECT_FALSE(file.WriteHeader(true));
    EXPECT_FALSE(file.OpenExistingFileForWrite(64));
    file.WriteObjectInfo(); // nothing to write to
    file.SetDataSize(20);   // and nothing to patch
}
} // namespace
} // namespace Quorvane
