#include "API/Client/RemoteObject.h"

#include "API/Client/RemoteParameterDescriptor.h"
#include "API/Client/RemoteUndoManager.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Rpc.h"
#include "API/RpcCallback.h"
#include "Parameter/Value.pb.h"
#include "Storage/ObjectInfo.pb.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace Quorvane
{
using namespace TavuProtocolMessage;

// One mutex for the values of all proxies; it guards mValue and mRequestedValue, which SetValue
// has to compare and change as one step.
std::recursive_mutex RemoteObject::sValueMutex;
// Makes the last decrement and the removal from the client one step as seen by AddObjectReference.
// TryAddObjectReference does not take it and relies on the atomics alone.
std::mutex RemoteObject::sReferenceCountMutex;
// ConvertValueToText reads the value, and so takes sValueMutex, while it holds this mutex. Code
// that holds sValueMutex must therefore not ask for this one, or the two orders could deadlock.
std::shared_mutex RemoteObject::sValueTextCacheMutex;

namespace
{
// A blocking call with the client's deadline; false when it failed.
template <class Call> bool CallRemoteObjectService(Client* client, Call&& call)
{
    // True from this helper means only that a reply arrived. Whether the server agreed is in the
    // response, which is why callers check result() or a flag as well.
    ObjectService_Stub* stub = client != nullptr ? client->GetObjectService() : nullptr;
    if (stub == nullptr)
        return false;
    try
    {
        call(*stub, client->GetDeadline());
        return true;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

// Sent without waiting; the call state lives until the reply or the
// deadline, and the reply is not read. False when nothing was sent: a
// closed client (or one asked to close) sends nothing, and no later
// connection sends it either, since its proxies are new ones.
template <class Start> bool FireAndForgetRemoteObjectCall(Client* client, Start&& start)
{
    ObjectService_Stub* stub = client != nullptr ? client->GetObjectService() : nullptr;
    if (stub == nullptr)
    {
        // A change that cannot be sent is reported to the client, as this function's callers pass
        // no error on to theirs.
        if (client != nullptr)
            client->ReportDroppedChange();
        return false;
    }
    auto* call = new rpcz::rpc();
    call->set_deadline_ms(client->GetDeadline());
    // The closure owns the call state and deletes it when the call completes, so nothing here may
    // touch call once the start has succeeded.
    rpcz::closure* done = rpcz::new_callback([call]() { delete call; });
    try
    {
        start(*stub, call, done);
        return true;
    }
    catch (const std::exception&)
    {
        // Starting threw, so the call state is freed here instead of by the closure, and false
        // lets SetValue forget the value it had marked as sent.
        delete done;
        delete call;
        return false;
    }
}

ObjectChangeType ToMessageChangeType(Object::ChangeType changeType)
{
    // Every change type other than the user's is sent as an internal change.
    return changeType == Object::ChangeTypeUser ? OBJECT_CHANGED_BY_USER_ACTION : OBJECT_CHANGED_INTERNALLY;
}

Poco::UUID UuidFromMessageBytes(const std::string& bytes)
{
    Poco::UUID uuid;
    // copyFrom reads exactly 16 bytes, so a field of another length, an empty one included, is not
    // read and yields the nil UUID.
    if (bytes.size() == 16)
        uuid.copyFrom(bytes.data());
    return uuid;
}

std::string UuidToMessageBytes(const Poco::UUID& uuid)
{
    char bytes[16];
    uuid.copyTo(bytes);
    return std::string(bytes, sizeof bytes);
}

bool IsDecimalDigitsOnly(const std::string& text)
{
    // Empty text passes, since all_of holds for an empty range, so a caller that goes on to parse
    // the number must handle it. The unsigned char parameter matters because isdigit is undefined
    // for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}
} // namespace

RecursiveMutex& RemoteObject::GetRemoteObjectChildListMutex()
{
    // Made on first use, which is before any proxy exists.
    static RecursiveMutex sRemoteObjectChildListMutex;
    return sRemoteObjectChildListMutex;
}

// The other constructors delegate to this one. mObjectInfo is allocated here once and later only
// has its contents replaced, so GetObjectInfo can hand out a pointer that stays the same for the
// proxy's life.
RemoteObject::RemoteObject(Client* client) : mClient(client), mObjectInfo(std::make_unique<ObjectInfo>()) {}

RemoteObject::RemoteObject(Client* client, const GetDigestResponse& digest) : RemoteObject(client)
{
    // The digest is already at hand, so this constructor saves the round trip that the path and ID
    // constructors make.
    InitializeFromDigest(digest);
}

RemoteObject::RemoteObject(Client* client, const std::string& path) : RemoteObject(client)
{
    ObjectPath objectPath;
    objectPath.set_path(path);
    // Blocks until the digest arrives or the deadline passes. A failure does not throw but leaves
    // the null ID, so whoever constructs a proxy should ask IsInitialized.
    Initialize(objectPath);
}

RemoteObject::RemoteObject(Client* client, ObjectID id) : RemoteObject(client)
{
    ObjectPath objectPath;
    objectPath.set_id(id);
    Initialize(objectPath);
}

RemoteObject::~RemoteObject()
{
    // Both locals are declared outside the locked block, so the child proxies and the descriptor
    // taken from the members are released only after the locks are gone.
    std::vector<ChildObject> children;
    std::shared_ptr<RemoteParameterDescriptor> descriptor;
    {
        MutexLock<RecursiveMutex> childLock(GetRemoteObjectChildListMutex());
        std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
        descriptor.swap(mDescriptor);
        // The descriptor may be shared and outlive this proxy, so it must not keep a pointer to a
        // listener that is being destroyed.
        if (descriptor != nullptr)
            descriptor->RemoveDescriptorListener(this);
        // Children that others still reference live on; those that name this object as their
        // parent must forget it, while one already placed under another parent keeps that one.
        for (ChildObject& child : mChildren)
            if (child.proxy != nullptr && child.proxy->GetParent() == this)
                child.proxy->SetParent(nullptr);
        children.swap(mChildren);
    }
    RemoveSlotFromParent();
}

void RemoteObject::RemoveSlotFromParent()
{
    // A child cleared by its parent's destructor has no parent any more and returns here, so it
    // does not reach back into a list that is being torn down.
    Object* parent = GetParent();
    if (parent == nullptr)
        return;
    int index = -1;
    {
        MutexLock<RecursiveMutex> childLock(GetRemoteObjectChildListMutex());
        const int count = parent->GetNumChildObjects();
        // The unchecked getter returns the slot as it is. GetMutableChildObject would fetch a
        // proxy from the server for every empty slot passed on the way.
        for (int i = 0; i < count && index < 0; ++i)
            if (parent->GetChildObjectUnchecked(i) == this)
                index = i;
    }
    // The parent link is cut even when no slot holds this proxy; the index is then still -1 and
    // the parent's list is left as it is.
    SetParent(nullptr);
    if (index >= 0)
        parent->RemoveChildObject(index, 1, false);
}

// --- initialisation ----------------------------------------------------------

void RemoteObject::Initialize(const ObjectPath& path)
{
    // An ID of 0, an empty path and an unset path name no object, so the proxy becomes invalid
    // without a round trip to the server.
    if ((path.object_path_type_case() == ObjectPath::kId && path.id() == 0) ||
        (path.object_path_type_case() == ObjectPath::kPath && path.path().empty()) ||
        path.object_path_type_case() == ObjectPath::OBJECT_PATH_TYPE_NOT_SET)
    {
        Invalidate();
        return;
    }
    GetDigestRequest request;
    *request.mutable_object_path() = path;
    GetDigestResponse response;
    // A failed call and a refusal end the same way: the proxy gets the null ID, and IsInitialized
    // answers false.
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.GetDigest(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
    {
        Invalidate();
        return;
    }
    InitializeFromDigest(response);
}

void RemoteObject::Invalidate()
{
    // The mutex is recursive, which lets InitializeFromDigest call this while it already holds it.
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    mObjectId = ObjectID::Null;
    mValueEditable = false;
    mStorable = false;
    mStorageVersion = 0;
}

void RemoteObject::InitializeFromDigest(const GetDigestResponse& digest)
{
    // The child list's lock before the object's, as everywhere.
    MutexLock<RecursiveMutex> childLock(GetRemoteObjectChildListMutex());
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    mObjectId = ObjectID(digest.object_id());
    if (mObjectId == ObjectID::Null)
    {
        Invalidate();
        return;
    }
    {
        std::vector<ChildObject> children;
        children.reserve(static_cast<std::size_t>(digest.child_id_size()));
        // Only the IDs are stored. GetMutableChildObject makes each proxy on first use, so opening
        // an object does not pull in the whole tree below it.
        for (std::int64_t id : digest.child_id())
            children.push_back({nullptr, ObjectID(id)});
        // Proxies from an earlier digest leave the list, and those still naming this object as
        // parent must stop doing so.
        for (ChildObject& old : mChildren)
            if (old.proxy != nullptr && old.proxy->GetParent() == this)
                old.proxy->SetParent(nullptr);
        mChildren.swap(children);
    }
    mAncestorIds.assign(digest.parent_id().begin(), digest.parent_id().end());

    ParameterValue value;
    if (digest.has_value())
    {
        std::shared_ptr<RemoteParameterDescriptor> descriptor =
            RemoteParameterDescriptor::GetRemoteParameterDescriptor(mClient, digest.value_descriptor_id());
        // A value cannot be converted from the server's form without its descriptor, so the whole
        // proxy counts as invalid.
        if (descriptor == nullptr)
        {
            Invalidate();
            return;
        }
        // A refresh that brings the same descriptor leaves the registration alone, so this object
        // is not added as its listener a second time.
        if (mDescriptor != descriptor)
        {
            if (mDescriptor != nullptr)
                mDescriptor->RemoveDescriptorListener(this);
            mDescriptor = descriptor;
            mDescriptor->AddDescriptorListener(this);
        }
        ParameterValue server;
        server.FromMessageValue(digest.value());
        // mValue is kept in the form the client presents; values are mapped back to the server's
        // form only when a request is built.
        value = mDescriptor->RemapFromServerValue(server);
    }
    // An ID of 0 leaves mUndoManager as it was.
    if (digest.undo_manager_id() != 0)
        mUndoManager = RemoteUndoManager::GetRemoteUndoManager(mClient, digest.undo_manager_id());

    mValueEditable = digest.value_editable();
    mStorable = digest.is_storable();
    mStorageTypeName = digest.storage_type_name();
    mChildStorageTypeName = digest.child_storage_type_name();
    mStorageVersion = digest.storage_version();
    mAssociatedDatabaseTypes.assign(digest.database_type().begin(), digest.database_type().end());
    // The added 0 ends the list for GetAssociatedDatabaseTypes, which returns a bare pointer
    // without a count: types 3 and 5 are kept as 3, 5, 0.
    mAssociatedDatabaseTypes.push_back(0);
    mDatabaseRowId = digest.database_row_id();
    mCopiedFromRowId = digest.copied_from_database_row_id();
    mCopiedFromUuid = UuidFromMessageBytes(digest.copied_from_database_uuid());
    if (digest.has_object_info())
        *mObjectInfo = digest.object_info();
    mName = digest.name();
    {
        std::lock_guard<std::recursive_mutex> valueLock(sValueMutex);
        mValue = value;
    }
    {
        std::unique_lock<std::shared_mutex> cacheLock(sValueTextCacheMutex);
        // The cached text belonged to the value before this digest. The value mutex is already
        // released here, which keeps to the order ConvertValueToText needs.
        mValueTextCache.reset();
    }
    // A new proxy has no listeners yet; a refreshed one tells its own of a
    // changed flag. Proxies never publish, so nothing goes further.
    SetEnabled(digest.enabled());
    mFullPath = digest.full_path();
    // Registered last, when the fields are filled, and under the ID that RemoveFromClient later
    // uses to take the registration back.
    mClient->AddServerMessageListener(mObjectId, this);
}

// --- getters -----------------------------------------------------------------

bool RemoteObject::IsValidLocked() const
{
    // The caller must hold mObjectMutex.
    return mObjectId != ObjectID::Null && mClient != nullptr;
}

bool RemoteObject::IsInitialized() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return IsValidLocked();
}

ObjectID RemoteObject::GetObjectID() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mObjectId;
}

const char* RemoteObject::GetStorageTypeName() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // The lock covers only the fetch of the pointer. The text belongs to this object and lasts
    // until a later digest replaces it, so a caller that keeps it longer should copy it.
    return mStorageTypeName.c_str();
}

int RemoteObject::GetStorageVersion() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mStorageVersion;
}

const ObjectInfo* RemoteObject::GetObjectInfo() const
{
    // The pointer stays the same for the proxy's life, but what it points to changes with digests,
    // info messages and CopyFromDatabase.
    return mObjectInfo.get();
}

bool RemoteObject::IsStorable() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mStorable;
}

