#include "Util/Tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// The allocator's steps are tiny and sit on every allocation: they are all
// folded into the public operations.
#define QUORVANE_TLSF_INLINE [[gnu::always_inline]] inline

namespace Quorvane
{
namespace
{
constexpr int kSlIndexCountLog2 = tlsf_sl_index_count_log2;
constexpr int kAlignSizeLog2 = 4;
constexpr std::size_t kAlignSize = std::size_t(1) << kAlignSizeLog2;
// Blocks up to 2^34 bytes; the PCM pool alone is 0x2C000000.
constexpr int kFlIndexMax = 34;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr std::size_t kSmallBlockSize = std::size_t(1) << kFlIndexShift;
static_assert(kFlIndexShift == tlsf_fl_index_shift && kSmallBlockSize == tlsf_small_block_size,
              "the published classes are the allocator's");

constexpr std::size_t kBlockFreeBit = 1;
constexpr std::size_t kPrevFreeBit = 2;

static_assert(alignof(std::max_align_t) <= kAlignSize, "blocks must suit any object");
static_assert(kAlignSize == tlsf_align_size(), "the alignment is published");
static_assert(kFlIndexCount <= 32, "first-level bitmap is 32 bits");

// Every block starts with this header; the payload follows it. The free-list
// links live in the payload and exist only while the block is free.
struct BlockHeader
{
    BlockHeader* prevPhys; // the block physically before this one
    std::size_t size;      // payload bytes, flags in the low bits
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};
constexpr std::size_t kHeaderSize = 2 * sizeof(void*);
static_assert(kHeaderSize == kAlignSize, "payloads stay aligned");
static_assert(kHeaderSize == tlsf_alloc_overhead(), "the header's size is published");
static_assert(offsetof(BlockHeader, size) + sizeof(std::size_t) == kHeaderSize,
              "tlsf_block_size reads the word just before the payload");
static_assert((kBlockFreeBit | kPrevFreeBit) == 3, "tlsf_block_size masks the two flag bits");
static_assert(kBlockFreeBit == 1, "tlsf_block_is_free reads bit 0");
constexpr std::size_t kBlockSizeMin = sizeof(BlockHeader) - kHeaderSize;
constexpr std::size_t kBlockSizeMax = std::size_t(1) << kFlIndexMax;
static_assert(kBlockSizeMax == tlsf_block_size_max(), "the largest block is published");
// The first block's header and the zero-size sentinel at the end.
constexpr std::size_t kPoolOverhead = 2 * kHeaderSize;

struct Control
{
    BlockHeader null;
    // A free block in no list, linked to itself: unlinking it changes
    // nothing, which lets a merge run the same steps whether it merges or not.
    BlockHeader loose;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

// The index of the highest set bit; size is never 0.
QUORVANE_TLSF_INLINE int Fls(std::size_t size)
{
    return 63 ^ __builtin_clzll(static_cast<unsigned long long>(size));
}

QUORVANE_TLSF_INLINE std::size_t Size(const BlockHeader* b)
{
    return b->size & ~(kBlockFreeBit | kPrevFreeBit);
}
QUORVANE_TLSF_INLINE void SetSize(BlockHeader* b, std::size_t size)
{
    b->size = size | (b->size & (kBlockFreeBit | kPrevFreeBit));
}
QUORVANE_TLSF_INLINE bool IsLast(const BlockHeader* b)
{
    return Size(b) == 0;
}
QUORVANE_TLSF_INLINE bool IsFree(const BlockHeader* b)
{
    return (b->size & kBlockFreeBit) != 0;
}
QUORVANE_TLSF_INLINE void SetFree(BlockHeader* b)
{
    b->size |= kBlockFreeBit;
}
QUORVANE_TLSF_INLINE void SetUsed(BlockHeader* b)
{
    b->size &= ~kBlockFreeBit;
}
QUORVANE_TLSF_INLINE bool IsPrevFree(const BlockHeader* b)
{
    return (b->size & kPrevFreeBit) != 0;
}
QUORVANE_TLSF_INLINE void SetPrevFree(BlockHeader* b)
{
    b->size |= kPrevFreeBit;
}
QUORVANE_TLSF_INLINE void SetPrevUsed(BlockHeader* b)
{
    b->size &= ~kPrevFreeBit;
}

QUORVANE_TLSF_INLINE void* ToPtr(const BlockHeader* b)
{
    return reinterpret_cast<char*>(const_cast<BlockHeader*>(b)) + kHeaderSize;
}
QUORVANE_TLSF_INLINE BlockHeader* FromPtr(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}
QUORVANE_TLSF_INLINE BlockHeader* Offset(const void* p, std::ptrdiff_t bytes)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) + bytes);
}
QUORVANE_TLSF_INLINE BlockHeader* Next(const BlockHeader* b)
{
    return Offset(ToPtr(b), static_cast<std::ptrdiff_t>(Size(b)));
}
QUORVANE_TLSF_INLINE BlockHeader* LinkNext(BlockHeader* b)
{
    BlockHeader* next = Next(b);
    next->prevPhys = b;
    return next;
}
QUORVANE_TLSF_INLINE void MarkAsFree(BlockHeader* b)
{
    BlockHeader* next = LinkNext(b);
    SetPrevFree(next);
    SetFree(b);
}
QUORVANE_TLSF_INLINE void MarkAsUsed(BlockHeader* b)
{
    SetPrevUsed(Next(b));
    SetUsed(b);
}

