/*
 * Answers a client's requests about the object tree: describing objects, reading and changing
 * values, editing child lists, and moving an object's data to and from files, buffers, the
 * database and the pools. A request's path is resolved to an object and an action runs on it,
 * inside a frame that turns an exception into RESULT_GENERIC_FAILURE. Queries run on the worker;
 * changes mostly run in the sub-rate task queue, called the slice, with costly parts prepared on
 * the worker first. Where both are held, the change-request gate is taken before
 * Program::sBackgroundDeletionMutex, and the object is resolved after them.
 */
#include "API/ObjectServer/ObjectServiceImpl.h"

#include "API/Message/ObjectMessages.pb.h"
#include "API/ObjectServer/FileSystemServiceImpl.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "API/ObjectServer/WithheldValues.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/PerformancePool.h"
#include "Bank/Program.h"
#include "Bank/ProgramPool.h"
#include "Engine/Engine.h"
#include "Object/DynamicTypedObject.h"
#include "Object/ObjectAlias.h"
#include "Object/ObjectGroup.h"
#include "Object/RegistryDepartures.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterDescriptor.h"
#include "SystemServices/FileSystem.h"

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
using BackgroundDeletionLock = MutexLock<RecursiveMutex>;

// Whether the request's target is of a kind, asked under the holds a reading
// worker takes, so that no deletion frees it meanwhile; the reference is let
// go before the request runs and answers, after which the target may go.
template <class Kind, class Test> bool TargetIs(Server& server, const ObjectPath& path, Test test)
{
    // Gate first, then the deletion mutex: PrepareValueChange and ReadFromBuffer take them in the
    // same order, and mixing the order could lock two workers against each other. Locals go in
    // reverse, so the target's reference is dropped while both are still held.
    ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Shared);
    BackgroundDeletionLock deletion(Program::sBackgroundDeletionMutex);
    const boost::intrusive_ptr<Object> target = ServiceUtil::ResolveObjectPath(server, path);
    // A null target casts to null, so an unresolved path gives false. The caller then takes its
    // ordinary route, where the path is resolved again and RESULT_NO_OBJECT is answered.
    const auto* kind = dynamic_cast<const Kind*>(target.get());
    return kind != nullptr && test(*kind);
}

// Every rpc's frame: one answer, also when the body throws; what was
// filled in before is sent with RESULT_GENERIC_FAILURE.
template <class Response, class Body> void Answer(rpcz::reply<Response>& reply, Body body)
{
    Response response;
    try
    {
        body(response);
    }
    catch (...)
    {
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    // Stands outside the try, so that an exception from the sending is not taken for one from the
    // body and answered a second time.
    reply.send(response);
}

// The body in the Do form, so that no exception reaches the sub-rate task
// queue either.
template <class Response, class Body> void Fill(Response& response, Body body)
{
    // Nothing is sent here. The response belongs to whoever called the Do method, and fields
    // filled in before the exception stay in it.
    try
    {
        body();
    }
    catch (...)
    {
        response.set_result(RESULT_GENERIC_FAILURE);
    }
}

Object::ChangeType ChangeTypeOf(int changeType)
{
    // Only this one value makes a user change. Any other number from the client, an unknown one
    // included, counts as internal and so stays off the routes kept for user changes.
    return changeType == OBJECT_CHANGED_BY_USER_ACTION ? Object::ChangeTypeUser : Object::ChangeTypeInternal;
}

// A float that is no number, or infinite, is never stored.
bool IsStorableValue(const ParameterValue& value)
{
    // The type is asked first, so that GetFloat is only called on a float; values of other types
    // pass untested.
    return value.GetType() != ParameterValue::TypeFloat || std::isfinite(value.GetFloat());
}

ParameterValue RequestedValue(const Value& message)
{
    ParameterValue value;
    value.FromMessageValue(message);
    return value;
}

// What the change needs in the slice, made on this worker by the target's
// parent before the value task is queued: for newValue(target), clipped as
// the slice will clip it. The target, or null when none was found.
template <typename NewValue>
Object* PrepareValueChange(Server& server, const ObjectPath& path, const NewValue& newValue)
{
    // Nothing is stored by this function. It shows the target's parent the value that is coming,
    // and the change itself follows in the slice. The gate and the mutex are held for the
    // preparation only and are free again before the caller queues its task.
    ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Shared);
    BackgroundDeletionLock deletion(Program::sBackgroundDeletionMutex);
    const boost::intrusive_ptr<Object> target = ServiceUtil::ResolveObjectPath(server, path);
    const ParameterDescriptor* descriptor = target != nullptr ? target->GetParameterDescriptor() : nullptr;
    // An object without a descriptor has nothing to clip against and gets no preparation, but it
    // is still returned, so that the caller can hand it to the slice.
    if (descriptor == nullptr)
        return target.get();
    ParameterValue value = newValue(*target, *descriptor);
    // The preparation must match what will be stored. For a descriptor that ranges from 0 to 127,
    // a request for 200 has to be prepared as 127.
    descriptor->ClipValue(value);
    target->PrepareValueChange(value);
    // The reference taken above ends with this function, so the bare pointer proves nothing about
    // the object's life. A caller that keeps it needs its own check, as PreparedValueChange has
    // with its count of departures.
    return target.get();
}

void SetRequestedValue(Object& object, const ParameterValue& value, const SetValueRequest& request)
{
    // A float that is infinite or no number leaves the object as it was, and the response is not
    // marked for it.
    if (IsStorableValue(value))
        object.SetValue(value, ChangeTypeOf(request.change_type()), request.wait_for_asynchronous_change());
}
} // namespace

