#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Quorvane
{
class Object;

// The listener entries several binders are about to take on objects, asked
// for one by one and made at once: each object gets room for all of them
// beside the entries it has (room asked of the object itself binder by
// binder covers only the largest ask). Off the sub-rate thread; the objects
// outlive it.
class ListenerRoom
{
  public:
    void Add(const Object* object, std::size_t count);
    // The entries asked for on the object so far.
    std::size_t GetAsked(const Object* object) const;
    void Make() const;

  private:
    std::vector<std::pair<const Object*, std::size_t>> mAsked;
};
} // namespace Quorvane
