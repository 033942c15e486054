/*
 * Answers clients' requests on the sound library and on the database views they open, and
 * publishes the library's and the views' changes to them. Library requests run inside
 * AnswerLibraryRequest and ask for the engine's store anew; requests on an open view run inside
 * WithView, which finds the view by its identifier and holds mRegistryMutex until the reply is
 * sent. A second map, from view to identifier under mIdentifiersMutex, lets a view's notice find
 * its identifier without the registry lock. Where both locks are needed, mRegistryMutex is taken
 * first. The service listens to the library from its constructor until its destructor, and to a
 * view from CreateView until DeleteView or the destructor.
 */
#include "API/ObjectServer/SoundLibraryServiceImpl.h"

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/ObjectServer/FileSystemServiceImpl.h"
#include "API/ObjectServer/Server.h"
#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseView.h"
#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "Object/ObjectID.h"
#include "Object/SoundList.h"
#include "Object/TavuUuid.h"
#include "SystemServices/FileSystem.h"
#include "Util/ProtobufUtil.h"
#include "Util/Singleton.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

namespace Quorvane
{
using namespace TavuProtocolMessage;
namespace SDB = TavuProtocolMessage::SoundDatabase;

namespace
{
// Every library rpc's frame: one answer, and an exception answers
// RESULT_GENERIC_FAILURE rather than leaving the request unanswered.
template <class Response, class Work> void AnswerLibraryRequest(rpcz::reply<Response>& reply, Work work)
{
    // Work that sets no result sends the field's default, so a member sets one just for a failure.
    Response response;
    try
    {
        work(response);
    }
    catch (...)
    {
        // Drops what the work had filled in before it threw, so that a failure never carries half
        // an answer.
        response.Clear();
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    // Outside the try block: an exception from sending must not lead to a second answer for the
    // same request.
    reply.send(response);
}

// Null when the engine has no library, and also when its library is of another type: dynamic_cast
// answers null in both cases.
SoundLibrary* EngineStore()
{
    return dynamic_cast<SoundLibrary*>(SoundLibraryBase::GetEngineSoundLibrary());
}

// The store, or an exception that answers RESULT_GENERIC_FAILURE.
SoundLibrary& RequireStore()
{
    // Fetched for each request and not kept in a member, because the engine's library may be
    // replaced while the service lives.
    SoundLibrary* store = EngineStore();
    if (store == nullptr)
        throw std::runtime_error("no sound library");
    return *store;
}

Quorvane::SoundDatabase& RequireDatabase()
{
    // Fails the same way as RequireStore when there is no store: the exception passes through here
    // to AnswerLibraryRequest.
    return *RequireStore().GetSoundDatabase();
}

// The field holds a sparse set in its message form, not a plain list of identifiers, so it has to
// be read through CopySparseSet. Requests that carry a plain list, such as DuplicateSound, copy it
// directly instead.
SoundLibraryBase::RowSet RowsOf(const google::protobuf::RepeatedField<int64_t>& field)
{
    SoundLibraryBase::RowSet rows;
    ProtobufUtil::CopySparseSet(field, rows);
    return rows;
}

// Columns outside the table are dropped.
template <class Field> std::set<int> ColumnSetOf(const Field& field)
{
    // The set sorts the columns and drops repeats: 5, -1, 2, 5 becomes 2, 5, given a table of more
    // than five columns. The upper bound is exclusive, so NumColumns itself is dropped and
    // NumColumns - 1 is kept.
    std::set<int> columns;
    for (int column : field)
        if (column >= 0 && column < Quorvane::SoundDatabase::NumColumns)
            columns.insert(column);
    return columns;
}

// The source map and bank names of the remapping rpcs; false when a UUID
// is not 16 bytes long.
template <class Request>
bool RemapSourcesOf(const Request& request, SoundLibraryBase::CollectionNames& sources,
                    std::set<std::string>& banks)
{
    // On false, sources may already hold the entries before the bad one, so a caller has to give
    // up the whole request, as both callers do.
    for (const UuidName& entry : request.source_uuid_name())
    {
        Poco::UUID uuid;
        // The length is checked first, so that CopyFromBytes is handed exactly 16 bytes.
        if (entry.uuid().size() != 16 || !UuidUtil::CopyFromBytes(entry.uuid(), uuid))
            return false;
        // When a UUID is sent twice, the later name replaces the earlier one.
        sources[uuid] = entry.name();
    }
    banks.insert(request.target_bank_name().begin(), request.target_bank_name().end());
    return true;
}

// Appends to the field in the order of the records and leaves entries already there alone. Both
// import requests use it for their answers.
void CopyImportedRecords(const std::vector<SoundLibraryBase::ImportedRecord>& records,
                         google::protobuf::RepeatedPtrField<ImportedRecord>* field)
{
    for (const SoundLibraryBase::ImportedRecord& record : records)
    {
        ImportedRecord* message = field->Add();
        std::string uuid;
        // A null UUID leaves the message's field unset, so a client can tell a record without one
        // from a record that has one.
        if (UuidUtil::CopyToBytesIfNotNull(record.uuid, uuid))
            message->set_uuid(uuid);
        message->set_existing_row_id(record.existing_row_id);
        for (const std::string& file : record.file)
            message->add_file(file);
        for (bool difference : record.file_difference)
            message->add_file_difference(difference);
        message->set_has_variation(record.has_variation);
        message->set_is_updated(record.is_updated);
    }
}

// Unlike CopyImportedRecords, this makes no exception for a null UUID. GetCollectionUuid relies on
// that to answer a name it did not find.
std::string LibraryUuidBytes(const Poco::UUID& uuid)
{
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    return bytes;
}
} // namespace

SoundLibraryServiceImpl::SoundLibraryServiceImpl(Server* server, FileSystemBase* fileSystem)
    : mServer(server), mFileSystem(fileSystem)
{
    // Notices may arrive from here on. That is why this stands in the body, where the mutexes and
    // maps are already built.
    mLibrary.Join(SoundLibraryBase::GetEngineSoundLibrary(), this);
}

SoundLibraryServiceImpl::~SoundLibraryServiceImpl()
{
    // The library may have gone (and another come) since. A notice another
    // thread has begun publishes through the server: it ends before the
    // service goes. The server deletes its services holding no lock a
    // notice takes.
    mLibrary.LeaveAndWait(this);
    // The views are moved into a local map so that mRegistryMutex is free again before their
    // listeners are removed and the views destroyed. They go at the end of this destructor, after
    // the loop below.
    std::map<uint64_t, OpenView> views;
    {
        std::lock_guard lock(mRegistryMutex);
        views.swap(mViews);
    }
    {
        std::lock_guard lock(mIdentifiersMutex);
        // Emptied before the listeners are removed: a view that notifies in between finds no
        // identifier in SoundDatabaseViewUpdated and publishes nothing.
        mIdentifiers.clear();
    }
    for (auto& [id, entry] : views)
        entry.view->RemoveListener(this);
}

std::size_t SoundLibraryServiceImpl::GetNumOpenViews() const
{
    // Requests on other threads add and remove views, so even the count is read under the lock. It
    // may be out of date as soon as it is returned.
    std::lock_guard lock(mRegistryMutex);
    return mViews.size();
}

std::string SoundLibraryServiceImpl::TrimTrailingWhiteSpace(const std::string& text)
{
    // Walks back from the end to the first byte to keep: for "ab", a space and a tab, end goes
    // from 4 to 2 and "ab" is returned. Text of white space alone gives an empty string, and
    // leading white space stays.
    std::size_t end = text.size();
    while (end > 0)
    {
        const unsigned char c = static_cast<unsigned char>(text[end - 1]);
        // Space and the range from tab to carriage return (0x09 to 0x0D) count as white space,
        // whatever the locale. Bytes from 0x80 up end the trimming, so a UTF-8 character at the
        // end is not cut apart.
        if (c != 0x20 && (c < 0x09 || c > 0x0D))
            break;
        --end;
    }
    return text.substr(0, end);
}

FileSystemBase* SoundLibraryServiceImpl::GetFileSystem() const
{
    // A file system given to the constructor goes before the engine's.
    if (mFileSystem != nullptr)
        return mFileSystem;
    // Asks without creating, so that a request never starts an engine just to resolve a path. The
    // result may therefore be null, and both path resolvers check for that.
    Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetFileSystem() : nullptr;
}

// Turns a client's path into one on the external medium. On false, path is left untouched. The
// text is used as sent: trailing white space is not trimmed here, as it is for exports.
bool SoundLibraryServiceImpl::ResolveImportPath(const std::string& text, Poco::Path& path) const
{
    FileSystemBase* fileSystem = GetFileSystem();
    std::string resolved;
    // The null test has to stay first: the second operand uses the file system, and || evaluates
    // it just when the first is false.
    if (fileSystem == nullptr ||
        !FileSystemServiceImpl::ResolveClientPath(fileSystem->GetExternalRootPath(), text, resolved))
        return false;
    path = Poco::Path(resolved, Poco::Path::PATH_UNIX);
    return true;
}

bool SoundLibraryServiceImpl::ResolveExportPath(const std::string& text, bool isFile, Poco::Path& path,
                                                bool wholeLibrary) const
{
    // Trimmed before the test for a folder part, so a path of blanks counts as empty.
    std::string trimmed = TrimTrailingWhiteSpace(text);
    // No folder part: the default folder on the external medium. The store
    // makes it for a single export; a whole-library export would take the
    // bare path relative to the process, so it is named here.
    const bool bare = trimmed.empty() || (trimmed.find('/') == std::string::npos &&
                                          Poco::Path(trimmed, Poco::Path::PATH_UNIX).makeFile().depth() == 0);
    // With isFile false, "" and "Mine" are bare, while "a/b" and "/a" are not, because of the
    // slash. A file path never takes this branch: a bare file name is resolved below like any
    // other path.
    if (!isFile && bare)
    {
        if (!wholeLibrary)
        {
            // Handed on unresolved, and without asking for a file system: the store places a bare
            // path itself.
            path = Poco::Path(trimmed, Poco::Path::PATH_UNIX);
            return true;
        }
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r writes into the caller's own structure. Plain localtime shares one among
        // threads, and several requests may run at once.
        localtime_r(&now, &local);
        char name[48];
        // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 200001. A four-digit
        // year makes 22 characters, which fit the buffer with the closing null; snprintf would cut
        // a longer text rather than write past the end.
        std::snprintf(name, sizeof name, "Export/%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // Goes on through the same resolving as a path the client typed, so the store receives a
        // full path.
        trimmed = name;
    }
    FileSystemBase* fileSystem = GetFileSystem();
    std::string resolved;
    // Empty text gets here just for a file: for a folder it was bare, and was either returned or
    // replaced above. A bundle without a file name is therefore refused.
    if (trimmed.empty() || fileSystem == nullptr ||
        !FileSystemServiceImpl::ResolveClientFilePath(fileSystem->GetExternalRootPath(), trimmed, resolved))
        return false;
    path = Poco::Path(resolved, Poco::Path::PATH_UNIX);
    // Parsed as "x/Out", the last part is a file name to Poco. This makes it a folder, so that a
    // name appended later lands inside it.
    if (!isFile)
        path.makeDirectory();
    return true;
}

void SoundLibraryServiceImpl::Publish(int64_t objectId,
                                      const std::function<void(ServerPublishMessage&)>& fill)
{
    // Without a server the notice is dropped before fill runs, so the message is not even built.
    if (mServer == nullptr)
        return;
    ServerPublishMessage message;
    message.set_object_id(objectId);
    // fill runs before Publish returns, so callers may capture their arguments by reference. It
    // adds the payload; the object identifier is already set.
    fill(message);
    mServer->PublishMessage(message);
}

// --- views -----------------------------------------------------------------------

template <class Request, class Response, class Work>
void SoundLibraryServiceImpl::WithView(const Request& request, rpcz::reply<Response>& reply,
                                       Response& response, Work work)
{
    // Held for the whole request, so no other request can delete the view while work uses it, and
    // requests on views run one after another. Work that touches mViews, as in DeleteView, relies
    // on this lock and takes none of its own.
    std::lock_guard lock(mRegistryMutex);
    try
    {
        // Identifiers of 1 and below are never looked up. A negative one would turn into a huge
        // key in the cast: -1 becomes 18446744073709551615.
        auto found =
            request.view_id() > 1 ? mViews.find(static_cast<uint64_t>(request.view_id())) : mViews.end();
        if (found == mViews.end())
            response.set_result(RESULT_NO_OBJECT);
        else
            work(*found->second.view, response);
    }
    catch (...)
    {
        // The response is the caller's object and may be partly filled, so it is emptied before it
        // reports the failure.
        response.Clear();
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    // Sent while the lock is still held, whether the view was found, missing or failed: this is
    // the one reply of the request.
    reply.send(response);
}

// Builds the view with no lock held, then enters it in both maps under the locks. The reply leaves
// after that, so a client can use the identifier as soon as it has it.
void SoundLibraryServiceImpl::CreateView(const CreateViewRequest& request,
                                         rpcz::reply<CreateViewResponse> reply)
{
    AnswerLibraryRequest(
        reply,
        [&](CreateViewResponse& response)
        {
            {
                std::lock_guard lock(mRegistryMutex);
                // An early refusal, which spares building a view there is no room for. The lock
                // ends with this block, so requests on other views go on while the new one is
                // built.
                if (mViews.size() >= kMaxOpenViews)
                {
                    response.set_result(RESULT_MEMORY_ERROR);
                    return;
                }
            }
            Quorvane::SoundDatabase& database = RequireDatabase();
            // Only a sound list binds the view; anything else, or nothing
            // alive under the identifier, gives a view over the whole table.
            boost::intrusive_ptr<Object> list;
            // Zero means that no list was asked for, and the registry of objects is not searched.
            if (request.sound_list_object_id() != 0)
                list = SoundListBase::QueryInstance(ObjectID(request.sound_list_object_id()));
            SoundDatabaseViewBase::Columns columns(request.read_column().begin(),
                                                   request.read_column().end());
            // The view gets a bare pointer to the list. The counted reference is kept beside the
            // view in OpenView, so the list lives at least as long as the view that reads it.
            auto view = std::make_unique<SoundDatabaseView>(
                database, list.get(), columns, request.sort_condition(), request.search_condition());
            // Taken before the view is moved into the map. It has the base type, under which
            // notices name the view and mIdentifiers is keyed.
            SoundDatabaseViewBase* raw = view.get();
            std::lock_guard lock(mRegistryMutex);
            // Checked again because the lock was released meanwhile: with one place left, two
            // requests can both pass the first check, and the second to arrive here is refused. On
            // that return the lock is released first, then the unused view goes, then its list, in
            // reverse order of declaration.
            if (mViews.size() >= kMaxOpenViews)
            {
                response.set_result(RESULT_MEMORY_ERROR);
                return;
            }
            // Taken under the registry lock and counted up, so no two views get the same
            // identifier, and that of a deleted view is not handed out again.
            const int64_t id = mNextViewId++;
            {
                std::lock_guard identifiers(mIdentifiersMutex);
                // Entered before the listener is added, so that the view's very first notice
                // already finds an identifier.
                mIdentifiers.emplace(raw, id);
            }
            raw->AddListener(this);
            // Moving the unique_ptr leaves the view where it is, so raw and the key in
            // mIdentifiers stay valid.
            mViews.emplace(static_cast<uint64_t>(id), OpenView{std::move(view), std::move(list)});
            response.set_view_id(id);
        });
}

void SoundLibraryServiceImpl::DeleteView(const DeleteViewRequest& request,
                                         rpcz::reply<DeleteViewResponse> reply)
{
    // Declared outside the work so that the view outlives WithView's lock. For an unknown
    // identifier it stays empty, and the reset at the end does nothing.
    OpenView removed;
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, DeleteViewResponse&)
             {
                 // The listener goes before the identifier: no new notice starts, and one already
                 // under way that finds the identifier gone is dropped in
                 // SoundDatabaseViewUpdated.
                 view.RemoveListener(this);
                 {
                     std::lock_guard identifiers(mIdentifiersMutex);
                     mIdentifiers.erase(&view);
                 }
                 // The search cannot fail: WithView has just found this identifier and still holds
                 // the lock.
                 auto found = mViews.find(static_cast<uint64_t>(request.view_id()));
                 // Moved out before the erase, which would otherwise destroy the view under the
                 // lock, within a call that still holds a reference to it.
                 removed = std::move(found->second);
                 mViews.erase(found);
             });
    // The view goes once no other rpc can reach it; its list after it.
    removed.view.reset();
}

// This and the next two requests change the view in place under WithView's lock, so no page, count
// or position is read from it halfway through the change.
void SoundLibraryServiceImpl::SetReadColumns(const SetReadColumnsRequest& request,
                                             rpcz::reply<SetReadColumnsResponse> reply)
{
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, SetReadColumnsResponse&)
             {
                 view.SetReadColumns(SoundDatabaseViewBase::Columns(request.read_column().begin(),
                                                                    request.read_column().end()));
             });
}

