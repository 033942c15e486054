/*
 * Checks SoundDatabaseView against real SQLite files: the statements and bindings it builds from
 * search and sort conditions, the pages of records it reads, and the notices it passes on. The
 * fixture opens a library in a temporary folder and makes it the engine's, because views made with
 * sort and search conditions join that library as listeners. Rows go straight into the table
 * through Add, which tells no view, so a test that changes the table afterwards sends the notice
 * or invalidates the row ids itself. Some tests also run the view's statement in the SQLite shell
 * and compare the rows.
 */
#include "Database/SoundDatabaseView.h"
#include "Database/SoundLibrary.h"
#include "DatabaseTestSupport.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "Object/SoundList.h"
#include "Object/TavuUuid.h"
#include "Parameter/ParameterValue.h"

using namespace Quorvane;
namespace SDB = TavuProtocolMessage::SoundDatabase;

namespace
{

// Counts the notices a view sends. Tests declare it after the view, so it is destroyed first and
// must be removed from the view before that.
struct ViewUpdates : SoundDatabaseViewBase::Listener
{
    void SoundDatabaseViewUpdated(SoundDatabaseViewBase*) override { ++count; }
    int count = 0;
};

// One sound as Add takes it: type is cast to the protocol's DataType, and tags holds names parted
// by commas, with an empty string for none.
struct ViewRow
{
    int type;
    const char* name;
    const char* genre;
    const char* tags;
    const char* author;
    bool inBank;
    int bankAndProgram;
};

class ViewFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        library = std::make_unique<SoundLibrary>(Poco::Path(folder.Path() + "/Internal/"), nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
    }
    void TearDown() override { SoundLibraryBase::SetEngineSoundLibrary(nullptr); }
    SoundDatabase& Table() { return *library->GetSoundDatabase(); }
    std::string Db() const { return folder.Path() + "/Internal/Database/quorvane.db"; }

    int64_t Add(const ViewRow& row)
    {
        SoundLibraryBase::Record record;
        record.set_data_type(static_cast<SDB::DataType>(row.type));
        auto* info = record.mutable_info();
        // The counter fills the last UUID group: the first row ends in 000000001001. The group
        // keeps its twelve digits as long as the counter stays below 9000.
        UuidUtil::CopyToBytes(
            Poco::UUID("0f000000-0000-0000-0000-" + std::string(8, '0') + std::to_string(1000 + ++counter)),
            *info->mutable_uuid());
        info->set_name(row.name);
        info->add_genre(row.genre);
        std::string tags = row.tags;
        // Splits at the commas: for "Bright,Fast" the first comma is at 6 and start moves to 7;
        // the next search finds none, so min gives the length 11 and start becomes 12, ending the
        // loop. An empty string adds no tag.
        for (std::size_t start = 0; start < tags.size();)
        {
            const std::size_t comma = std::min(tags.find(',', start), tags.size());
            info->add_tag(tags.substr(start, comma - start));
            start = comma + 1;
        }
        info->set_author(row.author);
        // In a fresh table the counter runs level with the row ids, so a row's rating is its id
        // modulo 5; the page test relies on this.
        info->set_rating(static_cast<uint32_t>(counter % 5));
        info->set_is_in_program_bank(row.inBank);
        info->set_bank_and_program(static_cast<uint32_t>(row.bankAndProgram));
        return Table().WriteRecordAndUpdateID(record);
    }
    void AddSample()
    {
        // On an empty table these become rows 1 to 8 in this order, and tests name them by those
        // ids. The texts hold quotes, '%' and '_' and two names that differ only in case, to try
        // the matching and the binding.
        const ViewRow rows[] = {
            {4, "piano", "Rock", "Bright,Fast", "Kim", true, 3},
            {5, "Organ", "Hard Rock", "Dark", "Lee", false, 0},
            {4, "Bass", "Jazz", "Dark,Fast", "Kim's", true, 1},
            {2, "Keys", "Rock", "Bright", "Kim", false, 0},
            {5, "Pad 100%", "Pop", "Soft", "it's me", true, 2},
            {4, "Piano", "Rock", "", "Ann", false, 7},
            {4, "Lead_1", "Rock", "Bright,Dark", "Kim", true, 3},
            {8, "Scale", "", "Fast", "", false, 0},
        };
        for (const ViewRow& row : rows)
            Add(row);
    }
    // Takes plain ints so that a test can pass a key outside the enum, such as 99.
    static SoundDatabaseViewBase::SortCondition Sort(int key, int order)
    {
        SoundDatabaseViewBase::SortCondition sort;
        sort.set_key(static_cast<SDB::SortCondition::Key>(key));
        sort.set_order(static_cast<SDB::SortCondition::Order>(order));
        return sort;
    }
    std::vector<long long> RowsOf(SoundDatabaseViewBase& view)
    {
        std::vector<long long> ids;
        SoundDatabaseViewBase::PositionSet all;
        all.AddRange({0, view.CountResults()});
        view.GetRowIDOfIndex(all, ids);
        return ids;
    }
    // The same statement with its values written as literals, run by the shell.
    std::vector<long long> ShellRows(const SoundDatabaseView& view)
    {
        std::string sql = view.GetRowIdStatement();
        std::size_t next = 0;
        for (const std::string& value : view.GetRowIdBindings())
        {
            // The statement must hold a '?' for each binding; with too few, find returns npos and
            // replace throws.
            const std::size_t at = sql.find('?', next);
            const std::string literal = SQLiteUtil::MakeStringLiteral(value);
            sql.replace(at, 1, literal);
            // Moves past the inserted literal, so that a '?' inside a value is not taken for the
            // next placeholder.
            next = at + literal.size();
        }
        std::vector<long long> ids;
        const std::string out = QuorvaneTest::RunSqliteShell(Db(), sql);
        // One id per line, and the last line may lack its newline. stoll throws on a line that
        // does not start with a number, so an error text does not pass for a result.
        for (std::size_t start = 0; start < out.size();)
        {
            const std::size_t end = out.find('\n', start);
            ids.push_back(std::stoll(out.substr(start, end - start)));
            start = end == std::string::npos ? out.size() : end + 1;
        }
        return ids;
    }

