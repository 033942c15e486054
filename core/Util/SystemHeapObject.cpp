#include "Util/SystemHeapObject.h"

#include <cstdlib>

namespace Quorvane
{
void* SystemHeapObject::operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* SystemHeapObject::operator new(std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void SystemHeapObject::operator delete(void* pointer) noexcept
{
    std::free(pointer);
}

void SystemHeapObject::operator delete(void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
} // namespace Quorvane