void SoundLibraryServiceImpl::SetSortCondition(const SetSortConditionRequest& request,
                                               rpcz::reply<SetSortConditionResponse> reply)
{
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, SetSortConditionResponse&)
             { view.SetSortCondition(request.sort_condition()); });
}

void SoundLibraryServiceImpl::SetSearchCondition(const SetSearchConditionRequest& request,
                                                 rpcz::reply<SetSearchConditionResponse> reply)
{
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, SetSearchConditionResponse&)
             { view.SetSearchCondition(request.search_condition()); });
}

void SoundLibraryServiceImpl::CountResults(const CountResultsRequest& request,
                                           rpcz::reply<CountResultsResponse> reply)
{
    // The count holds for this moment. Once the lock is released, another request may change the
    // view's conditions, so a client may find fewer or more records when it reads its pages.
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, CountResultsResponse& response)
             { response.set_count(static_cast<int64_t>(view.CountResults())); });
}

void SoundLibraryServiceImpl::ReadRecords(const ReadRecordsRequest& request,
                                          rpcz::reply<ReadRecordsResponse> reply)
{
    // A worker's page and answer keep their records' storage for its next
    // page: the last answer's records go back to the page as they are, the
    // view reads over them, and they trade places with the answer's empty
    // ones, so that no record is built anew. Clearing them in the answer
    // would delete their infos.
    thread_local std::vector<SoundDatabaseViewBase::Record> page;
    // Stays with the worker thread after the request. It still holds the last answer when the next
    // ReadRecords begins, which is why it is emptied below before use.
    thread_local ReadRecordsResponse answer;
    // Grown, never shrunk here, so that each record of the last answer has a slot to return to.
    // After an answer of 50 records, page has at least 50 slots.
    if (page.size() < static_cast<std::size_t>(answer.record_size()))
        page.resize(static_cast<std::size_t>(answer.record_size()));
    for (int i = 0; i < answer.record_size(); ++i)
        page[static_cast<std::size_t>(i)].Swap(answer.mutable_record(i));
    // Comes after the swaps. Clear sets the record count to zero but keeps the record objects, and
    // add_record hands them out again.
    answer.Clear();
    // Passes the kept answer to WithView instead of a fresh response. WithView sends it, so it may
    // be changed or let go once this call returns.
    WithView(request, reply, answer,
             [&](SoundDatabaseViewBase& view, ReadRecordsResponse& response)
             {
                 // Cut to 32 bits a negative or huge value could name real
                 // positions: such a page reads nothing.
                 if (request.offset() < 0 || request.offset() > INT_MAX || request.limit() <= 0)
                     return;
                 // Larger limits are held at INT_MAX. A plain cast could turn 4294967301 into a
                 // limit of 5, and the client would take the short page for the end.
                 const int limit = static_cast<int>(std::min<int64_t>(request.limit(), INT_MAX));
                 view.ReadRecords(page, limit, static_cast<int>(request.offset()));
                 // Everything in page is sent, so this relies on the view having sized it to the
                 // records it read. The swap leaves the answer's empty records in page.
                 for (SoundDatabaseViewBase::Record& record : page)
                     response.add_record()->Swap(&record);
             });
    // Only pages of a browsing size are kept.
    if (answer.record_size() > kKeptPageRecords || page.size() > static_cast<std::size_t>(kKeptPageRecords))
    {
        // Swapping with a temporary really frees the memory; clearing would keep it for as long as
        // the worker thread lives. Both are let go even when just one is too large, while a page
        // of exactly kKeptPageRecords is kept.
        ReadRecordsResponse().Swap(&answer);
        std::vector<SoundDatabaseViewBase::Record>().swap(page);
    }
}

