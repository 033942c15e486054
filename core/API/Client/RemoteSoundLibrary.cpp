/*
 * Turns operations on a sound library into requests to a connected server, and turns the server's
 * notifications into listener calls and updates of a local collection table. A blocking operation
 * fills a request, sends it through CallLibrary and copies the response into the caller's types.
 * The asynchronous ones go through CallLibraryAsync, which keeps the response and call state on
 * the heap until the completion has run. The collection table is filled in the constructor and
 * afterwards changed in ServerMessageReceived, so a setter here asks the server and leaves the
 * table alone. The client is used from construction until the end of the destructor and must
 * outlive this object.
 */
#include "API/Client/RemoteSoundLibrary.h"

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/Message/SoundLibraryMessages.rpcz.h"
#include "API/Rpc.h"
#include "API/RpcCallback.h"
#include "Object/Object.h"
#include "Object/TavuUuid.h"
#include "Util/ProtobufUtil.h"

#include <Poco/Exception.h>

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// The null UUID for a field that is not 16 bytes long: nothing past its
// end is read.
Poco::UUID LibraryUuidFromBytes(const std::string& bytes)
{
    Poco::UUID uuid;
    // The length test comes first so that the conversion sees exactly 16 bytes. A failed
    // conversion also yields the null UUID, so a caller that must tell a bad field from a null one
    // has to check the length itself, as the constructor and the preload notification do.
    if (bytes.size() != 16 || !UuidUtil::CopyFromBytes(bytes, uuid))
        return Poco::UUID::null();
    return uuid;
}

std::string LibraryUuidToBytes(const Poco::UUID& uuid)
{
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    return bytes;
}

// The vendor is looked up from the fifth byte (index 4) of the UUID's byte form, so no vendor name
// has to travel with a collection. The index is not checked here: the conversion must yield at
// least five bytes.
std::string VendorNameOf(const Poco::UUID& uuid)
{
    std::string bytes = LibraryUuidToBytes(uuid);
    const char* name = TavuUuid::GetVendorName(static_cast<unsigned char>(bytes[4]));
    // An unknown vendor comes back as a null pointer, which must not reach the std::string
    // constructor; it becomes an empty name.
    return name != nullptr ? std::string(name) : std::string();
}

// A template because the requests keep their rows in differently named fields (id_range, row_id,
// row_id_sparse_set); the caller passes the mutable field to be filled.
template <class Field> void CopyLibraryRows(const SoundLibraryBase::RowSet& rows, Field* field)
{
    ProtobufUtil::CopySparseSet(rows, field);
}

template <class Field> void CopyLibraryColumns(const std::set<int>& columns, Field* field)
{
    for (int column : columns)
        field->Add(column);
}

// Shared by the folder and the single-file import, whose requests have the same four setters. The
// path is written in Unix notation, so the server gets forward slashes whatever platform the
// client runs on.
template <class Request>
void FillImportRequest(const SoundLibraryBase::ImportOption& option, Request& request)
{
    request.set_path(option.path.toString(Poco::Path::PATH_UNIX));
    request.set_make_unique(option.make_unique);
    request.set_sound_list_name_to_create(option.sound_list_name_to_create);
    request.set_dry_run(option.dry_run);
}

// Appends to the result without clearing it. A record whose UUID field is malformed is kept, with
// the null UUID, so the number of records still matches the response.
void ConvertImportedRecords(const google::protobuf::RepeatedPtrField<ImportedRecord>& messages,
                            SoundLibraryBase::ImportResult& result)
{
    for (const ImportedRecord& message : messages)
    {
        SoundLibraryBase::ImportedRecord record;
        record.uuid = LibraryUuidFromBytes(message.uuid());
        record.existing_row_id = message.existing_row_id();
        record.file.assign(message.file().begin(), message.file().end());
        record.file_difference.assign(message.file_difference().begin(), message.file_difference().end());
        record.has_variation = message.has_variation();
        record.is_updated = message.is_updated();
        result.imported_record.push_back(std::move(record));
    }
}