void RemoteObject::SetNameInternal(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // A null name is stored as an empty one, since a std::string cannot be assigned from a null
    // pointer.
    mName = name != nullptr ? name : "";
}

const char* RemoteObject::GetName() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // The pointer is good until the next rename or digest; copy the text to keep it longer.
    return mName.c_str();
}

std::string RemoteObject::GetFullPath() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mFullPath;
}

void RemoteObject::SetFullPath(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    mFullPath = path;
}

std::vector<ObjectID> RemoteObject::GetAncestorIDs() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mAncestorIds;
}

int RemoteObject::GetIndexOfParentID(ObjectID id) const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    auto found = std::find(mAncestorIds.begin(), mAncestorIds.end(), id);
    // Gives the position in the order the digest listed the parents, or -1 for an ID that is not
    // among them.
    return found == mAncestorIds.end() ? -1 : static_cast<int>(found - mAncestorIds.begin());
}

std::string RemoteObject::GetHumanReadableRelativeLocation(const Object* relativeTo) const
{
    if (relativeTo == nullptr)
        return std::string();
    // relativeTo has to be an ancestor: only the length of its path is used to cut this one, and
    // the text is not compared. For "|A|Tracks|0" relative to "|A", 3 characters are dropped and
    // "Tracks|0" remains.
    const std::string path = GetFullPath();
    const std::string ancestor = relativeTo->GetFullPath();
    // An equal or shorter path leaves nothing below the ancestor. The check also keeps substr from
    // starting past the end, which would throw.
    if (path.size() <= ancestor.size() + 1)
        return std::string();
    const std::string rest = path.substr(ancestor.size() + 1);
    std::string location;
    std::size_t start = 0;
    while (start <= rest.size())
    {
        std::size_t end = rest.find('|', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string name = rest.substr(start, end - start);
        // Moves past the separator. After the last name, end equals rest.size(), so start becomes
        // one more than that and the loop ends.
        start = end + 1;
        if (ShouldIgnoreForHumanReadableLocation(name.c_str()))
            continue;
        std::string shown = name;
        // Index names count from 1 for people; too long a number stays as is.
        if (IsDecimalDigitsOnly(name) && name.size() <= 18)
            shown = std::to_string((name.empty() ? 0LL : std::stoll(name)) + 1);
        if (!location.empty())
            location += GetSeparatorForHumanReadableLocation();
        location += shown;
    }
    return location;
}

const int* RemoteObject::GetAssociatedDatabaseTypes() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // The list ends with a 0 entry. Null means that no digest has filled it yet, whereas an object
    // without types gives a pointer to the lone 0.
    return mAssociatedDatabaseTypes.empty() ? nullptr : mAssociatedDatabaseTypes.data();
}