// Rows and positions both travel as sets, so the answer does not tell which position belongs to
// which row. A client that needs the pairing has to ask row by row.
void SoundLibraryServiceImpl::GetIndexOfRowID(const GetIndexOfRowIDRequest& request,
                                              rpcz::reply<GetIndexOfRowIDResponse> reply)
{
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, GetIndexOfRowIDResponse& response)
             {
                 SoundDatabaseViewBase::PositionSet positions;
                 view.GetIndexOfRowID(RowsOf(request.row_id()), positions);
                 ProtobufUtil::CopySparseSet(positions, response.mutable_index());
             });
}

void SoundLibraryServiceImpl::GetRowIDOfIndex(const GetRowIDOfIndexRequest& request,
                                              rpcz::reply<GetRowIDOfIndexResponse> reply)
{
    // The row identifiers are collected as a set, so their order in the view is lost: rows 9 and 4
    // at positions 0 and 1 come back just as the set of 4 and 9. GetRowIDVectorOfIndex answers
    // with a list instead.
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, GetRowIDOfIndexResponse& response)
             {
                 SoundDatabaseViewBase::PositionSet positions;
                 ProtobufUtil::CopySparseSet(request.index(), positions);
                 SoundDatabaseViewBase::RowSet rows;
                 view.GetRowIDOfIndex(positions, rows);
                 ProtobufUtil::CopySparseSet(rows, response.mutable_row_id());
             });
}

