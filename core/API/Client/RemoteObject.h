/*
 * Lets client code work through the ordinary Object interface with an object that lives on the
 * server. A proxy can start from an ID, a path or a digest and keeps local copies of names,
 * database IDs, value and descriptor for its getters. Server messages and descriptor changes
 * arrive through the two listener callbacks. Children are kept as slots that know an ID before
 * they own a proxy, so a tree can be walked without building it all first. Per-object state has
 * its own mutex, while the value, reference-count and text-cache locks are static and shared by
 * all proxies.
 */
#pragma once

#include "API/Client/Client.h"
#include "Object/Object.h"
#include "Parameter/ParameterDescriptor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace TavuProtocolMessage
{
class GetDigestResponse;
class ObjectPath;
} // namespace TavuProtocolMessage

namespace Quorvane
{
// An incomplete type is enough here because a shared_ptr picks its deleter when it is created, not
// where the member is declared.
class RemoteParameterDescriptor;
class RemoteUndoManager;

// One server object on the client side. Its state comes from the object's
// digest and changes only when the server's notification comes back; every
// change it is asked for goes to the server. Reference counted by its
// holders; the last release unregisters it at once and deletes it on the
// "Client" thread after the current message.
class RemoteObject : public Object, public ServerMessageListener, public ParameterDescriptor::Listener
{
  public:
    struct ChildObject
    {
        // Null until the slot is first accessed. Once set it holds a reference, so the child lives
        // at least as long as the slot keeps it.
        boost::intrusive_ptr<Object> proxy;
        ObjectID id;
    };

    explicit RemoteObject(Client* client);
    RemoteObject(Client* client, const TavuProtocolMessage::GetDigestResponse& digest);
    RemoteObject(Client* client, const std::string& path);
    RemoteObject(Client* client, ObjectID id);
    // Destroying the slots drops their references to child proxies, so deleting a parent can
    // trigger the last release of its children.
    ~RemoteObject() override;

    // --- storage -----------------------------------------------------------
    const char* GetStorageTypeName() const override;
    int GetStorageVersion() const override;
    const TavuProtocolMessage::ObjectInfo* GetObjectInfo() const override;
    void SetObjectInfo(const TavuProtocolMessage::ObjectInfo& info) override;
    bool IsStorable() const override;
    bool ReadFromBuffer(const std::string& buffer) override;
    bool WriteToBuffer(std::string* buffer) const override;
    void WriteToCodedStream(CodedStreamOutput& output) const override;
    bool ReadFromCodedStream(CodedStreamInput& input) override;
    std::string DebugString() const override;
    bool HasDefaultSettings() const override;
    bool WriteAsDefaults() const override;
    bool RecallDefaultSettings() override;

    // --- object ------------------------------------------------------------
    bool IsInitialized() const override;
    ObjectID GetObjectID() const override;
    void SetNameInternal(const char* name) override;
    const char* GetName() const override;
    std::string GetFullPath() const override;
    std::string GetHumanReadableRelativeLocation(const Object* relativeTo) const override;
    const int* GetAssociatedDatabaseTypes() const override;
    Poco::UUID GetDatabaseUuid() const override;
    std::int64_t GetDatabaseRowId() const override;
    Poco::UUID GetCopiedFromDatabaseUuid() const override;
    std::int64_t GetCopiedFromDatabaseRowId() const override;
    std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) override;
    bool CopyFromDatabase(std::int64_t rowId, ChangeType changeType) override;
    boost::intrusive_ptr<Object> ResolveAlias() override;
    int GetNumChildObjects() const override;
    Object* GetMutableChildObject(int index) const override;
    bool HasDynamicChildren() const override;
    bool CanCreateChild() const override;
    const char* GetChildStorageTypeName() const override;
    bool CanCreateType(const std::string& typeName) const override;
    int CreateChildObjectsAt(int index, int count, ChangeType changeType) override;
    bool DeleteChildObjects(int index, int count, ChangeType changeType) override;
    void RearrangeChildObjects(const std::vector<int>& newPositions, ChangeType changeType) override;
    void AddObjectReference() override;
    void ReleaseObjectReference() override;
    int GetObjectReferenceCount() const override;
    const ParameterDescriptor* GetParameterDescriptor() const override;
    bool HasValue() const override;
    ParameterValue GetValue() const override;
    void SetValue(const ParameterValue& value, ChangeType changeType, bool wait) override;
    void SetValueByRelativeSteps(int steps, bool coarse, ChangeType changeType, bool wait) override;
    void SuggestValue(const ParameterValue& value) override;
    bool IsValueEditable() const override;
    bool UndoableReadFromBuffer(const std::string& buffer) override;
    bool UndoableRecallDefaultSettings() override;
    void CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    UndoManagerBase* GetUndoManager() const override;
    void SetParameterValueInternal(const ParameterValue& value) override;
    Object* GetChildObjectUnchecked(int index) const override;
    void RemoveFromChildList(int index, int count) override;
    RecursiveMutex* GetChildListMutex() const override;