// The counts overwrite what the result held, while skipped files and records are appended, so a
// result that is used twice holds the last counts but the lists of both imports. The response is
// taken non-const because its skipped-file strings are moved out; do not read them from it
// afterwards.
void ConvertFolderImport(ImportFolderResponse& response, SoundLibraryBase::ImportResult& result)
{
    result.num_files_imported = response.num_files_imported();
    result.num_records_imported = response.num_records_imported();
    result.num_records_updated = response.num_records_updated();
    result.num_sound_lists_imported = response.num_sound_lists_imported();
    result.num_sound_lists_updated = response.num_sound_lists_updated();
    for (std::string& file : *response.mutable_skipped_file())
        result.skipped_file.push_back(std::move(file));
    ConvertImportedRecords(response.imported_record(), result);
}

// Appends one record per response record and does not look at the response's result code. Both
// callers convert first and report success separately, so records can arrive together with a
// failure.
void ConvertProgramUpdate(const UpdateProgramInPerformanceResponse& response,
                          SoundLibraryBase::UpdateProgramInPerformanceResult& result)
{
    for (const UpdateProgramInPerformanceResponse_Record& message : response.record())
    {
        SoundLibraryBase::UpdateProgramInPerformanceRecord record;
        record.performance_row_id = message.performance_row_id();
        record.backup_row_id = message.backup_row_id();
        record.old_program_names.assign(message.old_program_name().begin(), message.old_program_name().end());
        record.new_program_names.assign(message.new_program_name().begin(), message.new_program_name().end());
        result.records.push_back(std::move(record));
    }
}

// A blocking call; false when it raised.
template <class Call> bool CallLibrary(Client* client, Call call)
{
    // A null client or a missing stub gives false without any call. True means just that the call
    // did not raise: the server may still have refused the operation, which shows in the
    // response's result field and is left to the caller to check.
    SoundLibraryService_Stub* stub = client != nullptr ? client->GetSoundLibraryService() : nullptr;
    if (stub == nullptr)
        return false;
    try
    {
        call(*stub);
        return true;
    }
    catch (const rpcz::rpc_error&)
    {
        // Only RPC errors are turned into false; an exception of another type passes through to
        // the caller.
        return false;
    }
}

// An asynchronous call: the response, the call state and the completion
// live until the reply; finish gets ok and the response.
template <class Response, class Start, class Finish>
void CallLibraryAsync(Client* client, Start start, Finish finish)
{
    // Without a stub nothing is allocated and finish is not run, so the caller gets no signal that
    // the operation never started.
    SoundLibraryService_Stub* stub = client != nullptr ? client->GetSoundLibraryService() : nullptr;
    if (stub == nullptr)
        return;
    // Both objects must outlive this function, since the RPC layer writes to them until the reply.
    // Ownership passes to the completion below, which deletes them after finish has returned;
    // finish must therefore copy or move out whatever it wants to keep from the response.
    auto* response = new Response;
    auto* call = new rpcz::rpc();
    rpcz::closure* done = rpcz::new_callback(
        [response, call, finish]() mutable
        {
            // Success needs both a completed call and an OK result from the server. The call is
            // tested first, so the result of a response that never arrived is not consulted.
            const bool ok = call->ok() && response->result() == RESULT_OK;
            finish(ok, *response);
            delete response;
            delete call;
        });
    try
    {
        // Do not touch response, call or done after this line: the completion may already have run
        // on another thread and deleted them.
        start(*stub, response, call, done);
    }
    catch (const rpcz::rpc_error&)
    {
        // When start raises, the completion is taken not to have run and not to run later, so all
        // three objects are freed here. If it could still run, they would be deleted twice.
        delete done;
        delete call;
        delete response;
    }
}
} // namespace

// The base class gets an empty path because the data lives on the server. The client must not be
// null, as it is dereferenced straight away.
RemoteSoundLibrary::RemoteSoundLibrary(Client* client) : SoundLibraryBase(Poco::Path()), mClient(client)
{
    // Registering before the table is fetched means that a collection added while the call is
    // under way is still announced to this object.
    mClient->AddServerMessageListener(ObjectID::ServerBroadcast, this);
    GetAllCollectionInfoResponse response;
    // A failed fetch leaves the table empty but the object usable; later collection notifications
    // still add their entries.
    if (!CallLibrary(
            mClient, [&](SoundLibraryService_Stub& stub)
            { stub.GetAllCollectionInfo(GetAllCollectionInfoRequest(), &response, mClient->GetDeadline()); }))
        return;
    for (const GetAllCollectionInfoResponse_CollectionInfo& entry : response.collection_info())
    {
        // A collection the server names by a short field is left out.
        if (entry.uuid().size() != 16)
            continue;
        const Poco::UUID uuid = LibraryUuidFromBytes(entry.uuid());
        SampleCollectionInfo info;
        info.name = entry.name();
        // The entry carries no vendor, so it is derived from the UUID, the same way as for
        // collections announced later.
        info.vendorName = VendorNameOf(uuid);
        info.storageSizeBytes = entry.storage_size_bytes();
        info.ramSizeBytes = static_cast<std::int64_t>(entry.ram_size_bytes());
        info.preload = entry.preload();
        InsertCollection(uuid, info);
    }
}

