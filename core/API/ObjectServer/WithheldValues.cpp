/*
 * Keeps a fixed table of objects whose values are withheld, changed and read through atomic slots
 * without a lock. Add claims an empty slot, Remove empties it, and IsWithheld scans the table, or
 * answers false at once while the server is marked local-only.
 */
#include "WithheldValues.h"

namespace Quorvane
{
std::atomic<const Object*> WithheldValues::sObjects[kMaxObjects] = {};

bool WithheldValues::Add(const Object* object)
{
    if (object == nullptr)
        return false;
    // Scanned first, so an object that is already listed does not take a second slot.
    for (auto& slot : sObjects)
        if (slot.load() == object)
            return true;
    for (auto& slot : sObjects)
    {
        const Object* empty = nullptr;
        if (slot.compare_exchange_strong(empty, object))
            return true;
    }
    return false;
}

void WithheldValues::Remove(const Object* object)
{
    for (auto& slot : sObjects)
    {
        const Object* expected = object;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

bool WithheldValues::IsWithheld(const Object& object)
{
    if (sServerLocalOnly.load())
        return false;
    for (const auto& slot : sObjects)
        if (slot.load(std::memory_order_acquire) == &object)
            return true;
    return false;
}
} // namespace Quorvane