Poco::UUID RemoteObject::GetDatabaseUuid() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // The UUID is kept inside the object info and not in a field of its own, so replacing the info
    // changes this answer too.
    return UuidFromMessageBytes(mObjectInfo->uuid());
}

std::int64_t RemoteObject::GetDatabaseRowId() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mDatabaseRowId;
}

Poco::UUID RemoteObject::GetCopiedFromDatabaseUuid() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mCopiedFromUuid;
}

std::int64_t RemoteObject::GetCopiedFromDatabaseRowId() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mCopiedFromRowId;
}

const char* RemoteObject::GetChildStorageTypeName() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mChildStorageTypeName.c_str();
}

bool RemoteObject::HasValue() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mDescriptor != nullptr;
}

bool RemoteObject::IsValueEditable() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mValueEditable;
}

std::shared_ptr<RemoteParameterDescriptor> RemoteObject::GetRemoteDescriptor() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // Returns shared ownership, so a caller can go on using the descriptor without the lock even
    // if a message reassigns it meanwhile. SetValue, SuggestValue and ConvertValueToText depend on
    // this.
    return mDescriptor;
}

const ParameterDescriptor* RemoteObject::GetParameterDescriptor() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // Callers get the dummy integer descriptor and never null; HasValue tells an object without a
    // value from one with a real integer.
    if (mDescriptor != nullptr)
        return mDescriptor.get();
    return &IntParameterDescriptor::sDummyInstance;
}

UndoManagerBase* RemoteObject::GetUndoManager() const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    return mUndoManager.get();
}

ParameterValue RemoteObject::GetValue() const
{
    std::lock_guard<std::recursive_mutex> lock(sValueMutex);
    return mValue;
}

void RemoteObject::SetParameterValueInternal(const ParameterValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(sValueMutex);
    mValue = value;
}

