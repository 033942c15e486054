/*
 * Turns changes of objects and parameter descriptors into messages for the server's clients. An
 * object callback describes its change in a record and passes it to Raise, which queues it on the
 * sub-rate thread and otherwise builds and publishes the message at once. BuildMessage serves both
 * ways, since the server calls it again when it drains the queue. The object and descriptor
 * publishers each have a gate that Activate opens with a server; Deactivate closes it and waits
 * until no call is still using that server.
 */
#include "API/ObjectServer/ServerNotificationPublishers.h"

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/UndoStatus.pb.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "API/ObjectServer/Server.h"
#include "API/ObjectServer/WithheldValues.h"
#include "Object/ServerObject.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <Poco/UUID.h>

#include <thread>

namespace Quorvane
{
namespace
{
using Record = SubRateNotificationQueue::Record;
using Kind = SubRateNotificationQueue::Kind;

// Gives the 16 raw bytes, not the printed form. The length is passed explicitly because a byte may
// be zero.
std::string UuidBytes(const Poco::UUID& uuid)
{
    char bytes[16];
    uuid.copyTo(bytes);
    return std::string(bytes, sizeof bytes);
}

// Answers 0 both for a null object and for an index without a child.
int64_t ChildId(const Object* object, int index)
{
    const Object* child = object != nullptr ? object->GetMutableChildObject(index) : nullptr;
    return child != nullptr ? child->GetObjectID().GetValue() : 0;
}

bool ServerCanPublish(Server* server)
{
    return server != nullptr && !Server::sIsShuttingDown.load(std::memory_order_acquire);
}
} // namespace

PublisherGate::Entry::Entry(PublisherGate& gate) : mGate(gate)
{
    // The count goes up before the server is read, while Close clears the server before it reads
    // the count. With sequentially consistent order, either this entry sees null or Close sees the
    // entry and waits.
    mGate.mInFlight.fetch_add(1, std::memory_order_seq_cst);
    mServer = mGate.mServer.load(std::memory_order_seq_cst);
}

// Once this returns, no entry still holds the old server. A thread inside an entry must not call
// it, as its own count would keep the loop going.
void PublisherGate::Close()
{
    mServer.store(nullptr, std::memory_order_seq_cst);
    while (mInFlight.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

// --- object changes ----------------------------------------------------------

ServerObjectNotificationPublisher& ServerObjectNotificationPublisher::GetInstance()
{
    // Allocated once and not deleted here, so callbacks that come during static destruction still
    // find it.
    static auto* publisher = new ServerObjectNotificationPublisher;
    return *publisher;
}

void ServerObjectNotificationPublisher::Activate(Server& server)
{
    // The gate opens before the listener is installed, so the first callback already finds the
    // server.
    mGate.Open(&server);
    Object::sGlobalListener.store(this, std::memory_order_release);
}

void ServerObjectNotificationPublisher::Deactivate()
{
    // Withdraws the listener first, and only if it is still this one, so that new changes stop
    // arriving; closing the gate then waits for those already inside.
    Listener* self = this;
    Object::sGlobalListener.compare_exchange_strong(self, nullptr);
    mGate.Close();
}

// Answers false when there is nothing to send. A direct call passes the object and perhaps an
// order, with a null queue; a drained record comes with the queue and no order, and its object is
// null if it has died.
bool ServerObjectNotificationPublisher::BuildMessage(const Record& record, Object* object,
                                                     const SubRateNotificationQueue* queue,
                                                     const std::vector<int>* order,
                                                     TavuProtocolMessage::ServerPublishMessage& message)
{
    message.set_object_id(record.objectId);
    // This kind and the next come before the null test because they are built without the object.
    if (record.kind == Kind::Deleted)
    {
        message.mutable_object_deleted();
        return true;
    }
    if (record.kind == Kind::UndoStatusChanged)
    {
        auto* status = message.mutable_undo_status_changed()->mutable_status();
        status->set_can_undo(record.flag);
        status->set_can_redo(record.canRedo);
        if (queue != nullptr && record.textStart != SubRateNotificationQueue::kNoText)
        {
            // Both texts are read through this one position, undo first, so the two calls below
            // must keep their order.
            uint32_t at = record.textStart;
            status->set_undo_description(queue->TextAt(at));
            status->set_redo_description(queue->TextAt(at));
        }
        else
        {
            // Without queued text the descriptions come from the record itself.
            status->set_undo_description(record.value.GetCString());
            status->set_redo_description(record.redoDescription.GetCString());
        }
        status->set_is_dirty(record.isDirty);
        return true;
    }
    if (object == nullptr)
        return false;
    switch (record.kind)
    {
    case Kind::Deleted:
    case Kind::UndoStatusChanged:
        break;
    case Kind::EnablementChanged:
        message.mutable_object_enablement_changed()->set_enabled(record.flag);
        break;
    case Kind::Renamed:
        message.mutable_object_renamed()->set_name(object->GetName());
        break;
    case Kind::ValueChanged:
    {
        auto* changed = message.mutable_object_value_changed();
        // The message type is already chosen above, so clients still hear that the value changed,
        // but get neither value nor text.
        if (WithheldValues::IsWithheld(*object))
            break;
        // A value captured at the change is preferred, because the object may have moved on before
        // a queued record is drained.
        const ParameterValue value = record.hasValue ? record.value : object->GetValue();
        value.ToMessageValue(changed->mutable_value());
        // The text is made here, so for queued changes the conversion is not done on the sub-rate
        // thread.
        changed->set_value_as_text(object->ConvertValueToText(value));
        break;
    }
    case Kind::ValueDescriptorReassigned:
        // Enters the descriptor if it has no identifier yet, so that the client can use the one it
        // receives.
        message.mutable_object_value_descriptor_reassigned()->set_value_descriptor_id(
            ParameterDescriptorServiceImpl::RequestDescriptorID(object->GetParameterDescriptor()));
        break;
    case Kind::InfoChanged:
    {
        auto* changed = message.mutable_object_info_changed();
        // Without info the message still goes out, with the field unset.
        if (const TavuProtocolMessage::ObjectInfo* info = object->GetObjectInfo())
            *changed->mutable_info() = *info;
        break;
    }
    case Kind::DatabaseIdChanged:
    {
        auto* changed = message.mutable_object_database_id_changed();
        // Row 0 means no row, and the UUID is then left out too. The origin of a copy is tested
        // separately below, so either pair can appear alone.
        if (const int64_t row = object->GetDatabaseRowId(); row != 0)
        {
            changed->set_uuid(UuidBytes(object->GetDatabaseUuid()));
            changed->set_row_id(row);
        }
        if (const int64_t row = object->GetCopiedFromDatabaseRowId(); row != 0)
        {
            changed->set_copied_from_uuid(UuidBytes(object->GetCopiedFromDatabaseUuid()));
            changed->set_copied_from_row_id(row);
        }
        break;
    }
    case Kind::ChildChanged:
    {
        auto* changed = message.mutable_object_child_changed();
        changed->set_child_index(record.index);
        changed->set_new_child_object_id(record.newChildId);
        changed->set_old_child_object_id(record.oldChildId);
        break;
    }
    case Kind::ChildAdded:
    {
        auto* added = message.mutable_object_child_added();
        added->set_start_index(record.index);
        // Queued identifiers were taken at the change, since the children may have moved since.
        // With index 2, count 3 and idStart 10, the queue is read at 10, 11 and 12; without queued
        // identifiers, children 2, 3 and 4 are asked.
        for (int i = 0; i < record.count; ++i)
            added->add_child_object_id(queue != nullptr && record.idStart != SubRateNotificationQueue::kNoIds
                                           ? queue->IdAt(record.idStart + static_cast<uint32_t>(i))
                                           : ChildId(object, record.index + i));
        break;
    }
    case Kind::ChildRemoved:
    {
        auto* removed = message.mutable_object_child_deleted();
        removed->set_start_index(record.index);
        removed->set_num_objects(record.count);
        break;
    }
    case Kind::ChildRearranged:
    {
        auto* rearranged = message.mutable_object_child_rearranged();
        // The order comes straight from the caller, or from the queue, where positions were stored
        // as 64-bit identifiers and are narrowed back. With neither, no message is made.
        if (order != nullptr)
            for (int position : *order)
                rearranged->add_index(position);
        else if (queue != nullptr && record.idStart != SubRateNotificationQueue::kNoIds)
            for (int i = 0; i < record.count; ++i)
                rearranged->add_index(
                    static_cast<int32_t>(queue->IdAt(record.idStart + static_cast<uint32_t>(i))));
        else
            return false;
        break;
    }
    }
    return true;
}

void ServerObjectNotificationPublisher::Raise(Object* object, Record& record, const std::vector<int>* order)
{
    // Lives until the function returns, so Close, and with it the server's Stop, waits for the
    // push or publish below.
    PublisherGate::Entry entry(mGate);
    Server* server = entry.GetServer();
    if (!ServerCanPublish(server))
        return;
    // The record keeps the identifier and not the pointer, so it can outlast the object in the
    // queue.
    record.objectId = object->GetObjectID().GetValue();
    // The sub-rate thread only queues here; it neither builds the message nor takes the publish
    // mutex.
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        SubRateNotificationQueue& queue = server->GetNotificationQueue();
        // Child identifiers are read now, while the indices still match the tree.
        if (record.kind == Kind::ChildAdded)
            queue.PushWithIds(record, [object, &record](int i) { return ChildId(object, record.index + i); });
        else if (record.kind == Kind::ChildRearranged && order != nullptr)
            queue.PushWithIds(record, [order](int i) { return static_cast<int64_t>((*order)[i]); });
        else
            queue.Push(record);
        return;
    }
    TavuProtocolMessage::ServerPublishMessage message;
    // PublishMessage sends the records queued earlier first, so this change does not overtake
    // them.
    if (BuildMessage(record, object, nullptr, order, message))
        server->PublishMessage(message);
}

void ServerObjectNotificationPublisher::ObjectDeleted(Object* object)
{
    Record record;
    record.kind = Kind::Deleted;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectEnablementChanged(Object* object)
{
    Record record;
    record.kind = Kind::EnablementChanged;
    // Captured now, so a queued record reports the state at the change and not the one at the
    // drain.
    record.flag = object->IsEnabled();
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectRenamed(Object* object)
{
    Record record;
    // The name is not recorded but read when the message is built: an object renamed to B and then
    // to C before a drain is reported as C.
    record.kind = Kind::Renamed;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectValueChanged(Object* object)
{
    // The slice's most frequent change skips the record on the stack.
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        // This path bypasses Raise, so it needs its own entry and its own test of the server.
        PublisherGate::Entry entry(mGate);
        Server* server = entry.GetServer();
        if (ServerCanPublish(server))
            server->GetNotificationQueue().PushValueChanged(object->GetObjectID().GetValue(),
                                                            object->GetValue());
        return;
    }
    Record record;
    record.kind = Kind::ValueChanged;
    record.value = object->GetValue();
    // Tells BuildMessage to use the captured value and not ask the object again.
    record.hasValue = true;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectValueDescriptorReassigned(Object* object)
{
    Record record;
    record.kind = Kind::ValueDescriptorReassigned;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectInfoChanged(Object* object)
{
    Record record;
    record.kind = Kind::InfoChanged;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ObjectDatabaseIdChanged(Object* object)
{
    Record record;
    // Row and UUID are read from the object when the message is built, so a queued change reports
    // those in force at the drain.
    record.kind = Kind::DatabaseIdChanged;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ChildChanged(Object* object, int index, Object* oldChild)
{
    Record record;
    record.kind = Kind::ChildChanged;
    record.index = index;
    // Both identifiers are taken now, as the old child is known only during this call. Emptying
    // slot 3 that held object 57 gives index 3, new 0 and old 57.
    record.newChildId = ChildId(object, index);
    record.oldChildId = oldChild != nullptr ? oldChild->GetObjectID().GetValue() : 0;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ChildAdded(Object* object, int index, int count)
{
    Record record;
    record.kind = Kind::ChildAdded;
    // Names just the range; Raise or BuildMessage looks up the identifiers of the children in it.
    record.index = index;
    record.count = count;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ChildRemoved(Object* object, int index, int count)
{
    Record record;
    record.kind = Kind::ChildRemoved;
    record.index = index;
    record.count = count;
    Raise(object, record);
}

void ServerObjectNotificationPublisher::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    Record record;
    record.kind = Kind::ChildRearranged;
    // Tells the drain how many stored positions to read back: for {2, 0, 1} it is 3, and clients
    // get 2, 0, 1. The vector itself is needed only until Raise returns.
    record.count = static_cast<int>(newPositions.size());
    Raise(object, record, &newPositions);
}

// --- descriptor changes ------------------------------------------------------

ServerParameterDescriptorNotificationPublisher& ServerParameterDescriptorNotificationPublisher::GetInstance()
{
    static auto* publisher = new ServerParameterDescriptorNotificationPublisher;
    return *publisher;
}

void ServerParameterDescriptorNotificationPublisher::Install()
{
    // Installs this publisher only where no listener is set, so another one stays and a repeated
    // call changes nothing.
    ParameterDescriptor::Listener* expected = nullptr;
    ParameterDescriptor::sGlobalListener.compare_exchange_strong(expected, this);
}

void ServerParameterDescriptorNotificationPublisher::Activate(Server& server)
{
    Install();
    mGate.Open(&server);
}

void ServerParameterDescriptorNotificationPublisher::Deactivate()
{
    // The listener stays installed, so deleted descriptors still release their identifiers after
    // the server has stopped; changes end at the closed gate.
    mGate.Close();
}

void ServerParameterDescriptorNotificationPublisher::ParameterDescriptorChanged(
    const ParameterDescriptor* descriptor)
{
    PublisherGate::Entry entry(mGate);
    Server* server = entry.GetServer();
    if (!ServerCanPublish(server))
        return;
    // Only looks the identifier up. A descriptor that was not handed out gives 0, and no client
    // could know it, so nothing is sent.
    const int64_t id = ParameterDescriptorServiceImpl::GetRequestedDescriptorID(descriptor);
    if (id == 0)
        return;
    TavuProtocolMessage::ServerPublishMessage message;
    message.set_object_id(id);
    message.mutable_parameter_descriptor_changed();
    server->PublishMessage(message);
}

void ServerParameterDescriptorNotificationPublisher::ParameterDescriptorDeleted(
    const ParameterDescriptor* descriptor)
{
    // Skips the gate, because the identifier must go even with no server running; otherwise a new
    // descriptor at the same address would be taken for the old one.
    ParameterDescriptorServiceImpl::ReleaseDescriptorID(descriptor);
}
} // namespace Quorvane
