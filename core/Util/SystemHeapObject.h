#pragma once

#include <cstddef>
#include <new>

namespace Quorvane
{
// Base whose objects (every server object) live in the system dynamic heap.
class SystemHeapObject
{
  public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* pointer) noexcept;
    static void operator delete(void* pointer, std::align_val_t alignment) noexcept;
    // Placement form, for objects built in memory their owner provides.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};
} // namespace Quorvane
