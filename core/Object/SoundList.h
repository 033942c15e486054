#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <Poco/UUID.h>

#include "Database/SoundList.pb.h"
#include "Object/ObjectGroup.h"
#include "Object/SoundLibraryBase.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{

// An ordered list of references to sounds: row ids in memory, UUIDs in
// files. Every list has its own undo history, and no two live lists share a
// UUID.
class SoundListBase : public StorableServerObject<TavuProtocolMessage::SoundList, ServerObject, false>
{
  public:
    // One entry: the row id of a sound, 0 for none.
    class Item : public StorableServerObject<TavuProtocolMessage::SoundList_Item, DatabaseIdParameter, false>
    {
      public:
        explicit Item(const char* name = "");
        void Store(TavuProtocolMessage::SoundList_Item& message) const override;
        void Recall(const TavuProtocolMessage::SoundList_Item& message) override;
        long long GetRowId() const { return GetNativeValue(); }

        static const ParameterDescriptor* GetItemDescriptor();
    };

    explicit SoundListBase(const char* name);
    ~SoundListBase() override;

    UndoManagerBase* GetUndoManager() const override { return &mUndoManager; }
    int GetStorageVersion() const override { return 0; }
    std::int64_t GetDatabaseRowId() const override { return -1; }
    std::int64_t GetCopiedFromDatabaseRowId() const override { return -1; }
    Poco::UUID GetDatabaseUuid() const override;
    Poco::UUID GetCopiedFromDatabaseUuid() const override;

    virtual int GetNumItems() const = 0;
    virtual Item* GetItem(int index) = 0;
    virtual int GetIndexOfRowId(long long rowId) const = 0;

    // The live list with this identifier, marked for publishing, or none.
    static boost::intrusive_ptr<SoundListBase> QueryInstance(const ObjectID& id);

    // Names the list, locks its name and enters it with the engine's library.
    void RegisterAsSystemSoundList(const std::string& name);
    // A copy in memory, put back by Restore (once; an empty copy does nothing).
    void Backup();
    void Restore();
    // Backup or Restore on every live list (the database rebuild keeps the
    // lists' sounds across the new row ids this way).
    static void BackupAllInstances();
    static void RestoreAllInstances();

    void StoreCommon(TavuProtocolMessage::SoundList& message) const;
    void RecallCommon(const TavuProtocolMessage::SoundList& message);

    bool IsSystemList() const { return mIsSystem; }
    void SetSystemList(bool system) { mIsSystem = system; }
    StringParameter& GetNameParameter() { return mName; }
    const StringParameter& GetNameParameter() const { return mName; }
    StringParameter& GetNotesParameter() { return mNotes; }

  private:
    StringParameter mName;
    StringParameter mNotes;
    bool mIsSystem = false;
    Poco::UUID mUuid;
    Poco::UUID mCopiedFromUuid;
    mutable UndoManager mUndoManager{1000, 0};
    std::string mBackup;
};

// A list with as many items as it is given.
class SoundList : public SoundListBase
{
  public:
    class ItemList;

    // Picks one entry of a list by index; the texts are the entries' names.
    class SelectorParameterDescriptor : public IntParameterDescriptor
    {
      public:
        explicit SelectorParameterDescriptor(const ItemList& items);
        ParameterType GetParameterType() const override { return TypeStringList; }
        int GetMinValue() const override { return 0; }
        int GetMaxValue() const override;
        std::string ConvertValueToText(const ParameterValue& value) const override;

      private:
        const ItemList& mItems;
        std::string mNameText;
    };

    // Follows the library, so that deleted sounds leave empty entries.
    class ItemList : public DynamicSizeObjectGroup<Item, 0>, public SoundLibraryBase::Listener
    {
      public:
        explicit ItemList(const char* name);
        ~ItemList() override;

        const SelectorParameterDescriptor& GetSelectorDescriptor() const { return mSelector; }
        void
        RecallItems(const google::protobuf::RepeatedPtrField<TavuProtocolMessage::SoundList_Item>& items);

        void HandleChildAdded(int index, int count) override;
        void HandleChildRemoved(int index, int count) override;
        void SoundLibrarySoundRemoved(SoundLibraryBase* library,
                                      const SoundLibraryBase::RowSet& rows) override;
        void SoundLibrarySoundChanged(SoundLibraryBase* library,
                                      const SoundLibraryBase::RowSet& rows) override;

      private:
        // False, without the lock, once the list is being deleted.
        bool LockChildListUnlessLeaving();

        SelectorParameterDescriptor mSelector{*this};
        // Set by the library's notices on their own threads.
        std::atomic<bool> mRecalling{false};
        std::atomic<bool> mLeaving{false};
        SoundLibraryBase::Membership mLibrary;
    };

    explicit SoundList(const char* name);
    ~SoundList() override;

    void Store(TavuProtocolMessage::SoundList& message) const override;
    void Recall(const TavuProtocolMessage::SoundList& message) override;
    int GetNumItems() const override;
    Item* GetItem(int index) override;
    int GetIndexOfRowId(long long rowId) const override;
    ItemList& GetItems() { return mItems; }

  private:
    ItemList mItems{"Items"};
};

} // namespace Quorvane
