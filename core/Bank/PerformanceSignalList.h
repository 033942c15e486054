#pragma once

#include "Object/ObjectGroup.h"
#include "Object/UndoActions.h"
#include "Parameter/ParameterBase.h"
#include "Storage/SubRateBlocker.h"
#include "Util/Mutex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Quorvane
{
// Told about every change of a performance's track or bus list.
class PerformanceSignalListListener
{
  public:
    virtual ~PerformanceSignalListListener() = default;
    virtual void SignalsAdded(int /*index*/, int /*count*/) {}
    virtual void SignalsAboutToBeRemoved(int /*index*/, int /*count*/) {}
    virtual void SignalsRemoved(int /*index*/, int /*count*/) {}
    virtual void SignalsRearranged(const std::vector<int32_t>& /*newOrder*/) {}
};

// A list of mixer signals (tracks, buses) that others refer to. Growing or
// shrinking it under a sounding performance holds the sub-rate thread off,
// so the sub-rate processing never sees a half-built list.
template <class T, int N> class PerformanceSignalList : public DynamicSizeObjectGroup<T, N>
{
    using Group = DynamicSizeObjectGroup<T, N>;

  public:
    // A user's deletion of tracks or buses: the selectors that pointed at
    // them are set back with the children on undo.
    class ChildSignalDeleteAction : public ChildDeleteAction
    {
      public:
        ChildSignalDeleteAction(PerformanceSignalList* list, int index, int count)
            : ChildDeleteAction(list, index, count), mIndex(index), mCount(count)
        {
        }

        bool Perform() override
        {
            // Recorded the first time only; a redo after an undo records afresh.
            if (mReferring.GetRecords().empty())
                if (auto* list = dynamic_cast<PerformanceSignalList*>(GetParentObject()))
                    for (int i = mIndex; i < mIndex + mCount; ++i)
                        if (T* child = list->GetChild(i))
                            RecordReferringParameters(*child);
            return ChildDeleteAction::Perform();
        }

        bool Undo() override
        {
            if (!ChildDeleteAction::Undo())
                return false;
            mReferring.RestoreParameters();
            mReferring = ReferringParameterValueList();
            return true;
        }

        const ReferringParameterValueList& GetReferringParameters() const { return mReferring; }

      private:
        void RecordReferringParameters(T& child)
        {
            if constexpr (requires { child.GetReferringParameters().GetSelectors(); })
                for (const auto* selector : child.GetReferringParameters().GetSelectors())
                    mReferring.AddParameter(selector);
        }

        int mIndex;
        int mCount;
        ReferringParameterValueList mReferring;
    };

    PerformanceSignalList(ServerObject* performance, const char* name)
        : Group(name), mPerformance(performance)
    {
    }

    ServerObject* GetOwningPerformance() const { return mPerformance; }
    void SetOwningPerformance(ServerObject* performance) { mPerformance = performance; }

    int DoCreateChildObjects(int index, int count) override
    {
        ScopedSubRateBlock block(IsListSounding());
        return Group::DoCreateChildObjects(index, count);
    }

    bool DeleteChildObjects(int index, int count, Object::ChangeType changeType) override
    {
        ScopedSubRateBlock block(IsListSounding());
        return Group::DeleteChildObjects(index, count, changeType);
    }

    UndoableAction* CreateChildDeleteAction(int index, int count) override
    {
        return new ChildSignalDeleteAction(this, index, count);
    }

    void HandleChildAdded(int index, int count) override
    {
        Group::HandleChildAdded(index, count);
        Notify([&](PerformanceSignalListListener* l) { l->SignalsAdded(index, count); });
    }
    void HandleChildAboutToBeRemoved(int index, int count) override
    {
        Notify([&](PerformanceSignalListListener* l) { l->SignalsAboutToBeRemoved(index, count); });
    }
    void HandleChildRemoved(int index, int count) override
    {
        Group::HandleChildRemoved(index, count);
        Notify([&](PerformanceSignalListListener* l) { l->SignalsRemoved(index, count); });
    }
    void HandleChildRearranged(const std::vector<int>& newPositions) override
    {
        Group::HandleChildRearranged(newPositions);
        const std::vector<int32_t> order(newPositions.begin(), newPositions.end());
        Notify([&](PerformanceSignalListListener* l) { l->SignalsRearranged(order); });
    }

    // Each listener at most once.
    void AddListener(PerformanceSignalListListener* listener)
    {
        MutexLock<RecursiveMutex> lock(mListenerMutex);
        if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
            mListeners.push_back(listener);
    }
    // Made off the slice: the performance and the mixer selectors join the
    // list in the slice the performance first sounds in.
    void ReserveSignalListenerRoom(std::size_t count)
    {
        MutexLock<RecursiveMutex> lock(mListenerMutex);
        mListeners.reserve(mListeners.size() + count);
    }
    void RemoveListener(PerformanceSignalListListener* listener)
    {
        MutexLock<RecursiveMutex> lock(mListenerMutex);
        mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
    }

  private:
    bool IsListSounding() const { return mPerformance != nullptr && mPerformance->IsSounding(); }

    template <class F> void Notify(F&& call)
    {
        MutexLock<RecursiveMutex> lock(mListenerMutex);
        // A copy: a listener may leave the list while it is told.
        const std::vector<PerformanceSignalListListener*> listeners = mListeners;
        for (PerformanceSignalListListener* listener : listeners)
            call(listener);
    }

    ServerObject* mPerformance;
    RecursiveMutex mListenerMutex;
    std::vector<PerformanceSignalListListener*> mListeners;
};
} // namespace Quorvane
