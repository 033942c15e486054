// The remote sound library against the scripted server: what it sends, what
// it makes of the replies and of the library's notifications.
#include "API/Client/RemoteSoundLibrary.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "Object/TavuUuid.h"
#include "support/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace Quorvane::ClientTesting
{
namespace
{
using namespace TavuProtocolMessage;

// Turns each pair of hex digits into one byte, so "0aff" gives 0x0a and 0xff. The bound i + 1
// drops an odd last digit, and std::stoi throws when a pair does not start with a number.
std::string LibraryUnhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

const Poco::UUID kKnownCollection("54617675-0100-0000-0001-0300ffffffff");
const Poco::UUID kOtherCollection("54617675-0000-0000-0001-0400ffffffff");

// Keeps a count and the last arguments of two notifications. The copies are plain members without
// a lock, so the tests read them only after a checkpoint, when the published notices have been
// handled.
class CountingLibraryListener : public SoundLibraryBase::Listener
{
  public:
    void SoundLibraryCollectionAdded(SoundLibraryBase*,
                                     const SoundLibraryBase::CollectionNames& names) override
    {
        ++added;
        lastNames = names;
    }
    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows) override
    {
        // Rows are stored before the atomic count rises, so a thread that sees the new count also
        // sees the rows that belong to it.
        lastRows = rows;
        ++soundsAdded;
    }
    std::atomic<int> added{0};
    std::atomic<int> soundsAdded{0};
    SoundLibraryBase::CollectionNames lastNames;
    SoundLibraryBase::RowSet lastRows;
};

class RemoteSoundLibraryTest : public ::testing::Test
{
  protected:
    // The reply must be scripted before Connect, because connecting is what loads the collection
    // table that the tests start from.
    void SetUp() override
    {
        GetAllCollectionInfoResponse info;
        auto* entry = info.add_collection_info();
        entry->set_name("Known");
        std::string bytes;
        // This reply carries the UUID as 16 raw bytes, while the added and removed notices further
        // down carry it as text.
        UuidUtil::CopyToBytes(kKnownCollection, bytes);
        entry->set_uuid(bytes);
        entry->set_preload(true);
        entry->set_storage_size_bytes(1000);
        entry->set_ram_size_bytes(200);
        // A short field names nothing and is left out.
        info.add_collection_info()->set_uuid("short");
        server.Command("reply GetAllCollectionInfo " + MessageHex(info));
        ASSERT_TRUE(client.Connect("library", server.RpcEndpoint(), server.PublishEndpoint()));
        ASSERT_NE(client.GetSoundLibrary(), nullptr);
    }

    RemoteSoundLibrary& Library() { return *client.GetSoundLibrary(); }

    // Returns the printed calls of one method. The space after the name keeps a longer method name
    // with the same beginning from matching. Lines are used up by being taken, so a second request
    // lists only newer calls.
    std::vector<std::string> Calls(const std::string& method)
    {
        // The server handles its commands and calls in order: once this
        // one is acknowledged, every earlier call has been printed.
        server.Command("report");
        return server.TakeLines("CALL " + method + " ");
    }

    // Declared before the client, so it is destroyed after it and the client never outlives its
    // server.
    FakeServer server;
    ProductClient client;
};

TEST_F(RemoteSoundLibraryTest, TheCollectionTableIsTheServersAtConnect)
{
    const auto table = Library().GetAllCollectionInfo();
    ASSERT_EQ(table.size(), 1u);
    const SoundLibraryBase::SampleCollectionInfo& info = table.at(kKnownCollection);
    EXPECT_EQ(info.name, "Known");
    EXPECT_EQ(info.storageSizeBytes, 1000u);
    EXPECT_EQ(info.ramSizeBytes, 200);
    EXPECT_TRUE(info.preload);
    // The reply sets no vendor, so the name has to be worked out from the collection's UUID.
    EXPECT_EQ(info.vendorName, TavuUuid::GetVendorName(1));
}

TEST_F(RemoteSoundLibraryTest, SetCollectionPreloadSendsOnlyAChangeOfTheTablesFlag)
{
    server.Command("reply SetCollectionPreload");
    struct Case
    {
        Poco::UUID uuid;
        bool preload;
        bool sent;
    };
    // The known collection is on in the table, and one missing from the table counts as off. A
    // request therefore goes out only for known/off and other/on. Sending leaves the table alone,
    // so no case affects the next.
    for (const Case& c : {Case{kKnownCollection, true, false}, Case{kKnownCollection, false, true},
                          Case{kOtherCollection, false, false}, Case{kOtherCollection, true, true}})
    {
        SCOPED_TRACE(c.uuid.toString() + (c.preload ? " on" : " off"));
        Library().SetCollectionPreload(c.uuid, c.preload);
        const std::vector<std::string> calls = Calls("SetCollectionPreload");
        ASSERT_EQ(calls.size(), c.sent ? 1u : 0u);
        if (c.sent)
        {
            SetCollectionPreloadRequest request;
            // The request is the last field of the printed line, in hex, so everything after the
            // final space is decoded.
            ASSERT_TRUE(request.ParseFromString(LibraryUnhex(calls[0].substr(calls[0].rfind(' ') + 1))));
            std::string bytes;
            UuidUtil::CopyToBytes(c.uuid, bytes);
            EXPECT_EQ(request.collection_uuid(), bytes);
            EXPECT_EQ(request.preload(), c.preload);
        }
    }
    // Only the server's notification changes the table.
    EXPECT_TRUE(Library().GetCollectionPreload(kKnownCollection));
}

TEST_F(RemoteSoundLibraryTest, CollectionNoticesChangeTheTableOnlyWhenNamesAndUuidsPair)
{
    CountingLibraryListener listener;
    Library().AddListener(&listener);
    ServerPublishMessage uneven;
    uneven.set_object_id(1);
    // Two names against one UUID cannot be paired, so the whole notice must be dropped: no table
    // entry, not even for the first name, and no call to the listener.
    uneven.mutable_sound_library_collection_added()->add_name("One");
    uneven.mutable_sound_library_collection_added()->add_name("Two");
    uneven.mutable_sound_library_collection_added()->add_uuid(kOtherCollection.toString());
    server.Command("publish " + MessageHex(uneven));
    // The checks below read the results without waiting, so the checkpoint must come first.
    // Otherwise a count of 0 could just mean that the notice had not arrived yet.
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_EQ(listener.added, 0);
    EXPECT_EQ(Library().GetAllCollectionInfo().size(), 1u);

    // A known UUID keeps its entry, sizes included, and is still told.
    ServerPublishMessage paired;
    paired.set_object_id(1);
    paired.mutable_sound_library_collection_added()->add_name("Renamed");
    paired.mutable_sound_library_collection_added()->add_uuid(kKnownCollection.toString());
    paired.mutable_sound_library_collection_added()->add_name("Other");
    paired.mutable_sound_library_collection_added()->add_uuid(kOtherCollection.toString());
    server.Command("publish " + MessageHex(paired));
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_EQ(listener.added, 1);
    EXPECT_EQ(listener.lastNames.size(), 2u);
    const auto table = Library().GetAllCollectionInfo();
    ASSERT_EQ(table.size(), 2u);
    // The notice said "Renamed", but the entry loaded at connect wins. The other collection is
    // new, and since a notice carries no sizes, its entry starts at 0 bytes.
    EXPECT_EQ(table.at(kKnownCollection).name, "Known");
    EXPECT_EQ(table.at(kKnownCollection).storageSizeBytes, 1000u);
    EXPECT_EQ(table.at(kOtherCollection).storageSizeBytes, 0u);

    ServerPublishMessage preload;
    preload.set_object_id(1);
    std::string bytes;
    UuidUtil::CopyToBytes(kOtherCollection, bytes);
    preload.mutable_sound_library_collection_preload_changed()->set_uuid(bytes);
    preload.mutable_sound_library_collection_preload_changed()->set_preload(true);
    // Copied once the flag is set, so it differs from the valid notice only in its UUID, cut to 15
    // of 16 bytes. It is published first and must not keep the valid one from being applied.
    ServerPublishMessage shortPreload = preload;
    shortPreload.mutable_sound_library_collection_preload_changed()->set_uuid(bytes.substr(0, 15));
    server.Command("publish " + MessageHex(shortPreload));
    server.Command("publish " + MessageHex(preload));

    ServerPublishMessage added;
    added.set_object_id(1);
    // Values are read in pairs of first row and end row, the end not included. 3 and 6 give rows
    // 3, 4 and 5, while 9 has no partner and adds nothing.
    added.mutable_sound_library_sound_added()->add_id_range(3);
    added.mutable_sound_library_sound_added()->add_id_range(6);
    added.mutable_sound_library_sound_added()->add_id_range(9);
    server.Command("publish " + MessageHex(added));
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_TRUE(Library().GetCollectionPreload(kOtherCollection));
    EXPECT_EQ(listener.soundsAdded, 1);
    EXPECT_EQ(listener.lastRows.Size(), 3) << "an odd last value is ignored";
    EXPECT_TRUE(listener.lastRows.Contains(5));

    ServerPublishMessage removed;
    removed.set_object_id(1);
    removed.mutable_sound_library_collection_removed()->add_name("Other");
    removed.mutable_sound_library_collection_removed()->add_uuid(kOtherCollection.toString());
    server.Command("publish " + MessageHex(removed));
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_EQ(Library().GetAllCollectionInfo().count(kOtherCollection), 0u);
    // The listener is a local of this test while the library belongs to the fixture's client, so
    // it has to be taken off before it goes out of scope.
    Library().RemoveListener(&listener);
}

TEST_F(RemoteSoundLibraryTest, RepliesAreConverted)
{
    GetInstrumentsResponse instruments;
    for (const char* main : {"Piano", "Organ", "Strings"})
        instruments.add_main_category(main);
    // Main and sub categories arrive as separate lists and are joined by index. With three mains
    // and two subs, the third instrument gets an empty sub category.
    instruments.add_sub_category("Grand");
    instruments.add_sub_category("Tonewheel");
    // Deliberately different from the three instruments listed, to show that the count comes from
    // this field and not from the list's length.
    instruments.set_num_presets(9);
    server.Command("reply GetInstruments " + MessageHex(instruments));
    std::vector<RemoteSoundLibrary::Instrument> list;
    int count = 0;
    Library().GetInstruments(4, list, count);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].subCategory, "Tonewheel");
    EXPECT_EQ(list[2].mainCategory, "Strings");
    EXPECT_EQ(list[2].subCategory, "");
    EXPECT_EQ(count, 9);

    ImportFileResponse imported;
    // Two records are reported but only one is attached, so the result's count must come from the
    // number and not from the attached records.
    imported.set_num_records_imported(2);
    imported.add_imported_record()->set_uuid("short");
    server.Command("reply ImportFile " + MessageHex(imported));
    SoundLibraryBase::ImportOption option;
    option.path = Poco::Path("Import/a.program", Poco::Path::PATH_UNIX);
    SoundLibraryBase::ImportResult result;
    ASSERT_TRUE(Library().ImportFile(option, result));
    // The reply sets no file count; a successful import of one path counts as one file.
    EXPECT_EQ(result.num_files_imported, 1);
    EXPECT_EQ(result.num_records_imported, 2);
    ASSERT_EQ(result.imported_record.size(), 1u);
    // Unlike a collection with a short UUID, which is left out of the table, an imported record is
    // kept and gets a null UUID.
    EXPECT_TRUE(result.imported_record[0].uuid.isNull());
    ImportFileRequest sent;
    const std::vector<std::string> calls = Calls("ImportFile");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(sent.ParseFromString(LibraryUnhex(calls[0].substr(calls[0].rfind(' ') + 1))));
    EXPECT_EQ(sent.path(), "Import/a.program");

    ReadMultipleRecordsResponse records;
    records.add_record()->set_id(3);
    records.add_record()->set_id(7);
    server.Command("reply ReadMultipleRecords " + MessageHex(records));
    std::vector<SoundLibraryBase::Record> read;
    // The ids are given unsorted and with 7 twice. They must go out sorted and without the
    // duplicate, as ranges whose end is not included: 3 to 4 and 7 to 8, hence 3, 4, 7, 8.
    Library().ReadRecord(std::vector<long long>{7, 3, 7}, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id(), 3);
    EXPECT_EQ(read[1].id(), 7);
    const std::vector<std::string> reads = Calls("ReadMultipleRecords");
    ASSERT_EQ(reads.size(), 1u);
    ReadMultipleRecordsRequest rows;
    ASSERT_TRUE(rows.ParseFromString(LibraryUnhex(reads[0].substr(reads[0].rfind(' ') + 1))));
    EXPECT_EQ(std::vector<int64_t>(rows.row_id().begin(), rows.row_id().end()),
              (std::vector<int64_t>{3, 4, 7, 8}));

    ImportFileResponse failed;
    failed.set_result(RESULT_FILE_IO_ERROR);
    // A count next to an error result must be ignored: the call returns false and the result stays
    // at zero despite the 5.
    failed.set_num_records_imported(5);
    server.Command("reply ImportFile " + MessageHex(failed));
    SoundLibraryBase::ImportResult none;
    EXPECT_FALSE(Library().ImportFile(option, none));
    EXPECT_EQ(none.num_files_imported, 0);
    EXPECT_EQ(none.num_records_imported, 0);
}

