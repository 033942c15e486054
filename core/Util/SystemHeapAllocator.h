#pragma once

#include "Util/DynamicHeap.h"

#include <cstddef>

namespace Quorvane
{
// A standard-library allocator over the system dynamic heap.
template <class T> struct SystemHeapAllocator
{
    using value_type = T;

    SystemHeapAllocator() noexcept = default;
    template <class U> SystemHeapAllocator(const SystemHeapAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return static_cast<T*>(DynamicHeapGlobalAllocate(count * sizeof(T))); }
    void deallocate(T* pointer, std::size_t) noexcept { DynamicHeapGlobalFree(pointer); }

    template <class U> bool operator==(const SystemHeapAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const SystemHeapAllocator<U>&) const noexcept { return false; }
};
} // namespace Quorvane
