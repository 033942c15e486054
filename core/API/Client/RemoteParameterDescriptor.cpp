/*
 * Answers parameter queries from a snapshot built out of a server digest, and calls the descriptor
 * service for what the snapshot doesn't hold. Construction registers the descriptor for server
 * messages and loads a digest; a later change message drops the cached modulation sources, loads a
 * new digest and then notifies listeners. Values cross between the presented and the server side
 * through an optional remapping. Failed calls end in fallback results such as false, 0, null or
 * "Invalid" instead of exceptions. No lock is held during a service call, and each mutex guards
 * its own small piece of shared state.
 */
#include "API/Client/RemoteParameterDescriptor.h"

#include "API/Client/ParameterDescriptorRemapping.h"
#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "API/Message/ParameterDescriptorMessages.rpcz.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Rpc.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/Value.pb.h"

#include <algorithm>

namespace Quorvane
{
using namespace TavuProtocolMessage;

// One digest's worth of facts, read through a shared pointer to const once it is published. What
// must stay consistent together, such as the server descriptor and the remapping chosen by its
// name, lives here so that a reader gets both from the same digest.
struct RemoteParameterDescriptor::State
{
    ParameterDescriptorStorage server;
    std::vector<std::string> stringList;
    // Shared with the next state while unchanged, so that a caller's array
    // pointer stays valid.
    std::shared_ptr<const std::vector<int>> databaseTypes;
    ObjectID rootObjectId = ObjectID::Null;
    std::shared_ptr<const ParameterDescriptorRemapping> remapping;
    std::shared_ptr<const ParameterControlTaper> controlTaper;