void RemoteObject::FillPath(ObjectPath* path) const
{
    std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
    // Requests address the object by ID, so they do not depend on the cached path still being
    // current.
    path->set_id(mObjectId);
}

// --- server calls --------------------------------------------------------------

std::string RemoteObject::DebugString() const
{
    DebugStringRequest request;
    FillPath(request.mutable_object_path());
    DebugStringResponse response;
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.DebugString(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
        return std::string();
    return response.debug_string();
}

namespace
{
bool RecallRemoteDefaults(Client* client, const ObjectPath& path, bool undoable)
{
    RecallDefaultSettingsRequest request;
    *request.mutable_object_path() = path;
    request.set_should_be_undoable(undoable);
    RecallDefaultSettingsResponse response;
    // True needs all three: an answer, the server's agreement, and default settings that were
    // there to recall.
    return CallRemoteObjectService(client, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.RecallDefaultSettings(request, &response, deadline); }) &&
           response.result() == RESULT_OK && response.had_default_settings();
}

bool ReadRemoteBuffer(Client* client, const ObjectPath& path, const std::string& buffer, bool undoable)
{
    ReadFromBufferRequest request;
    *request.mutable_object_path() = path;
    request.set_buffer(buffer);
    request.set_should_be_undoable(undoable);
    ReadFromBufferResponse response;
    return CallRemoteObjectService(client, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.ReadFromBuffer(request, &response, deadline); }) &&
           response.result() == RESULT_OK;
}
} // namespace

bool RemoteObject::RecallDefaultSettings()
{
    ObjectPath path;
    FillPath(&path);
    return RecallRemoteDefaults(mClient, path, false);
}

bool RemoteObject::UndoableRecallDefaultSettings()
{
    ObjectPath path;
    FillPath(&path);
    return RecallRemoteDefaults(mClient, path, true);
}

bool RemoteObject::WriteAsDefaults() const
{
    WriteAsDefaultsRequest request;
    FillPath(request.mutable_object_path());
    WriteAsDefaultsResponse response;
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.WriteAsDefaults(request, &response, deadline); }) &&
           response.result() == RESULT_OK;
}

bool RemoteObject::HasDefaultSettings() const
{
    HasDefaultSettingsRequest request;
    FillPath(request.mutable_object_path());
    HasDefaultSettingsResponse response;
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.HasDefaultSettings(request, &response, deadline); }) &&
           response.result() == RESULT_OK && response.has_default_settings();
}

bool RemoteObject::ReadFromBuffer(const std::string& buffer)
{
    ObjectPath path;
    FillPath(&path);
    return ReadRemoteBuffer(mClient, path, buffer, false);
}

bool RemoteObject::UndoableReadFromBuffer(const std::string& buffer)
{
    ObjectPath path;
    FillPath(&path);
    return ReadRemoteBuffer(mClient, path, buffer, true);
}

bool RemoteObject::WriteToBuffer(std::string* buffer) const
{
    // The caller's buffer is written only on success; after a failure it still holds what it had.
    if (buffer == nullptr)
        return false;
    WriteToBufferRequest request;
    FillPath(request.mutable_object_path());
    WriteToBufferResponse response;
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.WriteToBuffer(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
        return false;
    *buffer = response.buffer();
    return true;
}

void RemoteObject::WriteToCodedStream(CodedStreamOutput& output) const
{
    std::string buffer;
    // Fetched and measured before anything is written, so a failure leaves no lone length in the
    // stream. The limit is there because WriteRaw takes its size as an int.
    if (!WriteToBuffer(&buffer) || buffer.size() > static_cast<std::size_t>(INT32_MAX))
        return;
    output.WriteLittleEndian32(static_cast<unsigned int>(buffer.size()));
    output.WriteRaw(buffer.data(), static_cast<int>(buffer.size()));
}

bool RemoteObject::ReadFromCodedStream(CodedStreamInput& input)
{
    // Expects what WriteToCodedStream wrote: a 32-bit little-endian length, then that many bytes.
    unsigned int length = 0;
    if (!input.ReadLittleEndian32(&length) || length > static_cast<unsigned int>(INT32_MAX))
        return false;
    // Read in pieces: a stored length is not trusted with one allocation.
    constexpr unsigned int kPiece = 64 * 1024;
    std::string buffer;
    while (buffer.size() < length)
    {
        // A length of 150000 is read as pieces of 65536, 65536 and 18928 bytes. A stream that ends
        // early fails at the piece it cannot fill, before anything is sent to the server.
        const unsigned int piece =
            std::min<unsigned int>(kPiece, length - static_cast<unsigned int>(buffer.size()));
        const std::size_t at = buffer.size();
        buffer.resize(at + piece);
        if (!input.ReadRaw(&buffer[at], static_cast<int>(piece)))
            return false;
    }
    return ReadFromBuffer(buffer);
}

std::int64_t RemoteObject::WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid)
{
    WriteToDatabaseRequest request;
    FillPath(request.mutable_object_path());
    request.set_database_row_id(rowId);
    // Without a UUID the field stays unset, which the server can tell from a UUID that was sent.
    if (uuid != nullptr)
        request.set_new_uuid(UuidToMessageBytes(*uuid));
    WriteToDatabaseResponse response;
    // A row ID of 0 stands for failure here.
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.WriteToDatabase(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
        return 0;
    return response.database_row_id();
}

bool RemoteObject::CopyFromDatabase(std::int64_t rowId, ChangeType changeType)
{
    CopyFromDatabaseRequest request;
    FillPath(request.mutable_object_path());
    request.set_database_row_id(rowId);
    request.set_change_type(ToMessageChangeType(changeType));
    CopyFromDatabaseResponse response;
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.CopyFromDatabase(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
        return false;
    // The info from the reply is stored at once, so a caller sees it on return without waiting for
    // a published message.
    if (response.has_object_info())
    {
        std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
        *mObjectInfo = response.object_info();
    }
    return true;
}

int RemoteObject::CreateChildObjectsAt(int index, int count, ChangeType changeType)
{
    CreateChildRequest request;
    FillPath(request.mutable_object_path());
    request.set_start_index(index);
    request.set_num_objects(count);
    request.set_change_type(ToMessageChangeType(changeType));
    CreateChildResponse response;
    if (!CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                 { stub.CreateChildObject(request, &response, deadline); }) ||
        response.result() != RESULT_OK)
        return 0;
    std::vector<ObjectID> ids(response.child_object_id().begin(), response.child_object_id().end());
    // The children are listed from the reply, so the caller can use them on return. The server's
    // message about the same children may come before or after; AddChildUnique skips IDs already
    // in the list, so either order gives one entry each.
    AddChildUnique(response.start_index(), ids);
    return response.child_object_id_size();
}

bool RemoteObject::DeleteChildObjects(int index, int count, ChangeType changeType)
{
    DeleteChildRequest request;
    FillPath(request.mutable_object_path());
    request.set_start_index(index);
    request.set_num_objects(count);
    request.set_change_type(ToMessageChangeType(changeType));
    DeleteChildResponse response;
    // The local list is not changed here, even on success; the entries leave it when the
    // kObjectChildDeleted message arrives.
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.DeleteChildObject(request, &response, deadline); }) &&
           response.result() == RESULT_OK;
}

