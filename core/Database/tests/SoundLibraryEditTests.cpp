/*
 * Checks the operations that change sounds already in a library: deleting, tagging, editing
 * metadata, duplicating and updating programs inside performances. A fixture opens a SoundLibrary
 * on an empty temporary folder; the tests add rows with matching object files, call the library,
 * then read the table through a separate SQLite shell and the files through StorableObjectBase. A
 * listener logs the notices and can query the database while a notice is being delivered, which
 * shows whether it came before or after the commit. Fake pools record what the library asks of
 * loaded objects. Row ids count up from 1 in the new database, and many expected strings rely on
 * that.
 */
#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Bank/Program.pb.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"

using namespace Quorvane;
namespace SDB = TavuProtocolMessage::SoundDatabase;
namespace fs = std::filesystem;

namespace
{

// Only line ends at the back go. Those between result rows stay, so a two-row answer can be
// compared as "New|0\nNew|0".
std::string EditTrim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Records what a second connection sees of the table when each notice comes.
struct EditNotices : SoundLibraryBase::Listener
{
    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        Log("added", rows);
    }
    void SoundLibrarySoundRemoved(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        Log("removed", rows);
    }
    void SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        Log("changed", rows);
    }
    // Logs range boundaries, not ids. A range is written as its first id and one past its last, so
    // rows 1 and 2 give "removed 1 3".
    void Log(const char* what, const SoundLibraryBase::RowSet& rows)
    {
        std::string text = what;
        for (long long b : rows.GetBoundaries())
            text += " " + std::to_string(b);
        log.push_back(text);
        // The query runs inside the callback, on another connection, so it sees committed data and
        // not what an open transaction of the library holds.
        if (!probe.empty())
            seen.push_back(EditTrim(QuorvaneTest::RunSqliteShell(database, probe)));
    }
    std::vector<std::string> log;
    std::vector<std::string> seen;
    std::string database;
    std::string probe;
};

// Stands in for the pools of loaded objects. Two row numbers make the performance edit fail in its
// two ways: by returning false and by throwing.
struct EditPools : SoundLibraryPools
{
    void RefreshObjectInPool(int dataType, long long row) override
    {
        refreshed.push_back(std::to_string(dataType) + ":" + std::to_string(row));
    }
    // The library has to hand the returned row back to SelectCurrentPerformance; the order of the
    // two calls is read from the shared calls list.
    long long DeselectCurrentPerformance() override
    {
        calls.push_back("deselect");
        return current;
    }
    void SelectCurrentPerformance(long long row) override
    {
        calls.push_back("select " + std::to_string(row));
    }
    bool UpdateProgramInPerformance(long long row, bool makeBackup,
                                    SoundLibraryBase::UpdateProgramInPerformanceRecord& record) override
    {
        // Recorded before the two checks below, so a skipped or failing edit shows in calls as
        // well.
        calls.push_back("edit " + std::to_string(row) + (makeBackup ? " backup" : ""));
        if (row == throwAt)
            throw std::runtime_error("edit failed");
        if (row == notPooled)
            return false;
        // The backup id depends on the option, so a test can tell that make_backup arrived: row 1
        // gives 101 with it and 0 without.
        record.backup_row_id = makeBackup ? row + 100 : 0;
        record.old_program_names = {"Old"};
        record.new_program_names = {"New"};
        return true;
    }
    std::vector<std::string> refreshed;
    std::vector<std::string> calls;
    long long current = 42;
    // The tests' rows have positive ids, so with -1 in both fields the edits succeed until a test
    // names a row.
    long long notPooled = -1;
    long long throwAt = -1;
};

class EditFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The closing slash makes Poco read the path as a folder; without it "Internal" would be
        // taken for a file name.
        library = std::make_unique<SoundLibrary>(Poco::Path(Root() + "/"), nullptr);
        library->SetPools(&pools);
        library->AddListener(&notices);
        notices.database = Db();
    }
    // notices is declared after library and so is destroyed before it; the library must not keep a
    // pointer to it until then.
    void TearDown() override { library->RemoveListener(&notices); }
    std::string Root() const { return folder.Path() + "/Internal"; }
    std::string Db() const { return Root() + "/Database/quorvane.db"; }
    // Asks the database file and not the library, so the answer is what was committed. Columns are
    // joined by "|" and rows by line breaks.
    std::string Sql(const std::string& command) const
    {
        return EditTrim(QuorvaneTest::RunSqliteShell(Db(), command));
    }

    // A row with its object file: a stored program under the type's name.
    int64_t Add(int type, const std::string& name, std::vector<std::string> tags = {},
                const std::string& author = "")
    {
        SoundLibraryBase::Record record;
        record.set_data_type(static_cast<SDB::DataType>(type));
        // The counter fills the last group of the UUID, so the UUIDs of a test differ but are the
        // same in each run: the first row's ends in 000000000001.
        const Poco::UUID uuid = Poco::UUID("0e000000-0000-0000-0000-" + Twelve(++counter));
        UuidUtil::CopyToBytes(uuid, *record.mutable_info()->mutable_uuid());
        record.mutable_info()->set_name(name);
        record.mutable_info()->set_author(author);
        // No edit in the tests sets this field. It is read again after a rename to show that the
        // info in the file was changed and not replaced by the example's.
        record.mutable_info()->set_original_file_path("/kept/only/in/the/file");
        for (const auto& tag : tags)
            *record.mutable_info()->add_tag() = tag;
        // The message is a Program for any data type and only the type name differs, so a test can
        // also look for a name inside a sample's file.
        TavuProtocolMessage::Program program;
        program.set_name(name);
        program.add_patch()->set_name("first");
        EXPECT_TRUE(StorableObjectBase::WriteToFileStatic(Path(uuid), program, TypeName(type), 2,
                                                          &record.info(), true));
        return library->GetSoundDatabase()->WriteRecordAndUpdateID(record);
    }
    // Pads to the 12 digits of a UUID's last group: 7 becomes 000000000007. An int has at most 10
    // digits, so the fill length cannot go below zero.
    static std::string Twelve(int n)
    {
        std::string text = std::to_string(n);
        return std::string(12 - text.size(), '0') + text;
    }
    // Performances are labelled "Sample" too, which is enough because the fake pools never open
    // their files.
    static const char* TypeName(int type) { return type == SDB::DATA_TYPE_PROGRAM ? "Program" : "Sample"; }
    std::string Path(const Poco::UUID& uuid) const { return library->GetFilePathForUuid(uuid).toString(); }
    // Finds the path through the row's UUID, so it has to be called while the row still exists.
    std::string PathOfRow(int64_t row) const { return Path(library->GetSoundDatabase()->GetUUID(row)); }
    TavuProtocolMessage::ObjectInfo InfoOf(int64_t row) const
    {
        TavuProtocolMessage::ObjectInfo info;
        EXPECT_TRUE(StorableObjectBase::ReadObjectInfoFromFile(PathOfRow(row), &info, nullptr));
        return info;
    }
    // The type must be the one given to Add, since it picks the type name under which the file was
    // written.
    TavuProtocolMessage::Program MessageOf(const std::string& path, int type) const
    {
        TavuProtocolMessage::Program program;
        EXPECT_TRUE(StorableObjectBase::ReadFromFileStatic(path, program, TypeName(type), 2, nullptr));
        return program;
    }

    QuorvaneTest::TempFolder folder;
    std::unique_ptr<SoundLibrary> library;
    EditPools pools;
    EditNotices notices;
    int counter = 0;
};

// The end is not part of the range: EditRange(1, 3) holds rows 1 and 2. The range may span ids
// that no row has.
SoundLibraryBase::RowSet EditRange(long long first, long long end)
{
    SoundLibraryBase::RowSet rows;
    rows.AddRange({first, end});
    return rows;
}

} // namespace

TEST_F(EditFixture, DeleteSoundRemovesRowsAndFilesAndPassesOverMissingFiles)
{
    const int64_t a = Add(SDB::DATA_TYPE_PROGRAM, "A");
    const int64_t b = Add(SDB::DATA_TYPE_PROGRAM, "B");
    const int64_t c = Add(SDB::DATA_TYPE_PROGRAM, "C");
    // Both paths are taken now because the deletion removes the rows that lead to them.
    const std::string pathA = PathOfRow(a);
    const std::string pathB = PathOfRow(b);
    // The first row to be deleted has no file any more, so the call must get past that to remove
    // B's file.
    fs::remove(pathA);
    notices.probe = "SELECT COUNT(*) FROM SoundDatabase";
    library->DeleteSound(QuorvaneTest::Rows({a, b}));
    EXPECT_EQ(Sql("SELECT Name FROM SoundDatabase"), "C");
    EXPECT_FALSE(fs::exists(pathB));
    EXPECT_TRUE(fs::exists(PathOfRow(c)));
    EXPECT_EQ(notices.log, std::vector<std::string>{"removed 1 3"});
    // After the commit: another connection already misses the rows.
    EXPECT_EQ(notices.seen, std::vector<std::string>{"1"});
}

