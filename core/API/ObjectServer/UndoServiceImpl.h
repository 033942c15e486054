#pragma once

#include "API/Message/UndoMessages.rpcz.h"
#include "Object/ChangeBroadcaster.h"

#include <cstdint>
#include <string>

namespace Quorvane
{
class UndoManagerBase;

// The undo histories over the API: status, transactions, undo and redo,
// clearing. Every rpc that changes a history runs on the sub-rate thread;
// the status is read there too, so that it is never half of a change. It
// keeps no state of its own.
class UndoServiceImpl : public TavuProtocolMessage::UndoService
{
  public:
    void ClearUndoHistory(const TavuProtocolMessage::ClearUndoHistoryRequest& request,
                          rpcz::reply<TavuProtocolMessage::ClearUndoHistoryResponse> reply) override;
    void GetStatus(const TavuProtocolMessage::GetStatusRequest& request,
                   rpcz::reply<TavuProtocolMessage::GetStatusResponse> reply) override;
    void BeginNewTransaction(const TavuProtocolMessage::BeginNewTransactionRequest& request,
                             rpcz::reply<TavuProtocolMessage::BeginNewTransactionResponse> reply) override;
    void Undo(const TavuProtocolMessage::UndoRequest& request,
              rpcz::reply<TavuProtocolMessage::UndoResponse> reply) override;
    void Redo(const TavuProtocolMessage::RedoRequest& request,
              rpcz::reply<TavuProtocolMessage::RedoResponse> reply) override;
    void
    ClearFutureTransactions(const TavuProtocolMessage::ClearFutureTransactionsRequest& request,
                            rpcz::reply<TavuProtocolMessage::ClearFutureTransactionsResponse> reply) override;

    void DoClearUndoHistory(const TavuProtocolMessage::ClearUndoHistoryRequest& request,
                            TavuProtocolMessage::ClearUndoHistoryResponse& response);
    void DoGetStatus(const TavuProtocolMessage::GetStatusRequest& request,
                     TavuProtocolMessage::GetStatusResponse& response);
    // `name`, made by the worker, is swapped in: it comes back with the name
    // it replaced, for the worker to free.
    void DoBeginNewTransaction(const TavuProtocolMessage::BeginNewTransactionRequest& request,
                               TavuProtocolMessage::BeginNewTransactionResponse& response, std::string& name);
    void DoUndo(const TavuProtocolMessage::UndoRequest& request, TavuProtocolMessage::UndoResponse& response);
    void DoRedo(const TavuProtocolMessage::RedoRequest& request, TavuProtocolMessage::RedoResponse& response);
    void DoClearFutureTransactions(const TavuProtocolMessage::ClearFutureTransactionsRequest& request,
                                   TavuProtocolMessage::ClearFutureTransactionsResponse& response);

    // 0 names the default manager; any other identifier a live manager's.
    static UndoManagerBase* FindUndoManager(int64_t id);
};

// Publishes each undo manager's new status to every client, under the
// manager's identifier: on the thread that changed it, or, for a change in
// the slice, through the server's notification ring.
class UndoNotificationPublisher : public ChangeListener
{
  public:
    // Every manager made from now on reports to it, and so does the
    // default manager.
    static void Install();
    void ChangeListenerCallback(ChangeBroadcaster* source) override;
};
} // namespace Quorvane