RemoteSoundLibrary::~RemoteSoundLibrary()
{
    // The order matters: unregistering first stops new deliveries, and the wait then covers one
    // that is already running. The other way round, a delivery could begin after the wait and
    // reach a half-destroyed object.
    mClient->RemoveServerMessageListener(ObjectID::ServerBroadcast, this);
    mClient->WaitForDeliveryToEnd(this);
}

// Uses its own deadline of 300000 ms, five minutes, in place of the client's usual one, because a
// folder can hold many files. On false the result is untouched.
bool RemoteSoundLibrary::ImportFilesFromFolder(const ImportOption& option, ImportResult& result)
{
    ImportFolderRequest request;
    FillImportRequest(option, request);
    ImportFolderResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.ImportFolder(request, &response, kImportFolderDeadlineMs); }) ||
        response.result() != RESULT_OK)
        return false;
    ConvertFolderImport(response, result);
    return true;
}

bool RemoteSoundLibrary::ImportFile(const ImportOption& option, ImportResult& result)
{
    ImportFileRequest request;
    FillImportRequest(option, request);
    ImportFileResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.ImportFile(request, &response, mClient->GetDeadline()); }) ||
        response.result() != RESULT_OK)
        return false;
    // The count is set here, not read from the response: one file was asked for, so success
    // reports 1, even for a dry run or when no record came of it. The skipped-file list is left
    // alone.
    result.num_files_imported = 1;
    result.num_records_imported = response.num_records_imported();
    result.num_records_updated = response.num_records_updated();
    result.num_sound_lists_imported = response.num_sound_lists_imported();
    result.num_sound_lists_updated = response.num_sound_lists_updated();
    ConvertImportedRecords(response.imported_record(), result);
    return true;
}

// There is no return value, so a failure shows only as an unchanged result. On success three
// counts are written; the updated counts and the lists keep what they held.
void RemoteSoundLibrary::RebuildDatabase(ImportResult& result)
{
    RebuildDatabaseResponse response;
    if (!CallLibrary(mClient,
                     [&](SoundLibraryService_Stub& stub) {
                         stub.RebuildDatabase(RebuildDatabaseRequest(), &response, mClient->GetDeadline());
                     }) ||
        response.result() != RESULT_OK)
        return;
    result.num_files_imported = response.num_files_imported();
    result.num_records_imported = response.num_records_imported();
    result.num_sound_lists_imported = response.num_sound_lists_imported();
}

// The columns are both input and output. If the call fails, columns and record stay as they were;
// if the server answers with an error, columns is emptied and record kept; on success both are
// replaced. Asking for {1, 4, 7} and getting back 4 leaves {4}.
void RemoteSoundLibrary::GetExampleRecord(const RowSet& rows, std::set<int>& columns, Record& record)
{
    GetExampleRecordRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    for (int column : columns)
        request.add_column(static_cast<TavuProtocolMessage::SoundDatabase::Column>(column));
    GetExampleRecordResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.GetExampleRecord(request, &response, mClient->GetDeadline()); }))
        return;
    // Cleared ahead of the result test, so that an error answer leaves no columns that the caller
    // could take for confirmed ones.
    columns.clear();
    if (response.result() != RESULT_OK)
        return;
    for (int column : response.column())
        columns.insert(column);
    record = response.record();
}

// Sends the whole example record together with the columns to take from it. Neither a failed call
// nor the server's result code is passed on to the caller.
void RemoteSoundLibrary::UpdateMetadata(const RowSet& rows, std::set<int> columns, const Record& example)
{
    UpdateMetadataRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    for (int column : columns)
        request.add_column_to_update(static_cast<TavuProtocolMessage::SoundDatabase::Column>(column));
    *request.mutable_example_record() = example;
    UpdateMetadataResponse response;
    CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                { stub.UpdateMetadata(request, &response, mClient->GetDeadline()); });
}