    QuorvaneTest::TempFolder folder;
    std::unique_ptr<SoundLibrary> library;
    int counter = 0;
};

} // namespace

TEST_F(ViewFixture, ConditionsBecomeStatementsWithBoundValues)
{
    AddSample();
    using Search = SoundDatabaseViewBase::SearchCondition;
    const std::string select = "SELECT rowid FROM SoundDatabase";
    Search types;
    types.add_data_type(SDB::DATA_TYPE_PROGRAM);
    types.add_data_type(SDB::DATA_TYPE_PERFORMANCE);
    types.set_genre("Rock");
    // Tags within a group are alternatives and the groups must all hold: (Bright or Dark) and
    // Fast.
    Search tags;
    tags.add_tag_group()->add_tag("Bright");
    tags.mutable_tag_group(0)->add_tag("Dark");
    tags.add_tag_group()->add_tag("Fast");
    Search quoted;
    quoted.set_keyword("Kim's");
    quoted.set_column_to_search(SDB::COLUMN_AUTHOR);
    quoted.add_collection_name("O'Brien");
    Search everywhere;
    everywhere.set_keyword("Pi");
    everywhere.set_keyword_search_option(SDB::SearchCondition::KEYWORD_SEARCH_OPTION_STARTS_WITH);
    // The '%' of the keyword is escaped in the binding, so that only the leading '%' added for the
    // ends-with option is a wildcard.
    Search percent;
    percent.set_keyword("100%");
    percent.set_column_to_search(SDB::COLUMN_NAME);
    percent.set_keyword_search_option(SDB::SearchCondition::KEYWORD_SEARCH_OPTION_ENDS_WITH);
    Search instrument;
    instrument.mutable_instrument()->set_sub_category("Upright");
    // The largest 32-bit unsigned value must appear in the statement as 4294967295 and not as -1;
    // colors are written there as numbers, not bound.
    instrument.add_color(4294967295u);
    Search nul;
    // The length is given because a plain C string would end at the NUL. A genre holding one
    // becomes the condition 0, which matches no row.
    nul.set_genre(std::string("Ro\0ck", 5));
    Search emptyGroup;
    // A group without tags can be met by no sound, so it too becomes 0 rather than being left out.
    emptyGroup.add_tag_group();

    const std::string like = " LIKE ? ESCAPE '\\'";
    std::string all9 = "(";
    // The size is 1 while only the parenthesis is there, so OR is written before every column but
    // the first. The nine columns take nine bindings of the same pattern.
    for (const char* column : {"Name", "Genre", "InstrumentMainCategory", "InstrumentSubCategory", "Author",
                               "SongTitle", "SongArtist", "Tag", "Note"})
        all9 += std::string(all9.size() > 1 ? " OR " : "") + column + like;
    all9 += ")";
    struct Case
    {
        Search search;
        // ID comes last in each sorted statement to settle ties, in the direction of the sort. For
        // the bank key IsInProgramBank stays DESC in both orders tried, so sounds in the bank come
        // first while BankAndProgram and ID turn. The unknown key 99 leaves ID alone.
        SoundDatabaseViewBase::SortCondition sort;
        std::string statement;
        // Genre, tag and sub-category patterns close with a semicolon: "%Rock;%" matches an entry
        // that ends in Rock wherever it stands in the column, as in "Hard Rock;".
        std::vector<std::string> bindings;
        bool shell;
    } cases[] = {
        {Search(),
         Sort(SDB::SortCondition::KEY_NAME, SDB::SortCondition::ORDER_ASCENDING),
         select + " ORDER BY Name ASC,ID ASC",
         {},
         true},
        {types,
         Sort(0, 0),
         select + " WHERE DataType IN (4,5) AND Genre LIKE ? ORDER BY DataType ASC,ID ASC",
         {"%Rock;%"},
         true},
        {tags,
         Sort(SDB::SortCondition::KEY_AUTHOR, 2),
         select + " WHERE ((Tag LIKE ? OR Tag LIKE ?) AND (Tag LIKE ?)) ORDER BY Author DESC,ID DESC",
         {"%Bright;%", "%Dark;%", "%Fast;%"},
         true},
        {Search(),
         Sort(SDB::SortCondition::KEY_BANK_AND_PROGRAM, SDB::SortCondition::ORDER_DESCENDING),
         select + " ORDER BY IsInProgramBank DESC,BankAndProgram DESC,ID DESC",
         {},
         true},
        {Search(),
         Sort(SDB::SortCondition::KEY_BANK_AND_PROGRAM, SDB::SortCondition::ORDER_DEFAULT),
         select + " ORDER BY IsInProgramBank DESC,BankAndProgram ASC,ID ASC",
         {},
         true},
        {quoted,
         Sort(99, 0),
         select + " WHERE Author" + like + " AND Collection IN (?) ORDER BY ID ASC",
         {"%Kim's%", "O'Brien"},
         true},
        {everywhere, Sort(SDB::SortCondition::KEY_INSTRUMENT, 0),
         select + " WHERE " + all9 + " ORDER BY InstrumentMainCategory ASC,InstrumentSubCategory ASC,ID ASC",
         std::vector<std::string>(9, "Pi%"), true},
        {percent,
         Sort(SDB::SortCondition::KEY_RATING, 0),
         select + " WHERE Name" + like + " ORDER BY Rating ASC,ID ASC",
         {"%100\\%"},
         true},
        {instrument,
         Sort(SDB::SortCondition::KEY_COLLECTION, 0),
         select + " WHERE InstrumentSubCategory LIKE ? AND Color IN (4294967295) ORDER BY Collection "
                  "ASC,IndexInCollection ASC,ID ASC",
         {"%Upright;%"},
         true},
        {nul, Sort(0, 0), select + " WHERE 0 ORDER BY DataType ASC,ID ASC", {}, false},
        {emptyGroup, Sort(0, 0), select + " WHERE ((0)) ORDER BY DataType ASC,ID ASC", {}, true},
    };
    for (const Case& c : cases)
    {
        SoundDatabaseView view(Table(), nullptr, {}, c.sort, c.search);
        EXPECT_EQ(view.GetRowIdStatement(), c.statement);
        EXPECT_EQ(view.GetRowIdBindings(), c.bindings) << c.statement;
        if (c.shell)
            EXPECT_EQ(RowsOf(view), ShellRows(view)) << c.statement;
    }
    // Rock also matches Hard Rock; LIKE ignores the case of letters.
    SoundDatabaseView rock(Table(), nullptr, {}, Sort(0, 0), types);
    // The order is by data type, then id: rows 1, 6 and 7 have type 4 and genre Rock, and row 2
    // has type 5 and genre Hard Rock. Row 4 is Rock too, but its type 2 is not asked for.
    EXPECT_EQ(RowsOf(rock), (std::vector<long long>{1, 6, 7, 2}));
    SoundDatabaseView nulView(Table(), nullptr, {}, Sort(0, 0), nul);
    EXPECT_EQ(nulView.CountResults(), 0);
}

