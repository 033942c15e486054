#include "Storage/CodedStream.h"
#include "Storage/BinaryFile.h"
#include "Storage/FileUtil.h"
#include "TempFolder.h"
#include "TestStorables.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace Quorvane::StorageTests
{
namespace
{

std::string ProgramBytes(const std::string& name)
{
    StorageTest::Program program;
    program.set_name(name);
    return program.SerializeAsString();
}

TEST(CodedStreamInput, ReadsSizedMessagesAndSkips)
{
    TempFolder folder;
    const std::string path = folder / "items";
    WriteAll(path, Sized(ProgramBytes("first")) + Sized("") + Sized(ProgramBytes("third")));

    CodedStreamInput input;
    ASSERT_TRUE(input.Open(path, 0));
    StorageTest::Program program;
    ASSERT_TRUE(input.ReadSizedMessage(program));
    EXPECT_EQ(program.name(), "first");
    // A zero length is an empty message, and reading clears the old content.
    ASSERT_TRUE(input.ReadSizedMessage(program));
    EXPECT_EQ(program.name(), "");
    ASSERT_TRUE(input.SkipSizedMessage());
    EXPECT_EQ(input.Tell(), static_cast<int>(ReadAll(path).size()));
    EXPECT_EQ(input.BytesRemaining(), 0);
    EXPECT_FALSE(input.SkipSizedMessage());
    EXPECT_FALSE(input.ReadSizedMessage(program));
}

TEST(CodedStreamInput, OffsetBeyondTheEndLeavesNothingToRead)
{
    TempFolder folder;
    const std::string path = folder / "short";
    WriteAll(path, Sized(ProgramBytes("x")));
    CodedStreamInput input;
    ASSERT_TRUE(input.Open(path, 1000));
    StorageTest::Program program;
    EXPECT_FALSE(input.ReadSizedMessage(program));
    EXPECT_FALSE(input.Open(folder / "missing", 0));
    EXPECT_FALSE(input.Open(path, -1));
}

TEST(CodedStreamInput, LengthsAreBoundedByTheRemainingBytes)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::string item = ProgramBytes("abc");
    const Case cases[] = {
        {"fewer than 4 length bytes", std::string("\x05\x00", 2)},
        {"length one past the end", LittleEndian32(static_cast<unsigned>(item.size() + 1)) + item},
        {"length of 4 GiB - 1", LittleEndian32(0xFFFFFFFFu) + item},
        {"length of 2 GiB", LittleEndian32(0x80000000u) + item},
        {"item that does not parse", Sized("\x0a\x7f")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CodedStreamInput memory;
        ASSERT_TRUE(memory.OpenBuffer(c.bytes.data(), static_cast<int>(c.bytes.size())));
        StorageTest::Program program;
        EXPECT_FALSE(memory.ReadSizedMessage(program));
        CodedStreamInput skipper;
        skipper.OpenBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()));
        if (c.bytes.size() < 4 || c.what[0] == 'l')
        {
            EXPECT_FALSE(skipper.SkipSizedMessage());
        }
    }
}

TEST(CodedStreamInput, UsesAnOpenDescriptorFromItsPosition)
{
    TempFolder folder;
    const std::string path = folder / "fd";
    WriteAll(path, "junk" + Sized(ProgramBytes("fd")));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    {
        CodedStreamInput input;
        input.UseFileDescriptor(fd, false);
        EXPECT_EQ(input.Tell(), 4);
        StorageTest::Program program;
        ASSERT_TRUE(input.ReadSizedMessage(program));
        EXPECT_EQ(program.name(), "fd");
    }
    // Not closed by the stream.
    EXPECT_EQ(::close(fd), 0);
}

TEST(CodedStreamOutput, OpenCreatesFoldersOnlyWhenAsked)
{
    TempFolder folder;
    const std::string deep = folder / "a/b/file";
    {
        CodedStreamOutput output;
        EXPECT_FALSE(output.DoOpen(deep, 0, true, false));
        EXPECT_FALSE(std::filesystem::exists(folder / "a"));
    }
    CodedStreamOutput output;
    ASSERT_TRUE(output.DoOpen(deep, 0, true, true));
    ASSERT_TRUE(output.WriteSizedMessage(StorageTest::Program()));
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(ReadAll(deep), std::string(4, '\0'));
}

TEST(CodedStreamOutput, TruncateAndOffsetsKeepOrCutOldContent)
{
    TempFolder folder;
    const std::string path = folder / "file";
    WriteAll(path, "0123456789");
    {
        // Offset 0 without truncation overwrites only the first bytes.
        CodedStreamOutput output;
        ASSERT_TRUE(output.DoOpen(path, 0, false, false));
        output.WriteRaw("ab", 2);
        ASSERT_TRUE(output.Close());
    }
    EXPECT_EQ(ReadAll(path), "ab23456789");
    {
        CodedStreamOutput output;
        ASSERT_TRUE(output.DoOpen(path, 4, true, false));
        EXPECT_EQ(output.Tell(), 4);
        output.WriteRaw("XY", 2);
        EXPECT_EQ(output.Tell(), 6);
        ASSERT_TRUE(output.Truncate(6));
        ASSERT_TRUE(output.Close());
    }
    EXPECT_EQ(ReadAll(path), "ab23XY");
    {
        CodedStreamOutput output;
        ASSERT_TRUE(output.DoOpen(path, 0, true, false));
        ASSERT_TRUE(output.Close());
    }
    EXPECT_EQ(ReadAll(path), "");
}