// Sends the rows and tags in one request, with no report of failure. An empty tag list is still
// sent.
void RemoteSoundLibrary::AddTag(const RowSet& rows, const std::vector<std::string>& tags)
{
    AddTagRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    for (const std::string& tag : tags)
        request.add_tag(tag);
    AddTagResponse response;
    CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                { stub.AddTag(request, &response, mClient->GetDeadline()); });
}

void RemoteSoundLibrary::RemoveTag(const RowSet& rows, const std::vector<std::string>& tags)
{
    RemoveTagRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    // Despite its name, add_tag is the generated appender for the request's repeated tag field; it
    // lists a tag to be removed.
    for (const std::string& tag : tags)
        request.add_tag(tag);
    RemoveTagResponse response;
    CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                { stub.RemoveTag(request, &response, mClient->GetDeadline()); });
}

// Does not notify listeners itself. They hear of the removal when the server publishes it and
// ServerMessageReceived passes the rows on.
void RemoteSoundLibrary::DeleteSound(const RowSet& rows)
{
    DeleteSoundRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    DeleteSoundResponse response;
    CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                { stub.DeleteSound(request, &response, mClient->GetDeadline()); });
}

// A duplication can succeed in part: with an OK result, some sources may be listed as failed. Both
// lists are appended to, and a failed call adds to neither.
void RemoteSoundLibrary::DuplicateSound(const std::vector<long long>& sources, const DuplicateOption& option,
                                        DuplicateResult& result)
{
    DuplicateSoundRequest request;
    for (long long id : sources)
        request.add_source_id(id);
    request.set_should_rename(option.rename);
    DuplicateSoundResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.DuplicateSound(request, &response, mClient->GetDeadline()); }) ||
        response.result() != RESULT_OK)
        return;
    result.result_ids.insert(result.result_ids.end(), response.result_id().begin(),
                             response.result_id().end());
    result.failed_ids.insert(result.failed_ids.end(), response.failed_id().begin(),
                             response.failed_id().end());
}

// Appends to the list without clearing it, unlike GetCollectionNames. An entry with a malformed
// UUID stays in the list under the null UUID.
void RemoteSoundLibrary::GetCollectionMultiSampleList(std::vector<std::pair<Poco::UUID, std::string>>& list,
                                                      const std::set<std::string>& bankNames)
{
    GetCollectionMultiSampleListRequest request;
    for (const std::string& name : bankNames)
        request.add_from_bank_name(name);
    GetCollectionMultiSampleListResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.GetCollectionMultiSampleList(request, &response, mClient->GetDeadline()); }))
        return;
    for (const UuidName& entry : response.uuid_name())
        list.emplace_back(LibraryUuidFromBytes(entry.uuid()), entry.name());
}

void RemoteSoundLibrary::GetCollectionNames(const std::vector<int>& types, std::vector<std::string>& names)
{
    GetCollectionNamesRequest request;
    for (int type : types)
        request.add_data_type(static_cast<TavuProtocolMessage::SoundDatabase::DataType>(type));
    GetCollectionNamesResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.GetCollectionNames(request, &response, mClient->GetDeadline()); }))
        return;
    // Cleared only once the call has gone through, so a failed call leaves the caller's earlier
    // names in place.
    names.clear();
    for (std::string& name : *response.mutable_collection_name())
        names.push_back(std::move(name));
}

// The values end up sorted and without duplicates because the output is a set. Its old content is
// dropped only after a successful call.
void RemoteSoundLibrary::GetUniqueStringValues(int column, std::set<std::string>& values, int dataType)
{
    GetUniqueStringValuesRequest request;
    request.set_column(static_cast<TavuProtocolMessage::SoundDatabase::Column>(column));
    request.set_data_type(static_cast<TavuProtocolMessage::SoundDatabase::DataType>(dataType));
    GetUniqueStringValuesResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.GetUniqueStringValues(request, &response, mClient->GetDeadline()); }))
        return;
    values.clear();
    values.insert(response.value().begin(), response.value().end());
}

void RemoteSoundLibrary::SetCollectionPreload(const Poco::UUID& collection, bool preload)
{
    // Compares with the local table to spare a request that would change nothing.
    if (preload == GetCollectionPreload(collection))
        return;
    SetCollectionPreloadRequest request;
    request.set_collection_uuid(LibraryUuidToBytes(collection));
    request.set_preload(preload);
    SetCollectionPreloadResponse response;
    CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                { stub.SetCollectionPreload(request, &response, mClient->GetDeadline()); });
}

