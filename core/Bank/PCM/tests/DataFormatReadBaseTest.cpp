/*
 * Tests the base reader on small files built byte by byte: opening and closing, integers in both
 * byte orders, the chunk search, and windows onto a part of another reader. Helpers put tags and
 * lengths together as strings, the fixture writes them to a temporary folder, and a reader with a
 * scripted format check opens them. A window needs an open reader beneath it and moves that
 * reader's position when it opens.
 */
#include "Bank/PCM/DataFormatReadBase.h"

#include "ComboOrganTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Quorvane::BankPcmTests
{
namespace
{

// A reader whose format test answers as told.
class PlainReader : public DataFormatReadBase
{
  public:
    bool formatOk = true;
    int checks = 0;

  protected:
    bool CheckFormat() override
    {
        // Counted so that a test can tell a check that failed from one that never ran.
        ++checks;
        return formatOk;
    }
};

// The lowest byte comes first: 100 becomes 64 00 00 00 in hex.
std::string Le32(uint32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// A four-byte tag, the payload length and the payload. No pad byte follows an odd length as it
// would in a RIFF file, so the offsets in the tests are plain sums of 8 + length.
std::string Chunk(const std::string& tag, const std::string& payload)
{
    return tag + Le32(static_cast<uint32_t>(payload.size())) + payload;
}

// Each byte holds its own offset, so a value that was read tells where it came from. The 100 bytes
// used here also stay positive in a signed char.
std::string Counting(int n)
{
    std::string b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<char>(i));
    return b;
}

class DataFormatReadBaseTest : public testing::Test
{
  protected:
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = mFolder / name;
        WriteBytes(path, bytes);
        return path;
    }

    TempFolder mFolder;
};

TEST_F(DataFormatReadBaseTest, OpenFailsAndStaysClosedWhenTheFormatCheckFails)
{
    const std::string path = File("any", "abcdefgh");
    PlainReader reader;
    reader.formatOk = false;
    EXPECT_FALSE(reader.OpenFile(path.c_str()));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.checks, 1);

    reader.formatOk = true;
    // The same reader opens the same file after a failure, so nothing of the first attempt may be
    // left in its way.
    EXPECT_TRUE(reader.OpenFile(path.c_str()));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), 8);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    // Closing twice is allowed.
    reader.Close();

    EXPECT_FALSE(reader.OpenFile((mFolder / "missing").c_str()));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.checks, 2); // no format check without a file
}

TEST_F(DataFormatReadBaseTest, ReadsBothByteOrders)
{
    // Fields of 2, 4 and 8 bytes for the big-endian reads, the same again for the little-endian
    // ones, and a single 9: 29 bytes in all.
    const std::string path =
        File("ints", std::string("\x01\x02", 2) + "\x01\x02\x03\x04" + "\x01\x02\x03\x04\x05\x06\x07\x08" +
                         std::string("\x01\x02", 2) + "\x01\x02\x03\x04" +
                         "\x01\x02\x03\x04\x05\x06\x07\x08" + "\x09");
    PlainReader reader;
    ASSERT_TRUE(reader.OpenFile(path.c_str()));
    uint16_t v2 = 0;
    uint32_t v4 = 0;
    uint64_t v8 = 0;
    ASSERT_TRUE(reader.ReadData2BE(v2));
    // 01 02 is 1 * 256 + 2 = 258 with the high byte first, and 2 * 256 + 1 = 513 with the low byte
    // first.
    EXPECT_EQ(v2, 258);
    ASSERT_TRUE(reader.ReadData4BE(v4));
    EXPECT_EQ(v4, 0x01020304u);
    ASSERT_TRUE(reader.ReadData8BE(v8));
    EXPECT_EQ(v8, 0x0102030405060708ull);
    ASSERT_TRUE(reader.ReadData2LE(v2));
    EXPECT_EQ(v2, 513);
    // The names of the plain 4-byte and 8-byte reads give no order; the values expected here have
    // the low byte first.
    ASSERT_TRUE(reader.ReadData4(v4));
    EXPECT_EQ(v4, 0x04030201u);
    ASSERT_TRUE(reader.ReadData8(v8));
    EXPECT_EQ(v8, 0x0807060504030201ull);
    uint8_t v1 = 0;
    ASSERT_TRUE(reader.ReadData1(v1));
    EXPECT_EQ(v1, 9);

    // At the end every read fails and leaves its destination alone.
    v2 = 0xAAAA;
    v4 = 0xBBBBBBBB;
    v8 = 0xCC;
    EXPECT_FALSE(reader.ReadData2BE(v2));
    EXPECT_FALSE(reader.ReadData4BE(v4));
    EXPECT_FALSE(reader.ReadData8BE(v8));
    EXPECT_FALSE(reader.ReadData1(v1));
    EXPECT_EQ(v2, 0xAAAA);
    EXPECT_EQ(v4, 0xBBBBBBBBu);
    EXPECT_EQ(v8, 0xCCu);
    EXPECT_EQ(v1, 9);
}