// What a value task takes into the slice, made on the worker: the value as
// it will be stored, and what the target's parent readies for the change.
// A target named by identifier is resolved here once; the slice uses it as
// found while no object has left the registry since, as a lookup there
// would have found it, and looks it up again otherwise. A path is resolved
// again in the slice: it may name another object by then (an alias
// followed to another performance).
class ObjectServiceImpl::PreparedValueChange
{
  public:
    // The count is read before the lookup, so that a departure after it shows.
    PreparedValueChange(Server& server, const SetValueRequest& request)
        : mValue(RequestedValue(request.value())), mDepartures(RegistryDepartures::Get())
    {
        // The requested value does not depend on the target, so the lambda ignores both arguments
        // and returns the value converted above. mValue must therefore be initialised before this
        // call.
        Object* target =
            PrepareValueChange(server, request.object_path(),
                               [this](const Object&, const ParameterDescriptor&) { return mValue; });
        if (request.object_path().object_path_type_case() == ObjectPath::kId)
            mTarget = target;
    }

    const ParameterValue& GetValue() const { return mValue; }
    // In the slice: the target, or null when it is to be resolved again.
    Object* GetTarget() const
    {
        // If the count was 7 at the construction and is still 7, the pointer is used. At 8 some
        // object has left, perhaps another one, but the pointer may now dangle, so it is given up
        // without being looked at.
        return mTarget != nullptr && RegistryDepartures::Get() == mDepartures ? mTarget : nullptr;
    }

  private:
    // Members are initialised in the order they are declared, and mTarget gets its object only in
    // the constructor's body. Moving the lookup into an initialiser ahead of mDepartures would
    // hide a departure that falls between the two.
    const ParameterValue mValue;
    const std::uint64_t mDepartures;
    Object* mTarget = nullptr;
};

namespace
{
void CopyUuid(const Poco::UUID& uuid, std::string* bytes)
{
    // The field carries the 16 raw bytes, not the 36-character text. The string must have its size
    // first, because copyTo writes through a bare pointer.
    bytes->resize(16);
    uuid.copyTo(bytes->data());
}

// The digest of the object while the registry holds it, else only
// RESULT_NO_OBJECT.
void Describe(Server& server, const ObjectPath& path, GetDigestResponse& digest)
{
    // Finding the object leaves the digest's result at its default, so a client tells success by
    // the absence of an error code.
    ServiceUtil::DescribedObject object(server, path);
    if (object.Get() != nullptr)
        ObjectServiceImpl::PrepareDigest(object, digest);
    else
        digest.set_result(RESULT_NO_OBJECT);
}

// A pooled object's identifier as clients see it; the use taken to find it
// is given back at once, so that the pool may reclaim it later.
template <class T, class Response>
void AnswerFromPool(DynamicObjectPool<T>* pool, int64_t poolId, Response& response, int64_t (*visibleId)(T&))
{
    // Held from the lookup until the use is given back, so that background deletion cannot step in
    // between. A null pool is answered like an identifier that the pool does not know, with
    // RESULT_NO_OBJECT.
    BackgroundDeletionLock deletion(Program::sBackgroundDeletionMutex);
    T* object = pool == nullptr ? nullptr : pool->Get(poolId, PoolLoader::LoadPriority3, nullptr);
    if (object == nullptr)
    {
        response.set_result(RESULT_NO_OBJECT);
        return;
    }
    // The pool's identifier and the database row are the same number here. FillDigest reads the
    // row back through GetDatabaseRowId when the object is described.
    object->SetDatabaseRowId(poolId);
    response.set_object_id(visibleId(*object));
    // The last touch of the object: the pool may reclaim it from here on, so its identifier has to
    // be read before.
    object->ReleaseReference(false);
}

int64_t ProgramVisibleId(Program& program)
{
    // A program on a track is seen through the track's container.
    if (auto* track = dynamic_cast<InstrumentTrack*>(program.GetInstrumentTrack()))
        if (track->GetProgram().get() == &program)
            return track->GetProgramContainer().GetObjectID().GetValue();
    // Reached without a track, and also when the track holds another program by now; the container
    // would then lead the client to the wrong program.
    return program.GetObjectID().GetValue();
}

// Has the signature that AnswerFromPool expects for visibleId. No container stands in for a
// performance, so its own identifier is the visible one.
int64_t PerformanceVisibleId(Performance& performance)
{
    return performance.GetObjectID().GetValue();
}

// Resolution, then the action on the object; an unresolved object answers
// RESULT_NO_OBJECT and nothing else. With holdDeletion, background program
// deletion waits from before the resolution until after the action.
template <class Request, class Response, class Action>
void ActOnObject(Server& server, const Request& request, Response& response, bool holdDeletion, Action action)
{
    // Declared before the object's reference and so destroyed after it. If that reference is the
    // last one, the object still goes under the lock. Without holdDeletion the optional stays
    // empty and nothing is locked.
    std::optional<BackgroundDeletionLock> deletion;
    if (holdDeletion)
        deletion.emplace(Program::sBackgroundDeletionMutex);
    const boost::intrusive_ptr<Object> object = ServiceUtil::ResolveObjectPath(server, request.object_path());
    if (object == nullptr)
        response.set_result(RESULT_NO_OBJECT);
    else
        action(*object);
}

template <class Request, class Response, class Action>
void AnswerWithObject(Server& server, const Request& request, rpcz::reply<Response>& reply, bool holdDeletion,
                      Action action)
{
    // For rpcs that finish on the worker: Answer supplies the frame and the sending, ActOnObject
    // the lookup. The action needs to set a result only when it fails, since an unresolved object
    // never reaches it.
    Answer(reply,
           [&](Response& response) {
               ActOnObject(server, request, response, holdDeletion,
                           [&](Object& object) { action(object, response); });
           });
}

// The same inside a Do method.
template <class Request, class Response, class Action>
void FillWithObject(Server& server, const Request& request, Response& response, bool holdDeletion,
                    Action action)
{
    // The caller sends the response, so this form serves the Do methods both in the slice and on
    // the worker. An exception from the resolution is caught here too, not only one from the
    // action.
    Fill(response, [&] { ActOnObject(server, request, response, holdDeletion, action); });
}

// A create or delete prepared off the slice works on a dynamic-size group;
// another target is answered as no object.
template <class Request, class Response, class Work>
void FillWithGroup(Server& server, const Request& request, Response& response, Work work)
{
    // Background deletion is held off during the whole work, the wait for the slice included. What
    // the work runs in the slice must therefore not wait for the same mutex, or the worker and the
    // slice would wait for each other.
    FillWithObject(server, request, response, true,
                   [&](Object& object)
                   {
                       auto* group = dynamic_cast<DynamicSizeObjectGroupBase*>(&object);
                       if (group == nullptr)
                           response.set_result(RESULT_NO_OBJECT);
                       else
                           work(*group);
                   });
}

// Runs `work` in the slice on the group, found there again by identifier:
// it may die while the task waits. False when the slice did not run it.
template <class Work> bool OnGroupInSlice(const DynamicSizeObjectGroupBase& group, Work work)
{
    // The task carries the identifier by value and never touches `group` itself. Its captures by
    // reference are valid only because the push waits for the task to finish.
    const ObjectID id = group.GetObjectID();
    return SubRateTasks::PushTaskAndWait(
        [&]
        {
            // When the group is not found, `work` is skipped, yet the task has run and the result
            // is true. Callers need a variable of their own, such as `created` or `removed`, to
            // see whether anything was done.
            if (auto* found =
                    dynamic_cast<DynamicSizeObjectGroupBase*>(ServerObject::FindServerObjectByID(id)))
                work(*found);
        });
}
} // namespace