void SoundLibraryServiceImpl::GetRowIDVectorOfIndex(const GetRowIDVectorOfIndexRequest& request,
                                                    rpcz::reply<GetRowIDVectorOfIndexResponse> reply)
{
    WithView(request, reply,
             [&](SoundDatabaseViewBase& view, GetRowIDVectorOfIndexResponse& response)
             {
                 SoundDatabaseViewBase::PositionSet positions;
                 ProtobufUtil::CopySparseSet(request.index(), positions);
                 // A vector picks the overload that fills a list. The rows are sent one by one in
                 // the order the view wrote them, not packed as a sparse set.
                 std::vector<long long> rows;
                 view.GetRowIDOfIndex(positions, rows);
                 for (long long row : rows)
                     response.add_row_id(row);
             });
}

// --- library rpcs ------------------------------------------------------------------

void SoundLibraryServiceImpl::GetCollectionMultiSampleList(
    const GetCollectionMultiSampleListRequest& request,
    rpcz::reply<GetCollectionMultiSampleListResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetCollectionMultiSampleListResponse& response)
                         {
                             // A bank named twice counts once.
                             const std::set<std::string> banks(request.from_bank_name().begin(),
                                                               request.from_bank_name().end());
                             std::vector<std::pair<Poco::UUID, std::string>> list;
                             RequireStore().GetCollectionMultiSampleList(list, banks);
                             for (const auto& [uuid, name] : list)
                             {
                                 UuidName* entry = response.add_uuid_name();
                                 entry->set_uuid(LibraryUuidBytes(uuid));
                                 entry->set_name(name);
                             }
                         });
}

void SoundLibraryServiceImpl::GetMultiSampleRemapTable(const GetMultiSampleRemapTableRequest& request,
                                                       rpcz::reply<GetMultiSampleRemapTableResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetMultiSampleRemapTableResponse& response)
                         {
                             SoundLibraryBase::CollectionNames sources;
                             std::set<std::string> banks;
                             // Checked before the store is asked for, so a malformed UUID answers
                             // RESULT_WRONG_PARAMETER even when there is no library.
                             if (!RemapSourcesOf(request, sources, banks))
                             {
                                 response.set_result(RESULT_WRONG_PARAMETER);
                                 return;
                             }
                             SoundLibraryBase::RemapTable table;
                             std::string log;
                             RequireStore().GetMultiSampleRemapTable(sources, banks, table, log);
                             for (const auto& [from, to] : table)
                             {
                                 RemapUuid* entry = response.add_remap_uuid();
                                 entry->set_from_uuid(LibraryUuidBytes(from));
                                 entry->set_to_uuid(LibraryUuidBytes(to));
                             }
                             // The log is sent even when the table is empty, so the client can
                             // still show what the store reported.
                             response.set_result_log(log);
                         });
}

