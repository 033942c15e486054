/*
 * Checks how SoundDatabase lays out, fills, queries, updates and upgrades its SQLite table. Each
 * test gets its own temporary folder, opens the table through the fixture, and compares what the
 * class returns with what a shell run on the same file reports. That second route lets a test
 * plant cells, indices or whole layouts the class did not write. Rows in a new table get ids from
 * 1 upward, so expected ids follow the order of the writes. Several tests build on the same full
 * record or the same layout string, so a change to either moves many expectations.
 */
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"
#include "DatabaseTestSupport.h"
#include "Util/Utf8Text.h"

#include <Poco/Data/DataException.h>
#include <gtest/gtest.h>

#include <iterator>
#include <regex>

using Quorvane::SoundDatabase;
using Quorvane::SparseSet;
using Quorvane::SQLiteDatabase;
using Quorvane::SQLiteUtil;
using QuorvaneTest::RunSqliteShell;
using QuorvaneTest::SequenceUuid;
using QuorvaneTest::TempFolder;
using Record = TavuProtocolMessage::SoundDatabase::Record;
using QuorvaneTest::Rows;
using QuorvaneTest::ToUuid;
namespace SDB = TavuProtocolMessage::SoundDatabase;

namespace
{
// Compared character for character with the schema SQLite stores, so spacing and column order
// matter. The upgrade and mismatch tests also cut or patch this text by searching for pieces such
// as ",IsInProgramBank" and "UUID VARCHAR"; a new column or type here has to keep those searches
// working.
const char kCreateStatement[] =
    "CREATE TABLE SoundDatabase(ID INTEGER PRIMARY KEY AUTOINCREMENT,UUID VARCHAR,DataType INTEGER,Name "
    "VARCHAR,FilePath VARCHAR,ReferenceUUID VARCHAR,Genre VARCHAR,InstrumentMainCategory "
    "VARCHAR,InstrumentSubCategory VARCHAR,Author VARCHAR,SongTitle VARCHAR,SongArtist "
    "VARCHAR,CreatedDateTime "
    "INTEGER,LastModifiedDateTime INTEGER,LastAccessedDateTime INTEGER,TotalPlayTime INTEGER,Tag "
    "VARCHAR,Rating "
    "INTEGER,Collection VARCHAR,IndexInCollection INTEGER,PCMMemorySize INTEGER,SystemMemorySize "
    "INTEGER,Color "
    "INTEGER,Note VARCHAR,IsInProgramBank INTEGER,BankAndProgram INTEGER)";

// The id is left unset, so writing the record inserts a new row instead of addressing an existing
// one. Callers mostly step the seed by 16 to keep the UUIDs of their rows distinct.
Record MakeRecord(const std::string& name, int uuidSeed, SDB::DataType type = SDB::DATA_TYPE_PROGRAM)
{
    Record record;
    record.set_data_type(type);
    record.mutable_info()->set_name(name);
    record.mutable_info()->set_uuid(SequenceUuid(uuidSeed));
    return record;
}

// Sets a value for every column except ID, so a field lost on the way to or from a cell shows up
// when whole records are compared. A column added to the table needs a value here too, or the
// round trip no longer covers it.
Record FullRecord()
{
    Record record;
    record.set_data_type(SDB::DATA_TYPE_PERFORMANCE);
    auto* info = record.mutable_info();
    info->set_uuid(SequenceUuid(0));
    // Quotes, a semicolon and a comment mark would break any statement that pasted the name into
    // its SQL text.
    info->set_name("It's a \"Name\"; DROP TABLE SoundDatabase; --");
    info->set_original_file_path("/usb/Sounds/a.perf");
    *info->add_reference_uuid() = SequenceUuid(16);
    *info->add_reference_uuid() = SequenceUuid(32);
    info->add_genre("Jazz");
    info->add_genre("70's Fusion");
    info->add_instrument_main_category("Keys");
    info->add_instrument_sub_category("Clav");
    info->set_author("O'Brien");
    info->add_song_title("Title");
    info->add_song_artist("Artist");
    // Needs 36 bits, so a time squeezed through a 32-bit integer would come back changed.
    info->set_created_unix_time(0xFFFFFFFF0ULL);
    info->set_last_modified_unix_time(1700000000);
    info->set_last_accessed_unix_time(1700000001);
    // The largest unsigned 32-bit value; the layout test expects it in the cell as 4294967295, not
    // as -1.
    info->set_total_play_second(0xFFFFFFFFu);
    info->add_tag("Bright");
    info->add_tag("Dark");
    info->set_rating(5);
    info->set_collection_name("Factory");
    info->set_index_in_collection(7);
    info->set_pcm_memory_size(0x80000000u);
    info->set_system_memory_size(1234);
    // The top bit is set. This column stores the value unsigned, as 4278227455, unlike the bank
    // and program number below.
    info->set_color_ahsv(0xFF0091FF);
    info->set_note("line1\nline2");
    info->set_is_in_program_bank(true);
    // Also has the top bit set, but its cell holds the signed reading: 0xFE020304 minus 2^32 is
    // -33422588. Reading back has to undo this to give the same unsigned number.
    info->set_bank_and_program(0xFE020304u);
    return record;
}

// Turns each notice into one line of text, so a test can compare kinds, ids and order of all
// notices with a single vector comparison.
class RecordingListener : public SQLiteDatabase::Listener
{
  public:
    void DatabaseRecordsAdded(SQLiteDatabase*, const SQLiteDatabase::RowSet& rows) override
    {
        Log("added", rows);
    }
    void DatabaseRecordsChanged(SQLiteDatabase*, const SQLiteDatabase::RowSet& rows) override
    {
        Log("changed", rows);
    }
    void DatabaseRecordsRemoved(SQLiteDatabase*, const SQLiteDatabase::RowSet& rows) override
    {
        Log("removed", rows);
    }
    std::vector<std::string> events;