// --- digests -----------------------------------------------------------------------

namespace
{
// What one digest is made of: the object, where its database fields come
// from (an alias's are those of what it stands for), and its children's
// identifiers when they were read before.
struct DigestSource
{
    const Object& object;
    // May be null; the digest then reports row 0 and carries no copied-from fields.
    const Object* database;
    // Null means that the children are to be asked of the object itself.
    const std::vector<int64_t>* childIds;
};

// Expects a fresh digest, because child, parent and type identifiers are appended and would double
// in one used before. The result field is left alone. Optional parts, such as the value or the
// undo manager, stay unset when the object has none.
void FillDigest(const DigestSource& source, GetDigestResponse& digest)
{
    const Object& object = source.object;
    digest.set_object_id(object.GetObjectID().GetValue());
    // A protobuf string cannot be set from a null pointer, so an object without a name is sent
    // with an empty one.
    digest.set_name(object.GetName() == nullptr ? "" : object.GetName());
    digest.set_enabled(object.IsEnabled());
    digest.set_value_editable(object.IsValueEditable());
    // A withheld value leaves out its descriptor as well. GetValue makes the same test, so the two
    // rpcs agree on what a client may see; a change to one must be made to the other.
    if (object.HasValue() && !WithheldValues::IsWithheld(object))
    {
        const ParameterValue value = object.GetValue();
        if (!value.IsNull())
        {
            value.ToMessageValue(digest.mutable_value());
            digest.set_value_descriptor_id(
                ParameterDescriptorServiceImpl::RequestDescriptorID(object.GetParameterDescriptor()));
        }
    }
    if (source.childIds != nullptr)
    {
        for (const int64_t id : *source.childIds)
            digest.add_child_id(id);
    }
    else
    {
        // A slot may hold no child and is then skipped. With children A, null and C the digest
        // gets two identifiers, so a position in this list is not always the index that
        // GetChildObject takes.
        const int children = object.GetNumChildObjects();
        for (int i = 0; i < children; ++i)
            if (const Object* child = object.GetMutableChildObject(i))
                digest.add_child_id(child->GetObjectID().GetValue());
    }
    // Runs from the nearest parent outwards: an object inside B, which is inside A, lists B and
    // then A. An object without a parent lists nothing.
    for (const Object* parent = object.GetParent(); parent != nullptr; parent = parent->GetParent())
        digest.add_parent_id(parent->GetObjectID().GetValue());
    if (const UndoManagerBase* manager = object.GetUndoManager())
        digest.set_undo_manager_id(manager->GetUndoManagerID());
    digest.set_is_storable(object.IsStorable());
    digest.set_storage_type_name(object.GetStorageTypeName());
    digest.set_storage_version(object.GetStorageVersion());
    if (const char* childType = object.GetChildStorageTypeName())
        digest.set_child_storage_type_name(childType);
    // The list ends with a 0, so {3, 5, 0} adds 3 and 5. A null pointer and a list that starts
    // with 0 both add nothing.
    if (const int* types = object.GetAssociatedDatabaseTypes())
        for (; *types != 0; ++types)
            digest.add_database_type(*types);
    const Object* database = source.database;
    const int64_t row = database == nullptr ? 0 : database->GetDatabaseRowId();
    digest.set_database_row_id(row);
    // The object's own info is preferred and copied whole. Only without it, and only with a
    // database row, is an info message created that holds nothing but the row's uuid.
    if (const ObjectInfo* info = object.GetObjectInfo())
        *digest.mutable_object_info() = *info;
    else if (row != 0)
        CopyUuid(database->GetDatabaseUuid(), digest.mutable_object_info()->mutable_uuid());
    // A row of 0 means that the object was not copied from the database, and both copied-from
    // fields stay unset.
    if (const int64_t copiedFrom = database == nullptr ? 0 : database->GetCopiedFromDatabaseRowId();
        copiedFrom != 0)
    {
        CopyUuid(database->GetCopiedFromDatabaseUuid(), digest.mutable_copied_from_database_uuid());
        digest.set_copied_from_database_row_id(copiedFrom);
    }
    digest.set_full_path(object.GetFullPath());
}
} // namespace

void ObjectServiceImpl::PrepareDigest(const Object& object, GetDigestResponse& digest)
{
    FillDigest({object, &object, nullptr}, digest);
}

void ObjectServiceImpl::PrepareDigest(const ServiceUtil::DescribedObject& object, GetDigestResponse& digest)
{
    const Object& described = *object.Get();
    const bool alias = dynamic_cast<const ObjectAlias*>(&described) != nullptr;
    FillDigest({described, alias ? object.GetStandIn() : &described, &object.GetChildIds()}, digest);
}