void SoundLibraryServiceImpl::RemapMultiSampleReferences(
    const RemapMultiSampleReferencesRequest& request, rpcz::reply<RemapMultiSampleReferencesResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](RemapMultiSampleReferencesResponse& response)
                         {
                             SoundLibraryBase::CollectionNames sources;
                             std::set<std::string> banks;
                             // Decided before the store is called: one malformed UUID refuses the
                             // whole request, and no reference is changed for the entries that
                             // were well formed.
                             if (!RemapSourcesOf(request, sources, banks))
                             {
                                 response.set_result(RESULT_WRONG_PARAMETER);
                                 return;
                             }
                             std::string log;
                             const int changed =
                                 RequireStore().RemapAllMultiSampleReferences(sources, banks, log);
                             response.set_result_log(log);
                             response.set_num_multi_sample_references_changed(changed);
                         });
}

namespace
{
// A template because the file and the folder request are separate message types that share these
// three fields. The path comes resolved from the caller, never straight from the request.
template <class Request>
SoundLibraryBase::ImportOption ImportOptionOf(const Request& request, Poco::Path path)
{
    SoundLibraryBase::ImportOption option;
    option.path = std::move(path);
    option.make_unique = request.make_unique();
    option.sound_list_name_to_create = request.sound_list_name_to_create();
    option.dry_run = request.dry_run();
    return option;
}

// Sets the path alone; the other options keep the defaults of ExportOption.
SoundLibraryBase::ExportOption ExportOptionOf(Poco::Path path)
{
    SoundLibraryBase::ExportOption option;
    option.path = std::move(path);
    return option;
}
} // namespace

void SoundLibraryServiceImpl::ImportFile(const ImportFileRequest& request,
                                         rpcz::reply<ImportFileResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ImportFileResponse& response)
                         {
                             // Asked for before the path is looked at, so a missing library
                             // answers RESULT_GENERIC_FAILURE and not a file error. The folder
                             // import and the exports keep the same order.
                             SoundLibrary& store = RequireStore();
                             Poco::Path path;
                             SoundLibraryBase::ImportResult result;
                             // The import runs just when the path was resolved. A bad path and a
                             // failed import give the same result code, and the counts gathered up
                             // to a failure are not sent.
                             if (!ResolveImportPath(request.path(), path) ||
                                 !store.ImportFile(ImportOptionOf(request, path), result))
                             {
                                 response.set_result(RESULT_FILE_IO_ERROR);
                                 return;
                             }
                             response.set_num_records_imported(result.num_records_imported);
                             response.set_num_records_updated(result.num_records_updated);
                             response.set_num_sound_lists_imported(result.num_sound_lists_imported);
                             response.set_num_sound_lists_updated(result.num_sound_lists_updated);
                             CopyImportedRecords(result.imported_record, response.mutable_imported_record());
                         });
}

void SoundLibraryServiceImpl::ImportFolder(const ImportFolderRequest& request,
                                           rpcz::reply<ImportFolderResponse> reply)
{
    AnswerLibraryRequest(
        reply,
        [&](ImportFolderResponse& response)
        {
            SoundLibrary& store = RequireStore();
            Poco::Path path;
            SoundLibraryBase::ImportResult result;
            // makeDirectory changes path itself, and runs after ResolveImportPath has filled it,
            // since || fixes the order. It lets a client name the folder without a closing slash:
            // "x/Packs" is taken as the folder Packs.
            if (!ResolveImportPath(request.path(), path) ||
                !store.ImportFilesFromFolder(ImportOptionOf(request, path.makeDirectory()), result))
            {
                response.set_result(RESULT_FILE_IO_ERROR);
                return;
            }
            response.set_num_files_imported(result.num_files_imported);
            response.set_num_records_imported(result.num_records_imported);
            response.set_num_records_updated(result.num_records_updated);
            response.set_num_sound_lists_imported(result.num_sound_lists_imported);
            response.set_num_sound_lists_updated(result.num_sound_lists_updated);
            // Skipped files do not fail the request; the client learns of them from this list
            // beside the counts.
            for (const std::string& file : result.skipped_file)
                response.add_skipped_file(file);
            CopyImportedRecords(result.imported_record, response.mutable_imported_record());
        });
}

void SoundLibraryServiceImpl::ExportAll(const ExportAllRequest& request, rpcz::reply<ExportAllResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ExportAllResponse& response)
                         {
                             SoundLibrary& store = RequireStore();
                             Poco::Path path;
                             SoundLibraryBase::ExportResult result;
                             // The closing true marks a whole-library export, so a request without
                             // a folder part gets the time-stamped folder from ResolveExportPath.
                             if (!ResolveExportPath(request.folder_path(), false, path, true) ||
                                 !store.ExportAll(ExportOptionOf(path), result))
                                 response.set_result(RESULT_FILE_IO_ERROR);
                             else
                                 response.set_num_files_exported(result.num_files_exported);
                         });
}

void SoundLibraryServiceImpl::ExportLibrary(const ExportLibraryRequest& request,
                                            rpcz::reply<ExportLibraryResponse> reply)
{
    AnswerLibraryRequest(
        reply,
        [&](ExportLibraryResponse& response)
        {
            SoundLibrary& store = RequireStore();
            Poco::Path path;
            SoundLibraryBase::ExportResult result;
            // Not a whole-library export: a path without a folder part goes to the store as it is,
            // and the store places it.
            if (!ResolveExportPath(request.folder_path(), false, path) ||
                !store.ExportLibrary(RowsOf(request.row_id_sparse_set()), ExportOptionOf(path), result, true))
                response.set_result(RESULT_FILE_IO_ERROR);
            else
                response.set_num_files_exported(result.num_files_exported);
        });
}