QUORVANE_TLSF_INLINE std::size_t AlignUp(std::size_t x, std::size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}
// A mask of all ones for true: with Pick, a choice the compiler keeps free of
// branches, for conditions that follow no pattern a predictor could learn.
QUORVANE_TLSF_INLINE std::uintptr_t MaskOf(bool condition)
{
    return std::uintptr_t(0) - std::uintptr_t(condition);
}
QUORVANE_TLSF_INLINE std::size_t Pick(std::uintptr_t mask, std::size_t ifSet, std::size_t otherwise)
{
    return (ifSet & mask) | (otherwise & ~mask);
}
QUORVANE_TLSF_INLINE BlockHeader* Pick(std::uintptr_t mask, BlockHeader* ifSet, BlockHeader* otherwise)
{
    return reinterpret_cast<BlockHeader*>(
        Pick(mask, reinterpret_cast<std::uintptr_t>(ifSet), reinterpret_cast<std::uintptr_t>(otherwise)));
}

std::size_t AlignDown(std::size_t x, std::size_t align)
{
    return x - (x & (align - 1));
}
void* AlignPtr(const void* p, std::size_t align)
{
    auto v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<void*>((v + (align - 1)) & ~(uintptr_t(align) - 1));
}

// A request rounded to the alignment and to the smallest block; 0 when it
// cannot be served.
QUORVANE_TLSF_INLINE std::size_t AdjustRequest(std::size_t size, std::size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    std::size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

QUORVANE_TLSF_INLINE unsigned ClassIndex(std::size_t size)
{
    return tlsf_size_class(size);
}

QUORVANE_TLSF_INLINE void MappingInsert(std::size_t size, int* fli, int* sli)
{
    const unsigned index = ClassIndex(size);
    *fli = static_cast<int>(index >> kSlIndexCountLog2);
    *sli = static_cast<int>(index & (kSlIndexCount - 1));
}

// The first class whose every block fits the request: the class just above
// the one holding a byte less, since classes start at their smallest size.
QUORVANE_TLSF_INLINE void MappingSearch(std::size_t size, int* fli, int* sli)
{
    const unsigned index = ClassIndex(size - 1) + 1;
    *fli = static_cast<int>(index >> kSlIndexCountLog2);
    *sli = static_cast<int>(index & (kSlIndexCount - 1));
}

// The first non-empty list at or above the class, from the bitmaps alone and
// without branches on how far it lies; null when there is none.
QUORVANE_TLSF_INLINE BlockHeader* SearchSuitableBlock(Control* c, int* fli, int* sli)
{
    const int fl = *fli;
    const int sl = *sli;
    if (__builtin_expect(fl >= kFlIndexCount, 0))
        return nullptr;
    const uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    // Level fl counts only when it has a list at or above sl.
    const uint32_t levels = c->flBitmap & (~0u << fl) & ~(uint32_t(slMap == 0) << fl);
    if (__builtin_expect(levels == 0, 0))
        return nullptr;
    const int found = __builtin_ctz(levels);
    const int from = found == fl ? sl : 0;
    *fli = found;
    *sli = __builtin_ctz(c->slBitmap[found] & (~0u << from));
    return c->blocks[found][*sli];
}

// A list's head has no predecessor to unlink from; its own prevFree link is
// left stale, so that taking the head writes nothing into the block after
// it (the null block takes that write instead, as nothing reads its links).
QUORVANE_TLSF_INLINE void RemoveFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader** head = &c->blocks[fl][sl];
    const bool isHead = *head == b;
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    BlockHeader** link = isHead ? head : &prev->nextFree;
    *link = next;
    (isHead ? &c->null : next)->prevFree = prev;
    const uint32_t remaining = c->slBitmap[fl] & ~(uint32_t(isHead & (next == &c->null)) << sl);
    c->slBitmap[fl] = remaining;
    c->flBitmap &= ~(uint32_t(remaining == 0) << fl);
}