    void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) override;
    void ParameterDescriptorChanged(const ParameterDescriptor* descriptor) override;

    void Initialize(const TavuProtocolMessage::ObjectPath& path);
    void InitializeFromDigest(const TavuProtocolMessage::GetDigestResponse& digest);
    void Invalidate();
    // Takes an ID rather than an object, so a slot can exist before its proxy does.
    void AddChildUnique(int index, ObjectID id);
    void AddChildUnique(int start, const std::vector<ObjectID>& ids);
    int GetIndexOfParentID(ObjectID id) const;
    void InvalidateChildrenAndRefresh();
    void RemoveFromClient();
    // A new reference unless the last one is already gone; the registry
    // takes its references so while it holds its lock.
    bool TryAddObjectReference();
    // False can be out of date as soon as it is returned, so it does not replace
    // TryAddObjectReference for getting hold of the object.
    bool IsReleasing() const { return mReleasing.load(std::memory_order_acquire); }
    void PrintDebugInfo() const {}

    // Read under the object mutex.
    std::vector<ObjectID> GetAncestorIDs() const;
    void SetFullPath(const std::string& path);
    ObjectID GetChildID(int index) const;
    // The returned shared_ptr keeps the descriptor alive even if mDescriptor is replaced
    // meanwhile; the raw pointer from GetParameterDescriptor gives no such hold.
    std::shared_ptr<RemoteParameterDescriptor> GetRemoteDescriptor() const;

    static RecursiveMutex& GetRemoteObjectChildListMutex();

  private:
    bool IsValidLocked() const;
    // The slot's proxy, made on first access; the child-list lock is held.
    void InitializeChild(ChildObject& slot);
    void FillPath(TavuProtocolMessage::ObjectPath* path) const;
    void RemoveSlotFromParent();

    // A raw pointer that keeps nothing alive: the client must outlive its use here.
    Client* mClient;
    ObjectID mObjectId = ObjectID::Null;
    std::string mName;
    std::string mFullPath;
    bool mStorable = false;
    std::string mStorageTypeName;
    int mStorageVersion = 0;
    std::unique_ptr<TavuProtocolMessage::ObjectInfo> mObjectInfo;
    std::int64_t mDatabaseRowId = 0;
    std::int64_t mCopiedFromRowId = 0;
    Poco::UUID mCopiedFromUuid;
    std::string mChildStorageTypeName;
    // An empty optional means no text is cached, which differs from a cached empty string.
    std::optional<std::string> mValueTextCache;
    std::shared_ptr<RemoteParameterDescriptor> mDescriptor;
    std::shared_ptr<RemoteUndoManager> mUndoManager;
    ParameterValue mValue;
    std::optional<ParameterValue> mRequestedValue;
    bool mValueEditable = false;
    std::vector<int> mAssociatedDatabaseTypes;
    // Mutable so const getters can lock it, recursive so a method holding it can call another that
    // locks it.
    mutable std::recursive_mutex mObjectMutex;
    std::vector<ChildObject> mChildren;
    std::vector<ObjectID> mAncestorIds;
    // Starts at 0, so the initial count includes no holder.
    std::atomic<int> mReferenceCount{0};
    std::atomic<bool> mReleasing{false};

    static std::recursive_mutex sValueMutex;
    // Not recursive: a thread holding it must not reach code that locks it again, such as a nested
    // release that needs it.
    static std::mutex sReferenceCountMutex;
    // Readers can share it, but a shared lock cannot be upgraded; a writer must let go, lock
    // exclusively and check the cache again.
    static std::shared_mutex sValueTextCacheMutex;
};
} // namespace Quorvane
