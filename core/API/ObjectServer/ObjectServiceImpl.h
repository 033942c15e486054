#pragma once

#include "API/Message/ObjectMessages.rpcz.h"
#include "API/ObjectServer/ServiceUtil.h"

namespace Quorvane
{
class FileSystemBase;
class Object;
class Server;

// The object service: clients find objects by identifier or path, read
// them (digests above all), change their values and child lists, and move
// their stored form in and out. Changes of sound state run on the sub-rate
// thread while the worker waits; the rest runs on the worker. It keeps no
// state of its own, so any number of requests may run in it at once.
class ObjectServiceImpl : public TavuProtocolMessage::ObjectService
{
  public:
    // Without a file system, the engine's.
    explicit ObjectServiceImpl(Server& server, FileSystemBase* fileSystem = nullptr)
        : mServer(server), mFileSystem(fileSystem)
    {
    }

    // --- browsing, values and digests ------------------------------------------
    void GetID(const TavuProtocolMessage::GetIDRequest& request,
               rpcz::reply<TavuProtocolMessage::GetIDResponse> reply) override;
    void GetName(const TavuProtocolMessage::GetNameRequest& request,
                 rpcz::reply<TavuProtocolMessage::GetNameResponse> reply) override;
    void IsEnabled(const TavuProtocolMessage::IsEnabledRequest& request,
                   rpcz::reply<TavuProtocolMessage::IsEnabledResponse> reply) override;
    void GetFullPath(const TavuProtocolMessage::GetFullPathRequest& request,
                     rpcz::reply<TavuProtocolMessage::GetFullPathResponse> reply) override;
    void GetDigest(const TavuProtocolMessage::GetDigestRequest& request,
                   rpcz::reply<TavuProtocolMessage::GetDigestResponse> reply) override;
    void GetMultipleDigests(const TavuProtocolMessage::GetMultipleDigestsRequest& request,
                            rpcz::reply<TavuProtocolMessage::GetMultipleDigestsResponse> reply) override;
    void GetNumChildren(const TavuProtocolMessage::GetNumChildrenRequest& request,
                        rpcz::reply<TavuProtocolMessage::GetNumChildrenResponse> reply) override;
    void GetChildObject(const TavuProtocolMessage::GetChildRequest& request,
                        rpcz::reply<TavuProtocolMessage::GetChildResponse> reply) override;
    void HasDynamicChildren(const TavuProtocolMessage::HasDynamicChildrenRequest& request,
                            rpcz::reply<TavuProtocolMessage::HasDynamicChildrenResponse> reply) override;
    void CanCreateChildObject(const TavuProtocolMessage::CanCreateChildRequest& request,
                              rpcz::reply<TavuProtocolMessage::CanCreateChildResponse> reply) override;
    void CanCreateType(const TavuProtocolMessage::CanCreateTypeRequest& request,
                       rpcz::reply<TavuProtocolMessage::CanCreateTypeResponse> reply) override;
    void
    GetParameterDescriptor(const TavuProtocolMessage::GetParameterDescriptorRequest& request,
                           rpcz::reply<TavuProtocolMessage::GetParameterDescriptorResponse> reply) override;
    void GetValue(const TavuProtocolMessage::GetValueRequest& request,
                  rpcz::reply<TavuProtocolMessage::GetValueResponse> reply) override;
    void DebugString(const TavuProtocolMessage::DebugStringRequest& request,
                     rpcz::reply<TavuProtocolMessage::DebugStringResponse> reply) override;
    void CollectModulationTargets(
        const TavuProtocolMessage::CollectModulationTargetsRequest& request,
        rpcz::reply<TavuProtocolMessage::CollectModulationTargetsResponse> reply) override;

    // --- value changes and child lists -------------------------------------------
    void SetValue(const TavuProtocolMessage::SetValueRequest& request,
                  rpcz::reply<TavuProtocolMessage::SetValueResponse> reply) override;
    void
    SetValueByRelativeSteps(const TavuProtocolMessage::SetValueByRelativeStepsRequest& request,
                            rpcz::reply<TavuProtocolMessage::SetValueByRelativeStepsResponse> reply) override;
    void SuggestValue(const TavuProtocolMessage::SuggestValueRequest& request,
                      rpcz::reply<TavuProtocolMessage::SuggestValueResponse> reply) override;
    void SetObjectInfo(const TavuProtocolMessage::SetObjectInfoRequest& request,
                       rpcz::reply<TavuProtocolMessage::SetObjectInfoResponse> reply) override;
    void CreateChildObject(const TavuProtocolMessage::CreateChildRequest& request,
                           rpcz::reply<TavuProtocolMessage::CreateChildResponse> reply) override;
    void DeleteChildObject(const TavuProtocolMessage::DeleteChildRequest& request,
                           rpcz::reply<TavuProtocolMessage::DeleteChildResponse> reply) override;
    void RearrangeChildObject(const TavuProtocolMessage::RearrangeChildRequest& request,
                              rpcz::reply<TavuProtocolMessage::RearrangeChildResponse> reply) override;