TEST(CodedStreamOutput, ReplacementTakesEffectOnlyOnClose)
{
    TempFolder folder;
    const std::string path = folder / "file";
    WriteAll(path, "old");
    auto names = [&]
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            found.push_back(entry.path().filename().string());
        return found;
    };
    {
        // Dropped without Close (an exception on the way): the old file stays.
        CodedStreamOutput output;
        ASSERT_TRUE(output.OpenReplacement(path, false));
        output.WriteRaw("new", 3);
        EXPECT_EQ(ReadAll(path), "old");
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"file"});
    {
        CodedStreamOutput output;
        ASSERT_TRUE(output.OpenReplacement(path, false));
        output.WriteRaw("new", 3);
        output.Abandon();
        EXPECT_FALSE(output.Close());
    }
    EXPECT_EQ(ReadAll(path), "old");
    {
        CodedStreamOutput output;
        ASSERT_TRUE(output.OpenReplacement(path, false));
        output.WriteRaw("newer", 5);
        ASSERT_TRUE(output.Close());
    }
    EXPECT_EQ(ReadAll(path), "newer");
    EXPECT_EQ(names(), std::vector<std::string>{"file"});
    // A link is followed: its target gets the new bytes.
    std::filesystem::create_symlink(path, folder / "link");
    {
        CodedStreamOutput output;
        ASSERT_TRUE(output.OpenReplacement(folder / "link", false));
        output.WriteRaw("linked", 6);
        ASSERT_TRUE(output.Close());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(ReadAll(path), "linked");
    // Only regular files are replaced; a missing folder is not made unless asked.
    CodedStreamOutput output;
    EXPECT_FALSE(output.OpenReplacement(folder.Path(), false));
    EXPECT_FALSE(output.OpenReplacement(folder / "a/b", false));
    ASSERT_TRUE(output.OpenReplacement(folder / "a/b", true));
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(ReadAll(folder / "a/b"), "");
}

TEST(CodedStreamOutput, FullMediumIsReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CodedStreamOutput output;
    ASSERT_TRUE(output.DoOpen("/dev/full", 0, true, false));
    StorageTest::Program program;
    program.set_name(std::string(100000, 'x'));
    output.WriteSizedMessage(program);
    EXPECT_FALSE(output.Close());
}

TEST(BinaryFile, ReadSeekTellAndShortReads)
{
    TempFolder folder;
    const std::string path = folder / "data";
    {
        BinaryFileWrite writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.Write("hello world", 11));
        EXPECT_EQ(writer.Tell(), 11);
        ASSERT_TRUE(writer.CloseChecked());
    }
    BinaryFileRead reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetSize(), 11);
    char buffer[16] = {};
    ASSERT_TRUE(reader.Seek(6, DataStreamReadBase::FromStart));
    ASSERT_TRUE(reader.Read(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "wor");
    // More than remains: false, but what was there arrived.
    EXPECT_FALSE(reader.Read(buffer, 10));
    EXPECT_EQ(std::string(buffer, 2), "ld");
    ASSERT_TRUE(reader.Seek(0, DataStreamReadBase::FromEnd));
    EXPECT_EQ(reader.Tell(), reader.GetSize());
    // Any origin other than 0 and 1 counts from the end.
    ASSERT_TRUE(reader.Seek(-5, static_cast<DataStreamReadBase::SeekOrigin>(7)));
    EXPECT_EQ(reader.Tell(), 6);
    reader.Close();
    EXPECT_EQ(reader.GetSize(), 0);
    EXPECT_EQ(reader.Tell(), -1);
    EXPECT_FALSE(reader.Read(buffer, 1));
}

TEST(BinaryFile, ErrorHandlerMayRetryAnOpen)
{
    TempFolder folder;
    const std::string path = folder / "late";
    struct CreateThenRetry : BinaryFileRead::ErrorHandler
    {
        int calls = 0;
        bool HandleOpenFailure(BinaryFileRead&, const char* failedPath) override
        {
            if (++calls > 1)
                return false;
            WriteAll(failedPath, "now");
            return true;
        }
    } handler;
    BinaryFileRead::SetErrorHandler(&handler);
    BinaryFileRead reader;
    EXPECT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetSize(), 3);
    EXPECT_FALSE(reader.Open((folder / "never").c_str()));
    EXPECT_EQ(handler.calls, 2);
    BinaryFileRead::SetErrorHandler(nullptr);
    EXPECT_FALSE(reader.Open((folder / "never").c_str()));
    EXPECT_EQ(handler.calls, 2);
}

TEST(BinaryFile, WriteToAFullMediumFails)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    BinaryFileWrite writer;
    ASSERT_TRUE(writer.Open("/dev/full"));
    EXPECT_FALSE(writer.Write("x", 1));
}

TEST(FileUtil, CreateLegalFileName)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };
    const std::string letters140(140, 'a');
    const std::string letters200(200, 'b');
    const Case cases[] = {
        {"Mood: Jazz/Blues? Live", "Mood JazzBlues Live"},
        {"\"#@,;:<>*^|?\\/", ""},
        {"Strings  ", "Strings"},
        {"  lead\t\r\n", "  lead"},
        {"Organ.v2.defaults", "Organ.v2.defaults"},
        {letters140 + ".extension", std::string(118, 'a') + ".extension"},
        {letters200, std::string(128, 'b')},
        // The last dot is too far from the end to count as an extension.
        {std::string(120, 'c') + ".ab" + std::string(20, 'd'),
         (std::string(120, 'c') + ".ab" + std::string(20, 'd')).substr(0, 128)},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        // A cut never leaves half a two-byte character behind.
        {std::string(127, 'e') + "\xc3\xa9" + "tail", std::string(127, 'e')},
        {"..", ""},
        {"/..", ""},
        {std::string("a\0b", 3), "ab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileUtil::CreateLegalFileName(c.name), c.expected);
    }
}

} // namespace
} // namespace Quorvane::StorageTests