    // Picks the descriptor callers should see: the remapping's target if there is one, else the
    // server's. The reference depends on this State, so callers keep the shared pointer for the
    // whole expression, as in GetState()->Presented().AllowUndo().
    const ParameterDescriptor& Presented() const
    {
        return remapping != nullptr
                   ? static_cast<const ParameterDescriptor&>(remapping->GetTargetDescriptor())
                   : server;
    }
};

std::mutex RemoteParameterDescriptor::sParameterDescriptorMapMutex;
// Entries are weak, so the cache doesn't keep a descriptor alive. The client is part of the key
// because the same remote id may be used with several clients.
std::map<std::pair<const Client*, std::int64_t>, std::weak_ptr<RemoteParameterDescriptor>>
    RemoteParameterDescriptor::sParameterDescriptorMap;
// These two mutexes are shared by all descriptors although the lists they guard belong to each
// instance. They are therefore held only for a lookup or a swap of contents, not across a service
// call.
std::mutex RemoteParameterDescriptor::sValidValueListMutex;
std::mutex RemoteParameterDescriptor::sValueGroupListMutex;

// Looks the pair up and, on a miss or an expired entry, builds a descriptor and records it. The
// client must not be null, since the constructor calls through it at once.
std::shared_ptr<RemoteParameterDescriptor>
RemoteParameterDescriptor::GetRemoteParameterDescriptor(Client* client, std::int64_t id)
{
    {
        std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
        auto found = sParameterDescriptorMap.find({client, id});
        if (found != sParameterDescriptorMap.end())
            if (std::shared_ptr<RemoteParameterDescriptor> alive = found->second.lock())
                return alive;
    }
    // Made outside the lock: the constructor asks the server.
    auto descriptor = std::make_shared<RemoteParameterDescriptor>(client, id);
    std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
    sParameterDescriptorMap[{client, id}] = descriptor;
    return descriptor;
}

// Collects the ids missing from the cache under the lock, then fetches them in one call with the
// lock released. Ids whose digest fails are left out of the result, and a failed call adds
// nothing. Descriptors appended before an exception stay in the output.
void RemoteParameterDescriptor::GetUncachedRemoteParameterDescriptors(
    Client* client, const std::vector<std::int64_t>& ids,
    std::vector<std::shared_ptr<RemoteParameterDescriptor>>& out)
{
    GetParameterDescriptorMultipleDigestsRequest request;
    {
        std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
        for (std::int64_t id : ids)
        {
            if (sParameterDescriptorMap.count({client, id}) != 0)
                continue;
            // The request doubles as the list of ids seen so far, so a duplicate is asked for
            // once: uncached ids 7, 7, 9 give a request for 7, 9.
            const auto& requested = request.value_descriptor_id();
            if (std::find(requested.begin(), requested.end(), id) == requested.end())
                request.add_value_descriptor_id(id);
        }
    }
    if (request.value_descriptor_id_size() == 0 || client == nullptr ||
        client->GetParameterDescriptorService() == nullptr)
        return;
    try
    {
        GetParameterDescriptorMultipleDigestsResponse response;
        client->GetParameterDescriptorService()->GetMultipleDigests(request, &response,
                                                                    client->GetDeadline());
        if (response.result() != RESULT_OK)
            return;
        // Digests are matched to ids by position. The smaller count keeps both indexes in range:
        // with three ids requested and two digests returned, only the first two ids are handled.
        const int count = std::min(response.digest_size(), request.value_descriptor_id_size());
        for (int i = 0; i < count; ++i)
        {
            const GetParameterDescriptorDigestResponse& digest = response.digest(i);
            if (digest.result() != RESULT_OK)
                continue;
            const std::int64_t id = request.value_descriptor_id(i);
            auto descriptor = std::make_shared<RemoteParameterDescriptor>(client, id, digest);
            // The output vector holds the strong reference; the map entry below is weak and would
            // expire at the end of this pass without it.
            out.push_back(descriptor);
            std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
            sParameterDescriptorMap[{client, id}] = descriptor;
        }
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

std::size_t RemoteParameterDescriptor::GetNumberOfCachedDescriptors()
{
    std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
    return sParameterDescriptorMap.size();
}

// Registers before fetching, so a change announced while the digest is on its way still reaches
// this object. If the fetch fails, the default State made here stays in place and the getters
// answer from it.
RemoteParameterDescriptor::RemoteParameterDescriptor(Client* client, std::int64_t id)
    : ParameterDescriptor(""), mClient(client), mRemoteId(id), mState(std::make_shared<State>())
{
    mClient->AddServerMessageListener(mRemoteId, this);
    Refresh();
}

// Takes a digest that has already been fetched, which lets the batch path create many descriptors
// without one call for each.
RemoteParameterDescriptor::RemoteParameterDescriptor(Client* client, std::int64_t id,
                                                     const GetParameterDescriptorDigestResponse& digest)
    : ParameterDescriptor(""), mClient(client), mRemoteId(id), mState(std::make_shared<State>())
{
    mClient->AddServerMessageListener(mRemoteId, this);
    InitializeFromDigest(digest);
}

// Order matters here: the cache entry goes first, then message delivery is stopped and waited out,
// and only then are the object references taken down. Without the wait, a message still being
// delivered could run on members that are being destroyed.
RemoteParameterDescriptor::~RemoteParameterDescriptor()
{
    {
        std::lock_guard<std::mutex> lock(sParameterDescriptorMapMutex);
        // Only its own entry: a descriptor made meanwhile for the id may own it.
        auto found = sParameterDescriptorMap.find({mClient, mRemoteId});
        // By the time this destructor runs the last strong reference is gone, so this object's own
        // entry reads as expired. An entry that is still alive belongs to a newer descriptor and
        // is kept.
        if (found != sParameterDescriptorMap.end() && found->second.expired())
            sParameterDescriptorMap.erase(found);
    }
    mClient->RemoveServerMessageListener(mRemoteId, this);
    mClient->WaitForDeliveryToEnd(this);
    // Declared outside the locked block so that the references are released after the mutex.
    // Releasing the last one can run an object's destructor, which should not happen under
    // mObjectMutex.
    boost::intrusive_ptr<Object> root;
    std::map<int, boost::intrusive_ptr<Object>> sources;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        root.swap(mAssociatedRootObject);
        sources.swap(mModulationSourceObjects);
    }
    if (root != nullptr)
        root->RemoveListener(this);
}

// Copies the pointer under the lock and returns it. The caller then reads without locking and
// keeps its snapshot alive even if a new digest replaces mState meanwhile; a method needing
// several facts should call this once.
std::shared_ptr<const RemoteParameterDescriptor::State> RemoteParameterDescriptor::GetState() const
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mState;
}

// Returns true only if a digest arrived and was applied. With no stub, an error result or an rpc
// error, the current state remains untouched.
bool RemoteParameterDescriptor::Refresh()
{
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return false;
    try
    {
        GetParameterDescriptorDigestRequest request;
        request.set_value_descriptor_id(mRemoteId);
        GetParameterDescriptorDigestResponse response;
        stub->GetDigest(request, &response, mClient->GetDeadline());
        if (response.result() != RESULT_OK)
            return false;
        InitializeFromDigest(response);
        return true;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

// Builds a complete new State off to the side and swaps it in at the end. Fields the digest leaves
// out, namely the string list, database types and taper, carry over from the previous State, while
// the root id and the remapping are set anew each time.
void RemoteParameterDescriptor::InitializeFromDigest(const GetParameterDescriptorDigestResponse& digest)
{
    const std::shared_ptr<const State> previous = GetState();
    auto next = std::make_shared<State>();
    next->server.Recall(digest.value_descriptor());
    if (next->server.GetParameterType() == TypeStringList)
        next->stringList.assign(digest.string_list_value().begin(), digest.string_list_value().end());
    else
        next->stringList = previous->stringList;

    if (digest.value_group_size() > 0)
    {
        mHasValueGroups.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(sValueGroupListMutex);
        mValueGroups.assign(digest.value_group().begin(), digest.value_group().end());
    }
    else
    {
        // The old list is left in place; the cleared flag is what makes
        // GetValueGroupForParameterValue ask the server instead of reading it.
        mHasValueGroups.store(false, std::memory_order_release);
    }

    if (digest.valid_value_size() > 0)
    {
        // Converted before the lock is taken, so the mutex shared by all descriptors covers only
        // the move.
        std::vector<ParameterValue> values(static_cast<std::size_t>(digest.valid_value_size()));
        for (int i = 0; i < digest.valid_value_size(); ++i)
            values[static_cast<std::size_t>(i)].FromMessageValue(digest.valid_value(i));
        mHasValidValues.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(sValidValueListMutex);
        mValidValues = std::move(values);
    }
    else
    {
        mHasValidValues.store(false, std::memory_order_release);
    }

    if (digest.associated_database_type_size() > 0)
    {
        auto types = std::make_shared<std::vector<int>>(digest.associated_database_type().begin(),
                                                        digest.associated_database_type().end());
        // The array is handed out as a bare pointer without a length, so a 0 marks its end: types
        // 3 and 5 are stored as 3, 5, 0.
        types->push_back(0);
        next->databaseTypes = std::move(types);
    }
    else
    {
        next->databaseTypes = previous->databaseTypes;
    }
    next->rootObjectId = ObjectID(digest.associated_root_object_id());
    // Looked up by the server's name, so the new server descriptor must be recalled before this
    // line.
    next->remapping = mClient->GetParameterDescriptorRemapping(next->server.GetName());
    if (digest.has_value_descriptor() && digest.value_descriptor().has_control_taper())
        next->controlTaper =
            ParameterControlTaper::CreateAndRecall(digest.value_descriptor().control_taper());
    else
        next->controlTaper = previous->controlTaper;

    std::lock_guard<std::mutex> lock(mStateMutex);
    // A previous State is kept if its database-type array is being replaced or its name changes.
    // When the array is carried over, both States share it, and it survives without retiring the
    // old one. The list grows with such changes and is released with the descriptor.
    if (previous->databaseTypes != nullptr && previous->databaseTypes != next->databaseTypes)
        mRetiredStates.push_back(previous);
    else if (std::string(previous->server.GetName()) != next->server.GetName())
        mRetiredStates.push_back(previous);
    mState = std::move(next);
    SetName(mState->server.GetName());
}

// Turns a server value into the presented one, or returns it unchanged without a remapping. The
// local snapshot keeps both the remapping and the server descriptor passed to it alive during the
// call.
ParameterValue RemoteParameterDescriptor::RemapFromServerValue(const ParameterValue& value) const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping == nullptr)
        return value;
    return state->remapping->TransformValueFromServer(&state->server, value);
}

ParameterValue RemoteParameterDescriptor::RemapToServerValue(const ParameterValue& value) const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping == nullptr)
        return value;
    return state->remapping->TransformValueToServer(&state->server, value);
}