void SoundLibraryServiceImpl::ExportSoundList(const ExportSoundListRequest& request,
                                              rpcz::reply<ExportSoundListResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ExportSoundListResponse& response)
                         {
                             SoundLibrary& store = RequireStore();
                             Poco::Path path;
                             SoundLibraryBase::ExportResult result;
                             // The identifiers are copied one by one and keep the order sent. The
                             // message's 64-bit type need not be the same C++ type as long long,
                             // even where both have the same size.
                             const std::vector<long long> ids(request.sound_list_object_id().begin(),
                                                              request.sound_list_object_id().end());
                             if (!ResolveExportPath(request.folder_path(), false, path) ||
                                 !store.ExportSoundList(ids, ExportOptionOf(path), result, true))
                                 response.set_result(RESULT_FILE_IO_ERROR);
                             else
                                 response.set_num_files_exported(result.num_files_exported);
                         });
}

void SoundLibraryServiceImpl::ExportSoundListBundle(const ExportSoundListBundleRequest& request,
                                                    rpcz::reply<ExportSoundListBundleResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ExportSoundListBundleResponse& response)
                         {
                             SoundLibrary& store = RequireStore();
                             Poco::Path path;
                             SoundLibraryBase::ExportResult result;
                             // Here the path names one file, not a folder, so there is no default
                             // to fall back on: an empty path ends in RESULT_FILE_IO_ERROR.
                             if (!ResolveExportPath(request.file_path(), true, path) ||
                                 !store.ExportSoundListBundle(request.sound_list_object_id(),
                                                              ExportOptionOf(path), result, true, true))
                                 response.set_result(RESULT_FILE_IO_ERROR);
                             else
                                 response.set_num_files_exported(result.num_files_exported);
                         });
}

void SoundLibraryServiceImpl::RebuildDatabase(const RebuildDatabaseRequest&,
                                              rpcz::reply<RebuildDatabaseResponse> reply)
{
    // OK only when a rebuild ran: without a library the answer says so.
    AnswerLibraryRequest(reply,
                         [&](RebuildDatabaseResponse& response)
                         {
                             SoundLibraryBase::ImportResult result;
                             RequireStore().RebuildDatabase(result);
                             // Filled in after the rebuild has returned. If it throws,
                             // AnswerLibraryRequest sends the failure without counts.
                             response.set_num_files_imported(result.num_files_imported);
                             response.set_num_records_imported(result.num_records_imported);
                             response.set_num_sound_lists_imported(result.num_sound_lists_imported);
                         });
}

void SoundLibraryServiceImpl::ReadRecord(const ReadRecordRequest& request,
                                         rpcz::reply<ReadRecordResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ReadRecordResponse& response)
                         {
                             switch (request.id_type_case())
                             {
                             case ReadRecordRequest::kRowId:
                                 // Reads straight into the answer, which spares a copy of the
                                 // record.
                                 if (!RequireDatabase().ReadRecordWithKey(SDB::COLUMN_ID, request.row_id(),
                                                                          *response.mutable_record()))
                                 {
                                     // Empties what the failed read may have written. The record
                                     // still counts as present in the message, so a client has to
                                     // go by the result and not by the field's presence.
                                     response.mutable_record()->Clear();
                                     response.set_result(RESULT_NO_OBJECT);
                                 }
                                 break;
                             // The braces end the life of uuid before the next label, since C++
                             // allows no jump into a scope past a variable's initialisation.
                             case ReadRecordRequest::kUuid:
                             {
                                 Poco::UUID uuid;
                                 if (request.uuid().size() != 16 ||
                                     !UuidUtil::CopyFromBytes(request.uuid(), uuid))
                                 {
                                     response.set_result(RESULT_WRONG_PARAMETER);
                                     break;
                                 }
                                 if (!RequireDatabase().ReadRecordWithUUID(uuid, *response.mutable_record()))
                                 {
                                     response.mutable_record()->Clear();
                                     response.set_result(RESULT_NO_OBJECT);
                                 }
                                 break;
                             }
                             case ReadRecordRequest::ID_TYPE_NOT_SET:
                                 // A request that names neither a row nor a UUID is answered
                                 // without touching the store, and so also when there is no
                                 // library.
                                 response.set_result(RESULT_NOT_IMPLEMENTED);
                                 break;
                             }
                         });
}

void SoundLibraryServiceImpl::ReadMultipleRecords(const ReadMultipleRecordsRequest& request,
                                                  rpcz::reply<ReadMultipleRecordsResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](ReadMultipleRecordsResponse& response)
                         {
                             const SoundLibraryBase::RowSet rows = RowsOf(request.row_id());
                             // An empty set ends here with an empty answer and no error, before
                             // the database is asked for: the request succeeds even without a
                             // library.
                             if (rows.IsEmpty())
                                 return;
                             std::vector<SoundLibraryBase::Record> records;
                             RequireDatabase().ReadRecords(rows, records);
                             // The records are local and finished with, so their contents are
                             // swapped into the answer rather than copied.
                             for (SoundLibraryBase::Record& record : records)
                                 response.add_record()->Swap(&record);
                         });
}

void SoundLibraryServiceImpl::GetExampleRecord(const GetExampleRecordRequest& request,
                                               rpcz::reply<GetExampleRecordResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetExampleRecordResponse& response)
                         {
                             std::set<int> columns = ColumnSetOf(request.column());
                             RequireStore().GetExampleRecord(RowsOf(request.id_range()), columns,
                                                             *response.mutable_record());
                             // Sent back as the set stands after the store's call, so the client
                             // sees which columns the example covers. Those dropped by ColumnSetOf
                             // are missing here.
                             for (int column : columns)
                                 response.add_column(static_cast<SDB::Column>(column));
                         });
}

// The example record supplies the values, the column set says which of them to use, and the row
// set says where. Like the tag and delete requests below, this sets no result itself: a client
// hears of a failure when the store throws.
void SoundLibraryServiceImpl::UpdateMetadata(const UpdateMetadataRequest& request,
                                             rpcz::reply<UpdateMetadataResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](UpdateMetadataResponse&)
                         {
                             RequireStore().UpdateMetadata(RowsOf(request.id_range()),
                                                           ColumnSetOf(request.column_to_update()),
                                                           request.example_record());
                         });
}

