/*
 * Checks the lookups of SoundDatabase on a small table filled by each test. The fixture opens a
 * new table in a temporary folder, so row ids start at 1 and can be written out in the
 * expectations. Records go in through Add or WriteRecord, and the queries are then compared by id,
 * UUID or name. Much of the code pins what happens at the edges: empty filters, ids that are
 * absent, duplicates, NULL cells, and whether an output container is replaced or extended.
 */
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"
#include "Database/TalvorCategoryNames.h"
#include "DatabaseTestSupport.h"

#include <Poco/Data/DataException.h>
#include <gtest/gtest.h>

using Quorvane::SoundDatabase;
using Quorvane::SparseSet;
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
class SoundDatabaseQueryTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        file = folder.File("quorvane.db");
        table.OpenTable(Poco::Path(file), false, true);
    }
    // Returns the new row id. In a fresh table the ids follow the order of the calls, which the
    // tests rely on when they name rows by number.
    int64_t Add(const std::string& name, const std::string& uuid, SDB::DataType type,
                const std::string& collection = "")
    {
        Record record;
        record.set_data_type(type);
        record.mutable_info()->set_name(name);
        record.mutable_info()->set_uuid(uuid);
        record.mutable_info()->set_collection_name(collection);
        return table.WriteRecordAndUpdateID(record);
    }

    // Declared before the table and thus destroyed after it, so the database is closed before its
    // folder goes away.
    TempFolder folder;
    std::string file;
    SoundDatabase table{"SoundDatabase"};
};
} // namespace

TEST_F(SoundDatabaseQueryTest, UuidLookups)
{
    const int64_t a = Add("a", SequenceUuid(0), SDB::DATA_TYPE_PROGRAM);
    const int64_t b = Add("b", SequenceUuid(16), SDB::DATA_TYPE_SAMPLE);
    Add("no uuid", "", SDB::DATA_TYPE_PROGRAM);

    EXPECT_EQ(table.GetUUID(a), ToUuid(SequenceUuid(0)));
    EXPECT_TRUE(table.GetUUID(999).isNull());

    std::vector<Poco::UUID> uuids{Poco::UUID::dns()};
    // Row 3 is the record without a UUID and yields a null id, while row 50 does not exist and
    // yields nothing, hence three entries. The id placed in the vector beforehand is gone, so the
    // result replaces the content.
    table.GetUUIDs(Rows({a, b, 3, 50}), uuids);
    ASSERT_EQ(uuids.size(), 3u);
    EXPECT_EQ(uuids[0], ToUuid(SequenceUuid(0)));
    EXPECT_EQ(uuids[1], ToUuid(SequenceUuid(16)));
    EXPECT_TRUE(uuids[2].isNull());

    int64_t type = -1;
    table.GetSingleFieldWithUUID(ToUuid(SequenceUuid(16)), SDB::COLUMN_DATA_TYPE, type);
    EXPECT_EQ(type, SDB::DATA_TYPE_SAMPLE);
    std::string name = "kept";
    // Neither an unknown UUID nor an unknown column number throws; both leave the output as it
    // was, so a caller has to preset a value it can recognise.
    table.GetSingleFieldWithUUID(ToUuid(SequenceUuid(32)), SDB::COLUMN_NAME, name);
    table.GetSingleFieldWithUUID(ToUuid(SequenceUuid(0)), 77, name);
    EXPECT_EQ(name, "kept");
    table.GetSingleFieldWithUUID(ToUuid(SequenceUuid(0)), SDB::COLUMN_NAME, name);
    EXPECT_EQ(name, "a");

    // Two rows with one UUID are an error, not a silent pick.
    Add("a twin", SequenceUuid(0), SDB::DATA_TYPE_PROGRAM);
    EXPECT_THROW(table.GetSingleFieldWithUUID(ToUuid(SequenceUuid(0)), SDB::COLUMN_NAME, name),
                 Poco::Data::ExtractException);

    std::set<Poco::UUID> programs;
    table.GetUuidsMatchingDataType(SDB::DATA_TYPE_PROGRAM, programs);
    // Three program rows give two entries, because the twins share one id and the row without a
    // UUID counts as null.
    EXPECT_EQ(programs, (std::set<Poco::UUID>{ToUuid(SequenceUuid(0)), Poco::UUID::null()}));
}

