/*
 * Provides a sound list whose slot count is fixed at compile time and a group that holds a varying
 * number of whole lists. The fixed list enters its slots as a child object and leaves the rest of
 * the message to StoreCommon and RecallCommon. Store writes N items, while Recall accepts a
 * shorter or longer message.
 */
#pragma once

#include <algorithm>

#include "Object/ObjectGroup.h"
#include "Object/SoundList.h"

namespace Quorvane
{

// A sound list with exactly N slots; empty slots hold 0 and are stored too.
template <int N> class FixedSizeSoundList : public SoundListBase
{
  public:
    explicit FixedSizeSoundList(const char* name) : SoundListBase(name) { AddChildObject(&mItems); }
    // mItems is a member and is destroyed before the base class, so it has to leave the child list
    // here.
    ~FixedSizeSoundList() override { RemoveChildObject(GetIndexOfChildObject(&mItems), 1, false); }

    int GetNumItems() const override { return mItems.GetNumChildObjects(); }
    Item* GetItem(int index) override { return index >= 0 && index < N ? &mItems.GetChild(index) : nullptr; }
    // The lowest matching slot wins when a sound occurs twice; row id 0 finds the first empty
    // slot.
    int GetIndexOfRowId(long long rowId) const override
    {
        for (int i = 0; i < N; ++i)
        {
            if (mItems.GetChild(i).GetRowId() == rowId)
                return i;
        }
        return -1;
    }

    void Store(TavuProtocolMessage::SoundList& message) const override
    {
        StoreCommon(message);
        for (int i = 0; i < N; ++i)
            mItems.GetChild(i).Store(*message.add_item());
    }

    void Recall(const TavuProtocolMessage::SoundList& message) override
    {
        RecallCommon(message);
        // With N = 4 and two stored items, slots 0 and 1 are recalled and 2 and 3 are set to 0;
        // items beyond N are ignored.
        const int stored = std::min(N, message.item_size());
        for (int i = 0; i < stored; ++i)
            mItems.GetChild(i).Recall(message.item(i));
        for (int i = stored; i < N; ++i)
            mItems.GetChild(i).SetValue(ParameterValue(0LL), ChangeTypeInternal, false);
    }

  private:
    FixedSizeObjectGroup<Item, N> mItems{"Items"};
};

// The dynamic sound lists of one owner, named by position.
class SoundLists : public StorableServerObject<TavuProtocolMessage::SoundLists,
                                               DynamicSizeObjectGroup<SoundList, 0>, false>
{
  public:
    explicit SoundLists(const char* name) : StorableServerObject(name) {}
    ~SoundLists() override { DeleteAllChildObjects(); }

    void Store(TavuProtocolMessage::SoundLists& message) const override;
    void Recall(const TavuProtocolMessage::SoundLists& message) override;
};

} // namespace Quorvane