    // --- storage, defaults, database and pools -----------------------------------
    void WriteToFile(const TavuProtocolMessage::WriteToFileRequest& request,
                     rpcz::reply<TavuProtocolMessage::WriteToFileResponse> reply) override;
    void ReadFromFile(const TavuProtocolMessage::ReadFromFileRequest& request,
                      rpcz::reply<TavuProtocolMessage::ReadFromFileResponse> reply) override;
    void WriteToBuffer(const TavuProtocolMessage::WriteToBufferRequest& request,
                       rpcz::reply<TavuProtocolMessage::WriteToBufferResponse> reply) override;
    void ReadFromBuffer(const TavuProtocolMessage::ReadFromBufferRequest& request,
                        rpcz::reply<TavuProtocolMessage::ReadFromBufferResponse> reply) override;
    void WriteToDatabase(const TavuProtocolMessage::WriteToDatabaseRequest& request,
                         rpcz::reply<TavuProtocolMessage::WriteToDatabaseResponse> reply) override;
    void CopyFromDatabase(const TavuProtocolMessage::CopyFromDatabaseRequest& request,
                          rpcz::reply<TavuProtocolMessage::CopyFromDatabaseResponse> reply) override;
    void HasDefaultSettings(const TavuProtocolMessage::HasDefaultSettingsRequest& request,
                            rpcz::reply<TavuProtocolMessage::HasDefaultSettingsResponse> reply) override;
    void WriteAsDefaults(const TavuProtocolMessage::WriteAsDefaultsRequest& request,
                         rpcz::reply<TavuProtocolMessage::WriteAsDefaultsResponse> reply) override;
    void
    RecallDefaultSettings(const TavuProtocolMessage::RecallDefaultSettingsRequest& request,
                          rpcz::reply<TavuProtocolMessage::RecallDefaultSettingsResponse> reply) override;
    void GetProgramFromPool(const TavuProtocolMessage::GetProgramFromPoolRequest& request,
                            rpcz::reply<TavuProtocolMessage::GetProgramFromPoolResponse> reply) override;
    void
    GetPerformanceFromPool(const TavuProtocolMessage::GetPerformanceFromPoolRequest& request,
                           rpcz::reply<TavuProtocolMessage::GetPerformanceFromPoolResponse> reply) override;

    // Everything a client-side proxy needs of the object. The caller keeps
    // the object alive with a reference; its children are read as it goes.
    static void PrepareDigest(const Object& object, TavuProtocolMessage::GetDigestResponse& digest);
    // The same for an object the registry holds: its children as they were
    // read before, and nothing looked up while the registry is held.
    static void PrepareDigest(const ServiceUtil::DescribedObject& object,
                              TavuProtocolMessage::GetDigestResponse& digest);

    // Run where the request says, each filling only the response.
    void DoSetValue(const TavuProtocolMessage::SetValueRequest& request,
                    TavuProtocolMessage::SetValueResponse& response);
    // In the slice, with what the worker made for it.
    class PreparedValueChange;
    void DoSetValue(const TavuProtocolMessage::SetValueRequest& request, const PreparedValueChange& prepared,
                    TavuProtocolMessage::SetValueResponse& response);
    void DoSetValueByRelativeSteps(const TavuProtocolMessage::SetValueByRelativeStepsRequest& request,
                                   TavuProtocolMessage::SetValueByRelativeStepsResponse& response);
    void DoCreateChildObject(const TavuProtocolMessage::CreateChildRequest& request,
                             TavuProtocolMessage::CreateChildResponse& response);
    // On the worker: builds the children there and has the slice add them.
    void DoCreatePreparedChildObjects(const TavuProtocolMessage::CreateChildRequest& request,
                                      TavuProtocolMessage::CreateChildResponse& response);
    void DoDeleteChildObject(const TavuProtocolMessage::DeleteChildRequest& request,
                             TavuProtocolMessage::DeleteChildResponse& response);
    // On the worker: the slice takes the children out, the worker frees them.
    void DoDeleteChildObjectsOffTheSlice(const TavuProtocolMessage::DeleteChildRequest& request,
                                         TavuProtocolMessage::DeleteChildResponse& response);
    void DoRearrangeChildObject(const TavuProtocolMessage::RearrangeChildRequest& request,
                                TavuProtocolMessage::RearrangeChildResponse& response);
    void DoReadFromFile(const TavuProtocolMessage::ReadFromFileRequest& request,
                        TavuProtocolMessage::ReadFromFileResponse& response);
    void DoReadFromBuffer(const TavuProtocolMessage::ReadFromBufferRequest& request,
                          TavuProtocolMessage::ReadFromBufferResponse& response);
    void DoCopyFromDatabase(const TavuProtocolMessage::CopyFromDatabaseRequest& request,
                            TavuProtocolMessage::CopyFromDatabaseResponse& response);
    void DoRecallDefaultSettings(const TavuProtocolMessage::RecallDefaultSettingsRequest& request,
                                 TavuProtocolMessage::RecallDefaultSettingsResponse& response);

  private:
    // A client's file path as a real path below the external root; false
    // when it leads anywhere else.
    bool ResolveFilePath(const std::string& text, bool forWriting, std::string& resolved) const;

    Server& mServer;
    FileSystemBase* mFileSystem;
};
} // namespace Quorvane
