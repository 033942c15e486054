#pragma once

#include "API/Client/Client.h"
#include "Object/UndoManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace TavuProtocolMessage
{
class UndoStatus;
}

namespace Quorvane
{
// The client's mirror of one undo manager of the server: status questions
// are answered from the last published status, every operation goes to
// the undo service. Shared by everything in the process that names the
// same manager through the same client: each client has its own, which
// calls no client but its own.
class RemoteUndoManager : public UndoManagerBase, public ServerMessageListener
{
  public:
    // The client's manager for the id, shared while anything holds it.
    static std::shared_ptr<RemoteUndoManager> GetRemoteUndoManager(Client* client, std::int64_t id);

    RemoteUndoManager(Client* client, std::int64_t id);
    ~RemoteUndoManager() override;

    void ClearUndoHistory() override;
    void BeginNewTransaction(const std::string& name) override;
    bool CanUndo() const override;
    std::string GetUndoDescription() const override;
    bool Undo() override { return Undo(false); }
    bool UndoCurrentTransactionOnly() override { return Undo(true); }
    bool CanRedo() const override;
    std::string GetRedoDescription() const override;
    bool Redo() override;
    void ClearFutureTransactions() override;
    bool IsDirty() const override;
    std::int64_t GetUndoManagerID() const override { return mRemoteId; }

    bool Undo(bool currentTransactionOnly);
    void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) override;
    // Copies the status without telling the listeners.
    void UpdateStatus(const TavuProtocolMessage::UndoStatus& status);

    static std::size_t GetNumberOfCachedManagers();

  private:
    Client* mClient;
    const std::int64_t mRemoteId;
    // Written on the client thread, read by the callers'.
    mutable std::mutex mStatusMutex;
    bool mCanUndo = false;
    std::string mUndoDescription;
    bool mCanRedo = false;
    std::string mRedoDescription;
    bool mDirty = false;

    static std::mutex sUndoManagerMapMutex;
    using Key = std::pair<const Client*, std::int64_t>;
    static std::map<Key, std::weak_ptr<RemoteUndoManager>> sUndoManagerMap;
};
} // namespace Quorvane