// Takes the head of a list, which the search found non-empty.
QUORVANE_TLSF_INLINE BlockHeader* PopFreeBlock(Control* c, int fl, int sl)
{
    BlockHeader** head = &c->blocks[fl][sl];
    BlockHeader* b = *head;
    BlockHeader* next = b->nextFree;
    *head = next;
    const uint32_t remaining = c->slBitmap[fl] & ~(uint32_t(next == &c->null) << sl);
    c->slBitmap[fl] = remaining;
    c->flBitmap &= ~(uint32_t(remaining == 0) << fl);
    return b;
}

QUORVANE_TLSF_INLINE void InsertFreeBlock(Control* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->null;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= (1u << fl);
    c->slBitmap[fl] |= (1u << sl);
}

QUORVANE_TLSF_INLINE void BlockRemove(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(Size(b), &fl, &sl);
    RemoveFreeBlock(c, b, fl, sl);
}

QUORVANE_TLSF_INLINE void BlockInsert(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(Size(b), &fl, &sl);
    InsertFreeBlock(c, b, fl, sl);
}

QUORVANE_TLSF_INLINE bool CanSplit(const BlockHeader* b, std::size_t size)
{
    return Size(b) >= sizeof(BlockHeader) + size;
}

// Cuts the block after size bytes; the remainder becomes a free block.
QUORVANE_TLSF_INLINE BlockHeader* Split(BlockHeader* b, std::size_t size)
{
    BlockHeader* remaining = Offset(ToPtr(b), static_cast<std::ptrdiff_t>(size));
    std::size_t remainSize = Size(b) - (size + kHeaderSize);
    remaining->size = 0;
    SetSize(remaining, remainSize);
    SetSize(b, size);
    MarkAsFree(remaining);
    return remaining;
}

QUORVANE_TLSF_INLINE BlockHeader* Absorb(BlockHeader* prev, BlockHeader* b)
{
    SetSize(prev, Size(prev) + Size(b) + kHeaderSize);
    LinkNext(prev);
    return prev;
}

QUORVANE_TLSF_INLINE BlockHeader* MergePrev(Control* c, BlockHeader* b)
{
    if (IsPrevFree(b))
    {
        BlockHeader* prev = b->prevPhys;
        BlockRemove(c, prev);
        b = Absorb(prev, b);
    }
    return b;
}

QUORVANE_TLSF_INLINE BlockHeader* MergeNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = Next(b);
    if (IsFree(next))
    {
        BlockRemove(c, next);
        b = Absorb(b, next);
    }
    return b;
}