TEST_F(DataFormatReadBaseTest, FindChunkSkipsByTagAndStandsAtThePayload)
{
    // The chunks start at 0, 12 and 22, and their payloads at 8, 20 and 30.
    const std::string bytes = Chunk("abcd", "1111") + Chunk("wxyz", "22") + Chunk("abcd", "333");
    const std::string path = File("chunks", bytes);
    PlainReader reader;
    ASSERT_TRUE(reader.OpenFile(path.c_str()));

    // The second argument is the number of matching chunks to pass over, and the last two bound
    // the search, with an end of 0 meaning the whole file. The result is the payload length, or 0
    // when nothing is found.
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 0), 4u);
    EXPECT_EQ(reader.Tell(), 8);
    EXPECT_EQ(reader.FindChunk("abcd", 1, 0, 0), 3u);
    EXPECT_EQ(reader.Tell(), 30);
    char payload[3];
    ASSERT_TRUE(reader.Read(payload, 3));
    EXPECT_EQ(std::string(payload, 3), "333");
    EXPECT_EQ(reader.FindChunk("abcd", 2, 0, 0), 0u);
    EXPECT_EQ(reader.FindChunk("wxyz", 0, 0, 0), 2u);
    EXPECT_EQ(reader.FindChunk("wxyz", 0, 12, 0), 2u); // from the second chunk's header
    EXPECT_EQ(reader.FindChunk("abcd", 0, 12, 0), 3u);
    EXPECT_EQ(reader.FindChunk("abc", 0, 0, 0), 0u); // four characters are compared
    EXPECT_EQ(reader.FindChunk("WXYZ", 0, 0, 0), 0u);
}

// The file is 12 bytes long. An area of 8 ends right after the header and is not searched, one of
// 9 cuts the payload off, and 12 holds the chunk exactly.
TEST_F(DataFormatReadBaseTest, FindChunkNeedsMoreThanEightBytesBeforeTheEnd)
{
    const std::string path = File("one", Chunk("abcd", "1111"));
    PlainReader reader;
    ASSERT_TRUE(reader.OpenFile(path.c_str()));
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 8), 0u);
    // With one more byte the header is examined, but its payload does not fit.
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 9), 0u);
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 12), 4u);

    const std::string empty = File("zero", Chunk("abcd", ""));
    ASSERT_TRUE(reader.OpenFile(empty.c_str()));
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 0), 0u); // starts exactly 8 bytes before the end
}

TEST_F(DataFormatReadBaseTest, FindChunkRefusesLengthsBeyondTheArea)
{
    PlainReader reader;
    // A chunk claiming more than the file holds.
    const std::string big = File("big", "abcd" + Le32(100) + "1111");
    ASSERT_TRUE(reader.OpenFile(big.c_str()));
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 0), 0u);

    // A skipped length that, taken as a signed seek, would step back onto
    // its own header: the search ends instead of circling.
    for (uint32_t length : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu})
    {
        const std::string path = File("loop", "LIST" + Le32(length) + Chunk("abcd", "1111"));
        ASSERT_TRUE(reader.OpenFile(path.c_str()));
        EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 0), 0u) << length;
    }

    // Chunks beyond an area that ends before the file's end are not found.
    const std::string two = File("two", Chunk("aaaa", "11") + Chunk("abcd", "22"));
    ASSERT_TRUE(reader.OpenFile(two.c_str()));
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 10), 0u);
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 20), 2u);
    EXPECT_EQ(reader.FindChunk("abcd", 0, 0, 19), 0u);
}