void SoundLibraryServiceImpl::AddTag(const AddTagRequest& request, rpcz::reply<AddTagResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](AddTagResponse&)
                         {
                             const std::vector<std::string> tags(request.tag().begin(), request.tag().end());
                             RequireStore().AddTag(RowsOf(request.id_range()), tags);
                         });
}

void SoundLibraryServiceImpl::RemoveTag(const RemoveTagRequest& request, rpcz::reply<RemoveTagResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](RemoveTagResponse&)
                         {
                             const std::vector<std::string> tags(request.tag().begin(), request.tag().end());
                             RequireStore().RemoveTag(RowsOf(request.id_range()), tags);
                         });
}

void SoundLibraryServiceImpl::DeleteSound(const DeleteSoundRequest& request,
                                          rpcz::reply<DeleteSoundResponse> reply)
{
    AnswerLibraryRequest(reply, [&](DeleteSoundResponse&)
                         { RequireStore().DeleteSound(RowsOf(request.id_range())); });
}

void SoundLibraryServiceImpl::DuplicateSound(const DuplicateSoundRequest& request,
                                             rpcz::reply<DuplicateSoundResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](DuplicateSoundResponse& response)
                         {
                             // A plain list and not a sparse set, so the order of the sources and
                             // any repeats reach the store as the client sent them.
                             const std::vector<long long> sources(request.source_id().begin(),
                                                                  request.source_id().end());
                             SoundLibraryBase::DuplicateOption option;
                             option.rename = request.should_rename();
                             SoundLibraryBase::DuplicateResult result;
                             RequireStore().DuplicateSound(sources, option, result);
                             for (long long id : result.result_ids)
                                 response.add_result_id(id);
                             // Sounds that could not be duplicated do not fail the request. A
                             // client has to look at this list even when the result reports
                             // success.
                             for (long long id : result.failed_ids)
                                 response.add_failed_id(id);
                         });
}

void SoundLibraryServiceImpl::GetUniqueStringValues(const GetUniqueStringValuesRequest& request,
                                                    rpcz::reply<GetUniqueStringValuesResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetUniqueStringValuesResponse& response)
                         {
                             // The set puts the values in ascending order and gives equal ones
                             // once.
                             std::set<std::string> values;
                             RequireStore().GetUniqueStringValues(request.column(), values,
                                                                  request.data_type());
                             for (const std::string& value : values)
                                 response.add_value(value);
                         });
}

void SoundLibraryServiceImpl::GetCollectionUuid(const GetCollectionUuidRequest& request,
                                                rpcz::reply<GetCollectionUuidResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetCollectionUuidResponse& response)
                         {
                             // Stays null when no collection has the name. That is answered
                             // without an error code, so a client has to test for the null UUID.
                             Poco::UUID match = Poco::UUID::null();
                             for (const auto& [uuid, info] : RequireStore().GetAllCollectionInfo())
                                 if (info.name == request.name())
                                 {
                                     match = uuid;
                                     // The first match in the store's order wins, should several
                                     // collections share the name.
                                     break;
                                 }
                             response.set_uuid(LibraryUuidBytes(match));
                         });
}

void SoundLibraryServiceImpl::GetCollectionNames(const GetCollectionNamesRequest& request,
                                                 rpcz::reply<GetCollectionNamesResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetCollectionNamesResponse& response)
                         {
                             std::vector<Quorvane::SoundDatabase::DataType> types;
                             for (int type : request.data_type())
                                 types.push_back(static_cast<Quorvane::SoundDatabase::DataType>(type));
                             std::vector<std::string> names;
                             RequireDatabase().GetCollectionNames(types, names);
                             // names is not used again, so its strings are moved into the answer.
                             for (std::string& name : names)
                                 response.add_collection_name(std::move(name));
                         });
}

void SoundLibraryServiceImpl::GetAllCollectionInfo(const GetAllCollectionInfoRequest&,
                                                   rpcz::reply<GetAllCollectionInfoResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetAllCollectionInfoResponse& response)
                         {
                             for (const auto& [uuid, info] : RequireStore().GetAllCollectionInfo())
                             {
                                 GetAllCollectionInfoResponse_CollectionInfo* entry =
                                     response.add_collection_info();
                                 entry->set_name(info.name);
                                 entry->set_uuid(LibraryUuidBytes(uuid));
                                 entry->set_preload(info.preload);
                                 entry->set_storage_size_bytes(info.storageSizeBytes);
                                 entry->set_ram_size_bytes(static_cast<uint64_t>(info.ramSizeBytes));
                             }
                         });
}

void SoundLibraryServiceImpl::GetInstruments(const GetInstrumentsRequest& request,
                                             rpcz::reply<GetInstrumentsResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](GetInstrumentsResponse& response)
                         {
                             std::vector<Quorvane::SoundDatabase::Instrument> instruments;
                             int count = 0;
                             RequireDatabase().GetInstruments(request.data_type(), instruments, count);
                             for (const Quorvane::SoundDatabase::Instrument& instrument : instruments)
                             {
                                 // Main and sub categories go out as two parallel lists, with
                                 // entry i of both belonging to instrument i. Both must be added
                                 // for each instrument, even when one is empty, or the later pairs
                                 // would shift.
                                 response.add_main_category(instrument.GetMainCategory());
                                 response.add_sub_category(instrument.GetSubCategory());
                             }
                             // One number for the whole request, not one per instrument.
                             response.set_num_presets(count);
                         });
}

void SoundLibraryServiceImpl::GetTotalWaveMotionDataSize(
    const GetTotalWaveMotionDataSizeRequest&, rpcz::reply<GetTotalWaveMotionDataSizeResponse> reply)
{
    AnswerLibraryRequest(reply, [&](GetTotalWaveMotionDataSizeResponse& response)
                         { response.set_size_bytes(RequireStore().GetTotalWaveMotionDataSizeBytes()); });
}

void SoundLibraryServiceImpl::SetCollectionPreload(const SetCollectionPreloadRequest& request,
                                                   rpcz::reply<SetCollectionPreloadResponse> reply)
{
    AnswerLibraryRequest(reply,
                         [&](SetCollectionPreloadResponse& response)
                         {
                             Poco::UUID uuid;
                             // As in the remapping requests, the UUID is checked before the store
                             // is asked for, so a malformed one changes nothing and answers
                             // RESULT_WRONG_PARAMETER even without a library.
                             if (request.collection_uuid().size() != 16 ||
                                 !UuidUtil::CopyFromBytes(request.collection_uuid(), uuid))
                             {
                                 response.set_result(RESULT_WRONG_PARAMETER);
                                 return;
                             }
                             RequireStore().SetCollectionPreload(uuid, request.preload());
                         });
}

