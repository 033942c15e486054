/*
 * Quietens an object that is to be deleted and offers it to the registered keepers; the first to
 * accept takes it over, otherwise it is freed at once. Keepers sit in a fixed table of atomic
 * slots, so offering takes no lock.
 */
#include "Object/RetirableObject.h"

#include "Object/Object.h"

#include <array>
#include <atomic>
#include <thread>

namespace Quorvane
{
namespace
{
std::array<std::atomic<RetiredObjectKeeper*>, RetiredObjectKeeper::kMaxKeepers> sKeepers{};
std::atomic<int> sNumKeepers{0};
// The deleters asking the keepers now: a keeper leaves only when none does.
std::atomic<int> sOffersInFlight{0};
} // namespace

void RetirableObject::Delete(RetirableObject* object)
{
    if (object == nullptr)
        return;
    object->QuietBeforeDeletion();
    bool kept = false;
    if (sNumKeepers.load() != 0)
    {
        Object* asObject = dynamic_cast<Object*>(object);
        // Raised before any slot is read, so a deleter that finds a keeper is already counted when
        // Unregister clears the slot and waits.
        sOffersInFlight.fetch_add(1);
        for (std::atomic<RetiredObjectKeeper*>& slot : sKeepers)
            if (RetiredObjectKeeper* keeper = slot.load(); keeper != nullptr && asObject != nullptr)
                if (keeper->KeepRetiredObject(object, asObject))
                {
                    kept = true;
                    break;
                }
        sOffersInFlight.fetch_sub(1);
    }
    if (!kept)
        delete object;
}

bool RetiredObjectKeeper::Register(RetiredObjectKeeper* keeper)
{
    for (std::atomic<RetiredObjectKeeper*>& slot : sKeepers)
    {
        RetiredObjectKeeper* expected = nullptr;
        if (slot.compare_exchange_strong(expected, keeper))
        {
            sNumKeepers.fetch_add(1);
            return true;
        }
    }
    // Every slot is occupied, so the keeper was not registered and will be offered nothing.
    return false;
}

// Must not be called from within KeepRetiredObject: the caller's own offer would hold the count
// above zero and the wait would never end.
void RetiredObjectKeeper::Unregister(RetiredObjectKeeper* keeper)
{
    for (std::atomic<RetiredObjectKeeper*>& slot : sKeepers)
    {
        RetiredObjectKeeper* expected = keeper;
        if (slot.compare_exchange_strong(expected, nullptr))
            sNumKeepers.fetch_sub(1);
    }
    // A deleter that read the keeper before it left is still asking it.
    while (sOffersInFlight.load() != 0)
        std::this_thread::yield();
}
} // namespace Quorvane