TEST_F(SoundDatabaseQueryTest, PartialUuidMatchesAnExactPrefix)
{
    // Two collections whose ids differ only in the letter case of the Base64 text.
    std::string upper = SequenceUuid(0);
    std::string lower = upper;
    upper[0] = 0x00; // "AA..."
    lower[0] = 0x68; // "aA..."
    // Makes sure the two prefixes differ in the first letter's case only. SQLite's LIKE ignores
    // the case of ASCII letters, so a lookup built on it alone would also return the other
    // collection.
    ASSERT_EQ(SQLiteUtil::PartialUUIDToFieldString(upper.data(), 16, 6).substr(1),
              SQLiteUtil::PartialUUIDToFieldString(lower.data(), 16, 6).substr(1));
    const int64_t u = Add("upper", upper, SDB::DATA_TYPE_SAMPLE);
    std::string upperSibling = upper;
    // Byte 10 lies outside the six compared bytes, so the sibling shares the prefix but not the
    // full id.
    upperSibling[10] = 0x7F;
    const int64_t s = Add("upper sibling", upperSibling, SDB::DATA_TYPE_SAMPLE);
    Add("lower", lower, SDB::DATA_TYPE_SAMPLE);

    SparseSet<long long> rows;
    table.GetIdsLikePartialUUID(rows, ToUuid(upper), 6);
    EXPECT_EQ(rows, Rows({u, s}));
    table.GetIdsLikePartialUUID(rows, ToUuid(upper), 16);
    EXPECT_EQ(rows, Rows({u}));
    // Two bytes make no complete group of three, so the prefix is empty and all rows match.
    table.GetIdsLikePartialUUID(rows, ToUuid(upper), 2);
    EXPECT_EQ(rows.Size(), 3);
}