void RemoteObject::RearrangeChildObjects(const std::vector<int>& newPositions, ChangeType changeType)
{
    RearrangeChildRequest request;
    FillPath(request.mutable_object_path());
    // Entry i is the new position of the child now at i, the same meaning as in the
    // kObjectChildRearranged message that later reorders the local list.
    for (int position : newPositions)
        request.add_index(position);
    request.set_change_type(ToMessageChangeType(changeType));
    RearrangeChildResponse response;
    CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                            { stub.RearrangeChildObject(request, &response, deadline); });
}

bool RemoteObject::CanCreateType(const std::string& typeName) const
{
    CanCreateTypeRequest request;
    FillPath(request.mutable_object_path());
    request.set_storage_type_name(typeName);
    CanCreateTypeResponse response;
    // False also covers a call that got no answer, so it does not prove that the server rejects
    // the type.
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.CanCreateType(request, &response, deadline); }) &&
           response.can_create_type();
}

bool RemoteObject::CanCreateChild() const
{
    CanCreateChildRequest request;
    FillPath(request.mutable_object_path());
    CanCreateChildResponse response;
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.CanCreateChildObject(request, &response, deadline); }) &&
           response.can_create_child();
}

bool RemoteObject::HasDynamicChildren() const
{
    HasDynamicChildrenRequest request;
    FillPath(request.mutable_object_path());
    HasDynamicChildrenResponse response;
    return CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                   { stub.HasDynamicChildren(request, &response, deadline); }) &&
           response.has_dynamic_children();
}

void RemoteObject::SetObjectInfo(const ObjectInfo& info)
{
    SetObjectInfoRequest request;
    FillPath(request.mutable_object_path());
    *request.mutable_object_info() = info;
    SetObjectInfoResponse response;
    // mObjectInfo is not touched here; it follows when the server publishes the change as
    // kObjectInfoChanged.
    CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                            { stub.SetObjectInfo(request, &response, deadline); });
}

void RemoteObject::SuggestValue(const ParameterValue& value)
{
    // The descriptor is held for the length of the conversion. Without one, the value goes out
    // unconverted.
    const std::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
    SuggestValueRequest request;
    FillPath(request.mutable_object_path());
    (descriptor != nullptr ? descriptor->RemapToServerValue(value) : value)
        .ToMessageValue(request.mutable_value());
    SuggestValueResponse response;
    CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                            { stub.SuggestValue(request, &response, deadline); });
}

void RemoteObject::CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) const
{
    mClient->CollectModulationTargets(GetObjectID(), targets);
}

// --- values ------------------------------------------------------------------

void RemoteObject::SetValue(const ParameterValue& value, ChangeType changeType, bool wait)
{
    // An invalid proxy has the null ID, and a request built from it would name no object.
    if (!IsInitialized())
        return;
    // After a close nothing goes out, so nothing may count as sent.
    if (mClient == nullptr || !mClient->AcceptsCalls())
    {
        if (mClient != nullptr)
            mClient->ReportDroppedChange();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(sValueMutex);
        // Encoders call this on every step: a value already on its way, or
        // already current, is not sent again. A waiting write always goes:
        // its caller needs the server to hold the value, and this copy may
        // not yet show another client's change.
        if (!wait && (mRequestedValue.has_value() ? *mRequestedValue == value : value == mValue))
            return;
        // Marked before sending, so a second thread asking for the same value finds it pending.
        // The mark goes when the server publishes a value for this object.
        mRequestedValue = value;
    }
    SetValueRequest request;
    FillPath(request.mutable_object_path());
    const std::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
    (descriptor != nullptr ? descriptor->RemapToServerValue(value) : value)
        .ToMessageValue(request.mutable_value());
    request.set_change_type(ToMessageChangeType(changeType));
    request.set_wait_for_asynchronous_change(wait);
    if (wait)
    {
        // Blocks for the reply, but mValue still changes only through the server's message and not
        // here.
        SetValueResponse response;
        CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                { stub.SetValue(request, &response, deadline); });
        return;
    }
    if (FireAndForgetRemoteObjectCall(mClient,
                                      [&](ObjectService_Stub& stub, rpcz::rpc* call, rpcz::closure* done)
                                      { stub.SetValue(request, nullptr, call, done); }))
        return;
    // Not on its way (the client closed meanwhile): asked for again, the
    // value is not taken for one already sent.
    std::lock_guard<std::recursive_mutex> lock(sValueMutex);
    // Another thread may have asked for a different value since; that newer mark has to stay.
    if (mRequestedValue.has_value() && *mRequestedValue == value)
        mRequestedValue.reset();
}

