#pragma once

#include <atomic>

#include "Parameter/ParameterBase.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{

// A percentage from 0 to 100 computed from a maximum and a current count,
// shown through the ordinary change notifications of a parameter.
class ProgressItem : public IntParameter
{
  public:
    ProgressItem(const char* name, int maximum);

    void SetMaxProgressValue(int maximum, bool resetCurrent);
    void SetCurrentProgressValue(int current);
    void IncrementCurrentProgressValue(int step);
    void SetComplete();
    void InternalUpdateProgressValue();

    int GetMaxProgressValue() const { return mMaximum.load(std::memory_order_relaxed); }
    int GetCurrentProgressValue() const { return mCurrent.load(std::memory_order_relaxed); }

    // Integer 0..100, not modulatable.
    static const ParameterDescriptor* GetPercentDescriptor();

  private:
    std::atomic<int> mMaximum;
    std::atomic<int> mCurrent{0};
};

// The server object "Progress" that lists every running global progress item.
// The root server object lists it among its children.
class ProgressManager : public ServerObject, public DeletedAtShutdown, public Singleton<ProgressManager, true>
{
  public:
    ProgressManager() : ServerObject("Progress") {}
};

// A progress item that is also listed under "Progress" while it exists.
class GlobalProgressItem : public ProgressItem
{
  public:
    GlobalProgressItem(const char* name, int maximum);

    static std::atomic<bool> sEnable;
};

} // namespace Quorvane