// A keyword is matched as written: '%' and '_' in it are no wildcards, in
// one column or in all of them, whatever the search option.
TEST_F(ViewFixture, KeywordsMatchPercentAndUnderscoreAsWritten)
{
    AddSample(); // rows 1 to 8; 5 is "Pad 100%", 7 is "Lead_1"
    using Search = SoundDatabaseViewBase::SearchCondition;
    using Option = SDB::SearchCondition;
    const struct
    {
        const char* keyword;
        int option;
        // False leaves the column unset, which searches all nine text columns; "%" as a start
        // still finds nothing then, as no text in the sample begins with it.
        bool nameOnly;
        std::vector<long long> rows;
    } cases[] = {
        {"%", Option::KEYWORD_SEARCH_OPTION_CONTAINS, true, {5}},
        {"_", Option::KEYWORD_SEARCH_OPTION_CONTAINS, true, {7}},
        {"d_", Option::KEYWORD_SEARCH_OPTION_CONTAINS, true, {7}}, // a wildcard would match "Pad 100%"
        {"100%", Option::KEYWORD_SEARCH_OPTION_ENDS_WITH, true, {5}},
        {"10_%", Option::KEYWORD_SEARCH_OPTION_ENDS_WITH, true, {}},
        {"Lead_", Option::KEYWORD_SEARCH_OPTION_STARTS_WITH, false, {7}},
        {"%", Option::KEYWORD_SEARCH_OPTION_STARTS_WITH, false, {}},
        {"\\", Option::KEYWORD_SEARCH_OPTION_CONTAINS, false, {}},
    };
    for (const auto& c : cases)
    {
        Search search;
        search.set_keyword(c.keyword);
        search.set_keyword_search_option(static_cast<Option::KeywordSearchOption>(c.option));
        if (c.nameOnly)
            search.set_column_to_search(SDB::COLUMN_NAME);
        SoundDatabaseView view(Table(), nullptr, {}, Sort(0, 0), search);
        std::vector<long long> rows = RowsOf(view);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.keyword << " " << c.option;
        // The shell's command line would take a backslash for its own.
        if (std::string(c.keyword).find('\\') == std::string::npos)
            EXPECT_EQ(ShellRows(view).size(), c.rows.size()) << c.keyword << ": the shell agrees";
    }
}