TEST_F(DataFormatReadBaseTest, WindowSeeksFromItsOwnBeginAndRefusesReadsPastItsEnd)
{
    const std::string path = File("hundred", Counting(100));
    PlainReader outer;
    ASSERT_TRUE(outer.OpenFile(path.c_str()));
    PlainReader inner;
    // The end is exclusive: bytes 10 to 19, so the size is 10.
    ASSERT_TRUE(inner.OpenPartialDataFormat(&outer, 10, 20));
    EXPECT_EQ(inner.GetSize(), 10);
    EXPECT_EQ(inner.Tell(), 0);
    EXPECT_EQ(outer.Tell(), 10);

    char bytes[16] = {};
    ASSERT_TRUE(inner.Read(bytes, 4));
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 13);
    EXPECT_EQ(inner.Tell(), 4);
    // Seven bytes remain: eight are refused without reading any.
    EXPECT_FALSE(inner.Read(bytes, 7 + 1));
    EXPECT_EQ(inner.Tell(), 4);

    ASSERT_TRUE(inner.Seek(2, DataStreamReadBase::FromStart));
    EXPECT_EQ(inner.Tell(), 2);
    ASSERT_TRUE(inner.Seek(3, DataStreamReadBase::FromCurrent));
    EXPECT_EQ(inner.Tell(), 5);
    // One before the end is position 9 of the window, byte 19 of the file.
    ASSERT_TRUE(inner.Seek(-1, DataStreamReadBase::FromEnd));
    EXPECT_EQ(inner.Tell(), 9);
    ASSERT_TRUE(inner.Read(bytes, 1));
    EXPECT_EQ(bytes[0], 19);
    EXPECT_FALSE(inner.Read(bytes, 1));

    // Before the window's begin is outside it too.
    ASSERT_TRUE(inner.Seek(-5, DataStreamReadBase::FromStart));
    EXPECT_EQ(inner.Tell(), -5);
    EXPECT_FALSE(inner.Read(bytes, 1));
    EXPECT_FALSE(inner.Seek(0, static_cast<DataStreamReadBase::SeekOrigin>(3)));

    // Chunk searches run inside the window.
    const std::string chunks = File("chunks", "junk" + Chunk("abcd", "12") + Chunk("abcd", "34"));
    ASSERT_TRUE(outer.OpenFile(chunks.c_str()));
    ASSERT_TRUE(inner.OpenPartialDataFormat(&outer, 4, 14));
    EXPECT_EQ(inner.FindChunk("abcd", 0, 0, 0), 2u);
    EXPECT_EQ(inner.Tell(), 8);
    EXPECT_EQ(inner.FindChunk("abcd", 1, 0, 0), 0u);
}

TEST_F(DataFormatReadBaseTest, WindowBoundsFallBackToTheWholeOtherReader)
{
    const std::string path = File("hundred", Counting(100));
    PlainReader outer;
    ASSERT_TRUE(outer.OpenFile(path.c_str()));
    struct Case
    {
        int begin;
        int end;
        int size;
        // -1 marks a window with no byte to read.
        int firstByte;
    };
    const Case cases[] = {
        {30, 0, 70, 30},  // end 0: the rest from begin
        {30, 20, 70, 30}, // end below begin: the same
        {101, 50, 50, 0}, // begin beyond the size becomes 0
        {100, 0, 0, -1},  // begin at the size stays: an empty window
        {0, 100, 100, 0},
    };
    for (const Case& c : cases)
    {
        VirtualDataStreamRead window;
        ASSERT_TRUE(window.Open(&outer, c.begin, c.end));
        EXPECT_EQ(window.GetSize(), c.size) << c.begin << " " << c.end;
        EXPECT_EQ(window.Tell(), 0);
        char byte = 0;
        EXPECT_EQ(window.Read(&byte, 1), c.firstByte >= 0);
        if (c.firstByte >= 0)
        {
            EXPECT_EQ(byte, c.firstByte);
        }
        // Closing the window leaves the reader beneath it open for the next case.
        window.Close();
        EXPECT_EQ(window.GetSize(), 0);
        EXPECT_EQ(window.Tell(), 0);
        EXPECT_FALSE(window.Read(&byte, 1));
        EXPECT_FALSE(window.Seek(0, DataStreamReadBase::FromStart));
    }

    VirtualDataStreamRead window;
    EXPECT_FALSE(window.Open(nullptr, 0, 0));
    PlainReader closed;
    EXPECT_FALSE(window.Open(&closed, 0, 0));
    PlainReader inner;
    EXPECT_FALSE(inner.OpenPartialDataFormat(&closed, 0, 0));
    EXPECT_FALSE(inner.IsOpen());
    // With no open reader to look through, the format check must not run at all.
    EXPECT_EQ(inner.checks, 0);
}

} // namespace
} // namespace Quorvane::BankPcmTests