  private:
    // Ids are appended in the order the row set yields them: rows 1 and 3 give "removed 1 3". An
    // empty set leaves just the word, which makes a notice without rows visible as well.
    void Log(const std::string& what, const SQLiteDatabase::RowSet& rows)
    {
        std::string text = what;
        for (long long i = 0; i < rows.Size(); ++i)
            text += " " + std::to_string(rows[i]);
        events.push_back(text);
    }
};

// Gives each test a private database path. Tables are locals of the test bodies, so they are
// closed before the fixture and its folder go away.
class SoundDatabaseTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Only the folder is made here, not the file, so a test can either let Open create the
        // database or first lay down a file of its own through Shell.
        Poco::File(folder.File("Database")).createDirectories();
        file = folder.File("Database/quorvane.db");
    }
    // Returns an open table that the caller owns; resetting the pointer closes it. Passing true
    // for recreate discards the rows already in the file.
    std::unique_ptr<SoundDatabase> Open(bool recreate = false)
    {
        auto table = std::make_unique<SoundDatabase>("SoundDatabase");
        table->OpenTable(Poco::Path(file), recreate, true);
        return table;
    }
    // Works whether or not a table is open, and also before the first Open. Output puts "|"
    // between columns and a newline after each row, which is why expected strings end in "\n".
    std::string Shell(const std::string& command) { return RunSqliteShell(file, command); }

    TempFolder folder;
    std::string file;
};
} // namespace

TEST_F(SoundDatabaseTest, FreshFileHasTheLayoutTheShellReports)
{
    auto table = Open();
    table->WriteRecord(FullRecord());
    table.reset();

    const std::string schema = Shell(".schema SoundDatabase");
    EXPECT_NE(schema.find(std::string(kCreateStatement) + ";"), std::string::npos) << schema;
    // Runs parallel to baseNames below: entry i of both describes the same index, so they must be
    // extended together, along with the loop bound and the expected counts of 7 in this and other
    // tests.
    const std::string indexStatements[] = {
        " ON SoundDatabase(UUID);",
        " ON SoundDatabase(Name COLLATE NOCASE);",
        " ON SoundDatabase(DataType);",
        " ON SoundDatabase(Collection, IndexInCollection);",
        " ON SoundDatabase(Rating);",
        " ON SoundDatabase(Color);",
        " ON SoundDatabase(IsInProgramBank, BankAndProgram);",
    };
    const char* baseNames[] = {"UUID",   "Name",  "DataType",      "BankAndIndex",
                               "Rating", "Color", "BankAndProgram"};
    for (int i = 0; i < 7; ++i)
    {
        // An index name is its base name, an underscore and 32 hex digits that differ between
        // files, hence a pattern instead of fixed text. The inner replace puts a backslash before
        // each parenthesis, so "(UUID)" becomes "\(UUID\)" and is matched literally rather than as
        // a group.
        const std::regex pattern(std::string("CREATE INDEX ") + baseNames[i] + "_[0-9a-f]{32}" +
                                 std::regex_replace(indexStatements[i], std::regex(R"([()])"), R"(\$&)"));
        EXPECT_TRUE(std::regex_search(schema, pattern)) << baseNames[i] << "\n" << schema;
    }
    // The primary key adds nothing to this count, because SQLite uses an INTEGER PRIMARY KEY as
    // the row id and builds no separate index for it.
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='SoundDatabase';"),
              "7\n");
    EXPECT_EQ(Shell("PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(Shell("PRAGMA integrity_check;"), "ok\n");
    // Pins the raw cell formats other readers of the file depend on: list columns end every entry
    // with ";", including the last, and UUIDs are stored as text.
    EXPECT_EQ(
        Shell("SELECT UUID, Tag, ReferenceUUID, Color, BankAndProgram, TotalPlayTime FROM SoundDatabase;"),
        "AAECAwQFBgcICQoLDA0ODw==|Bright;Dark;|EBESExQVFhcYGRobHB0eHw==;ICEiIyQlJicoKSorLC0uLw==;|"
        "4278227455|-33422588|4294967295\n");
}

TEST_F(SoundDatabaseTest, RecordRoundTripKeepsEveryField)
{
    auto table = Open();
    Record written = FullRecord();
    // The call also writes the new id into the record. Without that, the comparison of serialized
    // records below would fail on the id alone.
    const int64_t id = table->WriteRecordAndUpdateID(written);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(written.id(), 1);

    Record read;
    ASSERT_TRUE(table->ReadRecordWithKey(SDB::COLUMN_ID, id, read));
    EXPECT_EQ(read.SerializeAsString(), written.SerializeAsString()) << read.DebugString();

    Record byUuid;
    ASSERT_TRUE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(0)), byUuid));
    EXPECT_EQ(byUuid.info().name(), written.info().name());
    EXPECT_EQ(table->GetNumRecords(), 1);
}

