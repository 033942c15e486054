// The C++ client's remote sound library against a running keltrix: an
// import, record reads, an export's completion and a constructor that
// faces a stopped server.
#include "KeltrixProcess.h"

#include "API/Client/Client.h"
#include "API/Client/RemoteSoundLibrary.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/Message/SoundLibraryMessages.rpcz.h"
#include "API/Rpc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace Quorvane::Testing
{
namespace
{
namespace fs = std::filesystem;

// Free port pairs are searched from here; the quit test begins at 20000 instead, so the two start
// their probing apart.
constexpr int kFirstLibraryPort = 24000;

class LibraryClient : public Client
{
  public:
    std::string GetRequiredProductName() const override { return "Quorvane Development"; }
    int GetRequiredProductVersionMajor() const override { return 1; }
};

// The export callback fills these and the test polls them, possibly from different threads, hence
// the atomics. A count of -1 marks that no callback has come yet.
std::atomic<int> sKeltrixExports{0};
std::atomic<bool> sKeltrixExportOk{true};
std::atomic<int> sKeltrixExportCount{-1};

// The counter goes up last. The test waits for it to leave 0, so by then the outcome and the count
// are already in place.
void NoteKeltrixExport(bool ok, int count)
{
    sKeltrixExportOk = ok;
    sKeltrixExportCount = count;
    ++sKeltrixExports;
}

TEST(KeltrixRemoteSoundLibrary, TheClientsLibraryCallsTheRunningServer)
{
    RunFolder folder;
    int port = 0;
    // The server is declared before the client, so on an early return the client is destroyed
    // first and the server killed after it.
    const std::unique_ptr<KeltrixProcess> keltrix = StartServingKeltrix(folder, kFirstLibraryPort, port);
    ASSERT_NE(keltrix, nullptr);

    LibraryClient client;
    ASSERT_TRUE(client.Connect("library test", "127.0.0.1", port));
    RemoteSoundLibrary* library = client.GetSoundLibrary();
    ASSERT_NE(library, nullptr);

    // A program in the library, exported to the external medium to be
    // imported again as new sounds.
    using namespace TavuProtocolMessage;
    GetProgramFromPoolRequest pooled;
    pooled.set_pool_id(5151);
    GetProgramFromPoolResponse program;
    client.GetObjectService()->GetProgramFromPool(pooled, &program, 5000);
    WriteToDatabaseRequest write;
    write.mutable_object_path()->set_id(program.object_id());
    write.set_new_uuid(std::string(15, 'x'));
    WriteToDatabaseResponse stored;
    client.GetObjectService()->WriteToDatabase(write, &stored, 5000);
    ASSERT_GT(stored.database_row_id(), 0);
    ExportLibraryRequest exportRequest;
    // The stored row id and the one after it go into the set, yet exactly one exported file is
    // expected back.
    exportRequest.add_row_id_sparse_set(stored.database_row_id());
    exportRequest.add_row_id_sparse_set(stored.database_row_id() + 1);
    exportRequest.set_folder_path("Import/Programs");
    ExportLibraryResponse exported;
    client.GetSoundLibraryService()->ExportLibrary(exportRequest, &exported, 5000);
    ASSERT_EQ(exported.num_files_exported(), 1);
    const fs::path programs = fs::path(folder.DataRoot()) / "External" / "Import" / "Programs";
    ASSERT_TRUE(fs::is_directory(programs));
    // Taking the first directory entry is valid since the export has just reported one file; with
    // an empty folder there would be nothing to dereference.
    const std::string file = fs::directory_iterator(programs)->path().filename().string();

    SoundLibraryBase::ImportOption option;
    option.path = Poco::Path("Import/Programs/" + file, Poco::Path::PATH_UNIX);
    // The source sound is still in the library, so the import has to make a second record. The
    // test sees that by an id greater than the stored one.
    option.make_unique = true;
    SoundLibraryBase::ImportResult result;
    ASSERT_TRUE(library->ImportFile(option, result));
    EXPECT_EQ(result.num_files_imported, 1);
    EXPECT_EQ(result.num_records_imported, 1);
    ASSERT_EQ(result.imported_record.size(), 1u);
    SoundLibraryBase::Record byUuid;
    ASSERT_TRUE(library->ReadRecord(result.imported_record[0].uuid, byUuid));
    EXPECT_GT(byUuid.id(), stored.database_row_id());

    std::vector<SoundLibraryBase::Record> records;
    // The ids are passed out of order and with a repeat. With stored id 1 and imported id 2 the
    // request is 2, 1, 2 and the answer must be 1, 2: ascending, each once.
    library->ReadRecord(std::vector<long long>{byUuid.id(), stored.database_row_id(), byUuid.id()}, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id(), stored.database_row_id());
    EXPECT_EQ(records[1].id(), byUuid.id());

    // Import paths count from the External folder, so this one climbs out of it to the database
    // under Internal. The call must refuse it and import nothing.
    SoundLibraryBase::ImportOption escape;
    escape.path = Poco::Path("../Internal/Database/quorvane.db", Poco::Path::PATH_UNIX);
    SoundLibraryBase::ImportResult nothing;
    EXPECT_FALSE(library->ImportFile(escape, nothing));
    EXPECT_EQ(nothing.num_files_imported, 0);

    // This run has no user sound list: a whole-library export that wrote
    // the sounds and the system lists succeeds all the same.
    SoundLibraryBase::ExportOption everything;
    everything.path = Poco::Path("Everything/", Poco::Path::PATH_UNIX);
    library->ExportAllAsync(everything, &NoteKeltrixExport);
    // The export reports through its callback, so the test polls for up to 3000 times 10 ms, about
    // 30 seconds, before giving up.
    for (int i = 0; i < 3000 && sKeltrixExports.load() == 0; ++i)
        ::usleep(10000);
    ASSERT_EQ(sKeltrixExports.load(), 1);
    EXPECT_TRUE(sKeltrixExportOk);
    // The library holds two sounds by now: the one written from the pool and its imported copy.
    EXPECT_EQ(sKeltrixExportCount, 2);

    // A library made while the server is stopped waits out the deadline.
    ::kill(keltrix->Pid(), SIGSTOP);
    {
        // A stopped process keeps its sockets open, so the constructor's calls get no answer
        // instead of a lost connection. The server continues only after the constructor has
        // returned; the list then stays empty, while a new read succeeds.
        RemoteSoundLibrary stalled(&client);
        ::kill(keltrix->Pid(), SIGCONT);
        EXPECT_TRUE(stalled.GetAllCollectionInfo().empty());
        SoundLibraryBase::Record again;
        EXPECT_TRUE(stalled.ReadRecord(stored.database_row_id(), again));
        EXPECT_EQ(again.id(), stored.database_row_id());
    }

    // The inner block has already destroyed the second library, which holds a pointer to this
    // client. The client's run must be finished before the server is interrupted, so that the
    // shutdown meets no client still at work.
    client.Close();
    ASSERT_TRUE(client.WaitForRunFinished(30000));
    keltrix->Interrupt();
    EXPECT_EQ(keltrix->Wait(), 0) << keltrix->Err();
}
} // namespace
} // namespace Quorvane::Testing
