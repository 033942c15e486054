/*
 * Answers undo questions for one server-side manager from a local copy of its status and sends
 * operations to the undo service. The constructor asks for the status once; after that, published
 * messages replace it through UpdateStatus. An operation's reply leaves the copy alone, so the
 * effect of Undo or Redo shows once the server publishes it. A static map shares managers by
 * client and id, and the client must outlive its managers, because their destructor still calls
 * it.
 */
#include "API/Client/RemoteUndoManager.h"

#include "API/Message/ServerMessages.pb.h"
#include "API/Message/UndoMessages.pb.h"
#include "API/Message/UndoMessages.rpcz.h"
#include "API/Message/UndoStatus.pb.h"
#include "API/Rpc.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

std::mutex RemoteUndoManager::sUndoManagerMapMutex;
// Weak pointers, so the map keeps no manager alive: releasing the last holder runs the destructor,
// which takes the entry out.
std::map<RemoteUndoManager::Key, std::weak_ptr<RemoteUndoManager>> RemoteUndoManager::sUndoManagerMap;

std::shared_ptr<RemoteUndoManager> RemoteUndoManager::GetRemoteUndoManager(Client* client, std::int64_t id)
{
    {
        std::lock_guard<std::mutex> lock(sUndoManagerMapMutex);
        auto found = sUndoManagerMap.find(Key(client, id));
        if (found != sUndoManagerMap.end())
            if (std::shared_ptr<RemoteUndoManager> alive = found->second.lock())
                return alive;
    }
    // Made outside the lock: the constructor asks the server.
    auto manager = std::make_shared<RemoteUndoManager>(client, id);
    std::lock_guard<std::mutex> lock(sUndoManagerMapMutex);
    // This also replaces an expired entry that its manager has not erased yet. Only a weak pointer
    // is overwritten, so no manager's destructor, which locks this same mutex, runs under the
    // lock.
    sUndoManagerMap[Key(client, id)] = manager;
    return manager;
}

std::size_t RemoteUndoManager::GetNumberOfCachedManagers()
{
    std::lock_guard<std::mutex> lock(sUndoManagerMapMutex);
    return sUndoManagerMap.size();
}

RemoteUndoManager::RemoteUndoManager(Client* client, std::int64_t id) : mClient(client), mRemoteId(id)
{
    if (UndoService_Stub* stub = mClient->GetUndoService())
    {
        GetStatusRequest request;
        request.set_undo_manager_id(mRemoteId);
        try
        {
            GetStatusResponse response;
            stub->GetStatus(request, &response, mClient->GetDeadline());
            // Another result, an rpcz error or a missing stub leaves the defaults: nothing to undo
            // or redo, empty descriptions, not dirty.
            if (response.result() == RESULT_OK)
                UpdateStatus(response.status());
        }
        catch (const rpcz::rpc_error&)
        {
        }
    }
    mClient->AddServerMessageListener(mRemoteId, this);
}

RemoteUndoManager::~RemoteUndoManager()
{
    {
        std::lock_guard<std::mutex> lock(sUndoManagerMapMutex);
        // Only its own entry: a manager made meanwhile for the same id may
        // own it now.
        auto found = sUndoManagerMap.find(Key(mClient, mRemoteId));
        // Once the last shared pointer is gone, this manager's own entry reads as expired, while a
        // successor's is still live and stays.
        if (found != sUndoManagerMap.end() && found->second.expired())
            sUndoManagerMap.erase(found);
    }
    // Both calls belong in the body: the mutex and strings that ServerMessageReceived uses are
    // destroyed only after it ends.
    mClient->RemoveServerMessageListener(mRemoteId, this);
    mClient->WaitForDeliveryToEnd(this);
}

void RemoteUndoManager::UpdateStatus(const UndoStatus& status)
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    mCanUndo = status.can_undo();
    mUndoDescription = status.undo_description();
    mCanRedo = status.can_redo();
    mRedoDescription = status.redo_description();
    mDirty = status.is_dirty();
}

void RemoteUndoManager::ServerMessageReceived(const ServerPublishMessage& message)
{
    if (!message.has_undo_status_changed())
        return;
    UpdateStatus(message.undo_status_changed().status());
    // UpdateStatus has released mStatusMutex by now, so a change listener may call CanUndo or the
    // other getters without locking it twice.
    SendChangeMessage();
}

bool RemoteUndoManager::CanUndo() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mCanUndo;
}

// The string is copied under the lock, so a later status cannot change it. Two getter calls lock
// separately and may see different statuses.
std::string RemoteUndoManager::GetUndoDescription() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mUndoDescription;
}

bool RemoteUndoManager::CanRedo() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mCanRedo;
}

std::string RemoteUndoManager::GetRedoDescription() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mRedoDescription;
}

bool RemoteUndoManager::IsDirty() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mDirty;
}

// True means the server answered RESULT_OK; a missing stub, another result or an rpcz error gives
// false. After an error such as a passed deadline, the server may still have carried out the
// request.
bool RemoteUndoManager::Undo(bool currentTransactionOnly)
{
    UndoService_Stub* stub = mClient->GetUndoService();
    if (stub == nullptr)
        return false;
    UndoRequest request;
    request.set_undo_manager_id(mRemoteId);
    request.set_current_transaction_only(currentTransactionOnly);
    try
    {
        UndoResponse response;
        stub->Undo(request, &response, mClient->GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

bool RemoteUndoManager::Redo()
{
    UndoService_Stub* stub = mClient->GetUndoService();
    if (stub == nullptr)
        return false;
    RedoRequest request;
    request.set_undo_manager_id(mRemoteId);
    try
    {
        RedoResponse response;
        stub->Redo(request, &response, mClient->GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

// Failures end here without a report, since the interface returns nothing.
void RemoteUndoManager::BeginNewTransaction(const std::string& name)
{
    UndoService_Stub* stub = mClient->GetUndoService();
    if (stub == nullptr)
        return;
    BeginNewTransactionRequest request;
    request.set_undo_manager_id(mRemoteId);
    request.set_action_name(name);
    try
    {
        BeginNewTransactionResponse response;
        stub->BeginNewTransaction(request, &response, mClient->GetDeadline());
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

void RemoteUndoManager::ClearUndoHistory()
{
    UndoService_Stub* stub = mClient->GetUndoService();
    if (stub == nullptr)
        return;
    ClearUndoHistoryRequest request;
    request.set_undo_manager_id(mRemoteId);
    try
    {
        ClearUndoHistoryResponse response;
        stub->ClearUndoHistory(request, &response, mClient->GetDeadline());
    }
    catch (const rpcz::rpc_error&)
    {
    }
}

void RemoteUndoManager::ClearFutureTransactions()
{
    UndoService_Stub* stub = mClient->GetUndoService();
    if (stub == nullptr)
        return;
    ClearFutureTransactionsRequest request;
    request.set_undo_manager_id(mRemoteId);
    try
    {
        ClearFutureTransactionsResponse response;
        stub->ClearFutureTransactions(request, &response, mClient->GetDeadline());
    }
    catch (const rpcz::rpc_error&)
    {
    }
}
} // namespace Quorvane