void RemoteObject::SetValueByRelativeSteps(int steps, bool coarse, ChangeType changeType, bool wait)
{
    if (!IsInitialized())
        return;
    // There is no check for repeats as in SetValue: steps are relative, so two equal calls are two
    // changes and both must be sent.
    SetValueByRelativeStepsRequest request;
    FillPath(request.mutable_object_path());
    request.set_step(steps);
    request.set_coarse_change(coarse);
    request.set_change_type(ToMessageChangeType(changeType));
    request.set_wait_for_asynchronous_change(wait);
    if (wait)
    {
        SetValueByRelativeStepsResponse response;
        CallRemoteObjectService(mClient, [&](ObjectService_Stub& stub, int deadline)
                                { stub.SetValueByRelativeSteps(request, &response, deadline); });
        return;
    }
    FireAndForgetRemoteObjectCall(mClient, [&](ObjectService_Stub& stub, rpcz::rpc* call, rpcz::closure* done)
                                  { stub.SetValueByRelativeSteps(request, nullptr, call, done); });
}

std::string RemoteObject::ConvertValueToText(const ParameterValue& value) const
{
    const std::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
    if (descriptor == nullptr)
        return IntParameterDescriptor::sDummyInstance->ConvertValueToText(value);
    // The cache holds one text, that of the current value, so any other value is converted
    // directly. A descriptor with its own string list bypasses the cache too.
    const bool useCache = value == GetValue() && !descriptor->HasOwnStringList();
    if (!useCache)
        return descriptor->ConvertValueToText(value);
    {
        std::shared_lock<std::shared_mutex> lock(sValueTextCacheMutex);
        if (mValueTextCache.has_value())
            return *mValueTextCache;
    }
    // Converted with no lock held, so a slow conversion does not hold up the other proxies that
    // share the cache mutex.
    std::string text = descriptor->ConvertValueToText(value);
    std::unique_lock<std::shared_mutex> lock(sValueTextCacheMutex);
    // A value change may have brought its own text meanwhile.
    if (!mValueTextCache.has_value() && value == GetValue())
        const_cast<RemoteObject*>(this)->mValueTextCache = text;
    return text;
}

boost::intrusive_ptr<Object> RemoteObject::ResolveAlias()
{
    std::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
    if (descriptor != nullptr && descriptor->GetParameterType() == ParameterDescriptor::TypeObjectAlias)
    {
        const ParameterValue value = GetValue();
        // An alias stores the target's ID as its 64-bit value; a value of another type is looked
        // up as ID 0.
        const ObjectID id(value.GetType() == ParameterValue::TypeInt64 ? value.GetInt64() : 0);
        return mClient->GetObjectInternal(id);
    }
    // An object that is no alias resolves to itself, so callers need not ask first.
    return boost::intrusive_ptr<Object>(this);
}

// --- children ----------------------------------------------------------------

RecursiveMutex* RemoteObject::GetChildListMutex() const
{
    return &GetRemoteObjectChildListMutex();
}

int RemoteObject::GetNumChildObjects() const
{
    MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
    return static_cast<int>(mChildren.size());
}

ObjectID RemoteObject::GetChildID(int index) const
{
    MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
    if (index < 0 || index >= static_cast<int>(mChildren.size()))
        return ObjectID::Null;
    return mChildren[static_cast<std::size_t>(index)].id;
}

Object* RemoteObject::GetChildObjectUnchecked(int index) const
{
    MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
    if (index < 0 || index >= static_cast<int>(mChildren.size()))
        return nullptr;
    // Null means either an index out of range or a child whose proxy has not been made yet;
    // GetChildID tells the two apart.
    return mChildren[static_cast<std::size_t>(index)].proxy.get();
}

Object* RemoteObject::GetMutableChildObject(int index) const
{
    MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
    if (index < 0 || index >= static_cast<int>(mChildren.size()))
        return nullptr;
    // Filling the slot is treated as caching, hence the casts in a const method. The lock is held
    // through the lookup, so two threads cannot both fill the same slot.
    ChildObject& slot = const_cast<RemoteObject*>(this)->mChildren[static_cast<std::size_t>(index)];
    if (slot.proxy == nullptr)
        const_cast<RemoteObject*>(this)->InitializeChild(slot);
    return slot.proxy.get();
}

void RemoteObject::InitializeChild(ChildObject& slot)
{
    // The caller must hold the child list mutex, since slot refers into mChildren. A failed lookup
    // leaves the slot empty, and the next GetMutableChildObject tries again.
    slot.proxy = mClient->GetObjectInternal(slot.id);
    if (slot.proxy != nullptr)
        slot.proxy->SetParent(this);
}

void RemoteObject::AddChildUnique(int index, ObjectID id)
{
    MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
    // An ID that is already listed keeps its place, even when the index asks for another one.
    if (std::any_of(mChildren.begin(), mChildren.end(), [id](const ChildObject& c) { return c.id == id; }))
        return;
    // With 3 children, index 1 inserts before the second, while 3, -1 or anything else outside 0
    // to 2 appends.
    if (index >= 0 && index < static_cast<int>(mChildren.size()))
        mChildren.insert(mChildren.begin() + index, ChildObject{nullptr, id});
    else
        mChildren.push_back(ChildObject{nullptr, id});
}

void RemoteObject::AddChildUnique(int start, const std::vector<ObjectID>& ids)
{
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        // Past the int range counts as past the end: appended.
        const std::int64_t index = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(k);
        // IDs take consecutive places: start 2 with three IDs aims at 2, 3 and 4. The sum is made
        // in 64 bits so that a start near INT_MAX cannot overflow.
        AddChildUnique(index > INT_MAX ? -1 : static_cast<int>(index), ids[k]);
    }
}

