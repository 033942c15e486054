/*
 * Declares the rpc service through which a client introduces itself to the server, leaves it, asks
 * it to quit or sets a checkpoint. The public overrides take the rpcz reply, while their private
 * Do counterparts take a plain response to fill in, so that running the work and sending the
 * answer stay in one helper.
 */
#pragma once

#include "API/Message/ClientMessages.rpcz.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// A forward declaration is enough, as only a reference is held here.
class Server;

// Identification, registration, the quit request and checkpoints: a
// checkpoint's notification is published before its reply, so a client
// that sees it has seen every notification published before.
class ClientServiceImpl : public TavuProtocolMessage::ClientService
{
  public:
    // The server is not owned and must outlive the service.
    explicit ClientServiceImpl(Server& server) : mServer(server) {}

    void IdentifyServer(const TavuProtocolMessage::ClientIdentifyServerRequest& request,
                        rpcz::reply<TavuProtocolMessage::ClientIdentifyServerResponse> reply) override;
    void Add(const TavuProtocolMessage::ClientAddRequest& request,
             rpcz::reply<TavuProtocolMessage::ClientAddResponse> reply) override;
    void Remove(const TavuProtocolMessage::ClientRemoveRequest& request,
                rpcz::reply<TavuProtocolMessage::ClientRemoveResponse> reply) override;
    void Quit(const TavuProtocolMessage::ServerQuitRequest& request,
              rpcz::reply<TavuProtocolMessage::ServerQuitResponse> reply) override;
    void Checkpoint(const TavuProtocolMessage::CheckpointRequest& request,
                    rpcz::reply<TavuProtocolMessage::CheckpointResponse> reply) override;

  private:
    void DoIdentifyServer(const TavuProtocolMessage::ClientIdentifyServerRequest& request,
                          TavuProtocolMessage::ClientIdentifyServerResponse& response);
    void DoAdd(const TavuProtocolMessage::ClientAddRequest& request,
               TavuProtocolMessage::ClientAddResponse& response);
    void DoRemove(const TavuProtocolMessage::ClientRemoveRequest& request,
                  TavuProtocolMessage::ClientRemoveResponse& response);
    void DoQuit(const TavuProtocolMessage::ServerQuitRequest& request,
                TavuProtocolMessage::ServerQuitResponse& response);
    void DoCheckpoint(const TavuProtocolMessage::CheckpointRequest& request,
                      TavuProtocolMessage::CheckpointResponse& response);

    Server& mServer;
    // The number the next checkpoint gets. It is atomic so that threads taking a number together
    // cannot get the same one.
    std::atomic<uint32_t> mCheckpointCounter{0};
};
} // namespace Quorvane
