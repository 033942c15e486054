#pragma once

#include "API/Client/Client.h"
#include "Object/Object.h"
#include "Parameter/ParameterDescriptor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace TavuProtocolMessage
{
class GetParameterDescriptorDigestResponse;
}

namespace Quorvane
{
class ParameterDescriptorRemapping;

// A server descriptor as the client sees it: range, type, texts and lists
// answered from the descriptor service's digest, the rest asked of the
// service. With a remapping registered for its name it presents the
// remapped descriptor and converts values on the way. Shared per client and
// remote id in a process-wide cache (it listens and calls through its own
// client, which a proxy of another client may outlive); refreshed when the
// server announces a change.
class RemoteParameterDescriptor : public ParameterDescriptor,
                                  public ServerMessageListener,
                                  public Object::Listener
{
  public:
    // The client's cached descriptor of the id, or a new one.
    static std::shared_ptr<RemoteParameterDescriptor> GetRemoteParameterDescriptor(Client* client,
                                                                                   std::int64_t id);
    // Fetches every id not yet cached with one request; appends the new ones.
    static void
    GetUncachedRemoteParameterDescriptors(Client* client, const std::vector<std::int64_t>& ids,
                                          std::vector<std::shared_ptr<RemoteParameterDescriptor>>& out);
    static std::size_t GetNumberOfCachedDescriptors();

    RemoteParameterDescriptor(Client* client, std::int64_t id);
    RemoteParameterDescriptor(Client* client, std::int64_t id,
                              const TavuProtocolMessage::GetParameterDescriptorDigestResponse& digest);
    ~RemoteParameterDescriptor() override;

    ParameterValue GetMinValueAsParameterValue() const override;
    ParameterValue GetMaxValueAsParameterValue() const override;
    int GetMinValue() const override;
    int GetMaxValue() const override;
    bool AllowUndo() const override;
    bool IsValidValue(const ParameterValue& value) const override;
    ParameterType GetParameterType() const override;
    bool CanModulate() const override;
    Object* GetModulationSourceObject(int sourceId) const override;
    const ParameterControlTaper* GetControlTaper() const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override;
    std::string GetUnitText() const override;
    int GetValueGroupForParameterValue(const ParameterValue& value) const override;
    int GetNumValueGroups() const override;
    std::string GetValueGroupName(int index) const override;
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;
    const int* GetAssociatedDatabaseTypes() const override;
    Object* GetAssociatedRootObject() const override;
    bool IsAssociatedLeafObject(Object* object) const override;

    bool Refresh();
    void InitializeFromDigest(const TavuProtocolMessage::GetParameterDescriptorDigestResponse& digest);
    ParameterValue RemapFromServerValue(const ParameterValue& value) const;
    ParameterValue RemapToServerValue(const ParameterValue& value) const;

    void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) override;
    void ObjectDeleted(Object* object) override;

    std::int64_t GetRemoteID() const { return mRemoteId; }
    // The server's own type, whatever a remapping presents.
    ParameterType GetServerParameterType() const;
    // A string list held here answers texts without the server.
    bool HasOwnStringList() const;
    std::shared_ptr<const ParameterDescriptorRemapping> GetRemapping() const;

  private:
    // The descriptor as the server states it, with its remapping, replaced
    // whole by each digest so that readers on other threads never see a
    // half-applied one.
    struct State;
    std::shared_ptr<const State> GetState() const;
    std::shared_ptr<const ParameterDescriptor> GetPresented() const;

    Client* mClient;
    const std::int64_t mRemoteId;

    mutable std::mutex mStateMutex;
    std::shared_ptr<const State> mState;
    // Replaced states stay alive while the descriptor does: callers hold the
    // name and the database-type array as plain pointers.
    std::vector<std::shared_ptr<const State>> mRetiredStates;

    std::atomic<bool> mHasValueGroups{false};
    std::atomic<bool> mHasValidValues{false};
    std::vector<std::int32_t> mValueGroups;
    std::vector<ParameterValue> mValidValues;

    mutable std::mutex mObjectMutex;
    mutable boost::intrusive_ptr<Object> mAssociatedRootObject;
    mutable std::map<int, boost::intrusive_ptr<Object>> mModulationSourceObjects;

    static std::mutex sParameterDescriptorMapMutex;
    static std::map<std::pair<const Client*, std::int64_t>, std::weak_ptr<RemoteParameterDescriptor>>
        sParameterDescriptorMap;
    static std::mutex sValidValueListMutex;
    static std::mutex sValueGroupListMutex;
};
} // namespace Quorvane