// Covers cells that do not have the form the class itself writes. Such cells must give default
// values and not make the read fail.
TEST_F(SoundDatabaseTest, CellConversionsOnReadingBack)
{
    auto table = Open();
    Record empty;
    empty.mutable_info()->set_name("no uuid");
    table->WriteRecord(empty);
    table->WriteRecord(MakeRecord("b", 0));
    table->WriteRecord(MakeRecord("c", 16));
    // Cells as another writer may leave them.
    Shell("UPDATE SoundDatabase SET UUID='abc', DataType=9 WHERE ID=2;"
          "UPDATE SoundDatabase SET DataType=-1, Tag=NULL, Name=NULL, IsInProgramBank=NULL WHERE ID=3;"
          "UPDATE SoundDatabase SET Tag='Bright;Dark' WHERE ID=1;");
    // The record written without a UUID left an empty cell. It reads back below as sixteen zero
    // bytes, whereas the text 'abc', which is no UUID, reads back as an empty string.
    EXPECT_EQ(Shell("SELECT UUID FROM SoundDatabase WHERE ID=1;"), "\n");

    std::vector<Record> records;
    ASSERT_TRUE(table->ReadRecords(Rows({1, 2, 3}), records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].info().uuid(), std::string(16, '\0'));
    // A list entry counts only once its ";" has been seen, so 'Bright;Dark' gives "Bright" and the
    // unterminated "Dark" is dropped.
    EXPECT_EQ(records[0].info().tag_size(), 1);
    EXPECT_EQ(records[0].info().tag(0), "Bright");
    EXPECT_EQ(records[1].info().uuid(), "");
    EXPECT_EQ(records[1].data_type(), SDB::DATA_TYPE_UNKNOWN);
    EXPECT_EQ(records[2].data_type(), SDB::DATA_TYPE_UNKNOWN);
    EXPECT_EQ(records[2].info().tag_size(), 0);
    EXPECT_EQ(records[2].info().name(), "");
    EXPECT_FALSE(records[2].info().is_in_program_bank());

    // An empty row set makes the call return false, yet the vector is still cleared: it held three
    // records before this line.
    EXPECT_FALSE(table->ReadRecords(Rows({}), records));
    EXPECT_TRUE(records.empty());
}

