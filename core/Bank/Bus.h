#pragma once

#include "Bank/Performance.pb.h"
#include "Engine/SlotAllocator.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

#include <mutex>

namespace Quorvane
{
// A performance's list of buses: here, the four physical buses of the DSP
// they are backed by. Allocation and release take the list's mutex.
class BusList
{
  public:
    static constexpr int kNumPhysicalBuses = 4;

    // The lowest free physical bus, or -1 with four in use.
    int AllocatePhysicalBus();
    void FreePhysicalBus(int physicalBus);
    int GetNumAllocatedPhysicalBuses() const;

  private:
    mutable std::mutex mMutex;
    SlotAllocator<kNumPhysicalBuses, -1> mPhysicalBuses;
};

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

  private:
    BusList& mBusList;
    int mPhysicalBus;
    StringParameter mName;
};
} // namespace Quorvane
