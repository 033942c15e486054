#pragma once

#include "API/Message/SoundLibraryMessages.rpcz.h"
#include "Database/SoundDatabaseViewBase.h"
#include "Object/SoundLibraryBase.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Quorvane
{
class FileSystemBase;
class Object;
class Server;
class SoundDatabase;
class SoundLibrary;

// The sound library over the API: views over the sound database that
// clients page through, record reads, imports, exports, edits and the
// collection table; every change notice of the library and every update of
// a view it made goes out as a change notification.
//
// View identifiers are serial 64-bit numbers, never handed out twice in a
// run. A view bound to a sound list keeps the list alive. Client paths of
// imports and exports lie below the external root.
class SoundLibraryServiceImpl : public TavuProtocolMessage::SoundLibraryService,
                                public SoundLibraryBase::Listener,
                                public SoundDatabaseViewBase::Listener
{
  public:
    // Past this many open views CreateView answers RESULT_MEMORY_ERROR: a
    // client that never closes its views cannot take the server's memory.
    static constexpr std::size_t kMaxOpenViews = 1024;
    // The records of a page a worker keeps for its next page, at most.
    static constexpr int kKeptPageRecords = 256;

    // fileSystem (may be null: the engine's) gives the external root.
    explicit SoundLibraryServiceImpl(Server* server, FileSystemBase* fileSystem = nullptr);
    ~SoundLibraryServiceImpl() override;

    void CreateView(const TavuProtocolMessage::CreateViewRequest& request,
                    rpcz::reply<TavuProtocolMessage::CreateViewResponse> reply) override;
    void DeleteView(const TavuProtocolMessage::DeleteViewRequest& request,
                    rpcz::reply<TavuProtocolMessage::DeleteViewResponse> reply) override;
    void SetReadColumns(const TavuProtocolMessage::SetReadColumnsRequest& request,
                        rpcz::reply<TavuProtocolMessage::SetReadColumnsResponse> reply) override;
    void SetSortCondition(const TavuProtocolMessage::SetSortConditionRequest& request,
                          rpcz::reply<TavuProtocolMessage::SetSortConditionResponse> reply) override;
    void SetSearchCondition(const TavuProtocolMessage::SetSearchConditionRequest& request,
                            rpcz::reply<TavuProtocolMessage::SetSearchConditionResponse> reply) override;
    void CountResults(const TavuProtocolMessage::CountResultsRequest& request,
                      rpcz::reply<TavuProtocolMessage::CountResultsResponse> reply) override;
    void ReadRecords(const TavuProtocolMessage::ReadRecordsRequest& request,
                     rpcz::reply<TavuProtocolMessage::ReadRecordsResponse> reply) override;
    void GetIndexOfRowID(const TavuProtocolMessage::GetIndexOfRowIDRequest& request,
                         rpcz::reply<TavuProtocolMessage::GetIndexOfRowIDResponse> reply) override;
    void GetRowIDOfIndex(const TavuProtocolMessage::GetRowIDOfIndexRequest& request,
                         rpcz::reply<TavuProtocolMessage::GetRowIDOfIndexResponse> reply) override;
    void
    GetRowIDVectorOfIndex(const TavuProtocolMessage::GetRowIDVectorOfIndexRequest& request,
                          rpcz::reply<TavuProtocolMessage::GetRowIDVectorOfIndexResponse> reply) override;
    void GetCollectionMultiSampleList(
        const TavuProtocolMessage::GetCollectionMultiSampleListRequest& request,
        rpcz::reply<TavuProtocolMessage::GetCollectionMultiSampleListResponse> reply) override;
    void GetMultiSampleRemapTable(
        const TavuProtocolMessage::GetMultiSampleRemapTableRequest& request,
        rpcz::reply<TavuProtocolMessage::GetMultiSampleRemapTableResponse> reply) override;
    void RemapMultiSampleReferences(
        const TavuProtocolMessage::RemapMultiSampleReferencesRequest& request,
        rpcz::reply<TavuProtocolMessage::RemapMultiSampleReferencesResponse> reply) override;
    void ImportFile(const TavuProtocolMessage::ImportFileRequest& request,
                    rpcz::reply<TavuProtocolMessage::ImportFileResponse> reply) override;
    void ImportFolder(const TavuProtocolMessage::ImportFolderRequest& request,
                      rpcz::reply<TavuProtocolMessage::ImportFolderResponse> reply) override;
    void ExportAll(const TavuProtocolMessage::ExportAllRequest& request,
                   rpcz::reply<TavuProtocolMessage::ExportAllResponse> reply) override;
    void ExportLibrary(const TavuProtocolMessage::ExportLibraryRequest& request,
                       rpcz::reply<TavuProtocolMessage::ExportLibraryResponse> reply) override;
    void ExportSoundList(const TavuProtocolMessage::ExportSoundListRequest& request,
                         rpcz::reply<TavuProtocolMessage::ExportSoundListResponse> reply) override;
    void
    ExportSoundListBundle(const TavuProtocolMessage::ExportSoundListBundleRequest& request,
                          rpcz::reply<TavuProtocolMessage::ExportSoundListBundleResponse> reply) override;
    void RebuildDatabase(const TavuProtocolMessage::RebuildDatabaseRequest& request,
                         rpcz::reply<TavuProtocolMessage::RebuildDatabaseResponse> reply) override;
    void ReadRecord(const TavuProtocolMessage::ReadRecordRequest& request,
                    rpcz::reply<TavuProtocolMessage::ReadRecordResponse> reply) override;
    void ReadMultipleRecords(const TavuProtocolMessage::ReadMultipleRecordsRequest& request,
                             rpcz::reply<TavuProtocolMessage::ReadMultipleRecordsResponse> reply) override;
    void GetExampleRecord(const TavuProtocolMessage::GetExampleRecordRequest& request,
                          rpcz::reply<TavuProtocolMessage::GetExampleRecordResponse> reply) override;
    void UpdateMetadata(const TavuProtocolMessage::UpdateMetadataRequest& request,
                        rpcz::reply<TavuProtocolMessage::UpdateMetadataResponse> reply) override;
    void AddTag(const TavuProtocolMessage::AddTagRequest& request,
                rpcz::reply<TavuProtocolMessage::AddTagResponse> reply) override;
    void RemoveTag(const TavuProtocolMessage::RemoveTagRequest& request,
                   rpcz::reply<TavuProtocolMessage::RemoveTagResponse> reply) override;
    void DeleteSound(const TavuProtocolMessage::DeleteSoundRequest& request,
                     rpcz::reply<TavuProtocolMessage::DeleteSoundResponse> reply) override;
    void DuplicateSound(const TavuProtocolMessage::DuplicateSoundRequest& request,
                        rpcz::reply<TavuProtocolMessage::DuplicateSoundResponse> reply) override;
    void
    GetUniqueStringValues(const TavuProtocolMessage::GetUniqueStringValuesRequest& request,
                          rpcz::reply<TavuProtocolMessage::GetUniqueStringValuesResponse> reply) override;
    void GetCollectionUuid(const TavuProtocolMessage::GetCollectionUuidRequest& request,
                           rpcz::reply<TavuProtocolMessage::GetCollectionUuidResponse> reply) override;
    void GetCollectionNames(const TavuProtocolMessage::GetCollectionNamesRequest& request,
                            rpcz::reply<TavuProtocolMessage::GetCollectionNamesResponse> reply) override;
    void GetAllCollectionInfo(const TavuProtocolMessage::GetAllCollectionInfoRequest& request,
                              rpcz::reply<TavuProtocolMessage::GetAllCollectionInfoResponse> reply) override;
    void GetInstruments(const TavuProtocolMessage::GetInstrumentsRequest& request,
                        rpcz::reply<TavuProtocolMessage::GetInstrumentsResponse> reply) override;
    void GetTotalWaveMotionDataSize(
        const TavuProtocolMessage::GetTotalWaveMotionDataSizeRequest& request,
        rpcz::reply<TavuProtocolMessage::GetTotalWaveMotionDataSizeResponse> reply) override;
    void SetCollectionPreload(const TavuProtocolMessage::SetCollectionPreloadRequest& request,
                              rpcz::reply<TavuProtocolMessage::SetCollectionPreloadResponse> reply) override;
    void ReadSoundFile(const TavuProtocolMessage::ReadSoundFileRequest& request,
                       rpcz::reply<TavuProtocolMessage::ReadSoundFileResponse> reply) override;
    void UpdateProgramInPerformance(
        const TavuProtocolMessage::UpdateProgramInPerformanceRequest& request,
        rpcz::reply<TavuProtocolMessage::UpdateProgramInPerformanceResponse> reply) override;

    void SoundLibraryCollectionAdded(SoundLibraryBase* library,
                                     const SoundLibraryBase::CollectionNames& collections) override;
    void SoundLibraryCollectionRemoved(SoundLibraryBase* library,
                                       const SoundLibraryBase::CollectionNames& collections) override;
    void SoundLibrarySoundAdded(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
    void SoundLibrarySoundRemoved(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
    void SoundLibrarySoundChanged(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
    void SoundLibraryCollectionPreloadChanged(SoundLibraryBase* library, const Poco::UUID& collection,
                                              bool preload) override;
    void SoundDatabaseViewUpdated(SoundDatabaseViewBase* view) override;

    std::size_t GetNumOpenViews() const;

    // Trailing white space (0x09 to 0x0D and blanks) removed; bytes at or
    // above 0x80 stay.
    static std::string TrimTrailingWhiteSpace(const std::string& text);

  private:
    struct OpenView
    {
        std::unique_ptr<SoundDatabaseViewBase> view;
        // The sound list the view shows, kept alive as long as the view.
        boost::intrusive_ptr<Object> list;
    };

    // Runs work on the view the request names with the registry held until
    // the reply is sent; an unknown view answers RESULT_NO_OBJECT.
    template <class Request, class Response, class Work>
    void WithView(const Request& request, rpcz::reply<Response>& reply, Work work)
    {
        Response response;
        WithView(request, reply, response, work);
    }
    // The same, filling an answer the caller keeps.
    template <class Request, class Response, class Work>
    void WithView(const Request& request, rpcz::reply<Response>& reply, Response& response, Work work);
    void Publish(int64_t objectId,
                 const std::function<void(TavuProtocolMessage::ServerPublishMessage&)>& fill);
    FileSystemBase* GetFileSystem() const;
    // A client path below the external root; false for one that leads out.
    bool ResolveImportPath(const std::string& text, Poco::Path& path) const;
    bool ResolveExportPath(const std::string& text, bool isFile, Poco::Path& path,
                           bool wholeLibrary = false) const;

    Server* mServer;
    FileSystemBase* mFileSystem;
    // The library the service joined, which it leaves.
    SoundLibraryBase::Membership mLibrary;
    // Guards the registry and every use of a registered view.
    mutable std::mutex mRegistryMutex;
    std::map<uint64_t, OpenView> mViews;
    // The identifier of each registered view, for its updates, which may
    // come while a view rpc holds the registry.
    mutable std::mutex mIdentifiersMutex;
    std::unordered_map<const SoundDatabaseViewBase*, int64_t> mIdentifiers;
    int64_t mNextViewId = 2;
};
} // namespace Quorvane