// Records read straight from SQLite equal those the data library's extractor
// builds, whatever the cells hold, and a vector that held other records
// before is fully overwritten.
TEST_F(SoundDatabaseTest, DirectReadsAgreeWithTheDataLibrary)
{
    auto table = Open();
    table->WriteRecord(FullRecord());
    Record empty;
    empty.mutable_info()->set_name("no uuid");
    table->WriteRecord(empty);
    table->WriteRecord(MakeRecord("b", 0));
    table->WriteRecord(MakeRecord("c", 16));
    // Puts text into a number column, negative and oversized values into numeric fields, and NULLs
    // into several types, so both readers must agree on the conversions and not only on
    // well-formed rows.
    Shell("UPDATE SoundDatabase SET UUID='abc', DataType=9, Rating='x7', Color=-5 WHERE ID=2;"
          "UPDATE SoundDatabase SET DataType=NULL, Tag=NULL, Name=NULL, IsInProgramBank=2, "
          "BankAndProgram=4294967295, TotalPlayTime=-1 WHERE ID=3;"
          "UPDATE SoundDatabase SET Tag='Bright;Dark', Note=NULL, ReferenceUUID='' WHERE ID=4;");
    // The order is fixed because the two results are compared position by position.
    const std::string sql = "SELECT * FROM SoundDatabase ORDER BY ID";
    std::vector<Record> viaLibrary;
    table->GetSession()->ExecuteInto(sql, Quorvane::SQLiteSession::Bindings(), viaLibrary);
    ASSERT_EQ(viaLibrary.size(), 4u);

    // Six filled records for four result rows: the read has to shrink the vector and clear old
    // list entries, otherwise leftover tags of the full record would stay in front of the new
    // ones.
    std::vector<Record> direct(6, FullRecord());
    table->GetSession()->ExecuteInto(sql, direct);
    ASSERT_EQ(direct.size(), viaLibrary.size());
    for (std::size_t i = 0; i < direct.size(); ++i)
        EXPECT_EQ(direct[i].SerializeAsString(), viaLibrary[i].SerializeAsString())
            << i << "\n"
            << direct[i].DebugString() << "\n"
            << viaLibrary[i].DebugString();

    // The look-ups that keep their statements agree too, and keep working
    // after the table was changed under them.
    Record byUuid;
    ASSERT_TRUE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(0)), byUuid));
    EXPECT_EQ(byUuid.SerializeAsString(), viaLibrary[0].SerializeAsString());
    // The change comes from outside the table's own connection, so the second look-up passes only
    // if it runs its query again and does not return an earlier result.
    Shell("UPDATE SoundDatabase SET Name='renamed' WHERE ID=1;");
    ASSERT_TRUE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(0)), byUuid));
    EXPECT_EQ(byUuid.info().name(), "renamed");
    table->GetSession()->OptimizeDatabaseSize();
    EXPECT_FALSE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(99)), byUuid));
    EXPECT_EQ(byUuid.info().name(), "renamed") << "a miss leaves the record alone";
    EXPECT_THROW(table->GetSession()->ExecuteInto("SELECT * FROM NoSuchTable", direct), Poco::Exception);
}

