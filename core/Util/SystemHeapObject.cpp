#include "Util/SystemHeapObject.h"

#include "Util/DynamicHeap.h"

#include <cstdlib>

namespace Quorvane
{
void* SystemHeapObject::operator new(std::size_t size)
{
    return DynamicHeapGlobalAllocate(size);
}

void* SystemHeapObject::operator new(std::size_t size, std::align_val_t alignment)
{
    if (SystemDynamicHeap* heap = SystemDynamicHeap::GetInstance())
        return heap->Allocate(size, static_cast<std::size_t>(alignment));
    std::size_t align = static_cast<std::size_t>(alignment);
    void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void SystemHeapObject::operator delete(void* pointer) noexcept
{
    DynamicHeapGlobalFree(pointer);
}

void SystemHeapObject::operator delete(void* pointer, std::align_val_t) noexcept
{
    DynamicHeapGlobalFree(pointer);
}
} // namespace Quorvane
