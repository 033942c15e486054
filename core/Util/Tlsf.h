#pragma once

#include <cstddef>

// Two-Level Segregated Fit allocator: constant-time allocation and freeing
// over caller-supplied pools, after the published design. 64-bit
// configuration: blocks and returned pointers are aligned to 16 bytes
// (alignof(std::max_align_t)); each block carries a 16-byte header; the
// smallest block holds 16 bytes. Not thread-safe: callers serialise.
namespace Quorvane
{
using tlsf_t = void*;
using pool_t = void*;

// The control structure's size and alignment; tlsf_create needs that much
// memory, aligned to tlsf_align_size().
std::size_t tlsf_size();
constexpr std::size_t tlsf_align_size()
{
    return 16;
}
std::size_t tlsf_block_size_min();
// Inline, as the heaps test every request against it.
constexpr std::size_t tlsf_block_size_max()
{
    return std::size_t(1) << 34;
}
std::size_t tlsf_pool_overhead();
constexpr std::size_t tlsf_alloc_overhead()
{
    return 2 * sizeof(void*);
}

tlsf_t tlsf_create(void* memory);
tlsf_t tlsf_create_with_pool(void* memory, std::size_t bytes);
void tlsf_destroy(tlsf_t tlsf);
pool_t tlsf_get_pool(tlsf_t tlsf);

pool_t tlsf_add_pool(tlsf_t tlsf, void* memory, std::size_t bytes);
void tlsf_remove_pool(tlsf_t tlsf, pool_t pool);

void* tlsf_malloc(tlsf_t tlsf, std::size_t size);
void* tlsf_memalign(tlsf_t tlsf, std::size_t alignment, std::size_t size);
void* tlsf_realloc(tlsf_t tlsf, void* pointer, std::size_t size);
void tlsf_free(tlsf_t tlsf, void* pointer);
// The usable size of an allocated block; 0 for null. Inline, as the heaps
// account every block with it: the size word sits just before the payload
// and carries the two flag bits.
inline std::size_t tlsf_block_size(void* pointer)
{
    return pointer != nullptr ? *(static_cast<const std::size_t*>(pointer) - 1) & ~std::size_t(3) : 0;
}
// Whether the block is in the allocator's free lists, from the same word; the
// pointer is not null.
inline bool tlsf_block_is_free(const void* pointer)
{
    return (*(static_cast<const std::size_t*>(pointer) - 1) & 1) != 0;
}

// Size classes: below tlsf_small_block_size one class per alignment step;
// above, each power of two split into 1 << tlsf_sl_index_count_log2 classes.
constexpr int tlsf_sl_index_count_log2 = 5;
constexpr int tlsf_fl_index_shift = tlsf_sl_index_count_log2 + 4;
constexpr std::size_t tlsf_small_block_size = std::size_t(1) << tlsf_fl_index_shift;
// The class a block of this size is listed in, as one index (first level *
// second-level count + second level), without branches; setting a bit before
// taking the highest one clamps it from below. The size is not 0.
constexpr unsigned tlsf_size_class(std::size_t size)
{
    const int high = 63 ^ __builtin_clzll(static_cast<unsigned long long>(size | tlsf_small_block_size));
    return (static_cast<unsigned>(high - tlsf_fl_index_shift) << tlsf_sl_index_count_log2) +
           static_cast<unsigned>(size >> (high - tlsf_sl_index_count_log2));
}

// Consistency checks: the number of faults found (0 when consistent).
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);

using tlsf_walker = void (*)(void* pointer, std::size_t size, int used, void* user);
// Calls the walker for every block of the pool; null prints each block.
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user);
} // namespace Quorvane