// Text and list cells read as the valid text of the cell, split at each
// separator, whatever bytes another writer left: short and long ASCII,
// multi-byte characters, bytes that are no UTF-8 at every place of a word,
// and a NUL. The direct read goes over records whose fields held more.
TEST_F(SoundDatabaseTest, TextAndListCellsReadAsTheValidTextOfTheCell)
{
    // Lengths of 7, 8, 9, 16 and 17 bytes sit on both sides of 8-byte steps, and the bad bytes
    // stand first, last and just past such a step. "\xFF" is a literal of its own because the hex
    // escape would otherwise swallow the letters b to f after it. The last entry passes its
    // length, since a plain C string would end at the NUL.
    const std::string cells[] = {
        "",
        "A",
        "Sound 7",
        "Sound 12",
        "Sound 123",
        "Sixteen letters.",
        "Seventeen letters",
        std::string(300, 'x') + ";" + std::string(40, 'y'),
        "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9",
        "\xFF"
        "bcdefgh",
        "abcdefg\xFF",
        "abcdefgh\xFF",
        "abcdefghijklmno\x80",
        "ends in a cut \xE2\x82",
        "overlong \xC0\xAF and surrogate \xED\xA0\x80",
        "A\xFF;B\xC3;;\xC3\xA9",
        std::string("nul\0inside", 10),
    };
    auto table = Open();
    for (std::size_t i = 0; i < std::size(cells); ++i)
        table->WriteRecord(MakeRecord("row", static_cast<int>(i)));
    // All updates are gathered into one script, so the shell runs once and not once per cell.
    std::string sql;
    for (std::size_t i = 0; i < std::size(cells); ++i)
    {
        // The bytes travel as hex digits, 0xC3 becoming "C3", because raw NULs, quotes or broken
        // UTF-8 might not survive in the command text. The CAST then stores exactly these bytes as
        // text.
        std::string hex;
        for (unsigned char c : cells[i])
        {
            static const char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        const std::string cell = "CAST(X'" + hex + "' AS TEXT)";
        // Genre gets the bare cell and Tag the cell plus ";". With "A", Genre therefore yields no
        // entry and Tag yields one. Ids start at 1, hence i + 1.
        sql += "UPDATE SoundDatabase SET Name=" + cell + ", Note=" + cell + ", Genre=" + cell +
               ", Tag=" + cell + "||';' WHERE ID=" + std::to_string(i + 1) + ";";
    }
    Shell(sql);

    const std::string select = "SELECT * FROM SoundDatabase ORDER BY ID";
    std::vector<Record> viaLibrary;
    table->GetSession()->ExecuteInto(select, Quorvane::SQLiteSession::Bindings(), viaLibrary);
    // Every old field is longer than most of the new values, and there are ten tags, so a read
    // that reuses storage must cut both strings and lists back.
    Record kept = FullRecord();
    kept.mutable_info()->set_name(std::string(500, 'n'));
    for (int k = 0; k < 8; ++k)
        kept.mutable_info()->add_tag(std::string(30, 't'));
    std::vector<Record> direct(std::size(cells), kept);
    table->GetSession()->ExecuteInto(select, direct);
    ASSERT_EQ(direct.size(), std::size(cells));
    ASSERT_EQ(viaLibrary.size(), std::size(cells));
    for (std::size_t i = 0; i < std::size(cells); ++i)
    {
        const std::string valid = Quorvane::Utf8Text::MakeValid(cells[i]);
        std::vector<std::string> pieces;
        SQLiteUtil::FieldStringToDataArray(valid, pieces);
        std::vector<std::string> tags;
        // The separator is added after the text was made valid. For the cell that ends in a cut
        // character, the read must therefore repair the broken bytes without taking the ";" behind
        // them as part of the character.
        SQLiteUtil::FieldStringToDataArray(valid + ";", tags);
        // The data library's reads stop at a NUL; the direct ones keep it.
        const bool withNul = cells[i].find('\0') != std::string::npos;
        for (const Record* record : {&direct[i], &viaLibrary[i]})
        {
            if (withNul && record == &viaLibrary[i])
                continue;
            const auto& info = record->info();
            EXPECT_EQ(info.name(), valid) << i;
            EXPECT_EQ(info.note(), valid) << i;
            EXPECT_EQ(std::vector<std::string>(info.genre().begin(), info.genre().end()), pieces) << i;
            EXPECT_EQ(std::vector<std::string>(info.tag().begin(), info.tag().end()), tags) << i;
            // These columns were never set for the rows, so the author and song title of the
            // prefilled records must be gone.
            EXPECT_EQ(info.author(), "") << i;
            EXPECT_EQ(info.song_title_size(), 0) << i;
        }
        if (!withNul)
            EXPECT_EQ(direct[i].SerializeAsString(), viaLibrary[i].SerializeAsString()) << i;
    }
}

TEST_F(SoundDatabaseTest, WritingIdsAndListenerNotices)
{
    auto table = Open();
    RecordingListener listener;
    table->AddListener(&listener);

    Record a = MakeRecord("a", 0);
    Record b = MakeRecord("b", 16);
    EXPECT_EQ(table->WriteRecordAndUpdateID(a), 1);
    EXPECT_EQ(table->WriteRecordAndUpdateID(b), 2);
    EXPECT_EQ(table->GetMaxRowId(), 2);
    table->DeleteRecord(2);
    // Ids of deleted rows are not handed out again.
    Record c = MakeRecord("c", 32);
    // Row 2 was the highest and is deleted, yet the next id is 3. AUTOINCREMENT gives this
    // guarantee; a plain INTEGER PRIMARY KEY would reuse 2.
    EXPECT_EQ(table->WriteRecordAndUpdateID(c), 3);

    Record replacement = MakeRecord("seventeen", 48);
    replacement.set_id(17);
    // No row 17 exists yet, but a record that carries an id is stored under that id and reported
    // as "changed", not "added". Listeners cannot take "changed" to mean the row was there before.
    EXPECT_EQ(table->WriteRecordAndUpdateID(replacement), 17);
    replacement.mutable_info()->set_name("seventeen again");
    table->WriteRecord(replacement);
    std::string name;
    table->GetSingleFieldWithKey(SDB::COLUMN_ID, int64_t{17}, SDB::COLUMN_NAME, name);
    EXPECT_EQ(name, "seventeen again");
    // Rows 1, 3 and 17 remain; the second write to 17 replaced the row and added none.
    EXPECT_EQ(table->GetNumRecords(), 3);

    // Deleting nothing still sends a notice, the bare "removed" in the expected list.
    table->DeleteRecords(Rows({}));
    table->DeleteRecords(Rows({1, 3}));
    EXPECT_EQ(table->GetNumRecords(), 1);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"added 1", "added 2", "removed 2", "added 3", "changed 17",
                                        "changed 17", "removed", "removed 1 3"}));

    // A reopened table knows the highest id handed out.
    table->RemoveListener(&listener);
    table.reset();
    EXPECT_EQ(Open()->GetMaxRowId(), 17);
}

