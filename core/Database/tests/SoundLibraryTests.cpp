#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Database/SoundList.pb.h"
#include "Object/ObjectAlias.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "SystemServices/FileSystem.h"

using namespace Quorvane;
using QuorvaneTest::RunSqliteShell;
using QuorvaneTest::TempFolder;
using Record = TavuProtocolMessage::SoundDatabase::Record;
namespace SDB = TavuProtocolMessage::SoundDatabase;
namespace fs = std::filesystem;

namespace
{

// Strips the line ends a shell leaves after its output, so that a result such as "kept\n" compares
// equal to the literal "kept". Line breaks between rows stay, since only the tail is cut.
std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a comparison with non-empty content fails rather than throws.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // An ofstream does not create folders, so the parents must exist first or the write would
    // silently do nothing.
    fs::create_directories(fs::path(path).parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it or starts a library on it. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

Poco::UUID FromBytes(std::initializer_list<int> values)
{
    Poco::UUID uuid;
    UuidUtil::CopyFromBytes(QuorvaneTest::Bytes(values), uuid);
    return uuid;
}

// The size is a plain function of the bank ID, so an expected RAM size can be worked out by hand:
// bank 65539 gives 131078 bytes.
struct Banks : SampleBankServices
{
    int32_t GetPreloadSizeBytesForBank(uint32_t bankId) const override
    {
        return static_cast<int32_t>(bankId) * 2;
    }
    void DeleteBank(uint32_t bankId, std::function<void()> completion) override
    {
        // The ID is noted before the completion runs, and the completion runs inside this call, so
        // a test can look at both as soon as the library returns, without waiting.
        deleted.push_back(bankId);
        // Calling an empty std::function throws, so a caller may pass none.
        if (completion)
            completion();
    }
    std::vector<uint32_t> deleted;
};

// The path is put together on each call, so a test sets the folder before it asks for sizes. No
// check is made that the file exists.
struct WaveFiles : WaveMotionDataFiles
{
    std::string folder;
    std::string GetFileNameForData(int id) const override { return folder + "/wave" + std::to_string(id); }
};

// Turns each callback into one line of text in a single log, so that the kind, the content and the
// order of the notices can be compared in one go.
struct Notices : SoundLibraryBase::Listener
{
    void SoundLibraryCollectionAdded(SoundLibraryBase*, const SoundLibraryBase::CollectionNames& c) override
    {
        log.push_back("added collection " + Describe(c));
    }
    void SoundLibraryCollectionRemoved(SoundLibraryBase*, const SoundLibraryBase::CollectionNames& c) override
    {
        log.push_back("removed collection " + Describe(c));
    }
    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        log.push_back("added " + std::to_string(Count(rows)));
        // Kept so that a test can tell whether the notice came on the calling thread or on another
        // one.
        threads.push_back(std::this_thread::get_id());
    }
    void SoundLibrarySoundRemoved(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        log.push_back("removed " + std::to_string(Count(rows)));
    }
    void SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        // The count is logged before the set is changed. If the set were shared, the next listener
        // or the next notice would log one row more.
        log.push_back("changed " + std::to_string(Count(rows)));
        // A private copy: changing it touches nobody else's.
        const_cast<SoundLibraryBase::RowSet&>(rows).AddValue(999);
    }
    void SoundLibraryCollectionPreloadChanged(SoundLibraryBase*, const Poco::UUID& uuid,
                                              bool preload) override
    {
        log.push_back("preload " + uuid.toString() + (preload ? " on" : " off"));
    }
    // Entries are joined without a separator, which stays readable because the tests announce one
    // collection at a time.
    static std::string Describe(const SoundLibraryBase::CollectionNames& c)
    {
        std::string text;
        for (const auto& [uuid, name] : c)
            text += uuid.toString() + "=" + name;
        return text;
    }
    // Probes the values 0 to 1999 one by one, so rows outside that range are not counted. The 999
    // added in the changed notice lies inside it and would show up, as "changed 4" in place of
    // "changed 3".
    static int Count(const SoundLibraryBase::RowSet& rows)
    {
        int n = 0;
        for (long long v = 0; v < 2000; ++v)
            n += rows.Contains(v) ? 1 : 0;
        return n;
    }
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
};

// The library gets plain pointers to banks and waves, so it has to be destroyed before them. A
// library local to a test body is, and ListFixture resets its own in its destructor.
class LibraryFixture : public ::testing::Test
{
  protected:
    std::string Root() const { return folder.Path() + "/Internal"; }
    std::string Db() const { return Root() + "/Database/quorvane.db"; }
    std::unique_ptr<SoundLibrary> Make()
    {
        // The trailing slash matters: without it Poco::Path would take "Internal" for a file name
        // and not for the last folder.
        auto library = std::make_unique<SoundLibrary>(Poco::Path(Root() + "/"), nullptr, &banks, &waves);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        return library;
    }
    std::string Sql(const std::string& command) const { return Trim(RunSqliteShell(Db(), command)); }
    // Writes the smallest record the tests need and returns the ID from the database, which
    // ListFixture keeps as the row ID that list items refer to. The type comes in as an int and is
    // cast to the enum here.
    static int64_t AddRow(SoundLibrary& library, const Poco::UUID& uuid, int type, const std::string& name,
                          const std::string& collection = "")
    {
        Record record;
        record.set_data_type(static_cast<SDB::DataType>(type));
        UuidUtil::CopyToBytes(uuid, *record.mutable_info()->mutable_uuid());
        record.mutable_info()->set_name(name);
        record.mutable_info()->set_collection_name(collection);
        return library.GetSoundDatabase()->WriteRecordAndUpdateID(record);
    }

    TempFolder folder;
    Banks banks;
    WaveFiles waves;
};

} // namespace