TEST_F(ViewFixture, PagesReadTheirRowsWithTheReadColumnsInPlace)
{
    // 37 and 100 share no factor, so (i * 37) % 100 takes each value from 0 to 99 once: the names
    // are unique but stored out of order (1000, 1037, 1074, 1011 and so on), and the sort has work
    // to do.
    for (int i = 0; i < 100; ++i)
        Add({4, ("Sound " + std::to_string(1000 + (i * 37) % 100)).c_str(), "Rock", "", "", false, 0});
    // 99 has no column: it is dropped before the handlers are chosen.
    SoundDatabaseView view(Table(), nullptr, {SDB::COLUMN_NAME, 99, SDB::COLUMN_RATING},
                           Sort(SDB::SortCondition::KEY_NAME, 0), {});
    // Were 99 still counted, the rating would be looked for in a third result column that the
    // statement does not have.
    EXPECT_EQ(view.GetRecordStatementPrefix(), "SELECT Name,Rating FROM SoundDatabase WHERE rowid IN");
    std::vector<SoundDatabaseViewBase::Record> records;
    view.ReadRecords(records, 10, 95);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].info().name(), "Sound 1095");
    EXPECT_EQ(records[4].info().name(), "Sound 1099");
    EXPECT_EQ(records[0].id(), 0) << "the id is no read column";
    // The row at position 95 is Sound 1095, written with i = 35 as id 36, whose rating is 36 % 5 =
    // 1.
    const long long row = RowsOf(view)[95];
    EXPECT_EQ(records[0].info().rating(), static_cast<uint32_t>(row % 5));
    // A negative offset, a negative or zero limit and an offset equal to the row count each give
    // an empty page; the five records of the earlier read must be gone.
    for (const auto& [limit, offset] :
         std::initializer_list<std::pair<int, int>>{{10, -1}, {-1, 3}, {0, 3}, {10, 100}})
    {
        view.ReadRecords(records, limit, offset);
        EXPECT_TRUE(records.empty()) << limit << " " << offset;
    }
    view.ReadRecords(records, 3, 0);
    EXPECT_EQ(records[2].info().name(), "Sound 1002");

    // Positions past the end are clipped; a huge row set walks the view.
    std::vector<long long> ids;
    SoundDatabaseViewBase::PositionSet positions;
    positions.AddRange({98, 1 << 30});
    view.GetRowIDOfIndex(positions, ids);
    EXPECT_EQ(ids.size(), 2u);
    SoundDatabaseViewBase::RowSet huge;
    // Far too many ids to look up one by one, while only 100 of them belong to rows.
    huge.AddRange({0, 1LL << 62});
    SoundDatabaseViewBase::PositionSet found;
    view.GetIndexOfRowID(huge, found);
    EXPECT_EQ(found.Size(), 100);
    EXPECT_EQ(view.GetIndexOfRowID(ids[1]), 99);
    EXPECT_EQ(view.GetIndexOfRowID(12345), -1);
}