QUORVANE_TLSF_INLINE void TrimFree(Control* c, BlockHeader* b, std::size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        LinkNext(b);
        SetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

void TrimUsed(Control* c, BlockHeader* b, std::size_t size)
{
    if (CanSplit(b, size))
    {
        BlockHeader* remaining = Split(b, size);
        SetPrevUsed(remaining);
        remaining = MergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

BlockHeader* TrimFreeLeading(Control* c, BlockHeader* b, std::size_t size)
{
    BlockHeader* remaining = b;
    if (CanSplit(b, size))
    {
        // The leading gap (size bytes including one header) goes back free.
        remaining = Split(b, size - kHeaderSize);
        SetPrevFree(remaining);
        LinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

QUORVANE_TLSF_INLINE BlockHeader* LocateFree(Control* c, std::size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    BlockHeader* b = SearchSuitableBlock(c, &fl, &sl);
    if (b == nullptr)
        return nullptr;
    return PopFreeBlock(c, fl, sl);
}

QUORVANE_TLSF_INLINE void* PrepareUsed(Control* c, BlockHeader* b, std::size_t size)
{
    if (b == nullptr)
        return nullptr;
    TrimFree(c, b, size);
    MarkAsUsed(b);
    return ToPtr(b);
}

void ControlConstruct(Control* c)
{
    c->null.nextFree = &c->null;
    c->null.prevFree = &c->null;
    c->null.prevPhys = nullptr;
    c->null.size = 0;
    c->loose.nextFree = &c->loose;
    c->loose.prevFree = &c->loose;
    c->loose.prevPhys = nullptr;
    c->loose.size = kBlockSizeMin | kBlockFreeBit;
    c->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kSlIndexCount; ++j)
            c->blocks[i][j] = &c->null;
    }
}

void DefaultWalker(void* ptr, std::size_t size, int used, void*)
{
    std::printf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned>(size),
                static_cast<void*>(FromPtr(ptr)));
}
} // namespace

std::size_t tlsf_size()
{
    return sizeof(Control);
}
std::size_t tlsf_block_size_min()
{
    return kBlockSizeMin;
}
std::size_t tlsf_pool_overhead()
{
    return kPoolOverhead;
}

tlsf_t tlsf_create(void* memory)
{
    if ((reinterpret_cast<uintptr_t>(memory) % kAlignSize) != 0)
    {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    ControlConstruct(new (memory) Control);
    return memory;
}

tlsf_t tlsf_create_with_pool(void* memory, std::size_t bytes)
{
    tlsf_t tlsf = tlsf_create(memory);
    if (tlsf == nullptr)
        return nullptr;
    if (bytes < tlsf_size() ||
        tlsf_add_pool(tlsf, static_cast<char*>(memory) + tlsf_size(), bytes - tlsf_size()) == nullptr)
        return nullptr;
    return tlsf;
}

void tlsf_destroy(tlsf_t)
{
    // Nothing to release: the caller owns the memory.
}

pool_t tlsf_get_pool(tlsf_t tlsf)
{
    return static_cast<char*>(tlsf) + tlsf_size();
}

pool_t tlsf_add_pool(tlsf_t tlsf, void* memory, std::size_t bytes)
{
    if ((reinterpret_cast<uintptr_t>(memory) % kAlignSize) != 0)
    {
        std::printf("tlsf_add_pool: Memory must be aligned by %u bytes.\n",
                    static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    std::size_t poolBytes = bytes < kPoolOverhead ? 0 : AlignDown(bytes - kPoolOverhead, kAlignSize);
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        std::printf("tlsf_add_pool: Memory size must be between %u and %llu bytes.\n",
                    static_cast<unsigned>(kPoolOverhead + kBlockSizeMin),
                    static_cast<unsigned long long>(kPoolOverhead + kBlockSizeMax));
        return nullptr;
    }
    auto* c = static_cast<Control*>(tlsf);
    BlockHeader* b = static_cast<BlockHeader*>(memory);
    b->prevPhys = nullptr;
    b->size = 0;
    SetSize(b, poolBytes);
    SetFree(b);
    SetPrevUsed(b);
    BlockInsert(c, b);
    // The zero-size sentinel ends the pool.
    BlockHeader* next = LinkNext(b);
    next->size = 0;
    SetUsed(next);
    SetPrevFree(next);
    return memory;
}

void tlsf_remove_pool(tlsf_t tlsf, pool_t pool)
{
    auto* c = static_cast<Control*>(tlsf);
    // Only a pool whose whole space is free again can go.
    BlockHeader* b = static_cast<BlockHeader*>(pool);
    if (IsFree(b) && IsLast(Next(b)))
        BlockRemove(c, b);
}

void* tlsf_malloc(tlsf_t tlsf, std::size_t size)
{
    auto* c = static_cast<Control*>(tlsf);
    // 0 and requests whose rounded size reaches the largest block fail.
    if (__builtin_expect(size - 1 >= kBlockSizeMax - kAlignSize, 0))
        return nullptr;
    const std::size_t adjust = AlignUp(size, kAlignSize); // at least kBlockSizeMin
    int fl, sl;
    MappingSearch(adjust, &fl, &sl);
    if (__builtin_expect(SearchSuitableBlock(c, &fl, &sl) == nullptr, 0))
        return nullptr;
    BlockHeader* b = PopFreeBlock(c, fl, sl);

    // Whether the block is split follows the request mix, so both cases take
    // the same steps: without a tail, the loose block stands in for it and
    // every write to the lists and bitmaps leaves them as they were.
    const std::size_t word = b->size;
    const std::size_t blockSize = word & ~(kBlockFreeBit | kPrevFreeBit);
    BlockHeader* after = Offset(ToPtr(b), static_cast<std::ptrdiff_t>(blockSize));
    const std::uintptr_t split = MaskOf(blockSize >= adjust + sizeof(BlockHeader));
    BlockHeader* loose = &c->loose;
    BlockHeader* tail = Pick(split, Offset(ToPtr(b), static_cast<std::ptrdiff_t>(adjust)), loose);
    const std::size_t tailSize = Pick(split, blockSize - adjust - kHeaderSize, kBlockSizeMin);
    tail->size = tailSize | kBlockFreeBit;
    // After a split, b's successor still follows a free block, the tail, and
    // its size word is not read; else it now follows a used one (the loose
    // block takes the write instead, its flag already clear).
    after->prevPhys = tail;
    Pick(split, loose, after)->size &= ~kPrevFreeBit;
    b->size = Pick(split, adjust, blockSize) | (word & kPrevFreeBit);
    int fl2, sl2;
    MappingInsert(tailSize, &fl2, &sl2);
    BlockHeader* current = c->blocks[fl2][sl2];
    tail->nextFree = Pick(split, current, loose);
    tail->prevFree = Pick(split, &c->null, loose);
    Pick(split, current, loose)->prevFree = tail;
    c->blocks[fl2][sl2] = Pick(split, tail, current);
    c->flBitmap |= uint32_t(split & 1) << fl2;
    c->slBitmap[fl2] |= uint32_t(split & 1) << sl2;
    return ToPtr(b);
}

void* tlsf_memalign(tlsf_t tlsf, std::size_t alignment, std::size_t size)
{
    auto* c = static_cast<Control*>(tlsf);
    if (alignment <= kAlignSize || (alignment & (alignment - 1)) != 0)
        return alignment <= kAlignSize ? tlsf_malloc(tlsf, size) : nullptr;
    std::size_t adjust = AdjustRequest(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    // Room for the alignment and for a leading gap that can stand as a free block.
    const std::size_t gapMinimum = sizeof(BlockHeader);
    std::size_t withGap = AdjustRequest(adjust + alignment + gapMinimum, alignment);
    if (withGap == 0)
        return nullptr;
    BlockHeader* b = LocateFree(c, withGap);
    if (b == nullptr)
        return nullptr;
    void* ptr = ToPtr(b);
    void* aligned = AlignPtr(ptr, alignment);
    std::size_t gap = static_cast<std::size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
    if (gap != 0 && gap < gapMinimum)
    {
        std::size_t remain = gapMinimum - gap;
        std::size_t offset = remain > alignment ? remain : alignment;
        aligned = AlignPtr(static_cast<char*>(aligned) + offset, alignment);
        gap = static_cast<std::size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
    }
    if (gap != 0)
        b = TrimFreeLeading(c, b, gap);
    return PrepareUsed(c, b, adjust);
}

void tlsf_free(tlsf_t tlsf, void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* c = static_cast<Control*>(tlsf);
    BlockHeader* b = FromPtr(pointer);
    const std::size_t word = b->size;
    std::size_t size = word & ~(kBlockFreeBit | kPrevFreeBit);
    BlockHeader* after = Offset(pointer, static_cast<std::ptrdiff_t>(size));
    std::size_t afterWord = after->size;
    // Free neighbours are merged at once; a free block's own predecessor is
    // never free, so the merged block follows a used one. Whether the
    // previous block is free follows no pattern, so both cases take the same
    // steps: without a free one, the loose block is unlinked instead. The
    // previous block's size is the distance between the two, known before
    // its header is read.
    const std::uintptr_t prevFree = MaskOf((word & kPrevFreeBit) != 0);
    BlockHeader* prev = Pick(prevFree, b->prevPhys, &c->loose);
    const std::size_t prevSize =
        Pick(prevFree, reinterpret_cast<std::uintptr_t>(b) - reinterpret_cast<std::uintptr_t>(ToPtr(prev)),
             kBlockSizeMin);
    {
        int fl, sl;
        MappingInsert(prevSize, &fl, &sl);
        RemoveFreeBlock(c, prev, fl, sl);
    }
    size += Pick(prevFree, prevSize + kHeaderSize, 0);
    b = Pick(prevFree, prev, b);
    if (afterWord & kBlockFreeBit)
    {
        BlockRemove(c, after);
        size += (afterWord & ~(kBlockFreeBit | kPrevFreeBit)) + kHeaderSize;
        after = Offset(ToPtr(b), static_cast<std::ptrdiff_t>(size));
        afterWord = after->size;
    }
    b->size = size | kBlockFreeBit;
    after->prevPhys = b;
    after->size = afterWord | kPrevFreeBit;
    int fl, sl;
    MappingInsert(size, &fl, &sl);
    InsertFreeBlock(c, b, fl, sl);
}

void* tlsf_realloc(tlsf_t tlsf, void* pointer, std::size_t size)
{
    auto* c = static_cast<Control*>(tlsf);
    if (pointer != nullptr && size == 0)
    {
        tlsf_free(tlsf, pointer);
        return nullptr;
    }
    if (pointer == nullptr)
        return tlsf_malloc(tlsf, size);
    BlockHeader* b = FromPtr(pointer);
    BlockHeader* next = Next(b);
    std::size_t current = Size(b);
    std::size_t combined = current + Size(next) + kHeaderSize;
    std::size_t adjust = AdjustRequest(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (adjust > current && (!IsFree(next) || adjust > combined))
    {
        void* moved = tlsf_malloc(tlsf, size);
        if (moved != nullptr)
        {
            std::memcpy(moved, pointer, current < size ? current : size);
            tlsf_free(tlsf, pointer);
        }
        return moved;
    }
    if (adjust > current)
    {
        MergeNext(c, b);
        MarkAsUsed(b);
    }
    TrimUsed(c, b, adjust);
    return pointer;
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = DefaultWalker;
    BlockHeader* b = static_cast<BlockHeader*>(pool);
    while (b != nullptr && !IsLast(b))
    {
        walker(ToPtr(b), Size(b), !IsFree(b), user);
        b = Next(b);
    }
}

int tlsf_check(tlsf_t tlsf)
{
    auto* c = static_cast<Control*>(tlsf);
    int faults = 0;
    for (int i = 0; i < kFlIndexCount; ++i)
    {
        for (int j = 0; j < kSlIndexCount; ++j)
        {
            const bool flBit = (c->flBitmap & (1u << i)) != 0;
            const bool slBit = (c->slBitmap[i] & (1u << j)) != 0;
            BlockHeader* b = c->blocks[i][j];
            if (!flBit && c->slBitmap[i] != 0)
                ++faults; // second level set without the first
            if (!slBit)
            {
                if (b != &c->null)
                    ++faults; // list without its bit
                continue;
            }
            if (b == &c->null)
                ++faults; // bit without a list
            for (; b != &c->null; b = b->nextFree)
            {
                if (!IsFree(b) || IsPrevFree(b) || (!IsFree(b->nextFree) && b->nextFree != &c->null))
                    ++faults;
                if (IsFree(Next(b)) || !IsPrevFree(Next(b)))
                    ++faults; // neighbours not merged, or flag not passed on
                if (Size(b) < kBlockSizeMin)
                    ++faults;
                int fl, sl;
                MappingInsert(Size(b), &fl, &sl);
                if (fl != i || sl != j)
                    ++faults; // listed in the wrong class
            }
        }
    }
    return faults;
}

int tlsf_check_pool(pool_t pool)
{
    int faults = 0;
    BlockHeader* b = static_cast<BlockHeader*>(pool);
    bool prevFree = false;
    BlockHeader* prev = nullptr;
    for (;;)
    {
        if (IsPrevFree(b) != prevFree)
            ++faults;
        if (prevFree && b->prevPhys != prev)
            ++faults;
        if (prevFree && IsFree(b))
            ++faults; // two free neighbours
        if ((reinterpret_cast<uintptr_t>(ToPtr(b)) % kAlignSize) != 0 || (Size(b) % kAlignSize) != 0)
            ++faults;
        if (IsLast(b))
        {
            if (IsFree(b))
                ++faults;
            break;
        }
        prevFree = IsFree(b);
        prev = b;
        b = Next(b);
    }
    return faults;
}
} // namespace Quorvane