void SoundLibraryServiceImpl::ReadSoundFile(const ReadSoundFileRequest& request,
                                            rpcz::reply<ReadSoundFileResponse> reply)
{
    AnswerLibraryRequest(
        reply,
        [&](ReadSoundFileResponse& response)
        {
            // The store writes the file's bytes directly into the answer, so a large file is not
            // held twice here.
            if (!RequireStore().ReadSoundFile(request.row_id(), *response.mutable_file_content()))
            {
                // Removes any part already read, so the client does not take it for a whole file.
                response.clear_file_content();
                response.set_result(RESULT_NO_OBJECT);
            }
        });
}

void SoundLibraryServiceImpl::UpdateProgramInPerformance(
    const UpdateProgramInPerformanceRequest& request, rpcz::reply<UpdateProgramInPerformanceResponse> reply)
{
    AnswerLibraryRequest(
        reply,
        [&](UpdateProgramInPerformanceResponse& response)
        {
            SoundLibraryBase::UpdateProgramInPerformanceOption option;
            option.make_backup = request.make_backup();
            SoundLibraryBase::UpdateProgramInPerformanceResult result;
            RequireStore().UpdateProgramInPerformance(RowsOf(request.id_range()), option, result);
            // One entry per record of the result. The backup's row is passed on as the store set
            // it, whether or not a backup was asked for.
            for (const SoundLibraryBase::UpdateProgramInPerformanceRecord& record : result.records)
            {
                UpdateProgramInPerformanceResponse_Record* entry = response.add_record();
                entry->set_performance_row_id(record.performance_row_id);
                entry->set_backup_row_id(record.backup_row_id);
                // Old and new names are two separate lists, each in the store's order.
                for (const std::string& name : record.old_program_names)
                    entry->add_old_program_name(name);
                for (const std::string& name : record.new_program_names)
                    entry->add_new_program_name(name);
            }
        });
}

// --- notifications -----------------------------------------------------------------

void SoundLibraryServiceImpl::SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet& rows)
{
    // A library change belongs to no single object, so this and the other library notices go out
    // under the broadcast identifier.
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message) {
                // Calling the mutable accessor is what marks the message as this kind of notice,
                // so the kind reaches clients even when the set is empty.
                ProtobufUtil::CopySparseSet(rows,
                                            message.mutable_sound_library_sound_added()->mutable_id_range());
            });
}

void SoundLibraryServiceImpl::SoundLibrarySoundRemoved(SoundLibraryBase*,
                                                       const SoundLibraryBase::RowSet& rows)
{
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message) {
                ProtobufUtil::CopySparseSet(
                    rows, message.mutable_sound_library_sound_removed()->mutable_id_range());
            });
}

void SoundLibraryServiceImpl::SoundLibrarySoundChanged(SoundLibraryBase*,
                                                       const SoundLibraryBase::RowSet& rows)
{
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message) {
                ProtobufUtil::CopySparseSet(
                    rows, message.mutable_sound_library_sound_changed()->mutable_id_range());
            });
}

void SoundLibraryServiceImpl::SoundLibraryCollectionAdded(
    SoundLibraryBase*, const SoundLibraryBase::CollectionNames& collections)
{
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message)
            {
                NotifySoundLibraryCollectionAdded* added = message.mutable_sound_library_collection_added();
                for (const auto& [uuid, name] : collections)
                {
                    // Names and UUIDs are parallel lists: one of each is added per collection, so
                    // equal positions belong together. The UUID travels as text here.
                    added->add_name(name);
                    added->add_uuid(uuid.toString());
                }
            });
}

void SoundLibraryServiceImpl::SoundLibraryCollectionRemoved(
    SoundLibraryBase*, const SoundLibraryBase::CollectionNames& collections)
{
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message)
            {
                // Built like the notice for added collections, with name and UUID at equal
                // positions. The name is sent along because a client can no longer look the
                // collection up.
                NotifySoundLibraryCollectionRemoved* removed =
                    message.mutable_sound_library_collection_removed();
                for (const auto& [uuid, name] : collections)
                {
                    removed->add_name(name);
                    removed->add_uuid(uuid.toString());
                }
            });
}

void SoundLibraryServiceImpl::SoundLibraryCollectionPreloadChanged(SoundLibraryBase*,
                                                                   const Poco::UUID& collection, bool preload)
{
    Publish(ObjectID::ServerBroadcast.GetValue(),
            [&](ServerPublishMessage& message)
            {
                NotifySoundLibraryCollectionPreloadChanged* changed =
                    message.mutable_sound_library_collection_preload_changed();
                // The UUID goes out as raw bytes, the form SetCollectionPreload takes, so a client
                // can compare it with the one it sent.
                changed->set_uuid(LibraryUuidBytes(collection));
                changed->set_preload(preload);
            });
}

void SoundLibraryServiceImpl::SoundDatabaseViewUpdated(SoundDatabaseViewBase* view)
{
    int64_t id = 0;
    {
        // Takes mIdentifiersMutex and not mRegistryMutex: a view may notify while a request on it
        // runs, and that request holds the registry lock until its reply is sent. Waiting for it
        // here could block the view's own thread.
        std::lock_guard lock(mIdentifiersMutex);
        auto found = mIdentifiers.find(view);
        // Not found means that DeleteView or the destructor has already withdrawn the view. The
        // notice is dropped, since no client should hear of that identifier any more.
        if (found == mIdentifiers.end())
            return;
        // Copied out so that the lock is released before Publish: the server's work on the message
        // must not hold up CreateView or DeleteView.
        id = found->second;
    }
    // The view's identifier stands in the message's object field. The notice says that the view
    // changed but not what, so a client has to count and read its pages again.
    Publish(id, [](ServerPublishMessage& message) { message.mutable_sound_database_view_updated(); });
}
} // namespace Quorvane
