#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Object/Object.h"
#include "Util/Mutex.h"
#include "Util/SystemHeapObject.h"

namespace Quorvane
{

class ModulationContext;
class ParameterBase;
class ProgramPatchBase;
class UndoableAction;

// The concrete node of the object tree and base of every model object. The
// child vector links children it does not own; every live instance is in one
// registry against which identifiers from outside are checked.
class ServerObject : public Object, public SystemHeapObject
{
  protected:
    // An unnamed object, for a virtual base that the most derived class
    // does not name (every effect shares one with its parts).
    ServerObject() : ServerObject("") {}

  public:
    explicit ServerObject(const char* name);
    ~ServerObject() override;
    // Leaves the registry before the derived destructors run.
    void WillBeDeleted() override;

    // --- Object ---------------------------------------------------------------
    bool IsInitialized() const override { return GetParent() != nullptr; }
    void SetNameInternal(const char* name) override { mName.store(name, std::memory_order_release); }
    const char* GetName() const override { return mName.load(std::memory_order_acquire); }
    std::string GetFullPath() const override;
    std::string GetHumanReadableRelativeLocation(const Object* relativeTo) const override;
    const int* GetAssociatedDatabaseTypes() const override { return nullptr; }
    Poco::UUID GetDatabaseUuid() const override { return Poco::UUID::null(); }
    std::int64_t GetDatabaseRowId() const override { return 0; }
    std::int64_t WriteToDatabase(std::int64_t /*rowId*/, const Poco::UUID* /*uuid*/) override { return 0; }
    bool CopyFromDatabase(std::int64_t /*rowId*/, ChangeType /*changeType*/) override { return false; }
    int GetNumChildObjects() const override;
    using Object::GetMutableChildObject;
    Object* GetMutableChildObject(int index) const override;
    bool HasDynamicChildren() const override { return false; }
    bool CanCreateChild() const override { return false; }
    const char* GetChildStorageTypeName() const override { return ""; }
    bool CanCreateType(const std::string& typeName) const override;
    int CreateChildObjectsAt(int index, int count, ChangeType changeType) override;
    bool DeleteChildObjects(int index, int count, ChangeType changeType) override;
    void RearrangeChildObjects(const std::vector<int>& newPositions, ChangeType changeType) override;
    const ParameterDescriptor* GetParameterDescriptor() const override;
    bool HasValue() const override;
    ParameterValue GetValue() const override { return sDummyValue; }
    void SetValue(const ParameterValue& value, ChangeType changeType, bool wait) override;
    void SetValueByRelativeSteps(int steps, bool coarse, ChangeType changeType, bool wait) override;
    void SuggestValue(const ParameterValue& value) override;
    bool IsValueEditable() const override { return true; }
    bool UndoableReadFromBuffer(const std::string& buffer) override;
    bool UndoableRecallDefaultSettings() override;
    bool HasDefaultSettings() const override;
    bool WriteAsDefaults() const override;
    bool RecallDefaultSettings() override;
    void CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    UndoManagerBase* GetUndoManager() const override;
    void SetParameterValueInternal(const ParameterValue& /*value*/) override {}
    Object* GetChildObjectUnchecked(int index) const override;
    void RemoveFromChildList(int index, int count) override;
    RecursiveMutex* GetChildListMutex() const override { return &sChildListMutex; }

    // --- added by the server object ---------------------------------------------
    virtual void TransferParameterValuesWithModulations(const Object* source);
    virtual int DoCreateChildObjects(int /*index*/, int /*count*/) { return 0; }
    virtual void DoSuggestValue(const ParameterValue& /*value*/) {}
    virtual void HandleChildValueSuggested(Object* /*child*/, ParameterValue& /*value*/) {}
    virtual ProgramPatchBase* FindParentPatch() const;
    virtual ModulationContext* GetModulationContext() const;
    virtual UndoableAction* CreateValueChangeAction(const ParameterValue& value);
    virtual UndoableAction* CreateChildCreateAction(int index, int count);
    virtual UndoableAction* CreateChildDeleteAction(int index, int count);
    virtual UndoableAction* CreateReadFromBufferAction(const std::string& buffer);
    virtual UndoableAction* CreateRecallDefaultSettingsAction();
    virtual bool IsSounding() const;