// A return of 0 can mean a failed call as well as a total of zero; the two cannot be told apart
// here.
std::uint64_t RemoteSoundLibrary::GetTotalWaveMotionDataSizeBytes()
{
    GetTotalWaveMotionDataSizeResponse response;
    if (!CallLibrary(mClient,
                     [&](SoundLibraryService_Stub& stub) {
                         stub.GetTotalWaveMotionDataSize(GetTotalWaveMotionDataSizeRequest(), &response,
                                                         mClient->GetDeadline());
                     }))
        return 0;
    return response.size_bytes();
}

bool RemoteSoundLibrary::ReadSoundFile(long long rowId, std::string& bytes)
{
    ReadSoundFileRequest request;
    request.set_row_id(rowId);
    ReadSoundFileResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.ReadSoundFile(request, &response, mClient->GetDeadline()); }))
        return false;
    // The content is handed over before the result is checked, so bytes can be overwritten
    // although the method returns false. It keeps its old content only if the call itself failed.
    bytes = std::move(*response.mutable_file_content());
    return response.result() == RESULT_OK;
}

// Has its own deadline of 60000 ms, one minute. Records in the response reach the caller even when
// the return value is false; only a failed call leaves the result untouched.
bool RemoteSoundLibrary::UpdateProgramInPerformance(const RowSet& rows,
                                                    const UpdateProgramInPerformanceOption& option,
                                                    UpdateProgramInPerformanceResult& result)
{
    UpdateProgramInPerformanceRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    request.set_make_backup(option.make_backup);
    UpdateProgramInPerformanceResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.UpdateProgramInPerformance(request, &response, kUpdateProgramDeadlineMs); }))
        return false;
    ConvertProgramUpdate(response, result);
    return response.result() == RESULT_OK;
}

void RemoteSoundLibrary::GetInstruments(int dataType, std::vector<Instrument>& instruments, int& count)
{
    GetInstrumentsRequest request;
    request.set_data_type(static_cast<TavuProtocolMessage::SoundDatabase::DataType>(dataType));
    GetInstrumentsResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.GetInstruments(request, &response, mClient->GetDeadline()); }) ||
        response.result() != RESULT_OK)
        return;
    // The two category lists are paired by index. With three main and two sub categories, the
    // third pair gets an empty sub category; surplus sub categories are ignored. Pairs are
    // appended, while count is overwritten.
    for (int i = 0; i < response.main_category_size(); ++i)
        instruments.push_back({response.main_category(i),
                               i < response.sub_category_size() ? response.sub_category(i) : std::string()});
    count = response.num_presets();
}

// The other two single-record overloads end up here; they differ only in whether the request names
// a row id or a UUID. The record is written only on success.
bool RemoteSoundLibrary::ReadRecord(const ReadRecordRequest& request, Record& record)
{
    ReadRecordResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.ReadRecord(request, &response, mClient->GetDeadline()); }) ||
        response.result() != RESULT_OK)
        return false;
    record = response.record();
    return true;
}

bool RemoteSoundLibrary::ReadRecord(long long rowId, Record& record) const
{
    ReadRecordRequest request;
    request.set_row_id(rowId);
    // The cast is needed because the base class declares this overload const while the one taking
    // a request is not. That one changes no member, so constness holds in effect.
    return const_cast<RemoteSoundLibrary*>(this)->ReadRecord(request, record);
}

bool RemoteSoundLibrary::ReadRecord(const Poco::UUID& uuid, Record& record)
{
    ReadRecordRequest request;
    request.set_uuid(LibraryUuidToBytes(uuid));
    return ReadRecord(request, record);
}

// Replaces the whole vector on success and leaves it alone otherwise. A row that the server does
// not find has no placeholder, so do not match records to rows by position.
void RemoteSoundLibrary::ReadRecord(const RowSet& rows, std::vector<Record>& records)
{
    ReadMultipleRecordsRequest request;
    CopyLibraryRows(rows, request.mutable_row_id());
    ReadMultipleRecordsResponse response;
    if (!CallLibrary(mClient, [&](SoundLibraryService_Stub& stub)
                     { stub.ReadMultipleRecords(request, &response, mClient->GetDeadline()); }) ||
        response.result() != RESULT_OK)
        return;
    records.clear();
    for (Record& record : *response.mutable_record())
        records.push_back(std::move(record));
}

