/*
 * Gives each bus of a performance a physical bus number for its lifetime. A Bus takes its number
 * from the BusList when constructed and returns it when destroyed, so the list has to outlive its
 * buses.
 */
#include "Bank/Bus.h"
#include "Bank/Performance.pb.h"

namespace Quorvane
{
BusList::BusList(ServerObject* performance, const char* name) : PerformanceSignalList(performance, name) {}

BusList::~BusList()
{
    // Must happen here: each dying Bus calls FreePhysicalBus, which needs the mutex and slots that
    // are destroyed right after this body.
    DeleteAllChildObjects();
}

Object* BusList::ConstructChildObject(int index)
{
    return new Bus(LiteralNumberStrings::Get(index), *this);
}

int BusList::AllocatePhysicalBus()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPhysicalBuses.AllocateSlot(false);
}

void BusList::FreePhysicalBus(int physicalBus)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPhysicalBuses.FreeSlot(physicalBus);
}

int BusList::GetNumAllocatedPhysicalBuses() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPhysicalBuses.GetNumAllocated();
}

Bus::Bus(const char* name, BusList& busList)
    : StorableServerObject(name), mBusList(busList), mPhysicalBus(busList.AllocatePhysicalBus())
{
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue(std::string()),
                      Enabled);
}

Bus::~Bus()
{
    // Detaches the name parameter while it still exists, as it is a member.
    RemoveChildObject(0, GetNumChildObjects(), false);
    mBusList.FreePhysicalBus(mPhysicalBus);
}

void Bus::Store(TavuProtocolMessage::Performance_Bus& message) const
{
    mName.StoreParameter(message.mutable_name());
}

void Bus::Recall(const TavuProtocolMessage::Performance_Bus& message)
{
    mName.RecallParameter(message.name());
}
} // namespace Quorvane
