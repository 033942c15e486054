/*
 * Carries undo requests from rpc clients to the undo managers and tells clients when a history
 * changes. A request method hands its work to the sub-rate thread through ServiceUtil; there the
 * matching Do method looks up the manager by identifier and fills the response. Where a reply or a
 * name needs memory, the worker prepares it before the hand-off. In the other direction, a
 * manager's change notice becomes a record in the server's notification ring when it is raised on
 * the sub-rate thread, and otherwise a message published at once. The publisher has to be
 * installed before such notices arrive.
 */
#include "API/ObjectServer/UndoServiceImpl.h"

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/UndoMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "Object/UndoManager.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <cstring>

namespace Quorvane
{
using namespace TavuProtocolMessage;

UndoManagerBase* UndoServiceImpl::FindUndoManager(int64_t id)
{
    if (id == 0)
        return &UndoManager::defaultInstance;
    return UndoManager::FindByID(id);
}

namespace
{
// The resolved manager's action; an unknown identifier answers
// RESULT_NO_OBJECT and changes nothing.
template <class Request, class Response, class Action>
void WithUndoManager(const Request& request, Response& response, Action action)
{
    // The lookup is inside the try as well, so a throw from it or from the action ends as a result
    // code and does not escape into the thread that runs the task.
    try
    {
        // A found manager leaves the result at its default, which callers read as RESULT_OK,
        // unless the action sets another.
        if (UndoManagerBase* manager = UndoServiceImpl::FindUndoManager(request.undo_manager_id()))
            action(*manager);
        else
            response.set_result(RESULT_NO_OBJECT);
    }
    catch (...)
    {
        // Overwrites the result alone; fields the action had set before it threw stay in the
        // response.
        response.set_result(RESULT_GENERIC_FAILURE);
    }
}

// Works through the base interface, so it serves managers of other types too. The sub-rate paths
// prefer the text accessors of UndoManager and come here when they cannot use them.
void FillStatus(const UndoManagerBase& manager, UndoStatus& status)
{
    status.set_can_undo(manager.CanUndo());
    status.set_undo_description(manager.GetUndoDescription());
    status.set_can_redo(manager.CanRedo());
    status.set_redo_description(manager.GetRedoDescription());
    status.set_is_dirty(manager.IsDirty());
}

// The descriptions a status reply read in the slice carries without the heap.
constexpr std::size_t kDescriptionRoom = 256;

// On the worker: the status and the room for its texts.
void ReadyStatus(GetStatusResponse& response)
{
    // Creating the status here makes it present before the manager is known to exist, which is why
    // GetStatus clears it again after a failure.
    UndoStatus& status = *response.mutable_status();
    // A later assign of up to 256 characters reuses this buffer; a longer description still makes
    // the string grow in the slice.
    status.mutable_undo_description()->reserve(kDescriptionRoom);
    status.mutable_redo_description()->reserve(kDescriptionRoom);
}

// Into what ReadyStatus made: the server's own histories are read in place.
void FillReadiedStatus(const UndoManagerBase& manager, UndoStatus& status)
{
    // The texts can be read in place from an UndoManager alone, so another kind of manager takes
    // the general route.
    const auto* local = dynamic_cast<const UndoManager*>(&manager);
    if (local == nullptr)
    {
        FillStatus(manager, status);
        return;
    }
    status.set_can_undo(local->CanUndo());
    // Assigning into the existing string keeps its reserved capacity.
    status.mutable_undo_description()->assign(local->GetUndoDescriptionText());
    status.set_can_redo(local->CanRedo());
    status.mutable_redo_description()->assign(local->GetRedoDescriptionText());
    status.set_is_dirty(local->IsDirty());
}
} // namespace

void UndoServiceImpl::ClearUndoHistory(const ClearUndoHistoryRequest& request,
                                       rpcz::reply<ClearUndoHistoryResponse> reply)
{
    ServiceUtil::ExecuteInSubrateThread(this, &UndoServiceImpl::DoClearUndoHistory, request, reply);
}

void UndoServiceImpl::DoClearUndoHistory(const ClearUndoHistoryRequest& request,
                                         ClearUndoHistoryResponse& response)
{
    WithUndoManager(request, response, [](UndoManagerBase& manager) { manager.ClearUndoHistory(); });
}

// Runs in three steps: ReadyStatus allocates, the task fills, and the last function tidies the
// reply. The task holds the request by reference, so the request has to stay alive until the task
// has run.
void UndoServiceImpl::GetStatus(const GetStatusRequest& request, rpcz::reply<GetStatusResponse> reply)
{
    // Read where the histories change, so the five fields belong together.
    ServiceUtil::ExecuteTaskInSubrateThread(
        [&](GetStatusResponse& response) { DoGetStatus(request, response); }, reply, ReadyStatus,
        [](GetStatusResponse& response)
        {
            // An unknown manager has no status.
            if (response.result() != RESULT_OK)
                response.clear_status();
        });
}

void UndoServiceImpl::DoGetStatus(const GetStatusRequest& request, GetStatusResponse& response)
{
    WithUndoManager(request, response,
                    [&response](UndoManagerBase& manager)
                    { FillReadiedStatus(manager, *response.mutable_status()); });
}

void UndoServiceImpl::BeginNewTransaction(const BeginNewTransactionRequest& request,
                                          rpcz::reply<BeginNewTransactionResponse> reply)
{
    // The slice neither copies nor frees a name.
    std::string name = request.action_name();
    // The task refers to the local name, which must therefore outlive it. After the swap the
    // string holds the replaced name and is freed when this method returns.
    ServiceUtil::ExecuteTaskInSubrateThread([&](BeginNewTransactionResponse& response)
                                            { DoBeginNewTransaction(request, response, name); },
                                            reply);
}

void UndoServiceImpl::DoBeginNewTransaction(const BeginNewTransactionRequest& request,
                                            BeginNewTransactionResponse& response, std::string& name)
{
    WithUndoManager(request, response,
                    [&name](UndoManagerBase& manager)
                    {
                        // The swap is offered by UndoManager and not by the base, so other
                        // managers get the name through the ordinary call.
                        if (auto* local = dynamic_cast<UndoManager*>(&manager))
                            local->BeginNewTransactionSwappingName(name);
                        else
                            manager.BeginNewTransaction(name);
                    });
}

void UndoServiceImpl::Undo(const UndoRequest& request, rpcz::reply<UndoResponse> reply)
{
    ServiceUtil::ExecuteInSubrateThread(this, &UndoServiceImpl::DoUndo, request, reply);
}

void UndoServiceImpl::DoUndo(const UndoRequest& request, UndoResponse& response)
{
    WithUndoManager(request, response,
                    [&](UndoManagerBase& manager)
                    {
                        // Both forms report through the same bool, so the client sees one failure
                        // code whichever kind of undo it asked for.
                        const bool undone = request.current_transaction_only()
                                                ? manager.UndoCurrentTransactionOnly()
                                                : manager.Undo();
                        if (!undone)
                            response.set_result(RESULT_GENERIC_FAILURE);
                    });
}

void UndoServiceImpl::Redo(const RedoRequest& request, rpcz::reply<RedoResponse> reply)
{
    ServiceUtil::ExecuteInSubrateThread(this, &UndoServiceImpl::DoRedo, request, reply);
}

void UndoServiceImpl::DoRedo(const RedoRequest& request, RedoResponse& response)
{
    WithUndoManager(request, response,
                    [&response](UndoManagerBase& manager)
                    {
                        // A redo that reports false answers as a failure, although nothing was
                        // thrown.
                        if (!manager.Redo())
                            response.set_result(RESULT_GENERIC_FAILURE);
                    });
}

void UndoServiceImpl::ClearFutureTransactions(const ClearFutureTransactionsRequest& request,
                                              rpcz::reply<ClearFutureTransactionsResponse> reply)
{
    ServiceUtil::ExecuteInSubrateThread(this, &UndoServiceImpl::DoClearFutureTransactions, request, reply);
}

void UndoServiceImpl::DoClearFutureTransactions(const ClearFutureTransactionsRequest& request,
                                                ClearFutureTransactionsResponse& response)
{
    WithUndoManager(request, response, [](UndoManagerBase& manager) { manager.ClearFutureTransactions(); });
}

// --- notifications ---------------------------------------------------------------------------

void UndoNotificationPublisher::Install()
{
    // Static, because the managers keep a plain pointer to it; a repeated Install stores the same
    // address again.
    static UndoNotificationPublisher publisher;
    // Release order lets a thread that loads the pointer with acquire see a fully constructed
    // publisher.
    UndoManager::globalChangeListener.store(&publisher, std::memory_order_release);
    UndoManager::defaultInstance.AddChangeListener(&publisher);
}

namespace
{
// The limit leaves out the terminator: a text of exactly kMaxShortStringLength characters fits,
// one more does not.
bool FitsInPlace(const char* text)
{
    return std::strlen(text) <= ParameterValue::kMaxShortStringLength;
}

// The sub-rate thread builds no message: the status goes in a record of the
// server's notification ring, in order with the object changes around it;
// descriptions too long to go in place are copied to the ring's text ring.
// False when the ring has no room for them.
bool QueueStatus(Server& server, const UndoManager& manager)
{
    // These point into the manager's own text, so they have to be used before the history changes
    // again.
    const char* undo = manager.GetUndoDescriptionText();
    const char* redo = manager.GetRedoDescriptionText();
    SubRateNotificationQueue::Record record;
    record.kind = SubRateNotificationQueue::Kind::UndoStatusChanged;
    record.objectId = manager.GetUndoManagerID();
    record.flag = manager.CanUndo();
    record.canRedo = manager.CanRedo();
    record.isDirty = manager.IsDirty();
    // One long description sends both through the text ring, so a record holds its two texts in
    // one way or the other, never mixed.
    if (!FitsInPlace(undo) || !FitsInPlace(redo))
        return server.GetNotificationQueue().PushWithTexts(record, undo, redo);
    record.value.Set(undo);
    record.hasValue = true;
    record.redoDescription.Set(redo);
    server.GetNotificationQueue().Push(record);
    return true;
}
} // namespace

// The source must be an undo manager and a running server must exist; otherwise the notice is
// dropped.
void UndoNotificationPublisher::ChangeListenerCallback(ChangeBroadcaster* source)
{
    Server* server = Server::sServerInstance.load(std::memory_order_acquire);
    auto* manager = dynamic_cast<UndoManagerBase*>(source);
    if (server == nullptr || manager == nullptr || Server::sIsShuttingDown.load(std::memory_order_acquire))
        return;
    // When QueueStatus finds no room for long texts, control falls through and the message is
    // built and published directly, even on the sub-rate thread.
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
        if (auto* local = dynamic_cast<UndoManager*>(manager);
            local != nullptr && QueueStatus(*server, *local))
            return;
    ServerPublishMessage message;
    message.set_object_id(manager->GetUndoManagerID());
    FillStatus(*manager, *message.mutable_undo_status_changed()->mutable_status());
    server->PublishMessage(message);
}
} // namespace Quorvane