// Going through a row set drops repeated ids and the caller's order: {9, 3, 9} asks for rows 3 and
// 9 once each.
void RemoteSoundLibrary::ReadRecord(const std::vector<long long>& rowIds, std::vector<Record>& records)
{
    RowSet rows;
    for (long long id : rowIds)
        rows.AddValue(id);
    ReadRecord(rows, records);
}

void RemoteSoundLibrary::ImportFilesFromFolderAsync(const ImportOption& option, ImportDone done)
{
    ImportFolderRequest request;
    FillImportRequest(option, request);
    // Copied because option is a reference that may be gone by the time the reply arrives. The
    // request can be captured by reference, since the start function runs before this method
    // returns.
    const Poco::Path path = option.path;
    CallLibraryAsync<ImportFolderResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, ImportFolderResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.ImportFolder(request, response, call, closure); },
        [done, path](bool ok, ImportFolderResponse& response)
        {
            // Lives only for the length of the completion, so done must copy what it wants to
            // keep. After a failure it is passed on with nothing converted into it.
            ImportResult result;
            if (ok)
                ConvertFolderImport(response, result);
            if (done != nullptr)
                done(ok, path, result);
        });
}

// Unlike the blocking calls, this passes no deadline with the request. The file count is handed to
// done even when ok is false.
void RemoteSoundLibrary::ExportAllAsync(const ExportOption& option, ExportDone done)
{
    ExportAllRequest request;
    request.set_folder_path(option.path.toString(Poco::Path::PATH_UNIX));
    CallLibraryAsync<ExportAllResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, ExportAllResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.ExportAll(request, response, call, closure); },
        [done](bool ok, ExportAllResponse& response)
        {
            if (done != nullptr)
                done(ok, response.num_files_exported());
        });
}

// The completion holds its own copy of the rows, so the caller may change or destroy its set at
// once and still gets the exported rows back with the reply.
void RemoteSoundLibrary::ExportLibraryAsync(const RowSet& rows, const ExportOption& option,
                                            ExportRowsDone done)
{
    ExportLibraryRequest request;
    CopyLibraryRows(rows, request.mutable_row_id_sparse_set());
    request.set_folder_path(option.path.toString(Poco::Path::PATH_UNIX));
    CallLibraryAsync<ExportLibraryResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, ExportLibraryResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.ExportLibrary(request, response, call, closure); },
        [done, rows](bool ok, ExportLibraryResponse& response)
        {
            if (done != nullptr)
                done(ok, rows, response.num_files_exported());
        });
}

// Null entries are left out of the request, but done receives the list as it was passed in, nulls
// included. The captured pointers keep the objects alive until the completion is finished.
void RemoteSoundLibrary::ExportSoundListAsync(const std::vector<boost::intrusive_ptr<Object>>& lists,
                                              const ExportOption& option, ExportListsDone done)
{
    ExportSoundListRequest request;
    for (const boost::intrusive_ptr<Object>& list : lists)
        if (list)
            request.add_sound_list_object_id(list->GetObjectID().GetValue());
    request.set_folder_path(option.path.toString(Poco::Path::PATH_UNIX));
    CallLibraryAsync<ExportSoundListResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, ExportSoundListResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.ExportSoundList(request, response, call, closure); },
        [done, lists](bool ok, ExportSoundListResponse& response)
        {
            if (done != nullptr)
                done(ok, lists, response.num_files_exported());
        });
}

void RemoteSoundLibrary::ExportSoundListBundleAsync(const boost::intrusive_ptr<Object>& list,
                                                    const ExportOption& option, ExportBundleDone done)
{
    ExportSoundListBundleRequest request;
    // A null list is sent as object id 0 and not skipped, so the server still gets a request and
    // done still gets an answer.
    request.set_sound_list_object_id(list ? list->GetObjectID().GetValue() : 0);
    // A bundle goes into one file, so the path names that file and not a folder as in the other
    // exports.
    request.set_file_path(option.path.toString(Poco::Path::PATH_UNIX));
    CallLibraryAsync<ExportSoundListBundleResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, ExportSoundListBundleResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.ExportSoundListBundle(request, response, call, closure); },
        [done, list](bool ok, ExportSoundListBundleResponse& response)
        {
            if (done != nullptr)
                done(ok, list, response.num_files_exported());
        });
}

