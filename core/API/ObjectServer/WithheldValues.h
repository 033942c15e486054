#pragma once

#include <atomic>

namespace Quorvane
{
class Object;

// Values the object server gives no client while other hosts can reach it
// (a pass code, for instance): digests, value reads and change notices of
// these objects carry no value. Read without a lock on every thread.
class WithheldValues
{
  public:
    static constexpr int kMaxObjects = 8;

    // False when the table is full.
    static bool Add(const Object* object);
    static void Remove(const Object* object);
    // Set by the server when it binds; until then values are withheld.
    static void SetServerLocalOnly(bool localOnly) { sServerLocalOnly.store(localOnly); }
    static bool IsWithheld(const Object& object);

  private:
    static std::atomic<const Object*> sObjects[kMaxObjects];
    static inline std::atomic<bool> sServerLocalOnly{false};
};
} // namespace Quorvane
