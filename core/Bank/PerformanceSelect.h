#pragma once

#include "Engine/PoolObject.h"
#include "Engine/SstManager.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Util/ListenerList.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Quorvane
{
class ListenerRoom;
class Performance;

// Selects performance records; the text of a pooled performance is its own
// name once it has loaded.
class PerformanceSelectorParameterDescriptor : public DatabaseSelectorParameterDescriptor
{
  public:
    static PerformanceSelectorParameterDescriptor& GetInstance();

    std::string ConvertValueToText(const ParameterValue& value) const override;

  private:
    PerformanceSelectorParameterDescriptor();
};

// What binds to the current performance in the slice once another is chosen
// is told of it on the background thread first, so that it asks for the
// listener room its binding then takes there: the slice's rebinding needs no
// heap. A member of what binds, told only between Start and Stop; Stop waits
// for a call running elsewhere, so it comes before what the function reaches
// goes.
class PerformanceBindingPreparation
{
  public:
    // Background thread; `performance` is not yet the selector's, and the
    // room is made once every preparation has asked.
    using Function = std::function<void(Performance& performance, ListenerRoom& room)>;

    explicit PerformanceBindingPreparation(Function function) : mFunction(std::move(function)) {}
    ~PerformanceBindingPreparation() { Stop(); }
    PerformanceBindingPreparation(const PerformanceBindingPreparation&) = delete;
    PerformanceBindingPreparation& operator=(const PerformanceBindingPreparation&) = delete;

    void Start();
    void Stop();
    // Each started preparation asks for its room on the performance, then
    // the room is made.
    static void PrepareAll(Performance& performance);

  private:
    static ListenerList<PerformanceBindingPreparation>& Started();

    Function mFunction;
};

// Chooses the current performance: a change of "Select" is debounced, the
// pooled performance of the row is fetched (and loaded) on the background
// task thread, and the sub-rate thread hangs it here as "Object" and makes
// it current.
class PerformanceSelect : public ServerObject,
                          public SharedThreadTimer,
                          public Object::Listener,
                          public SoundLibraryBase::Listener,
                          public SstReactivationPreparer
{
  public:
    static constexpr int kDebounceMs = 50;
    static constexpr const char* kObjectName = "Object";

    explicit PerformanceSelect(const char* name);
    ~PerformanceSelect() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ObjectDatabaseIdChanged(Object* object) override;
    void SoundLibrarySoundChanged(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;

    // Background task thread: may block while the performance loads.
    void StartChangePerformance();
    // Sub-rate thread.
    void ReplacePerformance(Performance* performance);
    // Off the slice: the held performance's instrument tracks get their
    // sounding data here, which its restart in the slice takes.
    void PrepareReactivation() override;

    DatabaseIdParameter& GetSelect() { return mSelect; }
    Performance* GetPerformance() const { return mPerformance.Get(); }

  protected:
    void TimerCallback() override;

  private:
    // Outlives the selector for the tasks it queued, so that a task running
    // after the selector has gone finds it gone.
    struct Life;
    static void ChangePerformance(const std::shared_ptr<Life>& life, int64_t row);

    std::shared_ptr<Life> mLife;
    DatabaseIdParameter mSelect;
    // Changed on the sub-rate thread only; the mirror is for the notices that
    // arrive on other threads.
    PoolObjectPointer<Performance> mPerformance;
    std::atomic<Performance*> mHeld{nullptr};
    // The library the selector joined, which it leaves.
    SoundLibraryBase::Membership mLibrary;
};
} // namespace Quorvane