    // --- children ---------------------------------------------------------------
    bool AddChildObjects(Object** children, int count, int index);
    bool AddChildObject(Object* child, int index = -1) { return AddChildObjects(&child, 1, index); }
    // The same, where a list without room for them is replaced by `room`,
    // made with room enough by the thread that asked; `room` then holds
    // the replaced list, or stays as it was, for that thread to free.
    bool AddChildObjectsInRoom(Object** children, int count, int index, std::vector<Object*>*& room);
    bool ReplaceChildObject(int index, Object* newChild, bool transferValues);
    void RegisterParameter(ParameterBase& parameter);
    void RegisterParameter(ParameterBase& parameter, const char* name, const ParameterDescriptor* descriptor,
                           const ParameterValue& initialValue, Enablement enablement);

    // The child vector without taking the child-list mutex: for callers that
    // hold it already or read without it by design (UniqueLockIfNotSubrate).
    // A count kept beside the list, so that reading it never touches a list
    // another thread may be replacing or freeing.
    int GetNumChildObjectsUnlocked() const { return mNumChildren.load(std::memory_order_acquire); }
    Object* GetChildObjectUnlocked(int index) const { return (*mChildren)[static_cast<std::size_t>(index)]; }

    // --- identity ---------------------------------------------------------------
    // A serial number given at construction, never given again in the run,
    // so an identifier of an object that died names no object even when a
    // new one sits at the same address.
    ObjectID GetObjectID() const override { return mObjectID; }
    // The live server object an identifier from outside names, or null.
    static Object* FindObjectByID(ObjectID id);
    static ServerObject* FindServerObjectByID(ObjectID id);
    static bool IsValidObjectID(ObjectID id) { return FindObjectByID(id) != nullptr; }
    // The same as a reference. A reference does not keep a server object
    // alive: a thread that did not make the object uses a LiveUse instead.
    static boost::intrusive_ptr<Object> FindObjectReferenceByID(ObjectID id);
    static std::size_t GetNumLiveObjects();

    // A use of a live object by a thread that did not make it: found by
    // identifier under the registry's lock, and kept from destruction until
    // the use ends, since the object's deletion waits for it once the object
    // has left the registry. Empty when no live object has the identifier,
    // so an object that died meanwhile is skipped. Held for short work only:
    // a deleting thread, the sub-rate thread among them, may wait for it. A
    // thread may delete an object it uses itself if it holds at most
    // kMaxUsesPerThread uses.
    class LiveUse
    {
      public:
        static constexpr int kMaxUsesPerThread = 4;

        explicit LiveUse(ObjectID id);
        ~LiveUse();
        LiveUse(const LiveUse&) = delete;
        LiveUse& operator=(const LiveUse&) = delete;

        ServerObject* Get() const { return mObject; }
        explicit operator bool() const { return mObject != nullptr; }

      private:
        ServerObject* mObject = nullptr;
        int mSlot = -1;
    };

    static Mutex sCurrentObjectsMutex;
    static std::unordered_map<std::int64_t, ServerObject*> sCurrentObjects;
    static RecursiveMutex sChildListMutex;
    static const ParameterValue sDummyValue;

  private:
    // Out of the registry, then waits for the uses that found it before.
    void LeaveRegistry();

    void CollectModulationTargetsInternal(std::vector<boost::intrusive_ptr<Object>>& targets) const;

    // Written under the child-list mutex whenever the list changes.
    void UpdateNumChildren()
    {
        mNumChildren.store(mChildren == nullptr ? 0 : static_cast<int>(mChildren->size()),
                           std::memory_order_release);
    }

    std::atomic<const char*> mName;
    std::vector<Object*>* mChildren = nullptr;
    std::atomic<int> mNumChildren{0};
    // Live uses (LiveUse); only ever raised under the registry's lock.
    std::atomic<int> mLiveUses{0};
    // Only the deleting thread reads and writes it.
    bool mLeftRegistry = false;
    const std::int64_t mObjectID;
};

} // namespace Quorvane
