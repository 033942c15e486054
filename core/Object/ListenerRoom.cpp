/*
 * Sums the listener entries asked for per object, then reserves them with one call for each.
 */
#include "Object/ListenerRoom.h"

#include "Object/Object.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
template <class Asked> auto Find(Asked& asked, const Object* object)
{
    return std::find_if(asked.begin(), asked.end(),
                        [object](const auto& entry) { return entry.first == object; });
}
} // namespace

void ListenerRoom::Add(const Object* object, std::size_t count)
{
    if (object == nullptr || count == 0)
        return;
    // Summed, because Object reserves its current size plus the count: with 2 entries, asks of 3
    // and 5 made separately reach room for 7, together 10.
    auto found = Find(mAsked, object);
    if (found != mAsked.end())
        found->second += count;
    else
        mAsked.emplace_back(object, count);
}

std::size_t ListenerRoom::GetAsked(const Object* object) const
{
    auto found = Find(mAsked, object);
    return found != mAsked.end() ? found->second : 0;
}

void ListenerRoom::Make() const
{
    for (const auto& [object, count] : mAsked)
        object->ReserveListenerRoom(count);
}
} // namespace Quorvane