std::shared_ptr<const ParameterDescriptorRemapping> RemoteParameterDescriptor::GetRemapping() const
{
    return GetState()->remapping;
}

ParameterDescriptor::ParameterType RemoteParameterDescriptor::GetServerParameterType() const
{
    return GetState()->server.GetParameterType();
}

// The type is checked as well as the list, because a digest of another type keeps the earlier
// list: leftover strings must not count as this parameter's texts.
bool RemoteParameterDescriptor::HasOwnStringList() const
{
    const std::shared_ptr<const State> state = GetState();
    return state->server.GetParameterType() == TypeStringList && !state->stringList.empty();
}

namespace
{
// Gives remapped limits a fixed Int32 type; a limit of another type becomes 0 and is not
// converted.
ParameterValue Int32OrZero(const ParameterValue& value)
{
    return ParameterValue(value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0);
}
} // namespace

// Without a remapping the server's limit is returned in its own type, whereas a remapped limit
// goes through Int32OrZero.
ParameterValue RemoteParameterDescriptor::GetMinValueAsParameterValue() const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping != nullptr)
        return Int32OrZero(state->remapping->GetTargetDescriptor().GetMinValueAsParameterValue());
    return state->server.GetMinValueAsParameterValue();
}

ParameterValue RemoteParameterDescriptor::GetMaxValueAsParameterValue() const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping != nullptr)
        return Int32OrZero(state->remapping->GetTargetDescriptor().GetMaxValueAsParameterValue());
    return state->server.GetMaxValueAsParameterValue();
}

