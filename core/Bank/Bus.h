#pragma once

#include "Bank/MixerSignalSelector.h"
#include "Bank/PerformanceSignalList.h"
#include "Engine/SlotAllocator.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

#include <mutex>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Performance_Bus;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class BusList;

// A named bus of the performance, backed by a physical bus for its life.
class Bus : public StorableServerObject<TavuProtocolMessage::Performance_Bus, ServerObject, false>
{
  public:
    Bus(const char* name, BusList& busList);
    ~Bus() override;

    void Store(TavuProtocolMessage::Performance_Bus& message) const override;
    void Recall(const TavuProtocolMessage::Performance_Bus& message) override;

    // 0..3, or -1 when none was free.
    int GetPhysicalBus() const { return mPhysicalBus; }
    BusList& GetBusList() const { return mBusList; }
    StringParameter& GetNameParameter() { return mName; }
    // The selectors that select this bus.
    MixerSignalSelectorReferringParameterList& GetReferringParameters() { return mReferringParameters; }

  private:
    BusList& mBusList;
    MixerSignalSelectorReferringParameterList mReferringParameters;
    int mPhysicalBus;
    StringParameter mName;
};

// A performance's buses ("0" to "3"), each backed by one of the DSP's four
// physical buses for its life. Allocation and release take the list's mutex.
class BusList : public PerformanceSignalList<Bus, 4>
{
  public:
    static constexpr int kNumPhysicalBuses = 4;

    explicit BusList(ServerObject* performance = nullptr, const char* name = "Buses");
    ~BusList() override;

    Object* ConstructChildObject(int index) override;

    // The lowest free physical bus, or -1 with four in use.
    int AllocatePhysicalBus();
    void FreePhysicalBus(int physicalBus);
    int GetNumAllocatedPhysicalBuses() const;

  private:
    mutable std::mutex mMutex;
    SlotAllocator<kNumPhysicalBuses, -1> mPhysicalBuses;
};
} // namespace Quorvane
