#pragma once

#include "API/Client/Client.h"
#include "Object/SoundLibraryBase.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TavuProtocolMessage
{
class ReadRecordRequest;
}

namespace Quorvane
{
class Object;

// The sound library of the server a client is connected to: every
// operation is a call of its sound-library service, and the listeners hear
// of changes through the server's notifications. It keeps a copy of the
// server's collection table, read at construction and kept current by the
// collection notifications. A failed call reads as false, 0 or an output
// left as it was.
class RemoteSoundLibrary : public SoundLibraryBase, public ServerMessageListener
{
  public:
    static constexpr int kImportFolderDeadlineMs = 300000;
    static constexpr int kUpdateProgramDeadlineMs = 60000;

    // A category pair of GetInstruments.
    struct Instrument
    {
        std::string mainCategory;
        std::string subCategory;
    };

    using ImportDone = void (*)(bool ok, const Poco::Path& path, const ImportResult& result);
    using ExportDone = void (*)(bool ok, int numFilesExported);
    using ExportRowsDone = void (*)(bool ok, const RowSet& rows, int numFilesExported);
    using ExportListsDone = void (*)(bool ok, const std::vector<boost::intrusive_ptr<Object>>& lists,
                                     int numFilesExported);
    using ExportBundleDone = void (*)(bool ok, const boost::intrusive_ptr<Object>& list,
                                      int numFilesExported);
    using UpdateProgramDone = void (*)(bool ok, const UpdateProgramInPerformanceResult& result);

    explicit RemoteSoundLibrary(Client* client);
    ~RemoteSoundLibrary() override;

    // A client has no database and nothing to flush.
    SoundDatabase* GetSoundDatabase() const override { return nullptr; }
    void Synchronize() override {}

    using SoundLibraryBase::UpdateMetadata;
    void GetExampleRecord(const RowSet& rows, std::set<int>& columns, Record& record) override;
    void UpdateMetadata(const RowSet& rows, std::set<int> columns, const Record& example) override;
    void AddTag(const RowSet& rows, const std::vector<std::string>& tags) override;
    void RemoveTag(const RowSet& rows, const std::vector<std::string>& tags) override;
    void DeleteSound(const RowSet& rows) override;
    void DuplicateSound(const std::vector<long long>& sources, const DuplicateOption& option,
                        DuplicateResult& result) override;
    bool UpdateProgramInPerformance(const RowSet& rows, const UpdateProgramInPerformanceOption& option,
                                    UpdateProgramInPerformanceResult& result) override;
    bool ImportFilesFromFolder(const ImportOption& option, ImportResult& result) override;
    bool ImportFile(const ImportOption& option, ImportResult& result) override;
    void RebuildDatabase(ImportResult& result) override;
    bool ReadSoundFile(long long rowId, std::string& bytes) override;
    // Sends only when the flag differs from the table's; the table changes
    // when the server's notification comes back.
    void SetCollectionPreload(const Poco::UUID& collection, bool preload) override;

    void GetCollectionMultiSampleList(std::vector<std::pair<Poco::UUID, std::string>>& list,
                                      const std::set<std::string>& bankNames);
    void GetCollectionNames(const std::vector<int>& types, std::vector<std::string>& names);
    void GetUniqueStringValues(int column, std::set<std::string>& values, int dataType);
    std::uint64_t GetTotalWaveMotionDataSizeBytes();
    void GetInstruments(int dataType, std::vector<Instrument>& instruments, int& count);

    bool ReadRecord(const TavuProtocolMessage::ReadRecordRequest& request, Record& record);
    bool ReadRecord(long long rowId, Record& record) const override;
    bool ReadRecord(const Poco::UUID& uuid, Record& record);
    // One record per distinct row found, in the server's order.
    void ReadRecord(const RowSet& rows, std::vector<Record>& records);
    void ReadRecord(const std::vector<long long>& rowIds, std::vector<Record>& records);

    // The completion runs on a worker thread of the client's RPC layer; it
    // is never called when the request could not be sent.
    void ImportFilesFromFolderAsync(const ImportOption& option, ImportDone done);
    void ExportAllAsync(const ExportOption& option, ExportDone done);
    void ExportLibraryAsync(const RowSet& rows, const ExportOption& option, ExportRowsDone done);
    void ExportSoundListAsync(const std::vector<boost::intrusive_ptr<Object>>& lists,
                              const ExportOption& option, ExportListsDone done);
    void ExportSoundListBundleAsync(const boost::intrusive_ptr<Object>& list, const ExportOption& option,
                                    ExportBundleDone done);
    void UpdateProgramInPerformanceAsync(const RowSet& rows, const UpdateProgramInPerformanceOption& option,
                                         UpdateProgramDone done);

    void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) override;

  private:
    Client* mClient;
};
} // namespace Quorvane