int RemoteParameterDescriptor::GetMinValue() const
{
    return GetState()->Presented().GetMinValueAsParameterValue().GetInt32();
}

int RemoteParameterDescriptor::GetMaxValue() const
{
    return GetState()->Presented().GetMaxValueAsParameterValue().GetInt32();
}

bool RemoteParameterDescriptor::AllowUndo() const
{
    return GetState()->Presented().AllowUndo();
}

ParameterDescriptor::ParameterType RemoteParameterDescriptor::GetParameterType() const
{
    return GetState()->Presented().GetParameterType();
}

bool RemoteParameterDescriptor::CanModulate() const
{
    return GetState()->Presented().CanModulate();
}

// Null for a remapped descriptor, because the stored taper came with the server's values and not
// with the presented ones.
const ParameterControlTaper* RemoteParameterDescriptor::GetControlTaper() const
{
    const std::shared_ptr<const State> state = GetState();
    return state->remapping != nullptr ? nullptr : state->controlTaper.get();
}

int RemoteParameterDescriptor::GetMaxTextLength() const
{
    return GetState()->Presented().GetMaxTextLength();
}

std::string RemoteParameterDescriptor::GetUnitText() const
{
    return GetState()->Presented().GetUnitText();
}

// Groups are described on the server's side even under a remapping. This matches
// GetValueGroupForParameterValue, which converts to a server value before looking up the group.
int RemoteParameterDescriptor::GetNumValueGroups() const
{
    return GetState()->server.GetNumValueGroups();
}

std::string RemoteParameterDescriptor::GetValueGroupName(int index) const
{
    return GetState()->server.GetValueGroupName(index);
}

const int* RemoteParameterDescriptor::GetAssociatedDatabaseTypes() const
{
    const std::shared_ptr<const State> state = GetState();
    return state->databaseTypes != nullptr ? state->databaseTypes->data() : nullptr;
}

// Tries the cheapest source first: the remapping's text converter, then the local string list,
// then the service. The converter gets the presented value, while the other two need the server
// value. The snapshot is taken once so that the remapping, list and minimum belong together.
std::string RemoteParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping != nullptr && state->remapping->GetTextConverter() != nullptr)
        return state->remapping->GetTextConverter()->ConvertValueToText(value.GetInt32());
    const ParameterValue server =
        state->remapping != nullptr ? state->remapping->TransformValueToServer(&state->server, value) : value;
    if (state->server.GetParameterType() == TypeStringList)
    {
        const std::int32_t k = server.GetInt32();
        const std::int32_t m = state->server.GetMinValueAsParameterValue().GetInt32();
        // The list starts at the minimum value, so the index is the distance from it. Unsigned
        // subtraction makes one comparison cover both ends: with minimum 2, value 5 gives index 3,
        // while value 1 wraps to 4294967295, fails the size test and goes on to the service.
        const std::uint32_t index = static_cast<std::uint32_t>(k) - static_cast<std::uint32_t>(m);
        if (index < state->stringList.size())
            return state->stringList[index];
    }
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return "Invalid";
    try
    {
        ConvertValueToTextRequest request;
        request.set_value_descriptor_id(mRemoteId);
        server.ToMessageValue(request.mutable_value());
        ConvertValueToTextResponse response;
        stub->ConvertValueToText(request, &response, mClient->GetDeadline());
        if (response.result() == RESULT_OK)
            return response.text();
    }
    catch (const rpcz::rpc_error&)
    {
    }
    return "Invalid";
}