TEST_F(SoundDatabaseQueryTest, DataTypesAndCollections)
{
    Add("p1", SequenceUuid(0), SDB::DATA_TYPE_PROGRAM, "Bank B");
    Add("p2", SequenceUuid(16), SDB::DATA_TYPE_PERFORMANCE, "Bank A");
    Add("m1", SequenceUuid(32), SDB::DATA_TYPE_MULTISAMPLE, "");
    Add("m2", SequenceUuid(48), SDB::DATA_TYPE_MULTISAMPLE, "Bank A");

    SparseSet<long long> rows;
    // An empty list of types means no filter, not an empty result. The same holds for the
    // collection names below, which come back sorted, without repeats and with the empty name
    // included.
    table.GetIdsMatchingDataTypes({}, rows);
    EXPECT_EQ(rows, Rows({1, 2, 3, 4}));
    table.GetIdsMatchingDataTypes({SDB::DATA_TYPE_PROGRAM, SDB::DATA_TYPE_PERFORMANCE}, rows);
    EXPECT_EQ(rows, Rows({1, 2}));
    table.GetIdsMatchingDataTypes({SDB::DATA_TYPE_SCALE}, rows);
    EXPECT_EQ(rows.Size(), 0);

    std::vector<std::string> names{"stale"};
    table.GetCollectionNames({}, names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bank A", "Bank B"}));
    table.GetCollectionNames({SDB::DATA_TYPE_MULTISAMPLE}, names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bank A"}));
}

TEST_F(SoundDatabaseQueryTest, InstrumentsStartWithTheFixedCategories)
{
    std::vector<SoundDatabase::Instrument> builtIn;
    int builtInCount = -1;
    table.GetInstruments(SDB::DATA_TYPE_PROGRAM, builtIn, builtInCount);
    ASSERT_EQ(builtInCount, static_cast<int>(builtIn.size()));
    int expected = 0;
    // The built-in part has one entry for each subcategory of the categories 0 to 15, and their
    // sum must equal the reported count.
    for (int i = 0; i < 16; ++i)
        expected += Quorvane::TalvorCategoryNames::GetNumProgramSubCategories(i);
    EXPECT_EQ(builtInCount, expected);
    // Category 0 has four subcategories, so index 3 is its last one.
    EXPECT_EQ(builtIn[3], SoundDatabase::Instrument("Keyboard", "Clav/Harpsi"));

    Record record;
    record.set_data_type(SDB::DATA_TYPE_PROGRAM);
    SoundDatabase::Instrument("Keys", "Clav").AddToRecord(record);
    // Adds a main category without a subcategory, leaving two names in one list and one in the
    // other.
    record.mutable_info()->add_instrument_main_category("Synth");
    table.WriteRecord(record);
    Record duplicate;
    duplicate.set_data_type(SDB::DATA_TYPE_PROGRAM);
    SoundDatabase::Instrument("Organ", "E.Organ").AddToRecord(duplicate); // already built in
    SoundDatabase::Instrument("Keys", "Clav").AddToRecord(duplicate);
    table.WriteRecord(duplicate);
    Record sample;
    sample.set_data_type(SDB::DATA_TYPE_SAMPLE);
    SoundDatabase::Instrument("Drums", "").AddToRecord(sample);
    table.WriteRecord(sample);
    // Main and sub names are stored as two separate lists and paired by position: Keys goes with
    // Clav, and Synth finds no partner and gets an empty subcategory.
    EXPECT_EQ(RunSqliteShell(file, "SELECT InstrumentMainCategory, InstrumentSubCategory FROM SoundDatabase "
                                   "WHERE ID=1;"),
              "Keys;Synth;|Clav;\n");

    std::vector<SoundDatabase::Instrument> programs;
    table.GetInstruments(SDB::DATA_TYPE_PROGRAM, programs, builtInCount);
    EXPECT_EQ(builtInCount, expected);
    // Two new pairs only: Organ with E.Organ is already built in, Keys with Clav occurs in two
    // records but is listed once, and the sample's pair belongs to another data type.
    ASSERT_EQ(programs.size(), builtIn.size() + 2);
    EXPECT_EQ(programs[builtIn.size()], SoundDatabase::Instrument("Keys", "Clav"));
    EXPECT_EQ(programs[builtIn.size() + 1], SoundDatabase::Instrument("Synth", ""));

    std::vector<SoundDatabase::Instrument> all;
    table.GetInstruments(SDB::DATA_TYPE_UNKNOWN, all, builtInCount);
    ASSERT_EQ(all.size(), builtIn.size() + 3);
    // The unknown type stands for all types here. The added pairs are sorted among themselves, so
    // Drums comes ahead of Keys although it was written last.
    EXPECT_EQ(all[builtIn.size()], SoundDatabase::Instrument("Drums", ""));
}

TEST_F(SoundDatabaseQueryTest, NullCategoryCellsHideNoOtherCategory)
{
    std::vector<SoundDatabase::Instrument> builtIn;
    int builtInCount = -1;
    table.GetInstruments(SDB::DATA_TYPE_PROGRAM, builtIn, builtInCount);

    Record record;
    record.set_data_type(SDB::DATA_TYPE_PROGRAM);
    SoundDatabase::Instrument("Keys", "Clav").AddToRecord(record);
    table.WriteRecord(record);
    // A row written by another tool, with NULL cells; NULL sorts first.
    EXPECT_EQ(RunSqliteShell(file, "INSERT INTO SoundDatabase(UUID,DataType) VALUES('x',4);"), "");

    std::vector<SoundDatabase::Instrument> programs;
    EXPECT_NO_THROW(table.GetInstruments(SDB::DATA_TYPE_PROGRAM, programs, builtInCount));
    EXPECT_EQ(builtInCount, static_cast<int>(builtIn.size()));
    // The row with NULL cells adds no entry of its own and must not stop the reading before Keys,
    // which sorts behind it.
    ASSERT_EQ(programs.size(), builtIn.size() + 1);
    EXPECT_EQ(programs.back(), SoundDatabase::Instrument("Keys", "Clav"));
}

TEST_F(SoundDatabaseQueryTest, MultisamplesByNameInBanks)
{
    Add("Grand's Low", SequenceUuid(0), SDB::DATA_TYPE_MULTISAMPLE, "Bank A");
    Add("Grand's Low", SequenceUuid(16), SDB::DATA_TYPE_MULTISAMPLE, "Bank B");
    Add("grand's low", SequenceUuid(32), SDB::DATA_TYPE_MULTISAMPLE, "Bank C");
    Add("Bright", SequenceUuid(48), SDB::DATA_TYPE_PROGRAM, "Bank A");

    bool unique = true;
    // Two banks hold the same name, so the result is not unique, but an id is still returned. The
    // apostrophe in the name also checks that it is quoted properly.
    EXPECT_EQ(table.FindMultiSampleMatchingNameInBanks("Grand's Low", {"Bank A", "Bank B"}, unique),
              ToUuid(SequenceUuid(0)));
    EXPECT_FALSE(unique);
    // The name in Bank C differs in case and does not count, which leaves one match.
    EXPECT_EQ(table.FindMultiSampleMatchingNameInBanks("Grand's Low", {"Bank B", "Bank C"}, unique),
              ToUuid(SequenceUuid(16)));
    EXPECT_TRUE(unique);
    unique = false;
    // Without banks this search finds nothing, unlike the list function below, where an empty bank
    // list means all banks.
    EXPECT_TRUE(table.FindMultiSampleMatchingNameInBanks("Grand's Low", {}, unique).isNull());
    EXPECT_TRUE(
        table.FindMultiSampleMatchingNameInBanks("GRAND'S LOW", {"Bank A", "Bank C"}, unique).isNull());
    EXPECT_FALSE(unique);

    std::vector<std::pair<Poco::UUID, std::string>> list{{Poco::UUID::null(), "kept"}};
    // Appends to the list and skips the program in Bank A, since only multisamples count.
    table.GetBankMultiSampleUuidNameList({"Bank A", "Bank C"}, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].second, "kept");
    EXPECT_EQ(list[1], std::make_pair(ToUuid(SequenceUuid(0)), std::string("Grand's Low")));
    EXPECT_EQ(list[2], std::make_pair(ToUuid(SequenceUuid(32)), std::string("grand's low")));
    table.GetBankMultiSampleUuidNameList({}, list);
    // Three entries were there and all three multisamples are added again, so repeats are not
    // filtered out.
    EXPECT_EQ(list.size(), 6u);
    table.GetBankMultiSampleUuidNameList({"No Such Bank"}, list);
    EXPECT_EQ(list.size(), 6u);
}

TEST_F(SoundDatabaseQueryTest, BankAndProgramLookup)
{
    struct Case
    {
        int a, b, c;
        // When false, the record still stores its number, but the lookup must not find it, as the
        // case 4, 5, 6 shows.
        bool inBank;
    } cases[] = {{1, 2, 3, true}, {0xFE, 2, 3, true}, {0, 0, 0, true}, {4, 5, 6, false}};
    std::vector<int64_t> ids;
    for (const Case& c : cases)
    {
        Record record;
        record.mutable_info()->set_is_in_program_bank(c.inBank);
        // Packs the three numbers into 32 bits: 1, 2, 3 becomes 0x01020003. The casts come before
        // the shifts because 0xFE moved up by 24 bits does not fit a signed int.
        record.mutable_info()->set_bank_and_program((uint32_t(c.a) << 24) | (uint32_t(c.b) << 16) |
                                                    uint32_t(c.c));
        ids.push_back(table.WriteRecordAndUpdateID(record));
    }
    EXPECT_EQ(table.GetIdWithBankAndProgram(1, 2, 3), ids[0]);
    EXPECT_EQ(table.GetIdWithBankAndProgram(0xFE, 2, 3), ids[1]);
    // All zeros is a valid position and must be found, so an unset value cannot be recognised by
    // the number alone.
    EXPECT_EQ(table.GetIdWithBankAndProgram(0, 0, 0), ids[2]);
    // Zero means not found, which cannot be mistaken for a row because the ids in this table start
    // at 1.
    EXPECT_EQ(table.GetIdWithBankAndProgram(4, 5, 6), 0);
    EXPECT_EQ(table.GetIdWithBankAndProgram(9, 9, 9), 0);

    Record back;
    ASSERT_TRUE(table.ReadRecordWithKey(SDB::COLUMN_ID, ids[1], back));
    // The top bit is set in this value, so the check shows that it comes back from the database
    // unsigned and complete.
    EXPECT_EQ(back.info().bank_and_program(), 0xFE020003u);
}