TEST_F(EditFixture, TagsAreAddedOnceAndRemovedEverywhereBeforeTheCommit)
{
    // "Bright" is there twice on purpose: adding must leave the pair as it is, and removing must
    // take both.
    const int64_t a = Add(SDB::DATA_TYPE_PROGRAM, "A", {"Bright", "Dark", "Bright"});
    const int64_t b = Add(SDB::DATA_TYPE_SAMPLE, "B");
    notices.probe = "SELECT Tag FROM SoundDatabase ORDER BY ID";
    // A ";" is dropped as the table drops it, so "Bri;ght" is "Bright"; NUL is refused.
    library->AddTag(EditRange(a, b + 5), {"Bri;ght", "Soft", std::string("Bad\0tag", 7), "Soft"});
    // Row 1 already has Bright, so it gains Soft at its end. Row 2 gains Bright and Soft once
    // each, though Soft was given twice. Nothing of the tag with the NUL arrives.
    EXPECT_EQ(Sql("SELECT Tag FROM SoundDatabase ORDER BY ID"), "Bright;Dark;Bright;Soft;\nBright;Soft;");
    EXPECT_EQ(InfoOf(b).tag_size(), 2);
    EXPECT_EQ(InfoOf(a).tag(3), "Soft");
    library->RemoveTag(QuorvaneTest::Rows({a, b}), {"Bright"});
    EXPECT_EQ(Sql("SELECT Tag FROM SoundDatabase ORDER BY ID"), "Dark;Soft;\nSoft;");
    const auto info = InfoOf(a);
    ASSERT_EQ(info.tag_size(), 2);
    EXPECT_EQ(info.tag(0), "Dark");
    // The whole given set is told, before another connection sees the change.
    EXPECT_EQ(notices.log, (std::vector<std::string>{"changed 1 7", "changed 1 3"}));
    // The first entry is the table before AddTag; row 2 had no tag, and its empty line was trimmed
    // away. The second is the table after AddTag and before RemoveTag.
    EXPECT_EQ(notices.seen,
              (std::vector<std::string>{"Bright;Dark;Bright;", "Bright;Dark;Bright;Soft;\nBright;Soft;"}));
}

TEST_F(EditFixture, MetadataReachesRowInformationAndTheStoredName)
{
    const int64_t program = Add(SDB::DATA_TYPE_PROGRAM, "Old");
    const int64_t sample = Add(SDB::DATA_TYPE_SAMPLE, "Old");
    SoundLibraryBase::Record example;
    example.mutable_info()->set_name("New");
    example.mutable_info()->set_rating(4);
    library->UpdateMetadata(QuorvaneTest::Rows({program, sample}), {SDB::COLUMN_NAME}, example);
    // The example also carries a rating of 4, but only the columns in the set are written, so
    // Rating stays 0.
    EXPECT_EQ(Sql("SELECT Name, Rating FROM SoundDatabase ORDER BY ID"), "New|0\nNew|0");
    EXPECT_EQ(InfoOf(program).name(), "New");
    EXPECT_EQ(InfoOf(program).original_file_path(), "/kept/only/in/the/file");
    EXPECT_EQ(MessageOf(PathOfRow(program), SDB::DATA_TYPE_PROGRAM).name(), "New");
    EXPECT_EQ(InfoOf(sample).name(), "New");
    // For a sample the row and the object info take the new name while the stored message keeps
    // its own; for the program above the message changes too.
    EXPECT_EQ(MessageOf(PathOfRow(sample), SDB::DATA_TYPE_SAMPLE).name(), "Old");
    // Only the program is refreshed in the pools: data type 4, row 1.
    EXPECT_EQ(pools.refreshed, (std::vector<std::string>{"4:1"}));

    // Uses the form that takes a single row id. The extra column number 99 must not keep the
    // rating from being written.
    library->UpdateMetadata(program, {SDB::COLUMN_RATING, 99}, example);
    EXPECT_EQ(Sql("SELECT Rating FROM SoundDatabase WHERE ID=1"), "4");
    EXPECT_EQ(InfoOf(program).rating(), 4u);
    EXPECT_EQ(MessageOf(PathOfRow(program), SDB::DATA_TYPE_PROGRAM).name(), "New");
    EXPECT_EQ(notices.log, (std::vector<std::string>{"changed 1 3", "changed 1 2"}));
}