namespace
{
// A table of its own on a file of its own, so that nothing else holds its connection.
std::unique_ptr<SoundDatabase> OpenNamedTable(const std::string& file, const std::string& prefix, int count)
{
    auto table = std::make_unique<SoundDatabase>("SoundDatabase");
    table->OpenTable(Poco::Path(file), false, true);
    for (int i = 0; i < count; ++i)
    {
        SoundLibraryBase::Record record;
        record.set_data_type(SDB::DATA_TYPE_PROGRAM);
        // Three digits for each number make the name order the writing order, up to 900 rows.
        record.mutable_info()->set_name(prefix + std::to_string(100 + i));
        table->WriteRecord(record);
    }
    return table;
}

std::vector<std::string> PageNames(SoundDatabaseView& view, int limit, int offset)
{
    std::vector<SoundDatabaseViewBase::Record> records;
    view.ReadRecords(records, limit, offset);
    std::vector<std::string> names;
    for (const auto& record : records)
        names.push_back(record.info().name());
    return names;
}

// The names OpenNamedTable gives, from first up to but not including end: ("A", 25, 30) is A125 to
// A129.
std::vector<std::string> Names(const std::string& prefix, int first, int end)
{
    std::vector<std::string> names;
    for (int i = first; i < end; ++i)
        names.push_back(prefix + std::to_string(100 + i));
    return names;
}
} // namespace

// A page's statement is prepared once per connection and kept: what a read
// leaves in it (bound row ids, a failed step) never reaches the next one, and
// a changed table or a database opened anew reads what is there now.
TEST_F(ViewFixture, PageStatementsKeptAcrossReadsTablesAndConnections)
{
    const std::string file = folder.Path() + "/pages.db";
    std::unique_ptr<SoundDatabase> table = OpenNamedTable(file, "A", 30);
    SoundDatabaseView view(*table, nullptr, {SDB::COLUMN_NAME}, Sort(SDB::SortCondition::KEY_NAME, 0), {});
    // A short page after a full one: the slots it leaves bind no row.
    EXPECT_EQ(PageNames(view, 10, 0), Names("A", 0, 10));
    EXPECT_EQ(PageNames(view, 10, 25), Names("A", 25, 30));
    EXPECT_EQ(PageNames(view, 10, 10), Names("A", 10, 20));
    EXPECT_EQ(PageNames(view, 1, 29), Names("A", 29, 30));

    // The table dropped by another connection: the read fails, and the same
    // statement serves again once the table is back.
    QuorvaneTest::RunSqliteShell(file, "DROP TABLE SoundDatabase");
    EXPECT_ANY_THROW(PageNames(view, 10, 0));
    table->OpenTable(Poco::Path(file), false, true);
    for (int i = 0; i < 3; ++i)
    {
        SoundLibraryBase::Record record;
        record.set_data_type(SDB::DATA_TYPE_PROGRAM);
        record.mutable_info()->set_name("B" + std::to_string(100 + i));
        table->WriteRecord(record);
    }
    // These writes send no notice, so without this the view could go on using the row ids it read
    // from the old table.
    view.InvalidateRowIDs();
    EXPECT_EQ(PageNames(view, 10, 0), Names("B", 0, 3));

    // The file replaced while closed: the new connection prepares its own.
    table->CloseTable();
    {
        // The inner scope closes this table before its file is renamed over the first one.
        std::unique_ptr<SoundDatabase> other = OpenNamedTable(folder.Path() + "/other.db", "C", 12);
    }
    Poco::File(folder.Path() + "/other.db").renameTo(file);
    table->OpenTable(Poco::Path(file), false, true);
    view.InvalidateRowIDs();
    EXPECT_EQ(PageNames(view, 10, 0), Names("C", 0, 10));
    EXPECT_EQ(PageNames(view, 10, 10), Names("C", 10, 12));

    // Pages larger than a statement binds list their row ids instead.
    EXPECT_EQ(PageNames(view, 1000, 2), Names("C", 2, 12));
}