void ObjectServiceImpl::GetDigest(const GetDigestRequest& request, rpcz::reply<GetDigestResponse> reply)
{
    // The first kilobyte on the worker's stack: most digests need no heap.
    alignas(std::max_align_t) char firstBlock[1024];
    // The block is declared before the arena and so outlives it, as the arena requires of memory
    // it does not own. A digest too large for the block goes on in heap blocks that start at 256
    // bytes and grow towards 8192.
    google::protobuf::ArenaOptions options;
    options.initial_block = firstBlock;
    options.initial_block_size = sizeof firstBlock;
    options.start_block_size = 256;
    options.max_block_size = 8192;
    google::protobuf::Arena arena(options);
    // The arena owns the message and frees it when the method ends. It must not be deleted, and
    // the sending has to happen before the return.
    auto* digest = google::protobuf::Arena::CreateMessage<GetDigestResponse>(&arena);
    try
    {
        Describe(mServer, request.object_path(), *digest);
    }
    catch (...)
    {
        digest->set_result(RESULT_GENERIC_FAILURE);
    }
    reply.send(*digest);
}

void ObjectServiceImpl::GetMultipleDigests(const GetMultipleDigestsRequest& request,
                                           rpcz::reply<GetMultipleDigestsResponse> reply)
{
    // There is no first block on the stack as in GetDigest, since the size of this answer grows
    // with the number of paths the client sends.
    google::protobuf::ArenaOptions options;
    options.start_block_size = 256;
    options.max_block_size = 8192;
    google::protobuf::Arena arena(options);
    auto* response = google::protobuf::Arena::CreateMessage<GetMultipleDigestsResponse>(&arena);
    try
    {
        for (const ObjectPath& path : request.object_path())
        {
            // Appended first: the answer has one digest per path, position
            // for position.
            Describe(mServer, path, *response->add_digest());
        }
    }
    catch (...)
    {
        // An exception ends the loop. If the third of five paths throws, the answer holds three
        // digests, the last one only as far as it was filled. A path that is merely not found does
        // not come here: it marks its own digest and the loop goes on.
        response->set_result(RESULT_GENERIC_FAILURE);
    }
    reply.send(*response);
}

void ObjectServiceImpl::CollectModulationTargets(const CollectModulationTargetsRequest& request,
                                                 rpcz::reply<CollectModulationTargetsResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, CollectModulationTargetsResponse& response)
                     {
                         // The references keep the targets alive until their digests are written.
                         // With no targets the answer is an empty list and no error.
                         std::vector<boost::intrusive_ptr<Object>> targets;
                         object.CollectModulationTargets(targets);
                         for (const boost::intrusive_ptr<Object>& target : targets)
                             PrepareDigest(*target, *response.add_digest());
                     });
}

// --- browsing and values -------------------------------------------------------------

void ObjectServiceImpl::GetID(const GetIDRequest& request, rpcz::reply<GetIDResponse> reply)
{
    Answer(reply,
           [&](GetIDResponse& response)
           {
               if (Object* object = mServer.GetMutableObject(request.object_path()))
                   response.set_object_id(object->GetObjectID().GetValue());
               else
                   response.set_result(RESULT_NO_OBJECT);
           });
}

void ObjectServiceImpl::GetName(const GetNameRequest& request, rpcz::reply<GetNameResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, GetNameResponse& response)
                     { response.set_name(object.GetName() == nullptr ? "" : object.GetName()); });
}

void ObjectServiceImpl::IsEnabled(const IsEnabledRequest& request, rpcz::reply<IsEnabledResponse> reply)
{
    AnswerWithObject(mServer, request, reply, false,
                     [](Object& object, IsEnabledResponse& response)
                     { response.set_enabled(object.IsEnabled()); });
}

void ObjectServiceImpl::GetFullPath(const GetFullPathRequest& request, rpcz::reply<GetFullPathResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, GetFullPathResponse& response)
                     { response.set_full_path(object.GetFullPath()); });
}

void ObjectServiceImpl::GetNumChildren(const GetNumChildrenRequest& request,
                                       rpcz::reply<GetNumChildrenResponse> reply)
{
    // Counts slots, also those without a child, so the number can be larger than that of the child
    // identifiers in a digest.
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, GetNumChildrenResponse& response)
                     { response.set_num_children(object.GetNumChildObjects()); });
}

void ObjectServiceImpl::GetChildObject(const GetChildRequest& request, rpcz::reply<GetChildResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [&request](Object& object, GetChildResponse& response)
                     {
                         // A missing child gives the same code as a missing parent, so the client
                         // cannot tell the two apart from the answer.
                         if (const Object* child = object.GetMutableChildObject(request.child_index()))
                             response.set_object_id(child->GetObjectID().GetValue());
                         else
                             response.set_result(RESULT_NO_OBJECT);
                     });
}

void ObjectServiceImpl::HasDynamicChildren(const HasDynamicChildrenRequest& request,
                                           rpcz::reply<HasDynamicChildrenResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, HasDynamicChildrenResponse& response)
                     { response.set_has_dynamic_children(object.HasDynamicChildren()); });
}

void ObjectServiceImpl::CanCreateChildObject(const CanCreateChildRequest& request,
                                             rpcz::reply<CanCreateChildResponse> reply)
{
    Answer(reply,
           [&](CanCreateChildResponse& response)
           {
               // Asks the same DescribedObject that the digests are made from. It does not pass
               // through ActOnObject, so the case of an object that was not found has to be
               // answered here.
               ServiceUtil::DescribedObject object(mServer, request.object_path());
               if (object.Get() != nullptr)
                   response.set_can_create_child(object.CanCreateChild());
               else
                   response.set_result(RESULT_NO_OBJECT);
           });
}

void ObjectServiceImpl::CanCreateType(const CanCreateTypeRequest& request,
                                      rpcz::reply<CanCreateTypeResponse> reply)
{
    AnswerWithObject(mServer, request, reply, false,
                     [&request](Object& object, CanCreateTypeResponse& response)
                     { response.set_can_create_type(object.CanCreateType(request.storage_type_name())); });
}