TEST_F(EditFixture, ExampleRecordKeepsColumnsWhereAllRowsAgree)
{
    const int64_t a = Add(SDB::DATA_TYPE_PROGRAM, "A", {}, "Kim");
    Add(SDB::DATA_TYPE_PROGRAM, "B", {}, "Kim");
    const int64_t c = Add(SDB::DATA_TYPE_PROGRAM, "C", {}, "Lee");
    SoundLibraryBase::Record record;
    // The set goes in as the columns to look at and comes out as those on which the rows agree; 26
    // and -1 must drop out as well.
    std::set<int> columns{SDB::COLUMN_AUTHOR, SDB::COLUMN_DATA_TYPE, SDB::COLUMN_NAME, 26, -1};
    library->GetExampleRecord(EditRange(a, c + 1), columns, record);
    // The authors are Kim, Kim and Lee and the names all differ, so the data type alone is left.
    EXPECT_EQ(columns, (std::set<int>{SDB::COLUMN_DATA_TYPE}));
    // The record is filled from the first row, even in a column that was dropped.
    EXPECT_EQ(record.info().name(), "A");

    columns = {SDB::COLUMN_AUTHOR};
    // The end c is not included, so only the two rows by Kim are compared and the author stays.
    library->GetExampleRecord(EditRange(a, c), columns, record);
    EXPECT_EQ(columns, (std::set<int>{SDB::COLUMN_AUTHOR}));
    // A huge client range is counted through BETWEEN, not id by id.
    columns = {SDB::COLUMN_AUTHOR, SDB::COLUMN_DATA_TYPE};
    library->GetExampleRecord(EditRange(a, 1LL << 62), columns, record);
    EXPECT_EQ(columns, (std::set<int>{SDB::COLUMN_DATA_TYPE}));
    // The smallest row must exist.
    columns = {SDB::COLUMN_AUTHOR};
    library->GetExampleRecord(EditRange(0, 1LL << 62), columns, record);
    EXPECT_TRUE(columns.empty());
}

TEST_F(EditFixture, HugeRangesTouchOnlyExistingRows)
{
    const int64_t a = Add(SDB::DATA_TYPE_PROGRAM, "A");
    // Going through this range id by id would practically never end, so the calls below have to
    // look up the rows that exist.
    const SoundLibraryBase::RowSet all = EditRange(0, 1LL << 62);
    library->AddTag(all, {"Wide"});
    SoundLibraryBase::Record example;
    example.mutable_info()->set_rating(3);
    library->UpdateMetadata(all, {SDB::COLUMN_RATING}, example);
    library->RemoveTag(all, {"Nothing"});
    EXPECT_EQ(Sql("SELECT Tag, Rating FROM SoundDatabase"), "Wide;|3");
    EXPECT_EQ(InfoOf(a).rating(), 3u);
    library->DeleteSound(all);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SoundDatabase"), "0");
}

