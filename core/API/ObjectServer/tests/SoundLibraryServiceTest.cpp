/*
 * Calls SoundLibraryServiceImpl's handlers directly, with no socket between: a request goes in and
 * a recording channel keeps the bytes of the reply. One test watches the service join and leave
 * libraries as a listener. The other fills a real library in a temporary folder and compares pages
 * answered by the service, byte for byte, with pages a newly made view reads from the same
 * database. The engine's library is global state, so it is set before a service is made and
 * cleared before the library goes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/ObjectServer/SoundLibraryServiceImpl.h"
#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseView.h"
#include "Database/SoundLibrary.h"
#include "Object/SoundLibraryBase.h"
#include "ObjectServerTestSupport.h"
#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane
{
namespace
{
// A library with nothing in it: the service only joins and leaves it.
class ServiceTestLibrary : public SoundLibraryBase
{
  public:
    ServiceTestLibrary() : SoundLibraryBase(Poco::Path("/nonexistent/")) {}
    SoundDatabase* GetSoundDatabase() const override { return nullptr; }
    void Synchronize() override {}
};

// The service leaves the library it joined, also after another became the
// engine's, and none that went before it.
TEST(SoundLibraryService, TheServiceLeavesTheLibraryItJoined)
{
    ServiceTestLibrary joined;
    // Set before the service is made: its constructor joins the library that is the engine's at
    // that moment.
    SoundLibraryBase::SetEngineSoundLibrary(&joined);
    auto service = std::make_unique<SoundLibraryServiceImpl>(nullptr);
    // Kept apart from the owning pointer, which is empty after reset(), so that the same listener
    // can be asked for afterwards.
    SoundLibraryBase::Listener* left = service.get();
    ASSERT_TRUE(joined.HasListener(left));

    ServiceTestLibrary other;
    SoundLibraryBase::SetEngineSoundLibrary(&other);
    service.reset();
    EXPECT_FALSE(joined.HasListener(left));

    // One whose library went first leaves none (the sanitizer builds would
    // see a call into it).
    std::unique_ptr<SoundLibraryServiceImpl> orphan;
    {
        // Destroyed at the end of this block while orphan still lives, so the later reset() runs
        // with no library left to leave.
        ServiceTestLibrary gone;
        SoundLibraryBase::SetEngineSoundLibrary(&gone);
        orphan = std::make_unique<SoundLibraryServiceImpl>(nullptr);
        // Moves the engine's pointer off gone before the block ends and gone with it.
        SoundLibraryBase::SetEngineSoundLibrary(&other);
    }
    orphan.reset();
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}

namespace SDB = TavuProtocolMessage::SoundDatabase;
using namespace TavuProtocolMessage;

SoundLibraryBase::RowSet One(long long row)
{
    SoundLibraryBase::RowSet rows;
    rows.AddValue(row);
    return rows;
}

// What the handler sent.
template <class Response, class Request, class Handler>
std::string Sent(SoundLibraryServiceImpl& service, Handler handler, const Request& request)
{
    // The reference taken here keeps the channel alive past the reply, until its bytes are copied.
    // They are read as soon as the handler returns, so this suits handlers that answer within the
    // call.
    auto* channel = new ObjectServerTesting::RecordingChannel;
    channel->add_reference();
    (service.*handler)(request, rpcz::reply<Response>(channel));
    std::string sent = channel->sent;
    channel->release_reference();
    return sent;
}

// Six sounds that differ in name length and in their number of tags and titles, so a record reused
// for another sound has old content to lose.
class PageFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        library = std::make_unique<SoundLibrary>(Poco::Path(folder.Path() + "/Internal/"), nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        service = std::make_unique<SoundLibraryServiceImpl>(nullptr);
        // Sound i gets 5 - i tags and as many song titles: sound 0 has five, sound 5 none. The
        // even ones get the long name.
        for (int i = 0; i < 6; ++i)
            Add("Sound " + std::to_string(i) + (i % 2 == 0 ? " with a name too long for a short string" : ""),
                5 - i);
    }
    void TearDown() override
    {
        // The service goes first, as it leaves its library when destroyed; then the engine's
        // pointer is cleared, before the fixture's members and the library with them are
        // destroyed.
        service.reset();
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    long long Add(const std::string& name, int tags)
    {
        SoundLibraryBase::Record record;
        record.set_data_type(SDB::DATA_TYPE_PROGRAM);
        auto* info = record.mutable_info();
        info->set_name(name);
        for (int k = 0; k < tags; ++k)
        {
            info->add_tag("Tag " + std::to_string(k));
            info->add_song_title(std::string(static_cast<std::size_t>(20 + k), 's'));
        }
        // Of the six sounds from SetUp only sound 0 has five tags, so only its record carries a
        // note.
        if (tags == 5)
            info->set_note("Only the first sound has a note, long enough for the heap");
        return library->GetSoundDatabase()->WriteRecordAndUpdateID(record);
    }
    static SDB::SortCondition ByName()
    {
        SDB::SortCondition sort;
        sort.set_key(SDB::SortCondition::KEY_NAME);
        return sort;
    }
    // An empty list leaves read_column unset, which the page test uses for whole records. Sorting
    // by name fixes the order, so a row can be named by its place on the page.
    int64_t Create(const std::vector<SDB::Column>& columns)
    {
        CreateViewRequest request;
        for (SDB::Column column : columns)
            request.add_read_column(column);
        *request.mutable_sort_condition() = ByName();
        CreateViewResponse created;
        EXPECT_TRUE(created.ParseFromString(
            Sent<CreateViewResponse>(*service, &SoundLibraryServiceImpl::CreateView, request)));
        return created.view_id();
    }
    std::string Page(int64_t view, int limit, int offset)
    {
        ReadRecordsRequest request;
        request.set_view_id(view);
        request.set_limit(limit);
        request.set_offset(offset);
        return Sent<ReadRecordsResponse>(*service, &SoundLibraryServiceImpl::ReadRecords, request);
    }
    // The same page read by a view of its own into new records.
    std::string FreshPage(const std::vector<SDB::Column>& columns, const SDB::SearchCondition& search,
                          int limit, int offset)
    {
        // Built straight on the database, past the service, and gone after this one page: nothing
        // of an earlier answer can be in it.
        SoundDatabaseView view(*library->GetSoundDatabase(), nullptr, {columns.begin(), columns.end()},
                               ByName(), search);
        std::vector<SoundDatabaseViewBase::Record> records;
        view.ReadRecords(records, limit, offset);
        ReadRecordsResponse answer;
        for (auto& record : records)
            answer.add_record()->Swap(&record);
        // Only records are filled in, so equal bytes also mean that the service's answer carries
        // no other field.
        return answer.SerializeAsString();
    }

    // Declared before the library so that it is destroyed after it: the library's path lies inside
    // this folder.
    Testing::TemporaryFolder folder{"quorvane-pages"};
    std::unique_ptr<SoundLibrary> library;
    std::unique_ptr<SoundLibraryServiceImpl> service;
};

// A worker reads each page over the records of its last answer: every
// answer is the page a new view reads into new records, across views of
// other columns, after the library changed and under a new filter.
TEST_F(PageFixture, EveryPageIsTheRecordsItsViewReadsAfresh)
{
    const std::vector<SDB::Column> all;
    const std::vector<SDB::Column> idsOnly = {SDB::COLUMN_ID, SDB::COLUMN_DATA_TYPE};
    const std::vector<SDB::Column> someText = {SDB::COLUMN_TAG, SDB::COLUMN_NAME};
    const int64_t whole = Create(all);
    const int64_t ids = Create(idsOnly);
    const int64_t text = Create(someText);
    SDB::SearchCondition none;
    struct Step
    {
        int64_t view;
        const std::vector<SDB::Column>& columns;
        int limit;
        int offset;
    };
    // The expected page is read at the time of the check, so the same steps hold after any change
    // to the library without their content being written out here.
    const auto check = [&](const char* after, std::initializer_list<Step> steps)
    {
        for (const Step& step : steps)
        {
            const std::string answer = Page(step.view, step.limit, step.offset);
            EXPECT_EQ(answer, FreshPage(step.columns, none, step.limit, step.offset))
                << after << ": view " << step.view << ", " << step.limit << "@" << step.offset;
        }
    };
    // The views alternate, so an answer follows one of other columns or another size: six whole
    // records, six with tags and names, then three whole ones from offset 3. The last step asks
    // for the one row at offset 5, the end of the six.
    check("the first pages", {{whole, all, 6, 0},
                              {text, someText, 6, 0},
                              {whole, all, 3, 3},
                              {ids, idsOnly, 6, 0},
                              {text, someText, 2, 1},
                              {whole, all, 6, 0},
                              {ids, idsOnly, 1, 5}});
    // Read over the records of a whole page.
    Page(whole, 6, 0);
    ReadRecordsResponse idsPage;
    ASSERT_TRUE(idsPage.ParseFromString(Page(ids, 6, 0)));
    ASSERT_EQ(idsPage.record_size(), 6);
    EXPECT_FALSE(idsPage.record(0).has_info()) << "no info column was read";

    ReadRecordsResponse first;
    ASSERT_TRUE(first.ParseFromString(Page(whole, 6, 0)));
    // By name the first row is sound 0, the one with five tags and the note; taking two tags away
    // must leave three.
    const long long most = first.record(0).id();
    library->RemoveTag(One(most), {"Tag 1", "Tag 3"});
    check("tags removed", {{text, someText, 6, 0}, {whole, all, 6, 0}});
    ASSERT_TRUE(first.ParseFromString(Page(whole, 6, 0)));
    EXPECT_EQ(first.record(0).info().tag_size(), 3);

    // Only the name column is passed along, so the empty rest of this record is not meant to
    // replace tags or note. "Sound 9" moves the sound from the first row to the last and swaps a
    // long name for a short one.
    SoundLibraryBase::Record renamed;
    renamed.mutable_info()->set_name("Sound 9");
    library->UpdateMetadata(One(most), {SDB::COLUMN_NAME}, renamed);
    check("renamed", {{whole, all, 6, 0}, {text, someText, 6, 0}});

    library->DeleteSound(One(first.record(2).id())); // sound 2, read before the renaming
    // Five sounds are left, so three from offset 2 reach exactly to the end.
    check("deleted", {{whole, all, 6, 0}, {text, someText, 3, 2}});
    ASSERT_TRUE(first.ParseFromString(Page(whole, 6, 0)));
    EXPECT_EQ(first.record_size(), 5);

    // "Sound 00" sorts before "Sound 1" and takes the first row, now with seven tags where the
    // record there had fewer. Add writes to the database alone, so the library is told separately.
    library->NotifySoundAdded(Add("Sound 00", 7));
    check("added", {{whole, all, 6, 0}, {ids, idsOnly, 6, 0}, {text, someText, 6, 0}});
    ASSERT_TRUE(first.ParseFromString(Page(whole, 6, 0)));
    EXPECT_EQ(first.record(0).info().tag_size(), 7);

    SetSearchConditionRequest search;
    search.set_view_id(whole);
    search.mutable_search_condition()->set_keyword("long");
    search.mutable_search_condition()->set_column_to_search(SDB::COLUMN_NAME);
    Sent<SetSearchConditionResponse>(*service, &SoundLibraryServiceImpl::SetSearchCondition, search);
    // The filter sent to the service is given to the new view too; of the names left, only sound
    // 4's contains "long".
    EXPECT_EQ(Page(whole, 6, 0), FreshPage(all, search.search_condition(), 6, 0));
    ASSERT_TRUE(first.ParseFromString(Page(whole, 6, 0)));
    ASSERT_EQ(first.record_size(), 1) << "sounds 0 and 2 are gone: " << first.DebugString();
    EXPECT_EQ(first.record(0).info().name(), "Sound 4 with a name too long for a short string");
}

} // namespace
} // namespace Quorvane