void ObjectServiceImpl::GetParameterDescriptor(const GetParameterDescriptorRequest& request,
                                               rpcz::reply<GetParameterDescriptorResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, GetParameterDescriptorResponse& response)
                     {
                         const ParameterDescriptor* descriptor = object.GetParameterDescriptor();
                         // An object without a descriptor is answered with the one of the shared
                         // dummy, so the client gets an identifier in either case. A digest
                         // differs here: it leaves the field out when the object has no value.
                         if (descriptor == nullptr)
                             descriptor = &IntParameterDescriptor::sDummyInstance;
                         response.set_value_descriptor_id(
                             ParameterDescriptorServiceImpl::RequestDescriptorID(descriptor));
                     });
}

void ObjectServiceImpl::GetValue(const GetValueRequest& request, rpcz::reply<GetValueResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, GetValueResponse& response)
                     {
                         // A withheld value is no error: the response goes out with its value
                         // unset and its result unchanged.
                         if (!WithheldValues::IsWithheld(object))
                             object.GetValue().ToMessageValue(response.mutable_value());
                     });
}

void ObjectServiceImpl::DebugString(const DebugStringRequest& request, rpcz::reply<DebugStringResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, DebugStringResponse& response)
                     { response.set_debug_string(object.DebugString()); });
}

// --- value changes and child lists ---------------------------------------------------------

void ObjectServiceImpl::SetValue(const SetValueRequest& request, rpcz::reply<SetValueResponse> reply)
{
    // A holder's new type is built on this worker, and the slice only swaps
    // it in (the type parameter hands that over itself).
    if (TargetIs<TypeOfDynamicTypedObject>(mServer, request.object_path(),
                                           [](const auto& type) { return type.PreparesTypeChange(); }))
    {
        // TargetIs gave up its shared hold when it returned, so this thread does not hold the gate
        // twice. The target may have changed since; DoSetValue resolves the path again and relies
        // on nothing that was found before.
        ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Alone);
        // Must live until the call below has returned, so that it spans the SetValue on the
        // object, which runs on this thread.
        const TypeOfDynamicTypedObject::PreparingScope preparing;
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoSetValue, request, reply, true);
    }
    else
    {
        // The task refers to `request` and `prepared` in this stack frame, so the method may
        // return only once the task is done with them. Building `prepared` takes the gate and the
        // mutex and frees them again before the task is queued.
        const PreparedValueChange prepared(mServer, request);
        ServiceUtil::ExecuteTaskInSubrateThread([this, &request, &prepared](SetValueResponse& response)
                                                { DoSetValue(request, prepared, response); },
                                                reply);
    }
}

void ObjectServiceImpl::DoSetValue(const SetValueRequest& request, const PreparedValueChange& prepared,
                                   SetValueResponse& response)
{
    // Null for a target named by path, for one that was not found, and after any departure from
    // the registry. The lookup is then made again, and it is this one that answers
    // RESULT_NO_OBJECT. Otherwise the slice is spared the search and works on the pointer
    // directly.
    Object* target = prepared.GetTarget();
    if (target == nullptr)
        FillWithObject(mServer, request, response, false,
                       [&](Object& object) { SetRequestedValue(object, prepared.GetValue(), request); });
    else
        Fill(response, [&] { SetRequestedValue(*target, prepared.GetValue(), request); });
}

void ObjectServiceImpl::DoSetValue(const SetValueRequest& request, SetValueResponse& response)
{
    // The form for a target that prepares its own type change. It runs on the worker, converts the
    // value from the message itself and needs no PreparedValueChange.
    FillWithObject(mServer, request, response, false,
                   [&request](Object& object)
                   { SetRequestedValue(object, RequestedValue(request.value()), request); });
}

void ObjectServiceImpl::SetValueByRelativeSteps(const SetValueByRelativeStepsRequest& request,
                                                rpcz::reply<SetValueByRelativeStepsResponse> reply)
{
    // The value read here may still move before the slice steps from it;
    // the parent's preparation is then unused, never wrong.
    PrepareValueChange(mServer, request.object_path(),
                       [&request](const Object& target, const ParameterDescriptor& descriptor) {
                           return descriptor.GetValueWithRelativeSteps(target.GetValue(), request.step(),
                                                                       request.coarse_change());
                       });
    // The pointer from the preparation is dropped on purpose, as nothing here guards its life; the
    // Do method resolves the path again. Suppose steps of 1 and a request for 2: prepared from 10
    // for 12, it still ends at 13 if the value has moved to 11 meanwhile.
    ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoSetValueByRelativeSteps, request, reply);
}

void ObjectServiceImpl::DoSetValueByRelativeSteps(const SetValueByRelativeStepsRequest& request,
                                                  SetValueByRelativeStepsResponse& response)
{
    FillWithObject(mServer, request, response, false,
                   [&request](Object& object)
                   {
                       // The object steps from the value it has in the slice, so two requests for
                       // one step each both count. Turning the step into a fixed value on the
                       // worker could lose one of them.
                       object.SetValueByRelativeSteps(request.step(), request.coarse_change(),
                                                      ChangeTypeOf(request.change_type()),
                                                      request.wait_for_asynchronous_change());
                   });
}

void ObjectServiceImpl::SuggestValue(const SuggestValueRequest& request,
                                     rpcz::reply<SuggestValueResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [&request](Object& object, SuggestValueResponse&)
                     {
                         // The same limit as for a set value: a float that is infinite or no
                         // number is passed over without an error. The suggestion runs on the
                         // worker and carries no change type.
                         const ParameterValue value = RequestedValue(request.value());
                         if (IsStorableValue(value))
                             object.SuggestValue(value);
                     });
}

void ObjectServiceImpl::SetObjectInfo(const SetObjectInfoRequest& request,
                                      rpcz::reply<SetObjectInfoResponse> reply)
{
    AnswerWithObject(mServer, request, reply, false,
                     [&request](Object& object, SetObjectInfoResponse&)
                     { object.SetObjectInfo(request.object_info()); });
}