// A remapping's own converter answers locally. Otherwise the server parses the text and its result
// is brought back to the presented side. Failure is reported as a default ParameterValue.
ParameterValue RemoteParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    const std::shared_ptr<const State> state = GetState();
    if (state->remapping != nullptr && state->remapping->GetTextConverter() != nullptr)
        return ParameterValue(
            static_cast<std::int32_t>(state->remapping->GetTextConverter()->ConvertTextToValue(text)));
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return ParameterValue();
    try
    {
        ConvertTextToValueRequest request;
        request.set_value_descriptor_id(mRemoteId);
        request.set_text(text);
        ConvertTextToValueResponse response;
        stub->ConvertTextToValue(request, &response, mClient->GetDeadline());
        if (response.result() == RESULT_OK)
        {
            ParameterValue value;
            value.FromMessageValue(response.value());
            // Uses the snapshot taken before the call, so the remapping and server descriptor
            // still match even if a new digest came in while waiting.
            return state->remapping != nullptr
                       ? state->remapping->TransformValueFromServer(&state->server, value)
                       : value;
        }
    }
    catch (const rpcz::rpc_error&)
    {
    }
    return ParameterValue();
}

// The valid list holds server values, so the argument is converted first. A known list decides
// alone; only without one is the server asked, and an unanswered question counts as invalid.
bool RemoteParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    const ParameterValue server = RemapToServerValue(value);
    if (mHasValidValues.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(sValidValueListMutex);
        return std::find(mValidValues.begin(), mValidValues.end(), server) != mValidValues.end();
    }
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return false;
    try
    {
        IsValidValueRequest request;
        request.set_value_descriptor_id(mRemoteId);
        server.ToMessageValue(request.mutable_value());
        IsValidValueResponse response;
        stub->IsValidValue(request, &response, mClient->GetDeadline());
        return response.result() == RESULT_OK && response.is_valid();
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

// The cached groups are indexed directly by the server value, with no minimum subtracted, unlike
// the string list. With four groups, values 0 to 3 find an entry, and -1 or 4 give 0.
int RemoteParameterDescriptor::GetValueGroupForParameterValue(const ParameterValue& value) const
{
    const ParameterValue server = RemapToServerValue(value);
    if (mHasValueGroups.load(std::memory_order_acquire))
    {
        const std::int32_t index = server.GetInt32();
        std::lock_guard<std::mutex> lock(sValueGroupListMutex);
        if (index < 0 || static_cast<std::size_t>(index) >= mValueGroups.size())
            return 0;
        return mValueGroups[static_cast<std::size_t>(index)];
    }
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return 0;
    try
    {
        GetValueGroupRequest request;
        request.set_value_descriptor_id(mRemoteId);
        server.ToMessageValue(request.mutable_value());
        GetValueGroupResponse response;
        stub->GetValueGroup(request, &response, mClient->GetDeadline());
        return response.result() == RESULT_OK ? response.value_group() : 0;
    }
    catch (const rpcz::rpc_error&)
    {
        return 0;
    }
}

// The value is sent as given, without a pass through the remapping. A missing stub, an rpc error
// and a result other than RESULT_OK all yield a default ParameterValue.
ParameterValue RemoteParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const
{
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return ParameterValue();
    try
    {
        ConvertValueToStorageRequest request;
        request.set_value_descriptor_id(mRemoteId);
        value.ToMessageValue(request.mutable_value());
        ConvertValueToStorageResponse response;
        stub->ConvertValueToStorage(request, &response, mClient->GetDeadline());
        ParameterValue stored;
        if (response.result() == RESULT_OK)
            stored.FromMessageValue(response.value());
        return stored;
    }
    catch (const rpcz::rpc_error&)
    {
        return ParameterValue();
    }
}

// The counterpart of ConvertValueToStorage, with the same fallback; the service's answer is
// returned without remapping.
ParameterValue RemoteParameterDescriptor::ConvertValueFromStorage(const ParameterValue& stored) const
{
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return ParameterValue();
    try
    {
        ConvertValueFromStorageRequest request;
        request.set_value_descriptor_id(mRemoteId);
        stored.ToMessageValue(request.mutable_value());
        ConvertValueFromStorageResponse response;
        stub->ConvertValueFromStorage(request, &response, mClient->GetDeadline());
        ParameterValue value;
        if (response.result() == RESULT_OK)
            value.FromMessageValue(response.value());
        return value;
    }
    catch (const rpcz::rpc_error&)
    {
        return ParameterValue();
    }
}

// Resolves a source id to an object through the service and caches it by that id. Failures are not
// cached, so the next call asks again. The returned plain pointer is backed by the cache's
// reference, which the next change message drops.
Object* RemoteParameterDescriptor::GetModulationSourceObject(int sourceId) const
{
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        auto found = mModulationSourceObjects.find(sourceId);
        if (found != mModulationSourceObjects.end())
            return found->second.get();
    }
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (stub == nullptr)
        return nullptr;
    std::int64_t objectId = 0;
    try
    {
        GetModulationSourceObjectRequest request;
        request.set_value_descriptor_id(mRemoteId);
        request.set_source_id(sourceId);
        GetModulationSourceObjectResponse response;
        stub->GetModulationSourceObject(request, &response, mClient->GetDeadline());
        objectId = response.object_id();
    }
    catch (const rpcz::rpc_error&)
    {
        return nullptr;
    }
    if (objectId == 0)
        return nullptr;
    boost::intrusive_ptr<Object> source = mClient->GetObjectInternal(ObjectID(objectId));
    if (source == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(mObjectMutex);
    // Another thread may have filled the slot during the unlocked call. The first object stored
    // wins, so pointers already handed out from the slot keep their backing.
    boost::intrusive_ptr<Object>& slot = mModulationSourceObjects[sourceId];
    if (slot == nullptr)
        slot = source;
    return slot.get();
}

// Resolves the digest's root id on first use and then keeps the object. The lookup runs unlocked,
// hence the second null check before storing.
Object* RemoteParameterDescriptor::GetAssociatedRootObject() const
{
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        if (mAssociatedRootObject != nullptr)
            return mAssociatedRootObject.get();
    }
    boost::intrusive_ptr<Object> root = mClient->GetObjectInternal(GetState()->rootObjectId);
    if (root == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(mObjectMutex);
    if (mAssociatedRootObject == nullptr)
    {
        mAssociatedRootObject = root;
        // Only the thread that fills the slot registers, which gives one registration per cached
        // root. The destructor undoes it, and ObjectDeleted clears the slot when the root goes
        // away.
        root->AddListener(const_cast<RemoteParameterDescriptor*>(this));
    }
    return mAssociatedRootObject.get();
}

bool RemoteParameterDescriptor::IsAssociatedLeafObject(Object* object) const
{
    ParameterDescriptorService_Stub* stub = mClient->GetParameterDescriptorService();
    if (object == nullptr || stub == nullptr)
        return false;
    try
    {
        IsAssociatedLeafObjectRequest request;
        request.set_value_descriptor_id(mRemoteId);
        request.set_object_id(object->GetObjectID());
        IsAssociatedLeafObjectResponse response;
        stub->IsAssociatedLeafObject(request, &response, mClient->GetDeadline());
        return response.is_leaf();
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

// Cached sources may be out of date after a change, so they go first. The digest is reloaded
// before the notification so that listeners querying from their callback see the new state. They
// are notified even if the reload fails.
void RemoteParameterDescriptor::ServerMessageReceived(const ServerPublishMessage& message)
{
    if (!message.has_parameter_descriptor_changed())
        return;
    std::map<int, boost::intrusive_ptr<Object>> sources;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        sources.swap(mModulationSourceObjects);
    }
    // Releases the objects here, outside mObjectMutex and before the blocking Refresh, instead of
    // at the end of the method.
    sources.clear();
    Refresh();
    Notify(&ParameterDescriptor::Listener::ParameterDescriptorChanged);
}

// Ignores objects other than the cached root. The reference moves into a local that outlives the
// lock, so a final release happens with mObjectMutex free.
void RemoteParameterDescriptor::ObjectDeleted(Object* object)
{
    boost::intrusive_ptr<Object> root;
    {
        std::lock_guard<std::mutex> lock(mObjectMutex);
        if (mAssociatedRootObject.get() != object)
            return;
        root.swap(mAssociatedRootObject);
    }
}
} // namespace Quorvane
