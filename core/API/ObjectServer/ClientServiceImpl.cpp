/*
 * Answers a client's requests to identify the server, to register and unregister, to quit and to
 * make a checkpoint. Each public rpc method passes the matching Do method to
 * ServiceUtil::ExecuteInCurrentThread; a Do method only fills in the response and never sees the
 * reply object. The work itself is done by mServer, and the one piece of state kept here is the
 * checkpoint counter.
 */
#include "API/ObjectServer/ClientServiceImpl.h"

#include "API/Message/ClientMessages.pb.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/ServiceUtil.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

void ClientServiceImpl::IdentifyServer(const ClientIdentifyServerRequest& request,
                                       rpcz::reply<ClientIdentifyServerResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &ClientServiceImpl::DoIdentifyServer, request, reply);
}

void ClientServiceImpl::Add(const ClientAddRequest& request, rpcz::reply<ClientAddResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &ClientServiceImpl::DoAdd, request, reply);
}

void ClientServiceImpl::Remove(const ClientRemoveRequest& request, rpcz::reply<ClientRemoveResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &ClientServiceImpl::DoRemove, request, reply);
}

void ClientServiceImpl::Quit(const ServerQuitRequest& request, rpcz::reply<ServerQuitResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &ClientServiceImpl::DoQuit, request, reply);
}

void ClientServiceImpl::Checkpoint(const CheckpointRequest& request, rpcz::reply<CheckpointResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &ClientServiceImpl::DoCheckpoint, request, reply);
}

void ClientServiceImpl::DoIdentifyServer(const ClientIdentifyServerRequest&,
                                         ClientIdentifyServerResponse& response)
{
    response.set_product_name(mServer.GetProductName());
    response.set_version_major(mServer.GetProductVersionMajor());
    response.set_version_minor(mServer.GetProductVersionMinor());
    response.set_result(RESULT_OK);
}

void ClientServiceImpl::DoAdd(const ClientAddRequest& request, ClientAddResponse& response)
{
    response.set_client_id(mServer.AddClient(request.name()));
}

void ClientServiceImpl::DoRemove(const ClientRemoveRequest& request, ClientRemoveResponse& response)
{
    // Only the low 16 bits of the identifier count: 0x10005 names client 5.
    mServer.RemoveClient(request.client_id() & 0xFFFF);
    response.set_result(RESULT_OK);
}

void ClientServiceImpl::DoQuit(const ServerQuitRequest&, ServerQuitResponse& response)
{
    mServer.RequestToQuit();
    response.set_result(RESULT_OK);
}

void ClientServiceImpl::DoCheckpoint(const CheckpointRequest&, CheckpointResponse& response)
{
    // fetch_add returns the value from before the increment, so the first checkpoint is 0 and the
    // next 1. Two requests at the same moment get different numbers; after 4294967295 the counter
    // starts again at 0.
    const uint32_t checkpoint = mCheckpointCounter.fetch_add(1, std::memory_order_acq_rel);
    ServerPublishMessage message;
    message.set_object_id(ObjectID::ServerBroadcast.GetValue());
    message.mutable_checkpoint()->set_checkpoint_id(checkpoint);
    // The same number goes into the broadcast and the response, which is how a client matches the
    // two.
    mServer.PublishMessage(message);
    response.set_checkpoint_id(checkpoint);
}
} // namespace Quorvane
