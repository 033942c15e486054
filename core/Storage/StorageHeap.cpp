#include "Storage/StorageHeap.h"

#include <cstdlib>
#include <new>

namespace Quorvane
{

void* StorageArenaBlockAllocate(std::size_t size)
{
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void StorageArenaBlockFree(void* block, std::size_t /*size*/)
{
    std::free(block);
}

} // namespace Quorvane