// Records read over the records of an earlier page, which keep their
// storage, are the records a read into a new list gives: no text, list
// element or info of the earlier rows stays behind, whatever the columns.
TEST_F(ViewFixture, PagesReadOverKeptRecordsAreTheRecordsOfAFreshRead)
{
    // Sound i has 5 - i tags, genres and references, and only the even ones have a long name.
    // Later pages therefore put records with fewer and shorter fields over fuller ones, which is
    // where leftovers would show.
    for (int i = 0; i < 6; ++i)
    {
        SoundLibraryBase::Record record;
        record.set_data_type(SDB::DATA_TYPE_PROGRAM);
        auto* info = record.mutable_info();
        *info->mutable_uuid() = QuorvaneTest::SequenceUuid(16 * i + 1);
        info->set_name(i % 2 == 0 ? "Sound " + std::to_string(i) + " with a name too long for a short string"
                                  : "Sound " + std::to_string(i));
        for (int k = 0; k < 5 - i; ++k)
        {
            info->add_tag("Tag " + std::to_string(k));
            info->add_genre(std::string(static_cast<std::size_t>(20 + k), 'g'));
            *info->add_reference_uuid() = QuorvaneTest::SequenceUuid(100 + k);
        }
        if (i == 0)
            info->set_note("A note only the first sound has, long enough for the heap");
        info->set_rating(static_cast<uint32_t>(5 - i));
        Table().WriteRecordAndUpdateID(record);
    }
    // Cells only another writer leaves: NULL, and text that is no UTF-8.
    QuorvaneTest::RunSqliteShell(Db(), "UPDATE SoundDatabase SET Tag = NULL, UUID = NULL, Genre = "
                                       "CAST(X'41FF3B42C33B' AS TEXT) WHERE Name = 'Sound 5'");
    QuorvaneTest::RunSqliteShell(Db(), "UPDATE SoundDatabase SET Name = CAST(X'536F756E642033E0' AS TEXT) "
                                       "WHERE Name = 'Sound 3'");

    // Whether the records carry an info.
    const std::pair<SoundDatabaseViewBase::Columns, bool> columnSets[] = {
        {{}, true},
        {{SDB::COLUMN_TAG, SDB::COLUMN_NAME}, true},
        {{}, true},
        {{SDB::COLUMN_ID, SDB::COLUMN_DATA_TYPE}, false},
        {{SDB::COLUMN_ID}, false},
    };
    // Declared outside both loops, so that each read lands on the records of the page before, also
    // across a change of columns.
    std::vector<SoundDatabaseViewBase::Record> kept;
    // Limit and offset of each page. The sizes 6, 3, 2, 6 and 1 make the list shrink and grow
    // again, over rows with more and fewer fields.
    const std::pair<int, int> pages[] = {{6, 0}, {3, 3}, {2, 1}, {6, 0}, {1, 5}};
    for (const auto& [columns, withInfo] : columnSets)
    {
        SoundDatabaseView view(Table(), nullptr, columns, Sort(SDB::SortCondition::KEY_NAME, 0), {});
        for (const auto& [limit, offset] : pages)
        {
            view.ReadRecords(kept, limit, offset);
            std::vector<SoundDatabaseViewBase::Record> fresh;
            view.ReadRecords(fresh, limit, offset);
            ASSERT_EQ(kept.size(), fresh.size());
            for (std::size_t i = 0; i < fresh.size(); ++i)
            {
                // The serialized bytes tell an absent message from an empty one, so an info that
                // was cleared but not removed would differ.
                EXPECT_EQ(kept[i].SerializeAsString(), fresh[i].SerializeAsString())
                    << columns.size() << " columns, page " << limit << "@" << offset << ", record " << i
                    << ":\n"
                    << kept[i].DebugString() << "\n"
                    << fresh[i].DebugString();
                // The id and the data type lie outside info, so a read of these columns alone must
                // leave the record without one even when an earlier read gave it one.
                EXPECT_EQ(kept[i].has_info(), withInfo);
            }
        }
    }
    // What the fresh reads hold is the table's.
    SoundDatabaseView view(Table(), nullptr, {}, Sort(SDB::SortCondition::KEY_NAME, 0), {});
    view.ReadRecords(kept, 6, 0);
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_EQ(kept[0].info().tag_size(), 5);
    EXPECT_EQ(kept[0].info().reference_uuid_size(), 5);
    EXPECT_EQ(kept[0].info().uuid(), QuorvaneTest::SequenceUuid(1));
    EXPECT_EQ(kept[3].info().name(), "Sound 3\xEF\xBF\xBD");
    EXPECT_EQ(kept[5].info().name(), "Sound 5");
    EXPECT_EQ(kept[5].info().tag_size(), 0);
    EXPECT_EQ(kept[5].info().uuid(), std::string(16, '\0')) << "NULL reads as the all-zero UUID";
    // A bad byte just before a separator is replaced without taking the separator along, so two
    // genres come out and not one.
    ASSERT_EQ(kept[5].info().genre_size(), 2);
    EXPECT_EQ(kept[5].info().genre(0), "A\xEF\xBF\xBD");
    EXPECT_EQ(kept[5].info().genre(1), "B\xEF\xBF\xBD");
}