void RemoteObject::RemoveFromChildList(int index, int count)
{
    if (count <= 0 || index < 0)
        return;
    std::vector<ChildObject> removed;
    {
        MutexLock<RecursiveMutex> childLock(GetRemoteObjectChildListMutex());
        std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
        if (index >= static_cast<int>(mChildren.size()))
            return;
        // The count is clipped to what remains: with 5 children, index 3 and count 10 the end is
        // 5. Comparing against the remainder avoids index + count, which could overflow.
        const int end = index + std::min(count, static_cast<int>(mChildren.size()) - index);
        removed.assign(std::make_move_iterator(mChildren.begin() + index),
                       std::make_move_iterator(mChildren.begin() + end));
        mChildren.erase(mChildren.begin() + index, mChildren.begin() + end);
    }
    // Released here, with no lock held: a last release takes the registry's.
    removed.clear();
}

void RemoteObject::InvalidateChildrenAndRefresh()
{
    // The child slots are emptied first, then the object is read again by its ID. If the ID is
    // null, Initialize only marks the proxy invalid.
    RemoveChildObject(0, GetNumChildObjects(), false);
    ObjectPath path;
    path.set_id(GetObjectID());
    Initialize(path);
}

// --- life ----------------------------------------------------------------------

void RemoteObject::AddObjectReference()
{
    std::lock_guard<std::mutex> lock(sReferenceCountMutex);
    // Adds without looking at the count, so it does not suit a pointer found without owning a
    // reference; TryAddObjectReference is for that case.
    mReferenceCount.fetch_add(1, std::memory_order_acq_rel);
}

