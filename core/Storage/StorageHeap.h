#pragma once

#include <cstddef>

namespace Quorvane
{

// Block hooks of the storage readers' arenas; the one place that decides
// which heap the arenas' further blocks come from.
void* StorageArenaBlockAllocate(std::size_t size);
void StorageArenaBlockFree(void* block, std::size_t size);

} // namespace Quorvane