TEST_F(SoundDatabaseTest, OlderLayoutIsUpgradedInPlace)
{
    // The layout before the last two columns existed, written by another program.
    std::string create = kCreateStatement;
    // Cuts the statement before the second-last column and closes the parenthesis again, which
    // leaves a valid 24-column table.
    create = create.substr(0, create.find(",IsInProgramBank")) + ")";
    Shell(create +
          ";INSERT INTO SoundDatabase(Name, Rating, UUID) VALUES('old', 4, 'AAECAwQFBgcICQoLDA0ODw==');"
          "INSERT INTO SoundDatabase(Name) VALUES('older');");

    auto table = Open();
    EXPECT_EQ(table->GetNumRecords(), 2);
    Record old;
    ASSERT_TRUE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(0)), old));
    EXPECT_EQ(old.info().name(), "old");
    EXPECT_EQ(old.info().rating(), 4u);
    // Rows that existed before the upgrade hold NULL in the added columns, and NULL reads as false
    // and 0.
    EXPECT_FALSE(old.info().is_in_program_bank());
    EXPECT_EQ(old.info().bank_and_program(), 0u);
    const std::string schema = Shell(".schema SoundDatabase");
    // The blank after each comma tells the two ways apart: SQLite appends added columns with ", ",
    // while a table created anew would show the compact text of kCreateStatement.
    EXPECT_NE(schema.find(", IsInProgramBank INTEGER, BankAndProgram INTEGER)"), std::string::npos) << schema;
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index';"), "7\n");
    table.reset();

    // The next open takes the table as it is.
    table = Open();
    EXPECT_EQ(table->GetNumRecords(), 2);
    // The schema text includes the index names, so equality also shows that no index was dropped
    // and built again.
    EXPECT_EQ(Shell(".schema SoundDatabase"), schema);
    EXPECT_EQ(Shell("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(SoundDatabaseTest, MismatchingLayoutIsRecreated)
{
    std::string create = kCreateStatement;
    // Finds the first match, the UUID column itself; "ReferenceUUID VARCHAR" comes later in the
    // text. Both strings are 12 characters long.
    create.replace(create.find("UUID VARCHAR"), 12, "UUID INTEGER");
    Shell(create + ";INSERT INTO SoundDatabase(Name) VALUES('lost');");
    auto table = Open();
    // A column of another type is not converted: the table is replaced and its rows are lost, in
    // contrast to the upgrade that only adds missing columns.
    EXPECT_EQ(table->GetNumRecords(), 0);
    EXPECT_NE(Shell(".schema SoundDatabase").find(kCreateStatement), std::string::npos);

    // The stored "ID INTEGER" is a prefix of the described definition.
    table.reset();
    // The -wal and -shm files belong to the old database and must go with it, or SQLite could meet
    // them again beside the new file.
    for (const std::string& name : {file, file + "-wal", file + "-shm"})
        if (Poco::File(name).exists())
            Poco::File(name).remove();
    std::string plainId = kCreateStatement;
    plainId.replace(plainId.find(" PRIMARY KEY AUTOINCREMENT"), 26, "");
    Shell(plainId + ";INSERT INTO SoundDatabase(ID, Name) VALUES(5, 'kept');");
    table = Open();
    EXPECT_EQ(table->GetNumRecords(), 1);
    // Row 5 exists, yet the highest id is reported as 0, so this number is not taken from the
    // rows. Without AUTOINCREMENT SQLite keeps no sequence entry for the table.
    EXPECT_EQ(table->GetMaxRowId(), 0);

    // Recreating on request drops the rows.
    table = Open(true);
    EXPECT_EQ(table->GetNumRecords(), 0);
}

// Index names end in digits that differ each time, so a second open can recognise an existing
// index only by the part before "_". If it compared full names, the count would grow with every
// open.
TEST_F(SoundDatabaseTest, IndicesAreCreatedOnceAndMatchedByBaseName)
{
    Open().reset();
    Open().reset();
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index';"), "7\n");

    // An index named without "_" is matched by its whole name.
    Shell("DROP INDEX " + Shell("SELECT name FROM sqlite_master WHERE name LIKE 'Rating%';").substr(0, 38) +
          ";CREATE INDEX Rating ON SoundDatabase(Rating);");
    auto table = Open();
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index';"), "7\n");
    table->DeleteAllIndices();
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index';"), "0\n");
    table->CreateDefaultIndices();
    EXPECT_EQ(Shell("SELECT count(*) FROM sqlite_master WHERE type='index';"), "7\n");
}

TEST_F(SoundDatabaseTest, UpdateRecordsChangesOnlyNamedColumnsWithBoundValues)
{
    auto table = Open();
    for (int i = 0; i < 5; ++i)
        table->WriteRecord(MakeRecord("r" + std::to_string(i), i * 16));
    RecordingListener listener;
    table->AddListener(&listener);

    std::map<int, Poco::Dynamic::Var> values{{SDB::COLUMN_NAME, std::string("It's")},
                                             {SDB::COLUMN_RATING, 3}};
    // The map is ordered by column number, so Name comes before Rating. The values have to be
    // bound in that same order to meet their placeholders.
    EXPECT_EQ(table->MakeAssignments(values), "Name=?,Rating=?");
    table->UpdateRecords(Rows({1, 2, 4}), values);
    EXPECT_EQ(Shell("SELECT ID, Name, Rating FROM SoundDatabase;"),
              "1|It's|3\n2|It's|3\n3|r2|0\n4|It's|3\n5|r4|0\n");

    Record source = MakeRecord("Bob'); DROP TABLE SoundDatabase;--", 99);
    source.mutable_info()->set_rating(9);
    // Only columns in the set are copied from the source: the rating of 9 and the UUID stay
    // behind. The number 99 names no column and is skipped without an error.
    table->UpdateRecords(Rows({5}), std::set<int>{SDB::COLUMN_NAME, 99}, source);
    EXPECT_EQ(Shell("SELECT Name, Rating, UUID FROM SoundDatabase WHERE ID=5;"),
              "Bob'); DROP TABLE SoundDatabase;--|0|QEFCQ0RFRkdISUpLTE1OTw==\n");

    values = {{SDB::COLUMN_IS_IN_PROGRAM_BANK, true}};
    table->UpdateRecords(Rows({3}), values);
    EXPECT_EQ(Shell("SELECT IsInProgramBank FROM SoundDatabase WHERE ID=3;"), "1\n");

    // An empty value is refused with an exception; it does not write NULL.
    values = {{SDB::COLUMN_NAME, Poco::Dynamic::Var()}};
    EXPECT_THROW(table->UpdateRecords(Rows({3}), values), Poco::Data::DataException);
    table->UpdateRecords(Rows({}), {{SDB::COLUMN_NAME, std::string("x")}});
    // The listener was added after the inserts, so the empty list shows that UpdateRecords sends
    // no notices, unlike writing or deleting records.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(SoundDatabaseTest, HostileTextStaysData)
{
    auto table = Open();
    Record record = MakeRecord(std::string("nul\0inside", 10), 0);
    record.mutable_info()->add_tag("Rock;Pop");
    record.mutable_info()->add_tag("'); DELETE FROM SoundDatabase; --");
    record.mutable_info()->set_collection_name("Bank 'A'");
    table->WriteRecord(record);
    table->WriteRecord(MakeRecord("other", 16));

    Record back;
    ASSERT_TRUE(table->ReadRecordWithUUID(ToUuid(SequenceUuid(0)), back));
    ASSERT_EQ(back.info().tag_size(), 2);
    // The separator cannot be stored inside an entry, so it is removed on writing. The tag stays
    // one entry but loses its ";", a change callers do not get told about.
    EXPECT_EQ(back.info().tag(0), "RockPop");
    EXPECT_EQ(back.info().tag(1), "') DELETE FROM SoundDatabase --");
    EXPECT_EQ(back.info().collection_name(), "Bank 'A'");
    EXPECT_EQ(table->GetNumRecords(), 2);

    SparseSet<long long> rows;
    table->GetIdsWithKey(rows, SDB::COLUMN_COLLECTION_NAME, std::string("Bank 'A'"));
    EXPECT_EQ(rows.Size(), 1);
    // Pasted into the query, this text would read Name='' OR '1'='1' and match every row. Bound as
    // a value, it matches none.
    table->GetIdsWithKey(rows, SDB::COLUMN_NAME, std::string("' OR '1'='1"));
    EXPECT_EQ(rows.Size(), 0);
    EXPECT_EQ(Shell("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(SoundDatabaseTest, KeyQueriesAndInvalidColumns)
{
    auto table = Open();
    const char* names[] = {"abcdef", "AbCxyz", "other", "a%c", "a_c"};
    for (int i = 0; i < 5; ++i)
    {
        // Rows 1 and 2 become samples, rows 3 to 5 programs, and ratings alternate 0, 1, 0, 1, 0.
        // The expected sets below follow from this.
        Record record = MakeRecord(names[i], i * 16, i < 2 ? SDB::DATA_TYPE_SAMPLE : SDB::DATA_TYPE_PROGRAM);
        record.mutable_info()->set_rating(i % 2);
        table->WriteRecord(record);
    }

    SparseSet<long long> rows;
    table->GetIdsLikeKeyPrefix(rows, SDB::COLUMN_NAME, "AbC");
    EXPECT_EQ(rows, Rows({1, 2}));
    // Wildcards in a prefix match only themselves.
    table->GetIdsLikeKeyPrefix(rows, SDB::COLUMN_NAME, "a%");
    EXPECT_EQ(rows, Rows({4}));
    table->GetIdsLikeKeyPrefix(rows, SDB::COLUMN_NAME, "a_");
    EXPECT_EQ(rows, Rows({5}));

    table->GetIdsWithKey(rows, SDB::COLUMN_DATA_TYPE, SDB::DATA_TYPE_SAMPLE);
    EXPECT_EQ(rows, Rows({1, 2}));
    // The "Name" column compares exactly; only its index ignores case.
    table->GetIdsWithKey(rows, SDB::COLUMN_NAME, std::string("ABCDEF"));
    EXPECT_EQ(rows.Size(), 0);

    // The 42 is planted to show that the output is emptied before it is filled; programs have only
    // the ratings 0 and 1.
    std::set<int64_t> ratings{42};
    table->GetSingleFieldsWithKey(SDB::COLUMN_DATA_TYPE, SDB::DATA_TYPE_PROGRAM, SDB::COLUMN_RATING, ratings);
    EXPECT_EQ(ratings, (std::set<int64_t>{0, 1}));

    std::vector<std::string> picked;
    table->GetSingleFields(Rows({1, 3, 4}), SDB::COLUMN_NAME, picked);
    // The query promises no order, so results are sorted before comparing.
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, (std::vector<std::string>{"a%c", "abcdef", "other"}));

    std::set<std::string> uniqueNames;
    table->GetUniqueValuesWithKey(SDB::COLUMN_DATA_TYPE, SDB::DATA_TYPE_SAMPLE, SDB::COLUMN_NAME,
                                  uniqueNames);
    EXPECT_EQ(uniqueNames, (std::set<std::string>{"AbCxyz", "abcdef"}));
    std::vector<int64_t> uniqueRatings;
    table->GetUniqueValues(SDB::COLUMN_RATING, uniqueRatings);
    std::sort(uniqueRatings.begin(), uniqueRatings.end());
    EXPECT_EQ(uniqueRatings, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(table->GetNumUniqueValues(Rows({1, 2, 3}), SDB::COLUMN_RATING), 2);
    EXPECT_EQ(table->GetNumUniqueValues(Rows({}), SDB::COLUMN_RATING), 0);
    std::vector<std::string> liked;
    // "!" makes the first "%" literal and the second stays a wildcard, so the pattern means names
    // starting with "a%". Only "a%c" fits.
    table->GetUniqueValuesLikePattern(SDB::COLUMN_NAME, "a!%%", '!', liked);
    EXPECT_EQ(liked, std::vector<std::string>{"a%c"});

    // Column numbers that name no column leave the output alone.
    std::string untouched = "kept";
    table->GetSingleFieldWithKey(SDB::COLUMN_ID, int64_t{1}, 26, untouched);
    table->GetSingleFieldWithKey(-1, int64_t{1}, SDB::COLUMN_NAME, untouched);
    EXPECT_EQ(untouched, "kept");
    // Planting 99 tells "left alone" from "cleared": a valid column without matches empties the
    // set, as the look-ups above show, but an invalid column returns before touching it.
    rows = Rows({99});
    table->GetIdsWithKey(rows, 40, int64_t{1});
    EXPECT_EQ(rows, Rows({99}));
    EXPECT_FALSE(table->QuerySingleFieldWithKey(SDB::COLUMN_ID, int64_t{999}, SDB::COLUMN_NAME, untouched));

    std::vector<std::string> searchable;
    table->GetAllKeywordSearchableColumns(searchable);
    EXPECT_EQ(searchable,
              (std::vector<std::string>{"Name", "Genre", "InstrumentMainCategory", "InstrumentSubCategory",
                                        "Author", "SongTitle", "SongArtist", "Tag", "Note"}));
    SparseSet<long long> all;
    table->GetAllIDs(all);
    EXPECT_EQ(all, Rows({1, 2, 3, 4, 5}));
}

// Leaving the scope decides the outcome: unless commit was set to true, everything written inside
// is undone, both on a normal exit and while an exception unwinds.
TEST_F(SoundDatabaseTest, ScopedTransactionRollsBackUnlessCommitted)
{
    auto table = Open();
    {
        SQLiteDatabase::ScopedTransaction transaction(*table);
        table->WriteRecord(MakeRecord("dropped", 0));
    }
    EXPECT_EQ(table->GetNumRecords(), 0);
    try
    {
        SQLiteDatabase::ScopedTransaction transaction(*table);
        table->WriteRecord(MakeRecord("dropped", 0));
        throw std::runtime_error("import failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(table->GetNumRecords(), 0);
    {
        SQLiteDatabase::ScopedTransaction transaction(*table);
        table->WriteRecord(MakeRecord("kept", 0));
        // Set after the last write, so an exception thrown by an earlier step would still lead to
        // a rollback.
        transaction.commit = true;
    }
    EXPECT_EQ(Shell("SELECT Name FROM SoundDatabase;"), "kept\n");
}