TEST_F(ViewFixture, LibraryNoticesMarkTheRowsAndTellTheListeners)
{
    AddSample();
    SoundDatabaseView view(Table(), nullptr, {}, Sort(0, 0), {});
    ViewUpdates updates;
    view.AddListener(&updates);
    // The first count makes the view read its rows, so the 9 below shows that the notice made it
    // read them again.
    EXPECT_EQ(view.CountResults(), 8);
    const int64_t added = Add({4, "New", "", "", "", false, 0});
    library->NotifySoundAdded(added);
    EXPECT_EQ(updates.count, 1);
    EXPECT_EQ(view.CountResults(), 9);
    library->DeleteSound(QuorvaneTest::Rows({added}));
    EXPECT_EQ(updates.count, 2);
    EXPECT_EQ(view.CountResults(), 8);
    view.RemoveListener(&updates);
}

TEST_F(ViewFixture, AListBoundViewFollowsItsList)
{
    AddSample();
    SoundList list("Scene");
    auto& items = list.GetItems();
    ASSERT_EQ(items.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal), 3);
    auto setItem = [&](int index, long long row)
    { list.GetItem(index)->SetValue(ParameterValue(row), Object::ChangeTypeInternal, false); };
    setItem(0, 5);
    setItem(2, 2);
    SoundDatabaseView view(Table(), &list, {SDB::COLUMN_NAME}, Sort(SDB::SortCondition::KEY_NAME, 0), {});
    ViewUpdates updates;
    view.AddListener(&updates);
    EXPECT_EQ(view.GetAssociatedSoundList(), &list);
    EXPECT_EQ(view.CountResults(), 3);
    // The list's order wins over the sort condition: by name, row 2 (Organ) would come before row
    // 5 (Pad 100%). The entry left unset shows as row 0.
    EXPECT_EQ(RowsOf(view), (std::vector<long long>{5, 0, 2}));
    std::vector<SoundDatabaseViewBase::Record> records;
    view.ReadRecords(records, 10, 0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].info().name(), "Pad 100%");
    EXPECT_EQ(records[0].info().author(), "it's me") << "every column of a list's rows";
    // The unset entry keeps its place as an empty record, so that positions in the view and in the
    // list agree.
    EXPECT_EQ(records[1].ByteSizeLong(), 0u);

    setItem(1, 7);
    items.CreateChildObjectsAt(3, 1, Object::ChangeTypeInternal);
    setItem(3, 1);
    EXPECT_EQ(RowsOf(view), (std::vector<long long>{5, 7, 2, 1}));
    items.RearrangeChildObjects({3, 2, 1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(RowsOf(view), (std::vector<long long>{1, 2, 7, 5}));
    items.DeleteChildObjects(1, 1, Object::ChangeTypeInternal);
    EXPECT_EQ(RowsOf(view), (std::vector<long long>{1, 7, 5}));
    EXPECT_EQ(view.GetIndexOfRowID(5), 2);
    const int told = updates.count;
    // Five changes were made since the listener was added: two values set, one entry created, one
    // rearrangement and one deletion. More notices than that are allowed.
    EXPECT_GE(told, 5);

    // A sound deleted from the library leaves its entry; an added one is no news.
    library->DeleteSound(QuorvaneTest::Rows({7}));
    EXPECT_EQ(view.CountResults(), 3);
    const int afterDelete = updates.count;
    library->NotifySoundAdded(Add({4, "Other", "", "", "", false, 0}));
    EXPECT_EQ(updates.count, afterDelete);
    view.RemoveListener(&updates);
}

// Made from the table alone, a view has no conditions and joins no library, so its statement has
// no ORDER BY and library notices pass it by.
TEST_F(ViewFixture, AWholeTableViewReadsEveryColumnWithoutListeningToTheLibrary)
{
    AddSample();
    SoundDatabaseView view(Table());
    ViewUpdates updates;
    view.AddListener(&updates);
    EXPECT_EQ(view.GetRowIdStatement(), "SELECT rowid FROM SoundDatabase");
    EXPECT_EQ(view.GetRecordStatementPrefix(), "SELECT * FROM SoundDatabase WHERE rowid IN ");
    EXPECT_FALSE(library->HasListener(&view));
    EXPECT_EQ(view.CountResults(), 8);
    std::vector<SoundDatabaseViewBase::Record> records;
    view.ReadRecords(records, 2, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id(), 3);
    EXPECT_EQ(records[0].info().author(), "Kim's");
    EXPECT_EQ(records[1].data_type(), SDB::DATA_TYPE_MULTISAMPLE);
    library->NotifySoundAdded(Add({4, "Late", "", "", "", false, 0}));
    EXPECT_EQ(updates.count, 0);
    // SQLite's query plan calls a walk over the whole table SCAN; a lookup by index or key would
    // say SEARCH.
    EXPECT_NE(view.GetQueryPlan().find("SCAN"), std::string::npos) << view.GetQueryPlan();
    view.RemoveListener(&updates);
}

// The view and its cache leave the library they joined, even when another
// library has become the engine's since, and touch none that is gone.
TEST_F(ViewFixture, AViewLeavesTheLibraryItJoined)
{
    auto view = std::make_unique<SoundDatabaseView>(Table(), nullptr, SoundDatabaseViewBase::Columns{0},
                                                    SoundDatabaseViewBase::SortCondition(),
                                                    SoundDatabaseViewBase::SearchCondition());
    SoundDatabaseViewBase::Cache* cache = view->GetCache(4, 2);
    ASSERT_TRUE(library->HasListener(view.get()));
    ASSERT_TRUE(library->HasListener(cache));
    SoundLibraryBase::Listener* left = view.get();

    QuorvaneTest::TempFolder otherFolder;
    SoundLibrary other(Poco::Path(otherFolder.Path() + "/Internal/"), nullptr);
    // From here the engine's library is not the one the view joined; a destructor that looked it
    // up now would leave the wrong one.
    SoundLibraryBase::SetEngineSoundLibrary(&other);
    view.reset();
    EXPECT_FALSE(library->HasListener(left));
    EXPECT_FALSE(library->HasListener(cache));
    SoundLibraryBase::SetEngineSoundLibrary(library.get());
}

TEST_F(ViewFixture, AViewOutlivingItsLibraryLeavesNothing)
{
    QuorvaneTest::TempFolder otherFolder;
    auto other = std::make_unique<SoundLibrary>(Poco::Path(otherFolder.Path() + "/Internal/"), nullptr);
    // Set before the view is made, so that the view joins this library and not the fixture's.
    SoundLibraryBase::SetEngineSoundLibrary(other.get());
    auto view = std::make_unique<SoundDatabaseView>(
        *other->GetSoundDatabase(), nullptr, SoundDatabaseViewBase::Columns{0},
        SoundDatabaseViewBase::SortCondition(), SoundDatabaseViewBase::SearchCondition());
    ASSERT_TRUE(other->HasListener(view.get()));
    // Gone before the view, as the sanitizer builds would see if the view
    // still reached for it.
    SoundLibraryBase::SetEngineSoundLibrary(library.get());
    SoundLibraryBase::Listener* probe = view.get();
    other.reset();
    view.reset();
    EXPECT_FALSE(library->HasListener(probe));
}
