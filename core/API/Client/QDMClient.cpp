/*
 * Builds the address of a track's current program, resolves it to an object ID, and sends blocking
 * requests that have the server read or write a file. A missing stub, a null path, an RPC error
 * and a refusal by the server all come back as false.
 */
#include "API/Client/QDMClient.h"

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Rpc.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

QDMClient::~QDMClient() = default;

std::string QDMClient::GetCurrentProgramAddress(int track)
{
    // Track 0 gives "|Current Performance|Tracks|0|Program".
    return "|Current Performance|Tracks|" + std::to_string(track) + "|Program";
}

ObjectID QDMClient::GetCurrentProgramID(int track)
{
    return GetObjectID(GetCurrentProgramAddress(track));
}

bool QDMClient::LoadCurrentProgram(int /*track*/, const char* filePath)
{
    ObjectService_Stub* stub = GetObjectService();
    // The null check on the path comes before set_file_path, which cannot build a string from a
    // null pointer.
    if (stub == nullptr || filePath == nullptr)
        return false;
    ReadFromFileRequest request;
    request.set_file_path(filePath);
    try
    {
        ReadFromFileResponse response;
        stub->ReadFromFile(request, &response, GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

bool QDMClient::SaveCurrentProgram(int /*track*/, const char* filePath)
{
    ObjectService_Stub* stub = GetObjectService();
    if (stub == nullptr || filePath == nullptr)
        return false;
    WriteToFileRequest request;
    request.set_file_path(filePath);
    try
    {
        WriteToFileResponse response;
        stub->WriteToFile(request, &response, GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}
} // namespace Quorvane