void RemoteSoundLibrary::UpdateProgramInPerformanceAsync(const RowSet& rows,
                                                         const UpdateProgramInPerformanceOption& option,
                                                         UpdateProgramDone done)
{
    UpdateProgramInPerformanceRequest request;
    CopyLibraryRows(rows, request.mutable_id_range());
    request.set_make_backup(option.make_backup);
    CallLibraryAsync<UpdateProgramInPerformanceResponse>(
        mClient,
        [&](SoundLibraryService_Stub& stub, UpdateProgramInPerformanceResponse* response, rpcz::rpc* call,
            rpcz::closure* closure) { stub.UpdateProgramInPerformance(request, response, call, closure); },
        [done](bool ok, UpdateProgramInPerformanceResponse& response)
        {
            UpdateProgramInPerformanceResult result;
            // Converted whatever ok says, in contrast to the folder import, so that done also sees
            // the records that came with a failed update.
            ConvertProgramUpdate(response, result);
            if (done != nullptr)
                done(ok, result);
        });
}

// Sound messages only pass their rows on to the listeners; collection messages also change the
// local table. Message types without a case here are ignored.
void RemoteSoundLibrary::ServerMessageReceived(const ServerPublishMessage& message)
{
    RowSet rows;
    switch (message.server_message_type_case())
    {
    case ServerPublishMessage::kSoundLibrarySoundAdded:
        ProtobufUtil::CopySparseSet(message.sound_library_sound_added().id_range(), rows);
        NotifySoundAdded(rows);
        break;
    case ServerPublishMessage::kSoundLibrarySoundRemoved:
        ProtobufUtil::CopySparseSet(message.sound_library_sound_removed().id_range(), rows);
        NotifySoundRemoved(rows);
        break;
    case ServerPublishMessage::kSoundLibrarySoundChanged:
        ProtobufUtil::CopySparseSet(message.sound_library_sound_changed().id_range(), rows);
        NotifySoundChanged(rows);
        break;
    case ServerPublishMessage::kSoundLibraryCollectionAdded:
    {
        const NotifySoundLibraryCollectionAdded& added = message.sound_library_collection_added();
        // Names and UUIDs are parallel lists. If their lengths differ the pairs cannot be trusted,
        // so the whole message is dropped before the table is touched.
        if (added.name_size() != added.uuid_size())
            break;
        CollectionNames names;
        for (int i = 0; i < added.name_size(); ++i)
        {
            Poco::UUID uuid;
            // An entry whose text is no UUID is skipped.
            if (!uuid.tryParse(added.uuid(i)))
                continue;
            // The notification brings just a name and a UUID. The sizes and the preload flag keep
            // their defaults, unlike in entries read by the constructor.
            SampleCollectionInfo info;
            info.name = added.name(i);
            info.vendorName = VendorNameOf(uuid);
            InsertCollection(uuid, info);
            names.emplace(uuid, added.name(i));
        }
        // Sent after the table has been updated, so a listener that looks up a new collection
        // finds it. It is sent even if every entry was skipped and names is empty.
        NotifyCollectionAdded(names);
        break;
    }
    case ServerPublishMessage::kSoundLibraryCollectionRemoved:
    {
        const NotifySoundLibraryCollectionRemoved& removed = message.sound_library_collection_removed();
        if (removed.name_size() != removed.uuid_size())
            break;
        CollectionNames names;
        for (int i = 0; i < removed.name_size(); ++i)
        {
            // Collection UUIDs arrive here as text and are parsed; the preload notification
            // carries 16 raw bytes instead.
            Poco::UUID uuid;
            if (!uuid.tryParse(removed.uuid(i)))
                continue;
            // The name is taken from the message, so listeners still learn it although the table
            // entry is gone by the time they are called.
            names[uuid] = removed.name(i);
            EraseCollection(uuid);
        }
        NotifyCollectionRemoved(names);
        break;
    }
    case ServerPublishMessage::kSoundLibraryCollectionPreloadChanged:
    {
        const NotifySoundLibraryCollectionPreloadChanged& changed =
            message.sound_library_collection_preload_changed();
        // A short field names no collection.
        if (changed.uuid().size() != 16)
            break;
        // The base version is named explicitly because it changes the table. An unqualified call
        // would reach the override above, which sends a request to the server instead.
        SoundLibraryBase::SetCollectionPreload(LibraryUuidFromBytes(changed.uuid()), changed.preload());
        break;
    }
    default:
        break;
    }
}
} // namespace Quorvane