// The callback is a plain function and cannot capture a test's locals, so its results go into
// globals. The starting values true and -1 differ from the expected false and 0, so a callback
// that stored nothing would show.
std::atomic<int> sExportCalls{0};
std::atomic<bool> sExportOk{true};
std::atomic<int> sExportCount{-1};

void NoteExport(bool ok, int count)
{
    sExportOk = ok;
    sExportCount = count;
    // Raised last, because the test waits on this count and then reads the other two values
    // straight away.
    ++sExportCalls;
}

TEST_F(RemoteSoundLibraryTest, AnAsynchronousExportAnsweredWithAFileErrorCompletesWithFalse)
{
    ExportAllResponse reply;
    reply.set_result(RESULT_FILE_IO_ERROR);
    server.Command("reply ExportAll " + MessageHex(reply));
    // Reset before the export starts, since the globals outlive a single run of the test and the
    // wait expects exactly 1.
    sExportCalls = 0;
    SoundLibraryBase::ExportOption option;
    option.path = Poco::Path("Out/", Poco::Path::PATH_UNIX);
    Library().ExportAllAsync(option, &NoteExport);
    // The export call does not hand back the outcome, so the test waits for the callback. A file
    // error must still complete it, once, with false and a count of 0.
    ASSERT_TRUE(WaitUntil([] { return sExportCalls.load() == 1; }));
    EXPECT_FALSE(sExportOk);
    EXPECT_EQ(sExportCount, 0);
}

} // namespace
} // namespace Quorvane::ClientTesting
