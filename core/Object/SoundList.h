#pragma once

#include <cstdint>
#include <string>

#include <Poco/UUID.h>

#include "Database/SoundList.pb.h"
#include "Object/ObjectGroup.h"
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

    void StoreCommon(TavuProtocolMessage::SoundList& message) const;
    void RecallCommon(const TavuProtocolMessage::SoundList& message);

    bool IsSystemList() const { return mIsSystem; }
    void SetSystemList(bool system) { mIsSystem = system; }
    StringParameter& GetNameParameter() { return mName; }
    StringParameter& GetNotesParameter() { return mNotes; }

  private:
    StringParameter mName;
    StringParameter mNotes;
    bool mIsSystem = false;
    Poco::UUID mUuid;
    Poco::UUID mCopiedFromUuid;
    mutable UndoManager mUndoManager{1000, 0};
};

// A list with as many items as it is given.
class SoundList : public SoundListBase
{
  public:
    using ItemList = DynamicSizeObjectGroup<Item, 0>;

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