void ObjectServiceImpl::CreateChildObject(const CreateChildRequest& request,
                                          rpcz::reply<CreateChildResponse> reply)
{
    // A group's new children are built on this worker and only added by the
    // slice; a user change goes through the undo manager in the slice.
    if (request.change_type() != OBJECT_CHANGED_BY_USER_ACTION &&
        TargetIs<DynamicSizeObjectGroupBase>(mServer, request.object_path(),
                                             [](const auto& group) { return group.PreparesChildObjects(); }))
    {
        // The test above may be out of date by now. FillWithGroup therefore finds the group again
        // and answers RESULT_NO_OBJECT if the path no longer leads to one.
        ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Alone);
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoCreatePreparedChildObjects, request,
                                            reply, true);
    }
    else
        ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoCreateChildObject, request, reply);
}

void ObjectServiceImpl::DoCreatePreparedChildObjects(const CreateChildRequest& request,
                                                     CreateChildResponse& response)
{
    FillWithGroup(mServer, request, response,
                  [&](DynamicSizeObjectGroupBase& group)
                  {
                      const int count = group.GetNumChildObjects();
                      // An index out of range means the end of the list. With 4 children, 2 stays
                      // 2 and 4 appends, while -1 and 9 both become 4.
                      const int index = request.start_index() >= 0 && request.start_index() <= count
                                            ? request.start_index()
                                            : count;
                      // Lives on the worker, outside the task, so that it is also destroyed here
                      // and not in the slice. It has to outlast the task, because the identifiers
                      // are read from it afterwards.
                      DynamicSizeObjectGroupBase::PreparedChildren prepared;
                      group.PrepareChildObjects(index, request.num_objects(), prepared);
                      int created = 0;
                      // `created` keeps its 0 both when the group adds nothing and when it is no
                      // longer found in the slice; the two are answered alike, as
                      // RESULT_MEMORY_ERROR. RESULT_GENERIC_FAILURE is kept for a task that did
                      // not run.
                      const bool ran = OnGroupInSlice(group, [&](DynamicSizeObjectGroupBase& found)
                                                      { created = found.AddPreparedChildObjects(prepared); });
                      if (!ran)
                      {
                          response.set_result(RESULT_GENERIC_FAILURE);
                          return;
                      }
                      if (created < 1)
                      {
                          response.set_result(RESULT_MEMORY_ERROR);
                          return;
                      }
                      response.set_start_index(index);
                      // Only the children that were really added are listed. A request for 5 of
                      // which 3 were added answers 3 identifiers, so the client must count these
                      // and not rely on its own number.
                      for (int i = 0; i < created; ++i)
                          response.add_child_object_id(prepared.GetTaken(i)->GetObjectID().GetValue());
                  });
}

void ObjectServiceImpl::DoCreateChildObject(const CreateChildRequest& request, CreateChildResponse& response)
{
    FillWithObject(mServer, request, response, true,
                   [&](Object& object)
                   {
                       const int count = object.GetNumChildObjects();
                       // The same rule as for prepared children: anything outside 0 to `count`
                       // appends. Here the count is read and the children are created in one task.
                       const int index = request.start_index() >= 0 && request.start_index() <= count
                                             ? request.start_index()
                                             : count;
                       const int created = object.CreateChildObjectsAt(index, request.num_objects(),
                                                                       ChangeTypeOf(request.change_type()));
                       if (created < 1)
                       {
                           response.set_result(RESULT_MEMORY_ERROR);
                           return;
                       }
                       response.set_start_index(index);
                       // The new children are read back by position, from `index` on, so nothing
                       // may change the list between the creation and this loop. With index 2 and
                       // 3 created, these are the slots 2, 3 and 4.
                       for (int i = index; i < index + created; ++i)
                           if (const Object* child = object.GetMutableChildObject(i))
                               response.add_child_object_id(child->GetObjectID().GetValue());
                   });
}

void ObjectServiceImpl::DeleteChildObject(const DeleteChildRequest& request,
                                          rpcz::reply<DeleteChildResponse> reply)
{
    // A group's children leave it in the slice and are freed on this worker
    // before the reply; a user change goes through the undo manager.
    if (request.change_type() != OBJECT_CHANGED_BY_USER_ACTION &&
        TargetIs<DynamicSizeObjectGroupBase>(mServer, request.object_path(),
                                             [](const auto& group)
                                             { return group.FreesChildObjectsOffTheSlice(); }))
    {
        // As in CreateChildObject, the shared hold from the test is gone before this one is taken,
        // and the Do method finds the group again for itself.
        ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Alone);
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoDeleteChildObjectsOffTheSlice,
                                            request, reply, true);
    }
    else
        ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoDeleteChildObject, request, reply);
}

void ObjectServiceImpl::DoDeleteChildObjectsOffTheSlice(const DeleteChildRequest& request,
                                                        DeleteChildResponse& response)
{
    // The holder for the removed children is made on the worker, before the slice is asked. Its
    // size is capped by what the group has: a request to delete 1000 of 4 children makes it 4.
    FillWithGroup(mServer, request, response,
                  [&](DynamicSizeObjectGroupBase& group)
                  {
                      // Freed when it goes, here, still holding off background deletion.
                      DynamicSizeObjectGroupBase::RetiredChildren retired(
                          std::min(request.num_objects(), group.GetNumChildObjects()));
                      // Stays false when the group refuses the range and also when it has died
                      // before the task ran. Both are answered with RESULT_NO_OBJECT.
                      bool removed = false;
                      const bool ran =
                          OnGroupInSlice(group,
                                         [&](DynamicSizeObjectGroupBase& found) {
                                             removed = found.RemoveChildObjectsForFreeing(
                                                 request.start_index(), request.num_objects(), retired);
                                         });
                      if (!ran)
                          response.set_result(RESULT_GENERIC_FAILURE);
                      else if (!removed)
                          response.set_result(RESULT_NO_OBJECT);
                  });
}

void ObjectServiceImpl::DoDeleteChildObject(const DeleteChildRequest& request, DeleteChildResponse& response)
{
    FillWithObject(mServer, request, response, true,
                   [&](Object& object)
                   {
                       // The object itself was found, so this RESULT_NO_OBJECT speaks of its
                       // children. The client gets the same code as for a path that leads nowhere.
                       if (!object.DeleteChildObjects(request.start_index(), request.num_objects(),
                                                      ChangeTypeOf(request.change_type())))
                           response.set_result(RESULT_NO_OBJECT);
                   });
}