// The first library is closed at the end of the inner block, so the second one starts on folders
// and a database that already exist. Its start must neither fail on them nor lose the row.
TEST_F(LibraryFixture, MakesItsFoldersOnceAndKeepsTheRows)
{
    {
        auto library = Make();
        AddRow(*library, FromBytes({1, 2, 3}), SDB::DATA_TYPE_PROGRAM, "kept");
    }
    auto library = Make();
    // The set sorts the names, and in ASCII digits come before capital letters, so the first and
    // last entries are the two ends of the range. Looking up "A7" also fixes the hex digits as
    // upper case.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root() + "/Database/Data"))
    {
        ASSERT_TRUE(entry.is_directory());
        names.insert(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(*names.begin(), "00");
    EXPECT_EQ(*names.rbegin(), "FF");
    EXPECT_TRUE(names.count("A7"));
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase"), "kept");
    // The shell opens its own connection. Write-ahead mode is stored in the database file, so it
    // is visible there, unlike settings that belong to one connection.
    EXPECT_EQ(Sql("PRAGMA journal_mode"), "wal");
}

TEST_F(LibraryFixture, FilePathsOfUuids)
{
    auto library = Make();
    const std::string collections = Root() + "/Collections/";
    const std::string data = Root() + "/Database/Data/";
    // Vendor 1 with collection 3 gives the folder "01-0003", and 0x1A01 gives "01-1A01", so vendor
    // and collection are written in hex with two and four digits. A sample with an ordinary index
    // goes to the data folders, while a monolithic PCM object stays in the Sample collections
    // folder even with index 7. In the data folders the low byte of the sum of the UUID bytes
    // picks the folder: 511 - 256 = 255, hence FF.
    struct Case
    {
        Poco::UUID uuid;
        std::string expected;
    } cases[] = {
        {TavuUuid(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex), collections + "Sample/01-0003/"},
        {TavuUuid(1, TavuUuid::KindMonolithicPcm, 0x1A01, 7), collections + "Sample/01-1A01/"},
        {TavuUuid(0, TavuUuid::KindProgram, 2, TavuUuid::CollectionIndex), collections + "Program/00-0002/"},
        {TavuUuid(1, TavuUuid::KindSample, 3, 5), data},
        // 255 + 255 + 1 = 511, that is FF.
        {FromBytes({255, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), data + "FF/"},
        {Poco::UUID::null(), data + "00/"},
    };
    for (const auto& c : cases)
    {
        const std::string path = library->GetFilePathForUuid(c.uuid).toString();
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the path begins with the expected folder. The file name is checked apart from it.
        EXPECT_EQ(path.rfind(c.expected, 0), 0u) << path;
        EXPECT_EQ(Poco::Path(path).getFileName(), c.uuid.toString());
    }
    // A random UUID (version bytes set) is no vendor collection.
    TavuUuid notVendor(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex);
    // Byte 6 holds the UUID version in its high half; 0x40 marks version 4, a random UUID. The
    // other bytes still look like those of a collection, so this one byte decides the outcome.
    notVendor.GetBytes()[6] = 0x40;
    EXPECT_EQ(library->GetFilePathForUuid(notVendor.ToPocoUuid()).toString().rfind(data, 0), 0u);
    EXPECT_EQ(library->GetFilePathForUuid(Poco::UUID::null()).getFileName(),
              "00000000-0000-0000-0000-000000000000");
}

// Text comparison would get several of these wrong. "InternalX" shares the prefix but is a sibling
// folder, ".." climbs out again, LinkToRoot leads in from outside, and LinkOut leads out from
// inside. Some of the paths do not exist, and they still need an answer.
TEST_F(LibraryFixture, PathsUnderTheRootAreComparedResolved)
{
    // Must come before the links are made, because the library creates the root folder that
    // LinkOut is placed in.
    auto library = Make();
    fs::create_directories(folder.Path() + "/Elsewhere");
    fs::create_symlink(Root(), folder.Path() + "/LinkToRoot");
    fs::create_symlink(folder.Path() + "/Elsewhere", Root() + "/LinkOut");
    const std::pair<std::string, bool> cases[] = {
        {Root(), true},
        {Root() + "/", true},
        {Root() + "/Database/x.program", true},
        {Root() + "/./Database//x", true},
        {Root() + "X/file", false},
        {Root() + "/../Elsewhere/x", false},
        {folder.Path() + "/LinkToRoot/Database/x", true},
        {Root() + "/LinkOut/x", false},
        {folder.Path(), false},
    };
    for (const auto& [path, under] : cases)
        EXPECT_EQ(library->IsPathUnderFileSystem(Poco::Path(path)), under) << path;
}

// A 32-bit colour with its top bit set becomes negative when widened to 64 bits as a signed
// number. The repair adds 2^32: -1 becomes 4294967295 and -16777216 becomes 4278190080. A value
// that is not negative, such as 12345, stays.
TEST_F(LibraryFixture, SignExtendedColoursAreRepairedAtConstruction)
{
    {
        auto library = Make();
        AddRow(*library, FromBytes({1}), SDB::DATA_TYPE_PROGRAM, "a");
        AddRow(*library, FromBytes({2}), SDB::DATA_TYPE_PROGRAM, "b");
        AddRow(*library, FromBytes({3}), SDB::DATA_TYPE_PROGRAM, "c");
    }
    // The values are written behind the library's back while none is open, so that the next
    // construction is what finds and repairs them.
    Sql("UPDATE SoundDatabase SET Color=-1 WHERE Name='a'; UPDATE SoundDatabase SET Color=-16777216 WHERE "
        "Name='b'; UPDATE SoundDatabase SET Color=12345 WHERE Name='c'");
    auto library = Make();
    EXPECT_EQ(Sql("SELECT Name, Color FROM SoundDatabase ORDER BY Name"),
              "a|4294967295\nb|4278190080\nc|12345");
}

TEST_F(LibraryFixture, NoticesReachEveryListenerWithCopiesOfTheirOwn)
{
    auto library = Make();
    Notices first, second;
    library->AddListener(&first);
    library->AddListener(&second);
    // Adding the same listener twice has no effect: first is expected to log each notice once,
    // exactly like second.
    library->AddListener(&first);
    SoundLibraryBase::RowSet rows;
    // The range excludes its end: 10, 11 and 12 are in the set, so the log says 3.
    rows.AddRange({10, 13});
    library->NotifySoundAdded(rows);
    library->NotifySoundRemoved(rows);
    library->NotifySoundChanged(rows);
    // Sent twice on purpose. Each listener adds 999 to the set it was handed, and the second
    // notice must still carry three rows.
    library->NotifySoundChanged(rows);
    const Poco::UUID collection = TavuUuid(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex);
    library->NotifyCollectionAdded({{collection, "Keys"}});
    library->NotifyCollectionRemoved({{collection, "Keys"}});
    library->NotifyCollectionPreloadChanged(collection, true);
    const std::vector<std::string> expected = {"added 3",
                                               "removed 3",
                                               "changed 3",
                                               "changed 3",
                                               "added collection " + collection.toString() + "=Keys",
                                               "removed collection " + collection.toString() + "=Keys",
                                               "preload " + collection.toString() + " on"};
    EXPECT_EQ(first.log, expected);
    EXPECT_EQ(second.log, expected);
    // The caller's set is untouched as well, so the listeners did not get a reference to it.
    EXPECT_FALSE(rows.Contains(999));
    EXPECT_EQ(first.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // The listeners are declared after the library and so are destroyed before it; they have to be
    // taken off while they still exist.
    library->RemoveListener(&first);
    library->RemoveListener(&second);
}

TEST_F(LibraryFixture, UniqueStringValuesByDataType)
{
    auto library = Make();
    AddRow(*library, FromBytes({1}), SDB::DATA_TYPE_PROGRAM, "p");
    AddRow(*library, FromBytes({2}), SDB::DATA_TYPE_PERFORMANCE, "f");
    std::set<std::string> all, programs, none;
    // Data type 0 stands for every type here, whereas any other value narrows the result to rows
    // of that type.
    library->GetUniqueStringValues(SDB::COLUMN_NAME, all, 0);
    library->GetUniqueStringValues(SDB::COLUMN_NAME, programs, SDB::DATA_TYPE_PROGRAM);
    // A column number that is not known gives an empty set and no error.
    library->GetUniqueStringValues(99, none, 0);
    EXPECT_EQ(all, (std::set<std::string>{"f", "p"}));
    EXPECT_EQ(programs, (std::set<std::string>{"p"}));
    EXPECT_TRUE(none.empty());
}

// --- collections -------------------------------------------------------------------

TEST_F(LibraryFixture, CollectionsAreScannedFromTheirFolders)
{
    // Only 01-0003 counts as a collection. Around it stand a name without the padded digits, a
    // name whose vendor is not hex, a plain file with a valid name and a link to a folder, and the
    // scan has to pass over all four.
    const std::string sample = Root() + "/Collections/Sample/";
    WriteAll(sample + "01-0003/a", std::string(100, 'a'));
    WriteAll(sample + "01-0003/b", std::string(23, 'b'));
    WriteAll(sample + "01-0003/sub/c", std::string(1000, 'c'));
    WriteAll(folder.Path() + "/outside/big", std::string(5000, 'x'));
    // The link sits inside the valid collection and points to 5000 bytes elsewhere, which must not
    // be added to its size.
    fs::create_symlink(folder.Path() + "/outside/big", sample + "01-0003/link");
    fs::create_directories(sample + "1-3");
    fs::create_directories(sample + "zz-0001");
    WriteAll(sample + "02-0004", "a file, not a folder");
    fs::create_symlink(folder.Path() + "/outside", sample + "03-0005");
    const TavuUuid collection(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex);
    {
        auto library = Make();
        // A collection folder holds no display name. The name comes from the database, from the
        // collection name of a multisample row with the same vendor and collection number, so this
        // row is written before the library under test starts.
        TavuUuid first(1, TavuUuid::KindMultiSample, 3, 0);
        AddRow(*library, first, SDB::DATA_TYPE_MULTISAMPLE, "Piano A", "Grand Keys");
    }
    auto library = Make();
    std::set<Poco::UUID> uuids;
    library->GetCollectionUuids(uuids);
    EXPECT_EQ(uuids, std::set<Poco::UUID>{collection.ToPocoUuid()});
    const TavuUuid parsed(*uuids.begin());
    // The UUID is rebuilt from the folder name alone, so its parts are checked one at a time: byte
    // 4 is the vendor.
    EXPECT_EQ(parsed.GetBytes()[4], 1);
    EXPECT_EQ(parsed.GetKind(), TavuUuid::KindSample);
    EXPECT_EQ(parsed.GetCollectionId(), 3);
    SoundLibraryBase::SampleCollectionInfo info;
    ASSERT_TRUE(library->GetCollectionInfo(collection, info));
    EXPECT_EQ(info.name, "Grand Keys");
    EXPECT_EQ(info.vendorName, TavuUuid::GetVendorName(TavuUuid::VendorJex));
    // 100 + 23 bytes from the files directly in the folder. The 1000 bytes in the subfolder and
    // the 5000 behind the link are left out.
    EXPECT_EQ(info.storageSizeBytes, 123u);
    // The bank ID is the vendor shifted left by 16 bits combined with the collection number, 65536
    // + 3 = 65539, and Banks reports twice that.
    EXPECT_EQ(info.ramSizeBytes, (1 << 16 | 3) * 2);
    EXPECT_FALSE(info.preload);
    // Vendor 1, collection 9 is unknown to the library: its size is zero, and asking for its name
    // fails without writing to the output string.
    EXPECT_EQ(library->GetCollectionStorageSizeBytes(TavuUuid(1, 1, 9, -1)), 0u);
    std::string name = "untouched";
    EXPECT_FALSE(library->GetCollectionName(TavuUuid(1, 1, 9, -1), name));
    EXPECT_EQ(name, "untouched");

    Notices notices;
    library->AddListener(&notices);
    // Neither call changes anything: the first sets the value already there, the second names an
    // unknown collection. Only a real change sends a notice, which is also why the repeated call
    // below adds none.
    library->SetCollectionPreload(collection, false);
    library->SetCollectionPreload(TavuUuid(1, 1, 9, -1), true);
    EXPECT_TRUE(notices.log.empty());
    library->SetCollectionPreload(collection, true);
    library->SetCollectionPreload(collection, true);
    EXPECT_EQ(notices.log, std::vector<std::string>{"preload " + collection.ToPocoUuid().toString() + " on"});
    EXPECT_TRUE(library->GetCollectionPreload(collection));
    library->RemoveListener(&notices);
}

TEST_F(LibraryFixture, RemovingACollectionDeletesItsFolderAndRows)
{
    const TavuUuid collection(1, TavuUuid::KindSample, 3, TavuUuid::CollectionIndex);
    const TavuUuid neighbour(1, TavuUuid::KindSample, 4, TavuUuid::CollectionIndex);
    WriteAll(Root() + "/Collections/Sample/01-0003/data", "x");
    auto library = Make();
    // Two collections with three samples and one multisample each make eight rows. Removing one
    // collection must take four of them and leave the neighbour's four, although both share vendor
    // and kinds.
    for (int i = 0; i < 3; ++i)
    {
        AddRow(*library, TavuUuid(1, TavuUuid::KindSample, 3, i), SDB::DATA_TYPE_SAMPLE, "s");
        AddRow(*library, TavuUuid(1, TavuUuid::KindSample, 4, i), SDB::DATA_TYPE_SAMPLE, "other s");
    }
    AddRow(*library, TavuUuid(1, TavuUuid::KindMultiSample, 3, 0), SDB::DATA_TYPE_MULTISAMPLE, "m", "Keys");
    AddRow(*library, TavuUuid(1, TavuUuid::KindMultiSample, 4, 0), SDB::DATA_TYPE_MULTISAMPLE, "other m");
    // Done before the listener is added, so the log below holds only what the removal sends.
    library->AddSampleCollection(collection);
    Notices notices;
    library->AddListener(&notices);

    bool completed = false;
    // The flag can be read on the next line because Banks calls the completion before DeleteBank
    // returns.
    EXPECT_TRUE(library->RemoveSampleCollection(collection, [&] { completed = true; }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(banks.deleted, std::vector<uint32_t>{1u << 16 | 3});
    EXPECT_FALSE(fs::exists(Root() + "/Collections/Sample/01-0003"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase WHERE Name IN ('s','m')"), "0");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "4");
    // Rows are announced per kind, the three samples and then the one multisample, and the
    // collection comes last. Its notice still carries the name "Keys", although the row that held
    // the name is deleted by then.
    EXPECT_EQ(notices.log, (std::vector<std::string>{"removed 3", "removed 1",
                                                     "removed collection " +
                                                         collection.ToPocoUuid().toString() + "=Keys"}));

    // The folder is gone already: the rows still go.
    EXPECT_TRUE(library->RemoveSampleCollectionFilesAndRecords(neighbour));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "0");

    // Not a vendor collection: nothing changes.
    AddRow(*library, TavuUuid(1, TavuUuid::KindSample, 5, 0), SDB::DATA_TYPE_SAMPLE, "s");
    WriteAll(Root() + "/Collections/Sample/01-0005/data", "x");
    notices.log.clear();
    // Index 0 names a single sample and not the collection as a whole. Accepting it would wipe a
    // whole folder for one object.
    EXPECT_FALSE(library->RemoveSampleCollectionFilesAndRecords(TavuUuid(1, TavuUuid::KindSample, 5, 0)));
    TavuUuid random(1, TavuUuid::KindSample, 5, TavuUuid::CollectionIndex);
    // A version nibble other than zero means the UUID is not a vendor one, even though vendor,
    // kind and collection number would match the folder 01-0005.
    random.GetBytes()[6] = 0x10;
    EXPECT_FALSE(library->RemoveSampleCollectionFilesAndRecords(random));
    EXPECT_TRUE(notices.log.empty());
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "1");
    EXPECT_TRUE(fs::exists(Root() + "/Collections/Sample/01-0005/data"));
    library->RemoveListener(&notices);
}

TEST_F(LibraryFixture, WaveMotionSizesCountMissingFilesAsNothing)
{
    // The library asks for files by number, and only numbers 0 and 3 exist here: 10 + 7 = 17. The
    // gap between them must not end the count.
    waves.folder = folder.Path() + "/waves";
    WriteAll(waves.folder + "/wave0", std::string(10, 'a'));
    WriteAll(waves.folder + "/wave3", std::string(7, 'a'));
    auto library = Make();
    EXPECT_EQ(library->GetTotalWaveMotionDataSizeBytes(), 17u);
}

// --- aliases and system lists ----------------------------------------------------------

TEST_F(LibraryFixture, AliasesResolveOnlyToLiveObjects)
{
    auto library = Make();
    // An alias that was never pointed at anything still answers each call: no target, row 0, no
    // children and the null UUID.
    ObjectAlias empty("Empty");
    EXPECT_FALSE(empty.ResolveAlias());
    EXPECT_EQ(empty.GetDatabaseRowId(), 0);
    EXPECT_EQ(empty.GetNumChildObjects(), 0);
    EXPECT_TRUE(empty.GetDatabaseUuid().isNull());

    // On the heap so that it can be deleted while its alias stays registered.
    auto* list = new SoundList("Left");
    library->RegisterSystemSoundList(list, "Left Hand");
    // Index -1 appends, here two empty items in one call.
    list->GetItems().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    ServerObject& system = library->GetSystemSoundLists();
    ASSERT_EQ(system.GetNumChildObjects(), 1);
    Object* alias = system.GetMutableChildObject(0);
    EXPECT_STREQ(alias->GetName(), "Left Hand");
    // The alias has no children of its own; it passes on those of its target. The comparison is by
    // address, so the last child has to be the list's own items object and not a copy.
    ASSERT_EQ(alias->GetNumChildObjects(), list->GetNumChildObjects());
    EXPECT_EQ(alias->GetMutableChildObject(alias->GetNumChildObjects() - 1), &list->GetItems());
    EXPECT_EQ(alias->ResolveAlias().get(), list);
    EXPECT_EQ(alias->GetDatabaseUuid(), list->GetDatabaseUuid());

    // Values a client could set: none names a live object.
    int local = 0;
    // The address of a local variable must be treated as an unknown ID and never followed as a
    // pointer. The last value is the alias's own ID, which belongs to an object that is not a
    // sound list, so it does not resolve either.
    for (long long value : {1LL, 12345LL, static_cast<long long>(reinterpret_cast<std::intptr_t>(&local)),
                            static_cast<long long>(alias->GetObjectID().GetValue())})
    {
        alias->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
        EXPECT_FALSE(alias->ResolveAlias()) << value;
        EXPECT_EQ(alias->GetNumChildObjects(), 0);
    }
    // Putting the list's ID back makes the alias work again, so the failed values left no lasting
    // mark.
    alias->SetValue(ParameterValue(static_cast<long long>(list->GetObjectID().GetValue())),
                    Object::ChangeTypeInternal, false);
    EXPECT_EQ(library->FindSystemSoundList("Left Hand").get(), list);
    delete list;
    // Deleting the list does not tell the test's alias pointer anything; the alias looks its
    // target up by ID on each call and now finds none.
    EXPECT_FALSE(alias->ResolveAlias());
    EXPECT_FALSE(library->FindSystemSoundList("Left Hand"));
}

TEST_F(LibraryFixture, FindSystemSoundListTakesTheFirstLiveRegistration)
{
    auto library = Make();
    // Three lists share one name. The oldest is on the heap so that it can be deleted first and
    // the lookup has to move on to the next.
    auto* gone = new SoundList("a");
    SoundList second("b"), third("c");
    library->RegisterSystemSoundList(gone, "Section");
    library->RegisterSystemSoundList(&second, "Section");
    library->RegisterSystemSoundList(&third, "Section");
    EXPECT_EQ(library->FindSystemSoundList("Section").get(), gone);
    delete gone;
    EXPECT_EQ(library->FindSystemSoundList("Section").get(), &second);
    // Names match only as a whole: neither a shorter prefix nor a trailing space finds the list.
    EXPECT_FALSE(library->FindSystemSoundList("Sectio"));
    EXPECT_FALSE(library->FindSystemSoundList("Section "));
    EXPECT_EQ(SoundListBase::QueryInstance(second.GetObjectID()).get(), &second);
    // An ID that belongs to a live object of another type gives null, the same as an ID that
    // belongs to nothing.
    EXPECT_FALSE(SoundListBase::QueryInstance(library->GetSystemSoundLists().GetObjectID()));
    EXPECT_FALSE(SoundListBase::QueryInstance(ObjectID(12345)));

    // Many later lists: the first aliases keep their names.
    std::vector<std::unique_ptr<SoundList>> more;
    for (int i = 0; i < 200; ++i)
    {
        more.push_back(std::make_unique<SoundList>("more"));
        library->RegisterSystemSoundList(more.back().get(), "List " + std::to_string(i));
    }
    // Entries 0 to 2 are the three Section aliases, the one of the deleted list included, so "List
    // 0" is at 3. Aliases keep their place when their target goes.
    EXPECT_STREQ(library->GetSystemSoundLists().GetMutableChildObject(0)->GetName(), "Section");
    EXPECT_STREQ(library->GetSystemSoundLists().GetMutableChildObject(3)->GetName(), "List 0");
    EXPECT_EQ(library->FindSystemSoundList("List 199").get(), more.back().get());
}

// --- sound lists -----------------------------------------------------------------------

namespace
{

// The vectors uuids and rows run in parallel: entry i of both belongs to the program "Sound i".
// The helpers take these indexes, and a negative one stands for an empty entry.
class ListFixture : public LibraryFixture
{
  protected:
    ListFixture()
    {
        library = Make();
        for (int i = 0; i < 6; ++i)
        {
            uuids.push_back(TavuUuid(0, TavuUuid::KindProgram, 7, i));
            rows.push_back(
                AddRow(*library, uuids.back(), SDB::DATA_TYPE_PROGRAM, "Sound " + std::to_string(i)));
        }
    }
    ~ListFixture() override
    {
        // The library goes first, while the folder, banks and waves of the base class still exist.
        // Then the engine's pointer is cleared so that it does not point to a destroyed library.
        library.reset();
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    // Builds the list through the object tree, as an editor would, with row IDs as item values and
    // 0 for an empty entry. The list belongs to the user lists, so the pointer is no longer valid
    // once DeleteChildObjects has removed it.
    SoundList* NewUserList(const std::string& name, std::initializer_list<int> members)
    {
        auto* list = dynamic_cast<SoundList*>(
            library->GetUserSoundLists().CreateChildObjectAt(-1, Object::ChangeTypeInternal));
        list->GetNameParameter().SetValue(ParameterValue(name), Object::ChangeTypeInternal, false);
        for (int m : members)
        {
            auto* item = dynamic_cast<SoundListBase::Item*>(
                list->GetItems().CreateChildObjectAt(-1, Object::ChangeTypeInternal));
            item->SetValue(ParameterValue(static_cast<long long>(m < 0 ? 0 : rows[m])),
                           Object::ChangeTypeInternal, false);
        }
        return list;
    }
    // The same content as a message, where items are named by UUID and an empty entry is the null
    // UUID. The list's own UUID is left unset; a test that needs one sets it itself.
    TavuProtocolMessage::SoundList Message(const std::string& name, std::initializer_list<int> members)
    {
        TavuProtocolMessage::SoundList message;
        message.set_name(name);
        for (int m : members)
            UuidUtil::CopyToBytes(m < 0 ? Poco::UUID::null() : uuids[m], *message.add_item()->mutable_uuid());
        return message;
    }
    std::string ListsFile() const { return Root() + "/Database/quorvane.soundlists"; }

    std::unique_ptr<SoundLibrary> library;
    std::vector<Poco::UUID> uuids;
    std::vector<int64_t> rows;
};

// Counts notices only, so a test can tell one notice per operation from one per item.
struct DescriptorNotices : ParameterDescriptor::Listener
{
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++count; }
    int count = 0;
};

} // namespace

TEST_F(ListFixture, UserListsAreWrittenAsOneObjectFileAndReadBack)
{
    // The members include an empty entry and a repeated sound, since both have to survive the trip
    // through the file in their places.
    SoundList* first = NewUserList("Set One", {0, 2, -1, 2});
    first->GetNotesParameter().SetValue(ParameterValue(std::string("opener")), Object::ChangeTypeInternal,
                                        false);
    NewUserList("Set Two", {5});
    const Poco::UUID firstUuid = first->GetDatabaseUuid();
    library->StoreUserSoundLists();
    // Saving may go through side files, but none may be left once it has finished.
    EXPECT_FALSE(fs::exists(ListsFile() + ".bak"));
    EXPECT_FALSE(fs::exists(ListsFile() + ".tmp"));

    // The object file: "Tavu", a sized header, then the sized payload.
    const std::string bytes = ReadAll(ListsFile());
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(bytes.substr(0, 4), "Tavu");
    // The layout is four bytes of magic, a four-byte header length, the header, a four-byte
    // payload length and the payload: 12 bytes plus the two lengths. Each length is checked before
    // it is used as an offset. The copy by memcpy avoids reading an integer from an unaligned
    // address.
    uint32_t headerLength = 0;
    std::memcpy(&headerLength, bytes.data() + 4, 4);
    ASSERT_GE(bytes.size(), 12u + headerLength);
    EXPECT_NE(bytes.substr(8, headerLength).find("SoundLists"), std::string::npos);
    uint32_t payloadLength = 0;
    std::memcpy(&payloadLength, bytes.data() + 8 + headerLength, 4);
    ASSERT_EQ(12u + headerLength + payloadLength, bytes.size());
    const std::string payload = folder.File("payload.bin");
    WriteAll(payload, bytes.substr(12 + headerLength));
    // The payload is decoded by protoc from the schema alone, so the file is shown to be readable
    // without the library's own code. Standard error joins the output, so a failure message from
    // protoc ends up in the test's report.
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' " + QUORVANE_SCHEMA_ROOTS +
                                " --decode=TavuProtocolMessage.SoundLists '" + QUORVANE_SCHEMA_ROOT +
                                "/Database/SoundList.proto' < '" + payload + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        decoded.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << decoded;
    for (const char* text : {"name: \"Set One\"", "note: \"opener\"", "name: \"Set Two\""})
        EXPECT_NE(decoded.find(text), std::string::npos) << text << "\n" << decoded;

    // Both lists are deleted in memory first, so whatever the recall brings back comes from the
    // file.
    library->GetUserSoundLists().DeleteChildObjects(0, 2, Object::ChangeTypeInternal);
    library->RecallUserSoundLists();
    ASSERT_EQ(library->GetUserSoundLists().GetNumChildObjects(), 2);
    auto* read = library->GetUserSoundLists().GetChild(0);
    EXPECT_EQ(read->GetNameParameter().GetNativeValue(), "Set One");
    EXPECT_EQ(read->GetDatabaseUuid(), firstUuid);
    ASSERT_EQ(read->GetNumItems(), 4);
    EXPECT_EQ(read->GetItem(0)->GetRowId(), rows[0]);
    EXPECT_EQ(read->GetItem(2)->GetRowId(), 0);
    // Sound 2 is in the list at 1 and at 3, and the lower index is returned. A row that is not in
    // the list gives -1.
    EXPECT_EQ(read->GetIndexOfRowId(rows[2]), 1);
    EXPECT_EQ(read->GetIndexOfRowId(rows[4]), -1);
    // The message has an empty name and the list is called "Set One", yet they are equal: the
    // comparison looks at the items only.
    EXPECT_TRUE(library->CompareSoundLists(read, Message("", {0, 2, -1, 2})));
}

TEST_F(ListFixture, AnUnreadableListsFileIsKeptAsideAndStartUpGoesOn)
{
    // The second content starts like a real file but announces a five-byte header and then ends.
    // Its length is passed explicitly because the text contains zero bytes, at which a plain
    // literal would be cut.
    for (const std::string& content : {std::string("garbage"), std::string("Tavu\x05\x00\x00\x00", 8)})
    {
        WriteAll(ListsFile(), content);
        // Clears the copy from the round before, so that finding one later proves that this round
        // made it.
        fs::remove(ListsFile() + ".unreadable");
        library->RecallUserSoundLists();
        EXPECT_EQ(library->GetUserSoundLists().GetNumChildObjects(), 0);
        // Reading leaves the bad file where it is. Its content moves to ".unreadable" only when
        // the next store would otherwise overwrite it.
        EXPECT_EQ(ReadAll(ListsFile()), content);
        NewUserList("new", {1});
        library->StoreUserSoundLists();
        EXPECT_EQ(ReadAll(ListsFile() + ".unreadable"), content);
        library->GetUserSoundLists().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
        library->RecallUserSoundLists();
        EXPECT_EQ(library->GetUserSoundLists().GetNumChildObjects(), 1);
        // The next round expects to start without lists.
        library->GetUserSoundLists().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    }
}

TEST_F(ListFixture, RecalledUuidsStayUniqueAndBadItemsAreLeft)
{
    SoundList* original = NewUserList("A", {0});
    TavuProtocolMessage::SoundList message;
    original->Store(message);
    // An item whose UUID is not 16 bytes keeps the value it has.
    message.add_item()->set_uuid("short");
    // The original is alive and already has the UUID in the message. The copy therefore gets a new
    // one and keeps the other as the UUID it was copied from.
    SoundList copy("copy");
    copy.Recall(message);
    EXPECT_NE(copy.GetDatabaseUuid(), original->GetDatabaseUuid());
    EXPECT_EQ(copy.GetCopiedFromDatabaseUuid(), original->GetDatabaseUuid());
    ASSERT_EQ(copy.GetNumItems(), 2);
    EXPECT_EQ(copy.GetItem(0)->GetRowId(), rows[0]);
    // The item was newly made for this recall, so the value it keeps is 0, an empty entry.
    EXPECT_EQ(copy.GetItem(1)->GetRowId(), 0);

    // Two lists of one UUID in the file: the second remembers the first.
    TavuProtocolMessage::SoundLists lists;
    *lists.add_list() = message;
    *lists.add_list() = message;
    // The original is deleted first, so that the clash is between the two lists of the message and
    // not with it.
    library->GetUserSoundLists().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    library->GetUserSoundLists().Recall(lists);
    auto* first = library->GetUserSoundLists().GetChild(0);
    auto* second = library->GetUserSoundLists().GetChild(1);
    EXPECT_NE(first->GetDatabaseUuid(), second->GetDatabaseUuid());
    EXPECT_EQ(second->GetCopiedFromDatabaseUuid(), first->GetDatabaseUuid());
}

TEST_F(ListFixture, DeletedSoundsLeaveEmptyEntriesAndSelectorsFollow)
{
    SoundList* list = NewUserList("A", {1, 3, 1});
    // The selector offers the list's entries as choices: its value is an index and its text the
    // sound's name. Its name contains the object ID of the items, so two lists do not share one.
    const SoundList::SelectorParameterDescriptor& selector = list->GetItems().GetSelectorDescriptor();
    EXPECT_EQ(std::string(selector.GetName()),
              "SoundListSelector" + std::to_string(list->GetItems().GetObjectID().GetValue()));
    EXPECT_EQ(selector.GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(selector.GetMaxValue(), 2);
    EXPECT_EQ(selector.ConvertValueToText(ParameterValue(1)), "Sound 3");
    // An index past the end gives empty text. So does 1LL, although 1 is in range: the value has
    // to be an int, and a 64-bit one is not converted.
    EXPECT_EQ(selector.ConvertValueToText(ParameterValue(7)), "");
    EXPECT_EQ(selector.ConvertValueToText(ParameterValue(1LL)), "");
    DescriptorNotices notices;
    selector.AddDescriptorListener(&notices);

    SoundLibraryBase::RowSet removed;
    removed.AddValue(rows[1]);
    library->GetSoundDatabase()->DeleteRecords(removed);
    library->NotifySoundRemoved(removed);
    // The removed sound was in entries 0 and 2. Both become empty instead of disappearing, so the
    // sound after the first keeps its index and the maximum stays 2.
    ASSERT_EQ(list->GetNumItems(), 3);
    EXPECT_EQ(list->GetItem(0)->GetRowId(), 0);
    EXPECT_EQ(list->GetItem(1)->GetRowId(), rows[3]);
    EXPECT_EQ(list->GetItem(2)->GetRowId(), 0);
    EXPECT_EQ(selector.GetMaxValue(), 2);
    // Two entries were emptied by one removal, and that is one notice.
    EXPECT_EQ(notices.count, 1);

    list->Recall(Message("A", {0, 2}));
    EXPECT_EQ(notices.count, 2) << "one notice per recall";
    EXPECT_EQ(selector.GetMaxValue(), 1);
    list->Recall(Message("A", {}));
    // With no entries the maximum is 0, not -1, so the range stays valid; the text for 0 is then
    // empty.
    EXPECT_EQ(selector.GetMaxValue(), 0);
    EXPECT_EQ(selector.ConvertValueToText(ParameterValue(0)), "");
    selector.RemoveDescriptorListener(&notices);
}

TEST_F(ListFixture, CompareSoundLists)
{
    SoundList empty("empty");
    SoundList* list = NewUserList("A", {0, 1, -1});
    // Order and length both count. The last case has the right length but a real sound where the
    // list has an empty entry.
    const std::pair<TavuProtocolMessage::SoundList, bool> cases[] = {
        {Message("A", {0, 1, -1}), true},
        {Message("A", {1, 0, -1}), false},
        {Message("A", {0, 1}), false},
        {Message("A", {0, 1, 2}), false},
    };
    for (const auto& [message, same] : cases)
        EXPECT_EQ(library->CompareSoundLists(list, message), same);
    EXPECT_TRUE(library->CompareSoundLists(&empty, Message("", {})));
    // A missing list equals nothing, not even a message without items.
    EXPECT_FALSE(library->CompareSoundLists(nullptr, Message("", {})));
    auto shortUuid = Message("A", {0, 1, -1});
    // The third entry of the list is empty, so reading "abc" as null makes them equal. Recall
    // treats such an item differently and leaves its value alone.
    shortUuid.mutable_item(2)->set_uuid("abc");
    EXPECT_TRUE(library->CompareSoundLists(list, shortUuid)) << "a short UUID is the null UUID";
}

TEST_F(ListFixture, ImportingListsCountsAndRoutesThem)
{
    SoundList section("Section list");
    library->RegisterSystemSoundList(&section, "Upper");
    section.Recall(Message("", {0, 1}));

    SoundLibraryBase::ImportOption option;
    SoundLibraryBase::ImportResult result;
    // The context refers to option and result and does not copy them: both are changed below and
    // the import follows.
    SoundLibrary::ImportContext context(option, result);

    auto system = Message("Upper", {0, 1});
    system.set_is_system(true);
    auto changedSystem = Message("Upper", {2});
    changedSystem.set_is_system(true);
    auto unknownSystem = Message("Nobody", {3});
    unknownSystem.set_is_system(true);
    auto user = Message("Mine", {4});
    UuidUtil::CopyToBytes(TavuUuid(0, TavuUuid::KindUnknown, 77, 1), *user.mutable_uuid());

    // In a dry run the counts are those of a real one, but nothing is written. Of the four, the
    // identical system list counts as nothing, the changed one as updated, and the unknown system
    // list and the user list as imported.
    option.dry_run = true;
    for (auto* message : {&system, &changedSystem, &unknownSystem, &user})
        EXPECT_TRUE(library->DoImportSoundList(*message, context));
    EXPECT_EQ(result.num_sound_lists_updated, 1);
    EXPECT_EQ(result.num_sound_lists_imported, 2);
    EXPECT_EQ(library->GetUserSoundLists().GetNumChildObjects(), 0);
    EXPECT_EQ(section.GetItem(0)->GetRowId(), rows[0]);

    option.dry_run = false;
    result = {};
    context.record_uuid_changes = true;
    // Position by position, a UUID in the first list is replaced by the one in the second. The
    // user list names sound 4 and so ends up with rows[5].
    context.old_uuids = {uuids[4]};
    context.new_uuids = {uuids[5]};
    for (auto* message : {&changedSystem, &unknownSystem, &user, &user})
        EXPECT_TRUE(library->DoImportSoundList(*message, context));
    EXPECT_EQ(result.num_sound_lists_updated, 1);
    // A system list that nobody registered becomes a user list, and the same user list is imported
    // twice, which makes three.
    EXPECT_EQ(result.num_sound_lists_imported, 3);
    ASSERT_EQ(section.GetNumItems(), 1);
    EXPECT_EQ(section.GetItem(0)->GetRowId(), rows[2]);
    EXPECT_EQ(section.GetNameParameter().GetNativeValue(), "Upper");
    SoundLists& users = library->GetUserSoundLists();
    ASSERT_EQ(users.GetNumChildObjects(), 3);
    EXPECT_EQ(users.GetChild(1)->GetItem(0)->GetRowId(), rows[5]);
    // The first import keeps the UUID from the message. For the second it is taken, so that one
    // gets a new UUID and remembers the first.
    EXPECT_EQ(users.GetChild(1)->GetDatabaseUuid(), TavuUuid(0, TavuUuid::KindUnknown, 77, 1).ToPocoUuid());
    EXPECT_NE(users.GetChild(2)->GetDatabaseUuid(), users.GetChild(1)->GetDatabaseUuid());
    EXPECT_EQ(users.GetChild(2)->GetCopiedFromDatabaseUuid(), users.GetChild(1)->GetDatabaseUuid());

    // The file form reads a bare list.
    const std::string file = folder.File("one.soundlist");
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(file, user, "SoundList", 0, nullptr, false));
    EXPECT_TRUE(library->DoImportSoundList(Poco::Path(file), context));
    // Content that cannot be read returns false and adds no list, so the count stays at the four
    // from the successful imports.
    WriteAll(file, "nonsense");
    EXPECT_FALSE(library->DoImportSoundList(Poco::Path(file), context));
    EXPECT_EQ(users.GetNumChildObjects(), 4);
}

TEST_F(ListFixture, SystemRegistrationAndBackup)
{
    SoundList section("section");
    section.Recall(Message("ignored", {0, 1}));
    // No library is passed in; the list finds it as the engine's library, which Make has set.
    section.RegisterAsSystemSoundList("Lower");
    EXPECT_TRUE(section.IsSystemList());
    EXPECT_EQ(section.GetNameParameter().GetNativeValue(), "Lower");
    EXPECT_FALSE(section.GetNameParameter().IsEnabled());
    EXPECT_EQ(library->FindSystemSoundList("Lower").get(), &section);
    // A registered list takes the items from a message but not the name, since it is looked up by
    // that name.
    section.Recall(Message("Other name", {2}));
    EXPECT_EQ(section.GetNameParameter().GetNativeValue(), "Lower");

    // The copy is taken with one item, sound 2, so the restore also has to shorten the three-item
    // list again.
    section.Backup();
    section.Recall(Message("", {3, 4, 5}));
    section.Restore();
    ASSERT_EQ(section.GetNumItems(), 1);
    EXPECT_EQ(section.GetItem(0)->GetRowId(), rows[2]);
    section.Recall(Message("", {3}));
    // The first restore used up the copy, so this one changes nothing and sound 3 stays.
    section.Restore();
    EXPECT_EQ(section.GetItem(0)->GetRowId(), rows[3]) << "the copy is used once";
}