TEST_F(EditFixture, DuplicatesTakeTheNextFreeNumber)
{
    Add(SDB::DATA_TYPE_PROGRAM, "Piano_2");
    Add(SDB::DATA_TYPE_PROGRAM, "Piano_3");
    Add(SDB::DATA_TYPE_PROGRAM, "Piano_13");
    Add(SDB::DATA_TYPE_PROGRAM, "Wo$rd_2");
    Add(SDB::DATA_TYPE_PROGRAM, "Wo$$rd_5");
    // A number at the end is taken off and the search goes up from the next one. "Piano" finds 2
    // and 3 taken and gets 4, although 13 exists; "Piano_12" finds 13 taken and gets 14. A name
    // that is all number stays whole and counts on: "2024" gives "2024_2025". "Wo$$rd_5" is
    // another name, so it does not count for "Wo$rd".
    const std::pair<const char*, const char*> cases[] = {
        {"Piano", "Piano_4"},  {"Piano_3", "Piano_4"}, {"Piano_12", "Piano_14"}, {"Strings", "Strings_2"},
        {"Piano_", "Piano_4"}, {"2024", "2024_2025"},  {"Wo$rd", "Wo$rd_3"},     {"a_b", "a_b_2"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(library->MakeFreeNumberedName(name), expected) << name;
}

TEST_F(EditFixture, DuplicateCopiesFileAndRowAndReportsFailures)
{
    const int64_t piano = Add(SDB::DATA_TYPE_PROGRAM, "Piano", {"Warm"});
    Add(SDB::DATA_TYPE_PROGRAM, "Piano_2");
    const int64_t lost = Add(SDB::DATA_TYPE_PROGRAM, "Lost");
    fs::remove(PathOfRow(lost));
    notices.probe = "SELECT COUNT(*) FROM SoundDatabase";
    SoundLibraryBase::DuplicateResult result;
    // result_ids gets one entry for each id asked for, in the same order, with 0 where no copy was
    // made. Id 0 is passed over silently, while 7 (no such row) and 3 (its file is gone) are
    // reported as failed.
    library->DuplicateSound({0, piano, 7, lost}, {true}, result);
    ASSERT_EQ(result.result_ids.size(), 4u);
    const long long copy = result.result_ids[1];
    EXPECT_EQ(result.result_ids, (std::vector<long long>{0, copy, 0, 0}));
    EXPECT_EQ(copy, 4);
    EXPECT_EQ(result.failed_ids, (std::vector<long long>{7, lost}));
    EXPECT_EQ(notices.log, std::vector<std::string>{"added 4 5"});
    // Told before the commit.
    EXPECT_EQ(notices.seen, std::vector<std::string>{"3"});
    // The source is "Piano" and "Piano_2" is taken, so the copy becomes "Piano_3" with the
    // source's tags.
    EXPECT_EQ(Sql("SELECT Name, Tag FROM SoundDatabase WHERE ID=4"), "Piano_3|Warm;");

    const auto source = InfoOf(piano);
    const auto info = InfoOf(copy);
    EXPECT_EQ(info.name(), "Piano_3");
    EXPECT_NE(info.uuid(), source.uuid());
    Poco::UUID copyUuid;
    ASSERT_TRUE(UuidUtil::CopyFromBytes(info.uuid(), copyUuid));
    // The file's place follows from the row's UUID, so the UUID inside the copied file has to be
    // the same one.
    EXPECT_EQ(library->GetSoundDatabase()->GetUUID(copy), copyUuid);
    // The stored message is the source's, name included.
    const auto copied = MessageOf(PathOfRow(copy), SDB::DATA_TYPE_PROGRAM);
    EXPECT_EQ(copied.SerializeAsString(),
              MessageOf(PathOfRow(piano), SDB::DATA_TYPE_PROGRAM).SerializeAsString());
    EXPECT_EQ(copied.name(), "Piano");
    EXPECT_FALSE(fs::exists(PathOfRow(copy) + ".tmp"));
}

TEST_F(EditFixture, ProgramsInPerformancesAreUpdatedWithTheCurrentPerformanceOutOfUse)
{
    const int64_t a = Add(SDB::DATA_TYPE_PERFORMANCE, "Stage");
    const int64_t b = Add(SDB::DATA_TYPE_PERFORMANCE, "Club");
    const int64_t c = Add(SDB::DATA_TYPE_PERFORMANCE, "Hall");
    pools.notPooled = b;
    SoundLibraryBase::UpdateProgramInPerformanceOption option;
    option.make_backup = true;
    SoundLibraryBase::UpdateProgramInPerformanceResult result;
    // Only the rows that exist are visited, in increasing order.
    EXPECT_TRUE(library->UpdateProgramInPerformance(EditRange(a, c + 1000), option, result));
    // The current performance is put out of use before the first edit and comes back after the
    // last one, with the row that the deselect call returned.
    EXPECT_EQ(pools.calls, (std::vector<std::string>{"deselect", "edit 1 backup", "edit 2 backup",
                                                     "edit 3 backup", "select 42"}));
    ASSERT_EQ(result.records.size(), 2u) << "a row without a pooled performance is skipped";
    EXPECT_EQ(result.records[0].performance_row_id, a);
    EXPECT_EQ(result.records[0].backup_row_id, a + 100);
    EXPECT_EQ(result.records[1].performance_row_id, c);
    EXPECT_EQ(result.records[1].new_program_names, std::vector<std::string>{"New"});
    // The notice tells the whole range that was given, 1 up to 1003, and not only the rows that
    // were changed.
    EXPECT_EQ(notices.log, (std::vector<std::string>{"changed 1 1003"}));

    // A failing edit still gives the selection back.
    pools.calls.clear();
    pools.throwAt = a;
    result.records.clear();
    // The empty option asks for no backup, so the call is logged as "edit 1" without the word.
    EXPECT_THROW(library->UpdateProgramInPerformance(QuorvaneTest::Rows({a}), {}, result),
                 std::runtime_error);
    EXPECT_EQ(pools.calls, (std::vector<std::string>{"deselect", "edit 1", "select 42"}));

    library->SetPools(nullptr);
    EXPECT_FALSE(library->UpdateProgramInPerformance(QuorvaneTest::Rows({a}), {}, result))
        << "nothing can be edited without pools";
}