void ObjectServiceImpl::RearrangeChildObject(const RearrangeChildRequest& request,
                                             rpcz::reply<RearrangeChildResponse> reply)
{
    ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoRearrangeChildObject, request, reply);
}

void ObjectServiceImpl::DoRearrangeChildObject(const RearrangeChildRequest& request,
                                               RearrangeChildResponse& response)
{
    FillWithObject(mServer, request, response, true,
                   [&](Object& object)
                   {
                       // A list that cannot fit is refused before it is copied.
                       if (request.index_size() != object.GetNumChildObjects())
                           return;
                       // Only the length has been compared so far. Whether each position occurs
                       // once is left to RearrangeChildObjects.
                       const std::vector<int> positions(request.index().begin(), request.index().end());
                       object.RearrangeChildObjects(positions, ChangeTypeOf(request.change_type()));
                   });
}

// --- storage, defaults, database and pools -------------------------------------------------

bool ObjectServiceImpl::ResolveFilePath(const std::string& text, bool forWriting, std::string& resolved) const
{
    // A file system given to the service goes before the engine's, and the engine is only asked if
    // it exists already. Without either the path counts as not resolved, which both file rpcs
    // report as RESULT_FILE_IO_ERROR.
    FileSystemBase* fileSystem = mFileSystem;
    if (fileSystem == nullptr)
        if (Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating())
            fileSystem = engine->GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    const Poco::Path root = fileSystem->GetExternalRootPath();
    // A file to be written may be new, so its last steps may be missing; a file to be read must
    // exist in full. Both have to end below the external root.
    return forWriting ? FileSystemServiceImpl::ResolveClientFilePath(root, text, resolved)
                      : FileSystemServiceImpl::ResolveClientPath(root, text, resolved);
}

void ObjectServiceImpl::WriteToFile(const WriteToFileRequest& request, rpcz::reply<WriteToFileResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [&](Object& object, WriteToFileResponse& response)
                     {
                         std::string path;
                         // The write is tried only with a resolved path, never with the client's
                         // own text. A refused path and a failed write give the same code.
                         if (!ResolveFilePath(request.file_path(), true, path) ||
                             !object.WriteToFile(path, nullptr))
                             response.set_result(RESULT_FILE_IO_ERROR);
                     });
}

void ObjectServiceImpl::ReadFromFile(const ReadFromFileRequest& request,
                                     rpcz::reply<ReadFromFileResponse> reply)
{
    // Reading changes the object and so runs in the slice, file access included, while WriteToFile
    // only reads the object and stays on the worker.
    ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoReadFromFile, request, reply);
}

void ObjectServiceImpl::DoReadFromFile(const ReadFromFileRequest& request, ReadFromFileResponse& response)
{
    FillWithObject(mServer, request, response, false,
                   [&](Object& object)
                   {
                       std::string path;
                       if (!ResolveFilePath(request.file_path(), false, path) ||
                           !object.ReadFromFile(path, nullptr))
                           response.set_result(RESULT_FILE_IO_ERROR);
                   });
}

void ObjectServiceImpl::WriteToBuffer(const WriteToBufferRequest& request,
                                      rpcz::reply<WriteToBufferResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, WriteToBufferResponse& response)
                     {
                         // The object writes straight into the response. A failure can leave a
                         // part behind, which is cleared so that the client does not take it for a
                         // whole buffer.
                         if (!object.WriteToBuffer(response.mutable_buffer()))
                         {
                             response.clear_buffer();
                             response.set_result(RESULT_MEMORY_ERROR);
                         }
                     });
}

void ObjectServiceImpl::ReadFromBuffer(const ReadFromBufferRequest& request,
                                       rpcz::reply<ReadFromBufferResponse> reply)
{
    // An undoable read goes through DoReadFromBuffer on the worker, which picks the undoable call
    // by the same flag. It skips the special case for program containers below.
    if (request.should_be_undoable())
    {
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoReadFromBuffer, request, reply);
        return;
    }
    // A track's program container only asks for a program change, which is
    // prepared off the slice and swapped in by it: its copy of the buffer is
    // made here, on the worker, under the holds a request in the slice and
    // a reading worker take.
    ReadFromBufferResponse response;
    bool answered = false;
    try
    {
        ServiceUtil::ChangeRequestGate gate(ServiceUtil::ChangeRequestGate::Mode::Shared);
        BackgroundDeletionLock deletion(Program::sBackgroundDeletionMutex);
        const boost::intrusive_ptr<Object> object =
            ServiceUtil::ResolveObjectPath(mServer, request.object_path());
        // A path that leads nowhere gives null here and goes on to the slice, where the lookup is
        // repeated and RESULT_NO_OBJECT is answered.
        if (dynamic_cast<ProgramContainer*>(object.get()) != nullptr)
        {
            // Set before the read: once the container has been asked, the request must not run a
            // second time in the slice, whether the read succeeds, fails or throws.
            answered = true;
            if (!object->ReadFromBuffer(request.buffer()))
                response.set_result(RESULT_MEMORY_ERROR);
        }
    }
    catch (...)
    {
        // An exception during the lookup also ends the request here; it is answered as a failure
        // and not tried again in the slice.
        answered = true;
        response.set_result(RESULT_GENERIC_FAILURE);
    }
    // The gate, the mutex and the reference all ended with the try block. This matters for the
    // route below: waiting for the slice with the mutex held could block on a task there that
    // wants it, such as DoCreateChildObject.
    if (answered)
    {
        reply.send(response);
        return;
    }
    ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoReadFromBuffer, request, reply);
}