bool RemoteObject::TryAddObjectReference()
{
    int count = mReferenceCount.load(std::memory_order_acquire);
    // Never raises a count from 0 and refuses once mReleasing is set, so a proxy on its way to
    // deletion is not handed out again. A failed exchange reloads count, and both conditions are
    // tested anew.
    while (count > 0 && !mReleasing.load(std::memory_order_acquire))
        if (mReferenceCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

void RemoteObject::ReleaseObjectReference()
{
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(sReferenceCountMutex);
        // The exchange lets only one release win: if the count rises and falls to 0 again before
        // the deletion, mReleasing is already set and the proxy is not queued twice.
        if (mReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
            !mReleasing.exchange(true, std::memory_order_acq_rel))
        {
            RemoveFromClient();
            queue = true;
        }
    }
    // Queued after the mutex is released, and as the last step, since the object may be deleted
    // any time after this call.
    if (queue)
        mClient->DeleteObjectLater(this);
}

int RemoteObject::GetObjectReferenceCount() const
{
    return mReferenceCount.load(std::memory_order_acquire);
}

void RemoteObject::RemoveFromClient()
{
    // The listener is registered under the object ID, so this has to run while the ID is still
    // set.
    mClient->RemoveServerMessageListener(GetObjectID(), this);
    mClient->UnregisterObject(this);
}

// --- notifications -------------------------------------------------------------

void RemoteObject::ParameterDescriptorChanged(const ParameterDescriptor* /*descriptor*/)
{
    std::unique_lock<std::shared_mutex> lock(sValueTextCacheMutex);
    // The value is the same, but a changed descriptor may word it differently, so the text is made
    // anew on the next request.
    mValueTextCache.reset();
}

void RemoteObject::ServerMessageReceived(const ServerPublishMessage& message)
{
    // Deletion waits for the end of the message anyway; the reference keeps
    // a release inside a listener from queueing it twice.
    const bool held = TryAddObjectReference();
    switch (message.server_message_type_case())
    {
    case ServerPublishMessage::kObjectDeleted:
        // Must come before Invalidate, which sets the ID to null: RemoveFromClient needs the ID to
        // find the listener entry.
        RemoveFromClient();
        Invalidate();
        NotifyObjectDeleted();
        break;
    case ServerPublishMessage::kObjectEnablementChanged:
        SetEnabled(message.object_enablement_changed().enabled());
        break;
    case ServerPublishMessage::kObjectRenamed:
        SetName(message.object_renamed().name().c_str());
        break;
    case ServerPublishMessage::kObjectValueChanged:
    {
        const std::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
        // Without a descriptor the value cannot be brought into the client's form, so the message
        // is dropped. The break still reaches the release at the end.
        if (descriptor == nullptr)
            break;
        ParameterValue server;
        server.FromMessageValue(message.object_value_changed().value());
        ParameterValue value = descriptor->RemapFromServerValue(server);
        {
            std::unique_lock<std::shared_mutex> lock(sValueTextCacheMutex);
            // The server's text is stored before the value is set, so a text request made in the
            // course of SetValueInternal finds the matching text.
            mValueTextCache = message.object_value_changed().value_as_text();
        }
        SetValueInternal(value, ChangeTypeInternal);
        std::lock_guard<std::recursive_mutex> lock(sValueMutex);
        // The server has spoken, so from here SetValue compares with mValue again. This holds also
        // when the published value is another client's and not the one requested.
        mRequestedValue.reset();
        break;
    }
    case ServerPublishMessage::kObjectValueDescriptorReassigned:
    {
        {
            std::unique_lock<std::shared_mutex> lock(sValueTextCacheMutex);
            mValueTextCache.reset();
        }
        const std::int64_t id = message.object_value_descriptor_reassigned().value_descriptor_id();
        // Declared outside the locked block, so if this was the last reference, the old descriptor
        // is destroyed after mObjectMutex is released.
        std::shared_ptr<RemoteParameterDescriptor> old;
        {
            std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
            old = std::move(mDescriptor);
            if (old != nullptr)
                old->RemoveDescriptorListener(this);
            // An ID of 0 means that the object has no value any more: mDescriptor stays null after
            // the move, and HasValue answers false.
            if (id != 0)
                mDescriptor = RemoteParameterDescriptor::GetRemoteParameterDescriptor(mClient, id);
            if (mDescriptor != nullptr)
                mDescriptor->AddDescriptorListener(this);
        }
        NotifyObjectValueDescriptorReassigned();
        break;
    }
    case ServerPublishMessage::kObjectInfoChanged:
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
            if (message.object_info_changed().has_info())
                *mObjectInfo = message.object_info_changed().info();
            else
                mObjectInfo->Clear();
        }
        NotifyObjectInfoChanged();
        break;
    }
    case ServerPublishMessage::kObjectDatabaseIdChanged:
    {
        const TavuProtocolMessage::NotifyObjectDatabaseIdChanged& changed =
            message.object_database_id_changed();
        {
            std::lock_guard<std::recursive_mutex> lock(mObjectMutex);
            // The UUID goes into the object info because GetDatabaseUuid reads it there; the row
            // ID and the copy source have fields of their own.
            mObjectInfo->set_uuid(changed.uuid());
            mDatabaseRowId = changed.row_id();
            mCopiedFromUuid = UuidFromMessageBytes(changed.copied_from_uuid());
            mCopiedFromRowId = changed.copied_from_row_id();
        }
        NotifyObjectDatabaseIdChanged();
        break;
    }
    case ServerPublishMessage::kObjectChildChanged:
    {
        const TavuProtocolMessage::NotifyObjectChildChanged& changed = message.object_child_changed();
        const int index = changed.child_index();
        const ObjectID newId(changed.new_child_object_id());
        boost::intrusive_ptr<Object> child = mClient->GetObjectInternal(newId);
        // If the new child cannot be obtained, the slot keeps its former entry and no listener is
        // told.
        if (child == nullptr)
            break;
        boost::intrusive_ptr<Object> old;
        bool same = false;
        {
            MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
            if (index < 0 || index >= static_cast<int>(mChildren.size()))
                break;
            ChildObject& slot = mChildren[static_cast<std::size_t>(index)];
            // The same ID in the slot means that the child's content was replaced and not the
            // child itself, so its proxy is kept and refreshed below.
            same = slot.id == newId;
            if (!same)
            {
                old = slot.proxy;
                if (old != nullptr && old->GetParent() == this)
                    old->SetParent(nullptr);
                child->SetParent(this);
                slot = ChildObject{child, newId};
            }
        }
        if (same)
        {
            // Runs after the child list lock is released, since the refresh makes a blocking call
            // and would hold up every other proxy's child access.
            static_cast<RemoteObject*>(child.get())->InvalidateChildrenAndRefresh();
            NotifyChildChanged(index, child.get());
        }
        else
        {
            // Listeners get the child that left, which is null when no proxy had been made for
            // that slot. The local reference keeps it alive during the call.
            NotifyChildChanged(index, old.get());
        }
        break;
    }
    case ServerPublishMessage::kObjectChildAdded:
    {
        const TavuProtocolMessage::NotifyObjectChildAdded& added = message.object_child_added();
        std::vector<ObjectID> ids(added.child_object_id().begin(), added.child_object_id().end());
        AddChildUnique(added.start_index(), ids);
        // Listeners hear the range as the server stated it, even if some of the IDs were already
        // listed from the reply to CreateChildObjectsAt.
        NotifyChildAdded(added.start_index(), added.child_object_id_size());
        break;
    }
    case ServerPublishMessage::kObjectChildDeleted:
        RemoveChildObject(message.object_child_deleted().start_index(),
                          message.object_child_deleted().num_objects(), false);
        break;
    case ServerPublishMessage::kObjectChildRearranged:
    {
        const auto& index = message.object_child_rearranged().index();
        std::vector<int> positions(index.begin(), index.end());
        std::vector<ChildObject> old;
        {
            MutexLock<RecursiveMutex> lock(GetRemoteObjectChildListMutex());
            const std::size_t count = mChildren.size();
            // Every place starts as an empty slot with the null ID, so the list keeps its length
            // even when no entry names a place.
            std::vector<ChildObject> rearranged(count, ChildObject{nullptr, ObjectID::Null});
            const std::size_t moved = std::min(count, positions.size());
            std::vector<bool> taken(count, false);
            for (std::size_t i = 0; i < moved; ++i)
            {
                const int to = positions[i];
                if (to < 0 || static_cast<std::size_t>(to) >= count)
                    continue;
                // Positions 2, 0, 1 turn children A, B, C into B, C, A. The slot is copied and not
                // moved, because the check below still compares against the old list.
                rearranged[static_cast<std::size_t>(to)] = mChildren[i];
                taken[i] = true;
            }
            // A child no entry kept (a repeated position) leaves the list:
            // its proxy must not point here any more.
            for (std::size_t i = 0; i < count; ++i)
            {
                ChildObject& slot = mChildren[i];
                // With positions 0, 0, 1 for A, B, C, B overwrites A in place 0. A counts as taken
                // but is no longer found in the new list, so its proxy loses its parent.
                const bool kept = taken[i] && std::any_of(rearranged.begin(), rearranged.end(),
                                                          [&slot](const ChildObject& c) {
                                                              return c.id == slot.id && c.proxy == slot.proxy;
                                                          });
                if (!kept && slot.proxy != nullptr && slot.proxy->GetParent() == this)
                    slot.proxy->SetParent(nullptr);
            }
            old.swap(mChildren);
            mChildren.swap(rearranged);
        }
        // Dropped proxies are released here, after the lock, and before listeners are told of the
        // new order.
        old.clear();
        NotifyChildRearranged(positions);
        break;
    }
    default:
        break;
    }
    // Undone only if the reference was gained at the top. This may be the last release and queue
    // the proxy for deletion, so nothing may use the object after it.
    if (held)
        ReleaseObjectReference();
}
} // namespace Quorvane
