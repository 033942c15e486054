/*
 * Checks storable objects written to files and read back, down to the exact bytes. A file is the
 * magic "Tavu", a header behind a four-byte length, then the object, any extra payloads and the
 * metadata, each behind its own length. Helpers build such bytes by hand, so a test can compare
 * them with what the writers give, or break one part and see the readers refuse it. Size limits
 * and mounts for the failing writes are set up in child processes, so the test process keeps its
 * own.
 */
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"
#include "TempFolder.h"
#include "TestStorables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quorvane::StorageTests
{
namespace
{

using TavuProtocolMessage::FileInfo;
using TavuProtocolMessage::ObjectInfo;

ObjectInfo MakeInfo(const std::string& name)
{
    ObjectInfo info;
    // The length is passed because the id holds zero bytes; without it the string would end after
    // the four letters.
    info.set_uuid(std::string("Tavu\0\0\0\0\0\x05\0\0\0\0\0\0", 16));
    info.set_name(name);
    info.add_tag("warm");
    info.set_created_unix_time(1700000000);
    return info;
}

// Gives the start of a file up to the first payload: the magic, the header's length in four bytes,
// the header itself.
std::string HeaderBytes(const FileInfo& info)
{
    return "Tavu" + Sized(info.SerializeAsString());
}

// Builds the header a plain sound file has, one "Performance" entry of version 2. Tests change one
// field of it to get a header that is wrong in just that place.
FileInfo PerformanceHeader(int numItems = 1, bool withInfo = false)
{
    FileInfo header;
    header.set_tavu_file_version(1);
    auto* entry = header.add_payload_info();
    entry->set_type("Performance");
    entry->set_version(2);
    entry->set_num_items(numItems);
    if (withInfo)
    {
        auto* infoEntry = header.add_payload_info();
        infoEntry->set_type("ObjectInfo");
        infoEntry->set_num_items(1);
    }
    return header;
}

// Gives the sound's message without a length in front; callers wrap it in Sized() to get the
// payload as it stands in a file.
std::string SoundItem(int parameters)
{
    Sound sound;
    sound.state = MakeSoundState(parameters);
    std::string bytes;
    sound.WriteToBuffer(&bytes);
    return bytes;
}

class ObjectFile : public ::testing::Test
{
  protected:
    // Reads a file into a sound that holds known values; a failed read must
    // leave them as they were.
    bool ReadIntoKnownSound(const std::string& path, ObjectInfo* info = nullptr)
    {
        // The state set here differs from an empty sound, so a failed read that cleared or partly
        // filled the object would show in the comparison below.
        Sound sound;
        sound.state = MakeSoundState(1);
        const SoundState before = sound.state;
        const bool read = sound.ReadFromFile(path, info);
        Sound fromMemory;
        // The same bytes go through the memory reader, which has to reach the same verdict as the
        // file reader. Both get the same info record, so after two good reads it holds what the
        // memory read put there.
        const bool readFromMemory = fromMemory.ReadFromFileBuffer(ReadAll(path), info);
        EXPECT_EQ(read, readFromMemory) << "file and memory reads disagree";
        if (!read)
        {
            // A count of zero shows that the refusal came before the recall began, not that a
            // recall was undone afterwards.
            EXPECT_EQ(sound.recallCount, 0);
            EXPECT_EQ(sound.state, before);
        }
        return read;
    }

    TempFolder folder;
};

TEST_F(ObjectFile, WriteAndReadBackWithMetadata)
{
    Sound source;
    source.state = MakeSoundState(30);
    const ObjectInfo info = MakeInfo("Warm Pad");
    // The folders "sub/dir" do not exist yet, so the write has to create them.
    const std::string path = folder / "sub/dir/sound";
    ASSERT_TRUE(source.WriteToFile(path, &info));

    Sound copy;
    ObjectInfo readInfo;
    ASSERT_TRUE(copy.ReadFromFile(path, &readInfo));
    EXPECT_EQ(copy.state, source.state);
    EXPECT_EQ(readInfo.SerializeAsString(), info.SerializeAsString());

    // Reading without a record ignores the metadata.
    Sound again;
    ASSERT_TRUE(again.ReadFromFile(path, nullptr));
    EXPECT_EQ(again.state, source.state);

    // The 45 header bytes of a performance file with metadata.
    const std::string bytes = ReadAll(path);
    // The length byte 0x25 is 37: 2 bytes for the format version, 19 for the first entry and 16
    // for the second. With 4 bytes of magic and 4 of length that makes 45. The first entry's own
    // length 0x11 is 17: 13 for the type name field, 2 for version 2 and 2 for one item. The
    // ObjectInfo entry has no version field. The first piece needs its length of 14 given because
    // it contains zero bytes.
    const std::string expectedHeader = std::string("Tavu\x25\0\0\0\x08\x01\x12\x11\x0a\x0b", 14) +
                                       "Performance" + "\x10\x02\x18\x01\x12\x0e\x0a\x0a" + "ObjectInfo" +
                                       "\x18\x01";
    ASSERT_EQ(expectedHeader.size(), 45u);
    EXPECT_EQ(bytes.substr(0, 45), expectedHeader);
    // After the header come only the object and the metadata, each behind a four-byte length, with
    // nothing after them.
    EXPECT_EQ(bytes, expectedHeader + Sized(SoundItem(30)) + Sized(info.SerializeAsString()));
}

TEST_F(ObjectFile, MetadataWantedButAbsentFails)
{
    Sound source;
    const std::string path = folder / "plain";
    ASSERT_TRUE(source.WriteToFile(path, nullptr));
    ObjectInfo info;
    // Asking for metadata makes it required: the same file is refused with a record and accepted
    // without one, and the refused read must not touch the sound.
    EXPECT_FALSE(ReadIntoKnownSound(path, &info));
    EXPECT_TRUE(ReadIntoKnownSound(path));
}

TEST_F(ObjectFile, ReadersAcceptOnlyTheirOwnTypeAndVersion)
{
    Sound source;
    const std::string path = folder / "sound";
    ASSERT_TRUE(source.WriteToFile(path, nullptr));

    // The file holds a "Performance" payload and a patch reads "Program", so the type check must
    // refuse it before the name changes.
    Patch patch;
    patch.name = "kept";
    EXPECT_FALSE(patch.ReadFromFile(path, nullptr));
    EXPECT_EQ(patch.name, "kept");

    // The file was written as version 2. The neighbours 1 and 3 must be refused, and so must 0,
    // which is a version like the others and does not mean that any will do.
    for (const int version : {0, 1, 3})
    {
        Sound other;
        other.mVersion = version;
        EXPECT_FALSE(other.ReadFromFile(path, nullptr)) << "version " << version;
        EXPECT_EQ(other.recallCount, 0);
    }
    // A version-0 class writes 0 and reads only 0.
    ASSERT_TRUE(patch.WriteToFile(folder / "patch", nullptr));
    Patch patchCopy;
    EXPECT_TRUE(patchCopy.ReadFromFile(folder / "patch", nullptr));
    EXPECT_EQ(patchCopy.name, "kept");
}

TEST_F(ObjectFile, BadFilesAreRefusedAndLeaveTheObjectUnchanged)
{
    const std::string item = Sized(SoundItem(3));
    const std::string good = HeaderBytes(PerformanceHeader()) + item;
    // Changes the header only and keeps the valid item behind it, so a refusal can come only from
    // the changed field. The header is serialized again afterwards, which keeps its length prefix
    // right.
    auto withHeader = [&](const std::function<void(FileInfo&)>& change)
    {
        FileInfo header = PerformanceHeader();
        change(header);
        return HeaderBytes(header) + item;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case spoils one part of the good file. There, substr(4) drops the magic, and substr(8)
    // drops the magic and the header length, so a replacement can be put in front of the rest. For
    // the large counts and lengths the reader must compare with the bytes it has: an item length
    // of 1u << 30 claims a gigabyte in a file of far less.
    const Case cases[] = {
        {"empty file", ""},
        {"magic only", "Tavu"},
        {"eight bytes: magic and a zero header length", std::string("Tavu\0\0\0\0", 8)},
        {"lower-case magic", "tavu" + good.substr(4)},
        {"upper-case magic", "TAVU" + good.substr(4)},
        {"last magic byte wrong", "Tavv" + good.substr(4)},
        {"format version 0", withHeader([](FileInfo& h) { h.set_tavu_file_version(0); })},
        {"format version 2", withHeader([](FileInfo& h) { h.set_tavu_file_version(2); })},
        {"no payload entry", withHeader([](FileInfo& h) { h.clear_payload_info(); })},
        {"type of another case",
         withHeader([](FileInfo& h) { h.mutable_payload_info(0)->set_type("performance"); })},
        {"object entry without items",
         withHeader([](FileInfo& h) { h.mutable_payload_info(0)->set_num_items(0); })},
        {"negative item count",
         withHeader([](FileInfo& h) { h.mutable_payload_info(0)->set_num_items(-1); })},
        {"item count larger than the file",
         withHeader([](FileInfo& h) { h.mutable_payload_info(0)->set_num_items(1000000); })},
        {"header length larger than the file", "Tavu" + LittleEndian32(100000) + good.substr(8)},
        {"header that does not parse", "Tavu" + Sized("\x0a\xff") + item},
        {"truncated item", good.substr(0, good.size() - 1)},
        {"item length larger than the file",
         HeaderBytes(PerformanceHeader()) + LittleEndian32(1u << 30) + item.substr(4)},
        {"item that does not parse", HeaderBytes(PerformanceHeader()) + Sized("\x0a\x7f\x01")},
        {"header without the item", HeaderBytes(PerformanceHeader())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "bad";
        WriteAll(path, c.bytes);
        EXPECT_FALSE(ReadIntoKnownSound(path));
        std::string type;
        ObjectInfo info;
        // The metadata reader parses the header by itself, without an object, so it is given each
        // bad file too.
        EXPECT_FALSE(StorableObjectBase::ReadObjectInfoFromFile(path, &info, &type));
    }
    // The unchanged bytes must read well; otherwise the refusals above could come from a mistake
    // in the hand-built file.
    WriteAll(folder / "good", good);
    EXPECT_TRUE(ReadIntoKnownSound(folder / "good"));
}

TEST_F(ObjectFile, FailedWritesReportFalse)
{
    Sound sound;
    sound.state = MakeSoundState(50);
    const ObjectInfo info = MakeInfo("x");
    // On Linux this device accepts an open and then fails writes with "no space left". It is not
    // present on every system, hence the check.
    if (std::filesystem::exists("/dev/full"))
    {
        EXPECT_FALSE(sound.WriteToFile("/dev/full", &info));
        StorageTest::Performance message;
        sound.Store(message);
        // The last argument says whether missing folders are created. The static form is tried as
        // well as the object's own method, as it takes a message directly.
        EXPECT_FALSE(
            StorableObjectBase::WriteToFileStatic("/dev/full", message, "Performance", 2, &info, false));
    }
    // A parent that is a file, and a missing parent without folder creation.
    WriteAll(folder / "file", "x");
    EXPECT_FALSE(sound.WriteToFile(folder / "file/sound", nullptr));
    StorageTest::Performance message;
    EXPECT_FALSE(StorableObjectBase::WriteToFileStatic(folder / "missing/sound", message, "Performance", 2,
                                                       nullptr, false));
    // With folder creation off, the failed write must not leave the parent folder behind either.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // A non-storable object writes nothing.
    Node node;
    // The refusal must come before the file is created, so not even an empty one may appear.
    EXPECT_FALSE(node.WriteToFile(folder / "node", nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder / "node"));
}

// Runs the body in a child whose files may not grow past the limit, so that a
// write hits the limit as it would a full disk.
bool RunWithFileSizeLimit(rlim_t limit, const std::function<bool()>& body)
{
    // A lowered hard limit cannot be raised again without privilege, so it is set in a child and
    // ends with it. The child shares the file system, and the parent can look at what it wrote,
    // but changes to variables stay in the child.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal
        // would end the child. Soft and hard limit get the same value. The child leaves through
        // _exit, so no destructors or exit handlers of the test process run twice.
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only if the child ended normally and the body returned true; a child ended by a signal
    // counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ObjectFile, WritesPastAFileSizeLimitReportFalse)
{
    const std::string path = folder / "limited";
    Sound sound;
    sound.state = MakeSoundState(5);
    const ObjectInfo small = MakeInfo("a");
    ASSERT_TRUE(sound.WriteToFile(path, &small));
    const auto size = std::filesystem::file_size(path);

    // The limit applies to each file separately, not to the folder. Five parameters plus metadata
    // fit within it, while five hundred parameters do not.
    EXPECT_FALSE(RunWithFileSizeLimit(size + 8,
                                      [&]
                                      {
                                          Sound big;
                                          big.state = MakeSoundState(500);
                                          return big.WriteToFile(folder / "other", nullptr);
                                      }));
    // A name of 1000 characters takes the rewritten file past the old size plus 8.
    EXPECT_FALSE(RunWithFileSizeLimit(
        size + 8,
        [&] { return StorableObjectBase::WriteObjectInfoToFile(path, MakeInfo(std::string(1000, 'n'))); }));
    // The name "b" is as long as "a", so the new file has the old size and fits. This shows that
    // the limit alone does not make a rewrite fail.
    EXPECT_TRUE(RunWithFileSizeLimit(
        size + 8, [&] { return StorableObjectBase::WriteObjectInfoToFile(path, MakeInfo("b")); }));
}

// Sorted because directory order is unspecified, so the result can be compared with a fixed list.
std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An overwrite or a metadata rewrite that fails part-way (the medium is full)
// leaves the file it was replacing as it was, and nothing else behind.
TEST_F(ObjectFile, FailedReplacementLeavesTheOldFile)
{
    const std::string path = folder / "sound";
    Sound sound;
    sound.state = MakeSoundState(5);
    const ObjectInfo old = MakeInfo("old");
    ASSERT_TRUE(sound.WriteToFile(path, &old));
    ::chmod(path.c_str(), 0640);
    const std::string before = ReadAll(path);
    // Room for the old file and 64 bytes more: the writers can start and put out data, but none of
    // the replacements below fits.
    const rlim_t limit = before.size() + 64;

    // Three ways to replace the same file: through the object, through a bare message and by
    // rewriting the metadata alone. Each of them must keep the old file until the new one is
    // complete.
    struct Case
    {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"object",
         [&]
         {
             Sound big;
             big.state = MakeSoundState(500);
             return big.WriteToFile(path, &old);
         }},
        {"bare message",
         [&]
         {
             Sound big;
             big.state = MakeSoundState(500);
             StorageTest::Performance message;
             big.Store(message);
             return StorableObjectBase::WriteToFileStatic(path, message, "Performance", 2, &old, false);
         }},
        {"metadata",
         [&] { return StorableObjectBase::WriteObjectInfoToFile(path, MakeInfo(std::string(1000, 'n'))); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The write runs in the child, and the checks after it read the shared folder from the
        // parent.
        EXPECT_FALSE(RunWithFileSizeLimit(limit, c.write));
        EXPECT_EQ(ReadAll(path), before);
        Sound read;
        ObjectInfo info;
        ASSERT_TRUE(read.ReadFromFile(path, &info));
        EXPECT_EQ(read.state, sound.state);
        EXPECT_EQ(info.name(), "old");
        // A partial or temporary file left by the failed write would show here as a second name.
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"sound"});
    }

    // A replacement that succeeds keeps the file's permissions.
    ASSERT_TRUE(StorableObjectBase::WriteObjectInfoToFile(path, MakeInfo("new")));
    // The file was set to 0640 above: read and write for the owner, read for the group. If a new
    // file takes its place, the mode has to be carried over, or the usual creation mode would
    // show.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"sound"});
}

// The same on a real full medium: a small tmpfs of a mount namespace of the
// test's own, filled up. Needs the right to mount; skipped without it.
TEST_F(ObjectFile, FullTmpfsLeavesTheOldFile)
{
    const std::string mountPoint = folder / "medium";
    std::filesystem::create_directory(mountPoint);
    // A mount namespace belongs to a process, so the child gets its own. If that is not permitted,
    // a user namespace is tried along with it, which can give the right to mount without root. The
    // child reports by exit code: 77 for no mount, 2 for a failed first write, 3 to 6 for the
    // checks in their order.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // 77: no mount namespace or tmpfs here.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // Mounts are first made private all the way down, so that the tmpfs does not spread back
        // to the system's own namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("quorvane-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const std::string path = mountPoint + "/sound";
        Sound sound;
        sound.state = MakeSoundState(5);
        const ObjectInfo old = MakeInfo("old");
        if (!sound.WriteToFile(path, &old))
            ::_exit(2);
        // Read before the filler is written, as the reference for the comparison after the failed
        // writes.
        const std::string before = ReadAll(path);
        // Fill the medium to its last byte.
        const int fd = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        // Whole blocks fill the medium quickly until a write fails; single bytes then use up what
        // is left.
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0)
        {
        }
        while (::write(fd, block.data(), 1) > 0)
        {
        }
        ::close(fd);
        Sound big;
        big.state = MakeSoundState(500);
        if (big.WriteToFile(path, &old))
            ::_exit(3);
        // The 5000 characters are more than a 4096-byte page, so spare room at the end of a page
        // cannot hold them.
        if (StorableObjectBase::WriteObjectInfoToFile(path, MakeInfo(std::string(5000, 'n'))))
            ::_exit(4);
        Sound read;
        ObjectInfo info;
        if (ReadAll(path) != before || !read.ReadFromFile(path, &info) || info.name() != "old" ||
            read.state != sound.state)
            ::_exit(5);
        // Checked inside the child, because the parent does not see this mount.
        if (FolderNames(mountPoint) != std::vector<std::string>{"filler", "sound"})
            ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 77 means that the system refused the mount, so the test is skipped and not failed.
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ObjectFile, MetadataRewriteInPlace)
{
    Sound sound;
    sound.state = MakeSoundState(4);
    const std::string path = folder / "sound";
    const ObjectInfo first = MakeInfo(std::string(200, 'x'));
    ASSERT_TRUE(sound.WriteToFile(path, &first));
    // Where the metadata's length prefix begins: the 45 header bytes, then the object with its own
    // prefix. A new name changes neither, so the position holds for every rewrite below.
    const int position = 45 + static_cast<int>(Sized(SoundItem(4)).size());

    // The first name has 200 characters, so the rewrites shrink the metadata, grow it and shrink
    // it again, the last time to an empty name.
    for (const std::string& name : {std::string("short"), std::string(500, 'y'), std::string()})
    {
        SCOPED_TRACE(name.size());
        const ObjectInfo info = MakeInfo(name);
        ASSERT_TRUE(StorableObjectBase::WriteObjectInfoToFile(path, info));
        // The exact size shows that a shorter record leaves no bytes of the longer one at the end:
        // position, four length bytes, then the record.
        EXPECT_EQ(std::filesystem::file_size(path), position + 4 + info.ByteSizeLong());
        ObjectInfo read;
        std::string type;
        ASSERT_TRUE(StorableObjectBase::ReadObjectInfoFromFile(path, &read, &type));
        EXPECT_EQ(read.name(), name);
        EXPECT_EQ(type, "Performance");
        Sound copy;
        ASSERT_TRUE(copy.ReadFromFile(path, &read));
        EXPECT_EQ(copy.state, sound.state);
    }

    // Without metadata: refused and left as it was.
    const std::string plain = folder / "plain";
    // The header of this file has no metadata entry, and a rewrite must not add one.
    ASSERT_TRUE(sound.WriteToFile(plain, nullptr));
    const std::string before = ReadAll(plain);
    EXPECT_FALSE(StorableObjectBase::WriteObjectInfoToFile(plain, MakeInfo("n")));
    EXPECT_EQ(ReadAll(plain), before);
    ObjectInfo none;
    EXPECT_FALSE(StorableObjectBase::ReadObjectInfoFromFile(plain, &none, nullptr));
    // A metadata rewrite needs an existing file and must not create one.
    EXPECT_FALSE(StorableObjectBase::WriteObjectInfoToFile(folder / "missing", MakeInfo("n")));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(ObjectFile, FirstPayloadType)
{
    Patch patch;
    ASSERT_TRUE(patch.WriteToFile(folder / "patch", nullptr));
    std::string type;
    ASSERT_TRUE(StorableObjectBase::ReadFirstPayloadTypeFromFile(folder / "patch", &type));
    EXPECT_EQ(type, "Program");
    // An empty header serializes to no bytes, so this file is just the magic and a zero length,
    // eight bytes in all. The next one has a valid format version but no entry to take a type
    // from.
    WriteAll(folder / "empty-header", HeaderBytes(FileInfo()));
    FileInfo noEntries;
    noEntries.set_tavu_file_version(1);
    WriteAll(folder / "no-entries", HeaderBytes(noEntries));
    EXPECT_FALSE(StorableObjectBase::ReadFirstPayloadTypeFromFile(folder / "empty-header", &type));
    EXPECT_FALSE(StorableObjectBase::ReadFirstPayloadTypeFromFile(folder / "no-entries", &type));
    EXPECT_FALSE(StorableObjectBase::ReadFirstPayloadTypeFromFile(folder / "missing", &type));
}

TEST_F(ObjectFile, StaticFormsForBareMessages)
{
    StorageTest::Program message;
    message.set_name("bare");
    const ObjectInfo info = MakeInfo("meta");
    const std::string path = folder / "a/bare";
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(path, message, "Thing", 7, &info, true));
    const std::string bytes = ReadAll(path);
    // The header size is worked out without a file and must match the written one: the file size
    // less both payloads with their length prefixes. "Thing" is six letters shorter than
    // "Performance", so the 45 bytes of that header become 39 here.
    EXPECT_EQ(StorableObjectBase::GetSimpleHeaderSizeBytesStatic("Thing", 7, true),
              static_cast<int>(bytes.size() - Sized(message.SerializeAsString()).size() -
                               Sized(info.SerializeAsString()).size()));

    StorageTest::Program read;
    ObjectInfo readInfo;
    ASSERT_TRUE(StorableObjectBase::ReadFromFileStatic(path, read, "Thing", 7, &readInfo));
    EXPECT_EQ(read.name(), "bare");
    EXPECT_EQ(readInfo.name(), "meta");
    // The buffer contains metadata, but passing no record means it is not asked for.
    ASSERT_TRUE(StorableObjectBase::ReadFromFileBufferStatic(bytes, read, "Thing", 7, nullptr));
    // The type name is compared with its case, and version 0 does not match a file of version 7.
    EXPECT_FALSE(StorableObjectBase::ReadFromFileStatic(path, read, "thing", 7, nullptr));
    EXPECT_FALSE(StorableObjectBase::ReadFromFileStatic(path, read, "Thing", 0, nullptr));

    // The object layer reads what the static layer wrote under its name.
    Patch patch;
    // Type "Program" with version 0 is what a patch expects, so a file written from the bare
    // message is an ordinary patch file.
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(folder / "p", message, "Program", 0, nullptr, false));
    ASSERT_TRUE(patch.ReadFromFile(folder / "p", nullptr));
    EXPECT_EQ(patch.name, "bare");
}

// A class with one extra payload between its object and the metadata.
class SoundWithExtra : public Sound
{
  public:
    // Announces one item. WriteExtraPayloadsToCodedStream must then write exactly one, or a reader
    // would take the next payload for it.
    void AddExtraFilePayloadsToFileHeader(FileHeader& header) const override
    {
        header.AddPayload("Extra", 0, 1);
    }
    // Decides from the header alone whether the extra payload is acceptable. With acceptExtra off,
    // the test can have a well-formed file refused.
    bool ConfirmExtraPayloadInFileHeader(const FileHeader& header, int index) const override
    {
        return acceptExtra && header.GetPayload(index).type() == "Extra";
    }
    // Parses into a message of its own and sets extraName only after that worked, so a failed read
    // leaves the old name.
    bool ReadExtraPayloadFromCodedStream(CodedStreamInput& input,
                                         const TavuProtocolMessage::FileInfo_PayloadInfo&) override
    {
        StorageTest::Program extra;
        if (!input.ReadSizedMessage(extra))
            return false;
        extraName = extra.name();
        return true;
    }
    void WriteExtraPayloadsToCodedStream(CodedStreamOutput& output) const override
    {
        StorageTest::Program extra;
        extra.set_name(extraName);
        output.WriteSizedMessage(extra);
    }

    std::string extraName;
    bool acceptExtra = true;
};

TEST_F(ObjectFile, ExtraPayloadsSitBetweenObjectAndMetadata)
{
    SoundWithExtra source;
    source.extraName = "side data";
    const ObjectInfo info = MakeInfo("m");
    ASSERT_TRUE(source.WriteToFile(folder / "extra", &info));

    SoundWithExtra copy;
    ObjectInfo readInfo;
    ASSERT_TRUE(copy.ReadFromFile(folder / "extra", &readInfo));
    EXPECT_EQ(copy.extraName, "side data");
    EXPECT_EQ(readInfo.name(), "m");
    // The metadata is third here, so the reader has to step over the object and the extra payload,
    // whose contents it does not know. A null type pointer means that the type is not wanted.
    ASSERT_TRUE(StorableObjectBase::ReadObjectInfoFromFile(folder / "extra", &readInfo, nullptr));
    EXPECT_EQ(readInfo.name(), "m");

    SoundWithExtra refusing;
    refusing.acceptExtra = false;
    // The object itself comes first in the file and would read well, yet the refusal of a later
    // entry must come before any recall.
    EXPECT_FALSE(refusing.ReadFromFile(folder / "extra", nullptr));
    EXPECT_EQ(refusing.recallCount, 0);
}

} // namespace
} // namespace Quorvane::StorageTests