void ObjectServiceImpl::DoReadFromBuffer(const ReadFromBufferRequest& request,
                                         ReadFromBufferResponse& response)
{
    FillWithObject(mServer, request, response, false,
                   [&](Object& object)
                   {
                       // Serves the worker for an undoable read and the slice for a plain one. The
                       // flag decides both the thread and the call, so the two tests must stay the
                       // same.
                       const bool read = request.should_be_undoable()
                                             ? object.UndoableReadFromBuffer(request.buffer())
                                             : object.ReadFromBuffer(request.buffer());
                       if (!read)
                           response.set_result(RESULT_MEMORY_ERROR);
                   });
}

void ObjectServiceImpl::WriteToDatabase(const WriteToDatabaseRequest& request,
                                        rpcz::reply<WriteToDatabaseResponse> reply)
{
    AnswerWithObject(mServer, request, reply, false,
                     [&request](Object& object, WriteToDatabaseResponse& response)
                     {
                         const int* types = object.GetAssociatedDatabaseTypes();
                         // No types at all, or only the closing 0, means that the object has no
                         // place in the database. It is answered like a missing object, and
                         // nothing is written.
                         if (types == nullptr || types[0] == 0)
                         {
                             response.set_result(RESULT_NO_OBJECT);
                             return;
                         }
                         // Starts as the nil uuid. Only a field of exactly 16 bytes replaces it,
                         // as copyFrom reads that many without a check. Any other length, and 16
                         // zero bytes as well, end up as a null pointer in the call below.
                         Poco::UUID uuid;
                         if (request.new_uuid().size() == 16)
                             uuid.copyFrom(request.new_uuid().data());
                         const int64_t row = object.WriteToDatabase(request.database_row_id(),
                                                                    uuid.isNull() ? nullptr : &uuid);
                         // Row 0 stands for a failed write, in line with FillDigest, where 0 means
                         // no row.
                         if (row == 0)
                             response.set_result(RESULT_FILE_IO_ERROR);
                         else
                             response.set_database_row_id(row);
                     });
}

void ObjectServiceImpl::CopyFromDatabase(const CopyFromDatabaseRequest& request,
                                         rpcz::reply<CopyFromDatabaseResponse> reply)
{
    // A user change runs on the worker and any other one in the slice. Both use the same Do
    // method, which passes the change type on to the object.
    if (request.change_type() == OBJECT_CHANGED_BY_USER_ACTION)
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoCopyFromDatabase, request, reply);
    else
        ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoCopyFromDatabase, request, reply);
}

void ObjectServiceImpl::DoCopyFromDatabase(const CopyFromDatabaseRequest& request,
                                           CopyFromDatabaseResponse& response)
{
    FillWithObject(
        mServer, request, response, false,
        [&](Object& object)
        {
            if (!object.CopyFromDatabase(request.database_row_id(), ChangeTypeOf(request.change_type())))
            {
                response.set_result(RESULT_FILE_IO_ERROR);
                return;
            }
            // The info is read after the copy, so the client gets what the object carries now
            // without asking for a digest. An object without info leaves the field unset.
            if (const ObjectInfo* info = object.GetObjectInfo())
                *response.mutable_object_info() = *info;
        });
}

void ObjectServiceImpl::HasDefaultSettings(const HasDefaultSettingsRequest& request,
                                           rpcz::reply<HasDefaultSettingsResponse> reply)
{
    AnswerWithObject(mServer, request, reply, false,
                     [](Object& object, HasDefaultSettingsResponse& response)
                     { response.set_has_default_settings(object.HasDefaultSettings()); });
}

void ObjectServiceImpl::WriteAsDefaults(const WriteAsDefaultsRequest& request,
                                        rpcz::reply<WriteAsDefaultsResponse> reply)
{
    AnswerWithObject(mServer, request, reply, true,
                     [](Object& object, WriteAsDefaultsResponse& response)
                     {
                         if (!object.WriteAsDefaults())
                             response.set_result(RESULT_FILE_IO_ERROR);
                     });
}

void ObjectServiceImpl::RecallDefaultSettings(const RecallDefaultSettingsRequest& request,
                                              rpcz::reply<RecallDefaultSettingsResponse> reply)
{
    // Splits by thread like ReadFromBuffer: the undoable recall stays on the worker, the plain one
    // goes to the slice.
    if (request.should_be_undoable())
        ServiceUtil::ExecuteInCurrentThread(this, &ObjectServiceImpl::DoRecallDefaultSettings, request,
                                            reply);
    else
        ServiceUtil::ExecuteInSubrateThread(this, &ObjectServiceImpl::DoRecallDefaultSettings, request,
                                            reply);
}

void ObjectServiceImpl::DoRecallDefaultSettings(const RecallDefaultSettingsRequest& request,
                                                RecallDefaultSettingsResponse& response)
{
    FillWithObject(mServer, request, response, false,
                   [&](Object& object)
                   {
                       // False is an answer and not an error: the result stays at its default, and
                       // the client learns from this field that there were no defaults to recall.
                       response.set_had_default_settings(request.should_be_undoable()
                                                             ? object.UndoableRecallDefaultSettings()
                                                             : object.RecallDefaultSettings());
                   });
}

void ObjectServiceImpl::GetProgramFromPool(const GetProgramFromPoolRequest& request,
                                           rpcz::reply<GetProgramFromPoolResponse> reply)
{
    // Only the pool and the way to the visible identifier differ from GetPerformanceFromPool. The
    // client may get the identifier of a track's container here instead of the program's own.
    Answer(reply,
           [&](GetProgramFromPoolResponse& response) {
               AnswerFromPool<Program>(ProgramPool::GetInstance(), request.pool_id(), response,
                                       &ProgramVisibleId);
           });
}

void ObjectServiceImpl::GetPerformanceFromPool(const GetPerformanceFromPoolRequest& request,
                                               rpcz::reply<GetPerformanceFromPoolResponse> reply)
{
    Answer(reply,
           [&](GetPerformanceFromPoolResponse& response)
           {
               // The deletion mutex belongs to Program, but AnswerFromPool takes it for
               // performances too, so this rpc also waits while programs are being deleted.
               AnswerFromPool<Performance>(PerformancePool::GetInstance(), request.pool_id(), response,
                                           &PerformanceVisibleId);
           });
}
} // namespace Quorvane
