#include "TestOwner.h"

#include "Util/DynamicHeap.h"
#include "Util/SystemHeapObject.h"
#include "Util/TaskQueue.h"
#include "Util/Tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

using namespace Quorvane;
using QuorvaneTest::TestOwner;

// On this 64-bit host the allocator aligns to 16 bytes (alignof(max_align_t)),
// puts a 16-byte header before each block and serves at least 16 bytes; the
// board's 32-bit figures (4-byte alignment and overhead, 12-byte minimum)
// change accordingly.
TEST(Tlsf, SixtyFourBitFigures)
{
    EXPECT_EQ(tlsf_align_size(), alignof(std::max_align_t));
    EXPECT_EQ(tlsf_alloc_overhead(), 16u);
    EXPECT_EQ(tlsf_block_size_min(), 16u);
    EXPECT_EQ(tlsf_pool_overhead(), 32u);
    EXPECT_GE(tlsf_block_size_max(), std::size_t(0x2C000000));
}

namespace
{
struct Pool
{
    explicit Pool(std::size_t bytes)
        : control(std::aligned_alloc(16, (tlsf_size() + 15) / 16 * 16)),
          memory(static_cast<char*>(std::aligned_alloc(16, bytes))), size(bytes)
    {
        tlsf = tlsf_create(control);
        pool = tlsf_add_pool(tlsf, memory, bytes);
    }
    ~Pool()
    {
        std::free(memory);
        std::free(control);
    }
    void* control;
    char* memory;
    std::size_t size;
    tlsf_t tlsf;
    pool_t pool;
};
} // namespace

TEST(Tlsf, RequestsAreRoundedAndLimited)
{
    Pool p(1 << 20);
    ASSERT_NE(p.pool, nullptr);
    struct Case
    {
        std::size_t request;
        std::size_t block;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 112}, {511, 512}, {4000, 4000}, {100000, 100000}};
    for (const Case& c : cases)
    {
        void* b = tlsf_malloc(p.tlsf, c.request);
        ASSERT_NE(b, nullptr) << c.request;
        EXPECT_EQ(tlsf_block_size(b), c.block) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        tlsf_free(p.tlsf, b);
    }
    EXPECT_EQ(tlsf_malloc(p.tlsf, 0), nullptr);
    EXPECT_EQ(tlsf_malloc(p.tlsf, tlsf_block_size_max()), nullptr);
    EXPECT_EQ(tlsf_malloc(p.tlsf, 2 << 20), nullptr); // larger than the pool
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
    tlsf_free(p.tlsf, nullptr);
    EXPECT_EQ(tlsf_check(p.tlsf), 0);
    EXPECT_EQ(tlsf_check_pool(p.pool), 0);
    // All freed and merged: the whole pool is one free block again.
    int blocks = 0;
    tlsf_walk_pool(
        p.pool,
        [](void*, std::size_t size, int used, void* user)
        {
            ++*static_cast<int*>(user);
            EXPECT_EQ(used, 0);
            EXPECT_EQ(size, (1u << 20) - 32u);
        },
        &blocks);
    EXPECT_EQ(blocks, 1);
    tlsf_remove_pool(p.tlsf, p.pool);
    EXPECT_EQ(tlsf_malloc(p.tlsf, 16), nullptr);
}

// The size read beside the payload leaves out the flags a free neighbour sets.
TEST(Tlsf, BlockSizeIgnoresTheFlags)
{
    Pool p(1 << 20);
    ASSERT_NE(p.pool, nullptr);
    void* a = tlsf_malloc(p.tlsf, 48);
    void* b = tlsf_malloc(p.tlsf, 100);
    void* c = tlsf_malloc(p.tlsf, 64);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    tlsf_free(p.tlsf, a); // b now follows a free block
    EXPECT_EQ(tlsf_block_size(b), 112u);
    tlsf_free(p.tlsf, b); // b merged into a; c follows the merged block
    EXPECT_EQ(tlsf_block_size(c), 64u);
    EXPECT_EQ(tlsf_check(p.tlsf), 0);
    EXPECT_EQ(tlsf_check_pool(p.pool), 0);
    tlsf_free(p.tlsf, c);
}

TEST(Tlsf, PoolSetUpChecks)
{
    alignas(16) static char memory[4096];
    alignas(16) static char control[1 << 16];
    ASSERT_LE(tlsf_size(), sizeof control);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create(control + 8), nullptr);
    tlsf_t tlsf = tlsf_create(control);
    EXPECT_EQ(tlsf_add_pool(tlsf, memory + 4, 1024), nullptr);
    EXPECT_EQ(tlsf_add_pool(tlsf, memory, 40), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tlsf_create: Memory must be aligned to 16 bytes.\n"), std::string::npos);
    EXPECT_NE(out.find("tlsf_add_pool: Memory must be aligned by 16 bytes.\n"), std::string::npos);
    EXPECT_NE(out.find("tlsf_add_pool: Memory size must be between 48 and"), std::string::npos);
    EXPECT_NE(tlsf_add_pool(tlsf, memory, 48), nullptr);
    void* b = tlsf_malloc(tlsf, 16);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, 16), nullptr);

    alignas(16) static char whole[1 << 17];
    tlsf_t withPool = tlsf_create_with_pool(whole, sizeof whole);
    ASSERT_NE(withPool, nullptr);
    EXPECT_EQ(tlsf_get_pool(withPool), whole + tlsf_size());
    EXPECT_NE(tlsf_malloc(withPool, 1000), nullptr);
    EXPECT_EQ(tlsf_check(withPool), 0);
}

TEST(Tlsf, ChecksFindCorruption)
{
    Pool p(1 << 16);
    char* a = static_cast<char*>(tlsf_malloc(p.tlsf, 100));
    char* b = static_cast<char*>(tlsf_malloc(p.tlsf, 100));
    char* c = static_cast<char*>(tlsf_malloc(p.tlsf, 100));
    tlsf_free(p.tlsf, b);
    ASSERT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
    // The size word sits just before each block.
    auto* sizeWord = reinterpret_cast<std::size_t*>(c - sizeof(std::size_t));
    std::size_t saved = *sizeWord;
    *sizeWord &= ~std::size_t(2); // forget that the block before is free
    EXPECT_GT(tlsf_check_pool(p.pool), 0);
    EXPECT_GT(tlsf_check(p.tlsf), 0);
    *sizeWord = saved;
    auto* usedWord = reinterpret_cast<std::size_t*>(a - sizeof(std::size_t));
    *usedWord |= 1; // a used block marked free, beside a free one
    EXPECT_GT(tlsf_check_pool(p.pool), 0);
    *usedWord &= ~std::size_t(1);
    EXPECT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
    tlsf_free(p.tlsf, a);
    tlsf_free(p.tlsf, c);
}

// Blocks of one class freed apart share a list, newest first; freeing the
// used block between its last and middle entries merges all three, which
// unlinks both of them, and the list keeps only its head.
TEST(Tlsf, MergingUnlinksNeighboursFromTheMiddleAndEndOfTheirList)
{
    Pool p(1 << 20);
    char* blocks[7];
    for (char*& b : blocks)
        b = static_cast<char*>(tlsf_malloc(p.tlsf, 100));
    for (int i : {1, 3, 5})
        tlsf_free(p.tlsf, blocks[i]);
    ASSERT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
    tlsf_free(p.tlsf, blocks[2]);
    ASSERT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
    EXPECT_EQ(tlsf_block_size(blocks[1]), 3 * 112 + 2 * tlsf_alloc_overhead()) << "not merged";
    // The class of 100 bytes holds only the head now, then the merged block
    // is the smallest that fits.
    EXPECT_EQ(tlsf_malloc(p.tlsf, 100), blocks[5]);
    EXPECT_EQ(tlsf_malloc(p.tlsf, 100), blocks[1]);
    EXPECT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
}

TEST(Tlsf, MemalignAndRealloc)
{
    Pool p(1 << 20);
    for (std::size_t alignment : {32u, 64u, 256u, 4096u})
    {
        void* spacer = tlsf_malloc(p.tlsf, 48); // the next free block starts unaligned
        void* b = tlsf_memalign(p.tlsf, alignment, 100);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignment, 0u) << alignment;
        EXPECT_GE(tlsf_block_size(b), 100u);
        EXPECT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0) << alignment;
        tlsf_free(p.tlsf, spacer);
        tlsf_free(p.tlsf, b);
    }
    EXPECT_EQ(tlsf_memalign(p.tlsf, 48, 10), nullptr); // not a power of two

    char* a = static_cast<char*>(tlsf_realloc(p.tlsf, nullptr, 100));
    ASSERT_NE(a, nullptr);
    std::memset(a, 'x', 100);
    char* grown = static_cast<char*>(tlsf_realloc(p.tlsf, a, 1000)); // next block free: in place
    EXPECT_EQ(grown, a);
    EXPECT_GE(tlsf_block_size(grown), 1000u);
    char* blocker = static_cast<char*>(tlsf_malloc(p.tlsf, 16));
    char* moved = static_cast<char*>(tlsf_realloc(p.tlsf, grown, 5000)); // blocked: moves and copies
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_EQ(std::string(moved, 100), std::string(100, 'x'));
    char* shrunk = static_cast<char*>(tlsf_realloc(p.tlsf, moved, 64));
    EXPECT_EQ(shrunk, moved);
    EXPECT_EQ(tlsf_block_size(shrunk), 64u);
    EXPECT_EQ(tlsf_realloc(p.tlsf, shrunk, 0), nullptr); // frees
    tlsf_free(p.tlsf, blocker);
    EXPECT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0);
}

namespace
{
// The published size classes, written out plainly: below 512 bytes one class
// per 16 bytes, above 32 classes per power of two. Ordered by (first, second).
std::pair<int, int> SizeClass(std::size_t size)
{
    if (size < 512)
        return {0, static_cast<int>(size / 16)};
    int f = 63 - __builtin_clzll(size);
    return {f - 8, static_cast<int>((size >> (f - 5)) - 32)};
}

std::pair<int, int> SearchClass(std::size_t request)
{
    std::size_t size = (request + 15) / 16 * 16;
    if (size >= 512)
        size += (std::size_t(1) << (63 - __builtin_clzll(size) - 5)) - 1;
    return SizeClass(size);
}

struct WalkedBlock
{
    char* at;
    std::size_t size;
    bool used;
};

std::vector<WalkedBlock> WalkAll(pool_t pool)
{
    std::vector<WalkedBlock> blocks;
    tlsf_walk_pool(
        pool,
        [](void* p, std::size_t size, int used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({static_cast<char*>(p), size, used != 0});
        },
        &blocks);
    return blocks;
}
} // namespace

// Random allocations, frees and reallocations against a model of the pool:
// after every step the blocks tile the pool, the used ones are exactly the
// live ones with their contents intact, free neighbours are always merged,
// and every allocation took a block of the smallest non-empty class that
// fits (a failure means no free block of a fitting class was left).
TEST(Tlsf, RandomRunsAgreeWithAModel)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        Pool p(256 << 10);
        std::mt19937 random(seed);
        struct Live
        {
            std::size_t size;
            uint8_t fill;
        };
        std::map<char*, Live> live;
        std::vector<WalkedBlock> before = WalkAll(p.pool);
        const std::size_t sizes[] = {1, 15, 16, 17, 48, 100, 500, 511, 512, 513, 1000, 3000, 9000, 40000};
        for (int step = 0; step < 3000; ++step)
        {
            const unsigned op = random() % 100;
            if (op < 50 || live.empty())
            {
                const std::size_t size = sizes[random() % std::size(sizes)] + random() % 24;
                char* b = static_cast<char*>(tlsf_malloc(p.tlsf, size));
                const auto wanted = SearchClass(size);
                std::pair<int, int> best{99, 99};
                for (const WalkedBlock& f : before)
                    if (!f.used && SizeClass(f.size) >= wanted)
                        best = std::min(best, SizeClass(f.size));
                if (b == nullptr)
                {
                    ASSERT_EQ(best.first, 99) << "a fitting free block was left, step " << step;
                    continue;
                }
                auto from = std::find_if(before.begin(), before.end(),
                                         [&](const WalkedBlock& f) { return f.at == b; });
                ASSERT_NE(from, before.end()) << "not the start of a free block, step " << step;
                ASSERT_FALSE(from->used);
                ASSERT_EQ(SizeClass(from->size), best) << "not the smallest fitting class, step " << step;
                ASSERT_GE(tlsf_block_size(b), size);
                const auto fill = static_cast<uint8_t>(random());
                std::memset(b, fill, size);
                live[b] = {size, fill};
            }
            else if (op < 90)
            {
                auto it = live.begin();
                std::advance(it, random() % live.size());
                tlsf_free(p.tlsf, it->first);
                live.erase(it);
            }
            else
            {
                auto it = live.begin();
                std::advance(it, random() % live.size());
                const std::size_t size = sizes[random() % std::size(sizes)];
                char* moved = static_cast<char*>(tlsf_realloc(p.tlsf, it->first, size));
                if (moved == nullptr)
                    continue; // the old block stays
                const Live kept{std::min(size, it->second.size), it->second.fill};
                live.erase(it);
                for (std::size_t i = 0; i < kept.size; ++i)
                    ASSERT_EQ(static_cast<uint8_t>(moved[i]), kept.fill) << "realloc lost contents";
                std::memset(moved, kept.fill, size);
                live[moved] = {size, kept.fill};
            }

            const std::vector<WalkedBlock> now = WalkAll(p.pool);
            ASSERT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0) << step;
            std::size_t covered = 0;
            std::size_t used = 0;
            for (std::size_t k = 0; k < now.size(); ++k)
            {
                const WalkedBlock& b = now[k];
                if (k > 0)
                {
                    ASSERT_EQ(b.at, now[k - 1].at + now[k - 1].size + tlsf_alloc_overhead()) << step;
                    ASSERT_FALSE(!b.used && !now[k - 1].used) << "free neighbours not merged, step " << step;
                }
                covered += b.size + tlsf_alloc_overhead();
                if (!b.used)
                    continue;
                ++used;
                auto l = live.find(b.at);
                ASSERT_NE(l, live.end()) << "a used block nobody holds, step " << step;
                ASSERT_GE(b.size, l->second.size);
                for (std::size_t i = 0; i < l->second.size; i += 7)
                    ASSERT_EQ(static_cast<uint8_t>(b.at[i]), l->second.fill)
                        << "contents overwritten, step " << step;
            }
            ASSERT_EQ(used, live.size()) << step;
            ASSERT_EQ(covered + tlsf_alloc_overhead(), p.size)
                << "blocks do not tile the pool, step " << step;
            before = now;
        }
        for (auto& [b, info] : live)
            tlsf_free(p.tlsf, b);
        ASSERT_EQ(WalkAll(p.pool).size(), 1u);
    }
}

// The allocator's choices are part of its contract: one long fixed sequence
// of every kind of call must place each block where this allocator always
// placed it. Every result (offset into the pool and block size) is folded
// into a hash; the hash after each stretch of steps is compared with the
// recorded one, so a failure also says where the placements first differ.
TEST(Tlsf, PlacementsMatchTheRecordedOnes)
{
    constexpr std::size_t kPoolBytes = 4 << 20;
    constexpr int kSteps = 200000;
    constexpr int kStretch = 20000;
    const uint64_t recorded[kSteps / kStretch] = {
        0xe8756c5337153773ull, 0xbc719853d50c9ae3ull, 0xd98cb5a34189c69dull, 0x5f77b9d710a5649full,
        0x791140249f5b4609ull, 0xc5f25eb654db05fdull, 0xe0e1ff963e5a9805ull, 0x383961ad4f6ef060ull,
        0x426f7cfcde9a915dull, 0xac5c4e3908b2e40cull};
    Pool p(kPoolBytes);
    ASSERT_NE(p.pool, nullptr);
    std::mt19937 random(140);
    uint64_t hash = 14695981039346656037ull;
    const auto fold = [&](uint64_t word)
    {
        for (int i = 0; i < 8; ++i, word >>= 8)
            hash = (hash ^ (word & 0xff)) * 1099511628211ull;
    };
    const auto record = [&](void* b)
    {
        fold(b == nullptr ? ~uint64_t(0) : static_cast<uint64_t>(static_cast<char*>(b) - p.memory));
        fold(tlsf_block_size(b));
    };
    const std::size_t sizes[] = {1,   12,  16,  17,   24,   40,   64,   100,   200,  496,
                                 511, 512, 513, 1000, 2048, 4000, 9000, 30000, 70000};
    const std::size_t alignments[] = {8, 16, 32, 64, 128, 256, 1024, 4096, 48};
    std::vector<void*> live;
    std::vector<uint64_t> hashes;
    for (int step = 0; step < kSteps; ++step)
    {
        // The number of live blocks swings from a few to more than the pool
        // holds, so that requests also fail and large blocks are merged again.
        const std::size_t target = 100 + static_cast<std::size_t>(step / 5000 % 8) * 150;
        const unsigned op = live.size() >= target ? 99 : random() % 100;
        const std::size_t size = sizes[random() % std::size(sizes)] + random() % 40;
        if (op < 45 || live.empty())
        {
            void* b = tlsf_malloc(p.tlsf, size);
            record(b);
            if (b != nullptr)
                live.push_back(b);
        }
        else if (op < 52)
        {
            void* b = tlsf_memalign(p.tlsf, alignments[random() % std::size(alignments)], size);
            record(b);
            if (b != nullptr)
                live.push_back(b);
        }
        else if (op < 62)
        {
            // Grows, shrinks, frees with a size of 0, or allocates from null.
            const unsigned kind = random() % 8;
            const std::size_t slot = random() % live.size();
            void* from = kind == 7 ? nullptr : live[slot];
            void* b = tlsf_realloc(p.tlsf, from, kind == 6 ? 0 : size);
            record(b);
            if (kind == 7)
            {
                if (b != nullptr)
                    live.push_back(b);
            }
            else if (b != nullptr)
                live[slot] = b;
            else if (kind == 6)
            {
                live[slot] = live.back();
                live.pop_back();
            }
        }
        else
        {
            const std::size_t slot = random() % live.size();
            tlsf_free(p.tlsf, live[slot]);
            live[slot] = live.back();
            live.pop_back();
        }
        if ((step + 1) % kStretch == 0)
        {
            ASSERT_EQ(tlsf_check(p.tlsf) + tlsf_check_pool(p.pool), 0) << step;
            for (const WalkedBlock& b : WalkAll(p.pool))
            {
                fold(static_cast<uint64_t>(b.at - p.memory));
                fold(b.size | (uint64_t(b.used) << 63));
            }
            hashes.push_back(hash);
        }
    }
    for (std::size_t i = 0; i < hashes.size(); ++i)
        EXPECT_EQ(hashes[i], recorded[i])
            << "placements differ within steps " << i * kStretch << " to " << (i + 1) * kStretch;
    for (void* b : live)
        tlsf_free(p.tlsf, b);
    ASSERT_EQ(WalkAll(p.pool).size(), 1u);
}

namespace
{
// Pooled objects kept only as suggestions: blocks the test hands out and the
// heap may reclaim, oldest first.
struct Suggestions
{
    static inline DynamicHeap* heap = nullptr;
    static inline std::deque<void*> blocks;
    static inline int deleted = 0;
    static bool DeleteOldest()
    {
        if (blocks.empty())
            return false;
        heap->Free(blocks.front());
        blocks.pop_front();
        ++deleted;
        return true;
    }
};

class HeapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Suggestions::heap = &heap;
        Suggestions::blocks.clear();
        Suggestions::deleted = 0;
        DynamicHeap::SetSuggestionDeleter(&Suggestions::DeleteOldest);
    }
    void TearDown() override
    {
        DynamicHeap::SetSuggestionDeleter(nullptr);
        DynamicHeap::SetGarbageCollectionQueue(nullptr);
    }

    // Every byte accounted for: used blocks with their headers plus the free
    // count make the usable size, and the walk agrees.
    void ExpectAccounted()
    {
        struct Sum
        {
            std::size_t used = 0, free = 0, blocks = 0;
        } sum;
        heap.Walk(
            [](void*, std::size_t size, int used, void* user)
            {
                auto* s = static_cast<Sum*>(user);
                (used ? s->used : s->free) += size + tlsf_alloc_overhead();
                ++s->blocks;
            },
            &sum);
        EXPECT_EQ(sum.used + sum.free, heap.GetUsableBytes() + tlsf_alloc_overhead());
        EXPECT_EQ(static_cast<std::size_t>(heap.GetFreeBytes()), heap.GetUsableBytes() - sum.used);
        EXPECT_EQ(heap.Check(), 0);
    }

    DynamicHeap heap;
};
} // namespace

TEST_F(HeapTest, FreshPoolAccounting)
{
    EXPECT_EQ(heap.AllocateAndInitializeHeap(1 << 20), ((1u << 20) - 32u) / 64u);
    EXPECT_EQ(heap.GetUsableBytes(), (1u << 20) - 32u);
    int64_t before = heap.GetFreeBytes();
    void* one = heap.Allocate(1);
    EXPECT_EQ(tlsf_block_size(one), 16u);
    EXPECT_EQ(before - heap.GetFreeBytes(), 32); // 16 bytes and the 16-byte header
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetFreeCount(), 0u);
    int local = 0;
    heap.Free(&local); // not from this heap: left alone
    EXPECT_EQ(heap.GetFreeCount(), 0u);
    void* aligned = heap.Allocate(10, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    ExpectAccounted();
    heap.Free(one);
    heap.Free(aligned);
    EXPECT_EQ(heap.GetFreeCount(), 2u);
    EXPECT_EQ(heap.GetFreeBytes(), before);
    ExpectAccounted();
}

TEST_F(HeapTest, GarbageCollectionIsQueuedOnce)
{
    heap.AllocateAndInitializeHeap(64 * 1024);
    TestOwner owner;
    TaskQueue background(&owner);
    DynamicHeap::SetGarbageCollectionQueue(&background);
    const std::size_t lowWater = heap.GetLowWaterMark();
    for (int i = 0; i < 4; ++i)
        Suggestions::blocks.push_back(heap.Allocate(1024));
    heap.Allocate(heap.GetFreeBytes() - lowWater - 512); // still above the mark
    EXPECT_FALSE(heap.IsGarbageCollectionScheduled());
    heap.Allocate(600); // below
    EXPECT_TRUE(heap.IsGarbageCollectionScheduled());
    EXPECT_EQ(background.GetNumberOfTasks(), 1u);
    heap.Allocate(16); // lower still: nothing more queued
    EXPECT_EQ(background.GetNumberOfTasks(), 1u);
    EXPECT_EQ(Suggestions::deleted, 0); // queued, not run inline

    background.ExecuteOne();
    EXPECT_FALSE(heap.IsGarbageCollectionScheduled());
    EXPECT_EQ(Suggestions::deleted, 1); // one suggestion brought it above the mark
    EXPECT_GE(heap.GetFreeBytes(), static_cast<int64_t>(lowWater));
    ExpectAccounted();
}

TEST_F(HeapTest, SuggestionsAreDeletedToMakeRoomThenBadAlloc)
{
    heap.AllocateAndInitializeHeap(64 * 1024);
    // Fill the heap with suggestions of 1 KiB.
    for (;;)
    {
        if (heap.GetFreeBytes() < 1024 + 16)
            break;
        Suggestions::blocks.push_back(heap.Allocate(1024));
    }
    std::size_t suggestions = Suggestions::blocks.size();
    void* big = heap.Allocate(8000); // short of free bytes: oldest suggestions go
    EXPECT_NE(big, nullptr);
    EXPECT_GT(Suggestions::deleted, 0);
    EXPECT_EQ(Suggestions::blocks.size(), suggestions - Suggestions::deleted);
    ExpectAccounted();

    // Fragmented: enough free bytes, no block large enough.
    std::vector<void*> keep;
    while (!Suggestions::blocks.empty())
    {
        keep.push_back(Suggestions::blocks.front());
        Suggestions::blocks.pop_front();
        if (!Suggestions::blocks.empty())
        {
            heap.Free(Suggestions::blocks.front());
            Suggestions::blocks.pop_front();
        }
    }
    Suggestions::blocks.assign(keep.begin(), keep.end());
    ASSERT_GT(heap.GetFreeBytes(), 3000);
    int deletedBefore = Suggestions::deleted;
    void* wide = heap.Allocate(3000);
    EXPECT_NE(wide, nullptr);
    EXPECT_GT(Suggestions::deleted, deletedBefore);
    ExpectAccounted();

    EXPECT_THROW(heap.Allocate(1 << 20), std::bad_alloc); // can never fit: no suggestion spent
    Suggestions::blocks.clear();
    EXPECT_THROW(heap.Allocate(static_cast<std::size_t>(heap.GetFreeBytes()) + 1), std::bad_alloc);
    ExpectAccounted();
}

TEST_F(HeapTest, LongRandomRunKeepsTheHeapConsistent)
{
    heap.AllocateAndInitializeHeap(4 << 20);
    std::mt19937 random(2024);
    std::map<char*, std::pair<std::size_t, uint8_t>> live;
    const std::size_t sizes[] = {1, 8, 16, 24, 40, 100, 256, 500, 1000, 4096, 10000, 70000};
    for (int step = 0; step < 40000; ++step)
    {
        bool allocate = live.empty() || random() % 100 < 55;
        if (allocate)
        {
            std::size_t size = sizes[random() % std::size(sizes)] + random() % 8;
            std::size_t alignment = random() % 10 == 0 ? (std::size_t(32) << (random() % 5)) : 1;
            char* p;
            try
            {
                p = static_cast<char*>(heap.Allocate(size, alignment));
            }
            catch (const std::bad_alloc&)
            {
                continue; // full: the run goes on freeing
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % (alignment > 16 ? alignment : 16), 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            auto fill = static_cast<uint8_t>(random());
            std::memset(p, fill, size);
            live[p] = {size, fill};
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            // Nothing else wrote into the block while it was in use.
            for (std::size_t i = 0; i < it->second.first; ++i)
                ASSERT_EQ(static_cast<uint8_t>(it->first[i]), it->second.second) << step;
            heap.Free(it->first);
            live.erase(it);
        }
        if (step % 5000 == 0)
            ExpectAccounted();
    }
    ExpectAccounted();
    EXPECT_GT(heap.GetAllocationCount(), 15000u);
    EXPECT_GT(live.size(), 10u);
    for (auto& [p, info] : live)
        heap.Free(p);
    EXPECT_EQ(static_cast<std::size_t>(heap.GetFreeBytes()), heap.GetUsableBytes());
    ExpectAccounted();
}

// Freed blocks below the cache limit wait to be handed out again, newest
// first; when nothing else is left, a request larger than any of them is
// served once they are given back and merged, without deleting a suggestion.
TEST_F(HeapTest, CachedBlocksAreGivenBackWhenThePoolIsOtherwiseExhausted)
{
    heap.AllocateAndInitializeHeap(256 * 1024);
    for (int i = 0; i < 4; ++i)
        Suggestions::blocks.push_back(heap.Allocate(1024));
    std::vector<char*> blocks;
    for (;;)
    {
        try
        {
            blocks.push_back(static_cast<char*>(heap.Allocate(496)));
        }
        catch (const std::bad_alloc&)
        {
            break;
        }
    }
    ASSERT_EQ(Suggestions::deleted, 4) << "the pool was filled";
    for (int i = 0; i < 4; ++i)
        Suggestions::blocks.push_back(blocks[i]);
    blocks.erase(blocks.begin(), blocks.begin() + 4);
    // Five neighbours freed: each waits apart, none merged.
    ASSERT_GE(blocks.size(), 10u);
    for (int i = 0; i < 5; ++i)
        heap.Free(blocks[i]);
    ExpectAccounted();
    ASSERT_EQ(heap.Allocate(496), blocks[4]) << "served from the cache";
    ASSERT_GT(heap.GetFreeBytes(), 1800);
    void* wide = heap.Allocate(1800);
    EXPECT_EQ(wide, blocks[0]) << "the four waiting neighbours merged";
    EXPECT_EQ(Suggestions::deleted, 4);
    ExpectAccounted();
}

// A waiting block is free to every count: the free bytes, the low-water
// mark's test when it is handed out again, and garbage collection.
TEST_F(HeapTest, CachedBlocksCountAsFreeBytes)
{
    heap.AllocateAndInitializeHeap(256 * 1024);
    TestOwner owner;
    TaskQueue background(&owner);
    DynamicHeap::SetGarbageCollectionQueue(&background);
    const int64_t lowWater = static_cast<int64_t>(heap.GetLowWaterMark());
    for (int i = 0; i < 4; ++i)
        Suggestions::blocks.push_back(heap.Allocate(1024));
    void* cached = heap.Allocate(1000);
    const int64_t blockCost = static_cast<int64_t>(tlsf_block_size(cached) + tlsf_alloc_overhead());
    // Above the mark by less than the block.
    heap.Allocate(static_cast<std::size_t>(heap.GetFreeBytes() - lowWater) - 512);
    const int64_t above = heap.GetFreeBytes();
    ASSERT_GE(above, lowWater);
    ASSERT_LT(above, lowWater + blockCost);
    ASSERT_FALSE(heap.IsGarbageCollectionScheduled());

    heap.Free(cached);
    EXPECT_EQ(heap.GetFreeBytes(), above + blockCost);
    ExpectAccounted();
    ASSERT_EQ(heap.Allocate(1000), cached) << "served from the cache";
    EXPECT_EQ(heap.GetFreeBytes(), above);
    EXPECT_FALSE(heap.IsGarbageCollectionScheduled());
    heap.Free(cached);
    ExpectAccounted();

    // Something more from the allocator, then the waiting block: the latter
    // takes the count below the mark.
    heap.Allocate(static_cast<std::size_t>(blockCost));
    ASSERT_GE(heap.GetFreeBytes(), lowWater);
    ASSERT_FALSE(heap.IsGarbageCollectionScheduled());
    ASSERT_EQ(heap.Allocate(1000), cached);
    EXPECT_LT(heap.GetFreeBytes(), lowWater);
    EXPECT_TRUE(heap.IsGarbageCollectionScheduled());
    EXPECT_EQ(background.GetNumberOfTasks(), 1u);
    // Back above it with the block waiting: collection deletes nothing.
    heap.Free(cached);
    EXPECT_GE(heap.GetFreeBytes(), lowWater);
    ExpectAccounted();
    background.ExecuteOne();
    EXPECT_EQ(Suggestions::deleted, 0);
    EXPECT_FALSE(heap.IsGarbageCollectionScheduled());
}

// Random churn of small blocks, most of them taken from and returned to the
// cache: every check holds after each step; a block freed twice while it
// waits is found.
TEST_F(HeapTest, ChecksHoldThroughChurnAndFindABlockFreedTwice)
{
    heap.AllocateAndInitializeHeap(4 << 20);
    std::mt19937 random(7);
    std::vector<char*> live;
    const std::size_t sizes[] = {1, 16, 24, 40, 100, 500, 600, 1000, 4100, 9000, 30000, 40000};
    for (int step = 0; step < 4000; ++step)
    {
        if (live.empty() || random() % 100 < 52)
        {
            const std::size_t size = sizes[random() % std::size(sizes)] + random() % 24;
            live.push_back(static_cast<char*>(heap.Allocate(size, random() % 8 == 0 ? 64 : 1)));
        }
        else
        {
            const std::size_t at = random() % live.size();
            heap.Free(live[at]);
            live[at] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(heap.Check(), 0) << step;
    }
    ExpectAccounted();
    for (char* p : live)
        heap.Free(p);
    ExpectAccounted();
    EXPECT_EQ(static_cast<std::size_t>(heap.GetFreeBytes()), heap.GetUsableBytes());

    // On a fresh pool, so that the block's class has room in the cache.
    heap.AllocateAndInitializeHeap(1 << 20);
    void* twice = heap.Allocate(100);
    heap.Free(twice);
    ASSERT_EQ(heap.Check(), 0);
    heap.Free(twice);
    EXPECT_GT(heap.Check(), 0);
}

TEST(PcmDynamicHeap, ServesTheGivenPoolAndScopedArraysReturnTheirBlock)
{
    std::unique_ptr<char[]> memory(new (std::align_val_t(16)) char[1 << 20]);
    PcmDynamicHeap* pcm = PcmDynamicHeap::GetInstance();
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->Initialize(memory.get(), 1 << 20), ((1u << 20) - 32u) / 64u);
    int64_t before = pcm->GetFreeBytes();
    {
        PcmDynamicHeapScopedArray<int32_t> frames(1000);
        ASSERT_NE(frames.Get(), nullptr);
        EXPECT_TRUE(pcm->Contains(frames.Get()));
        frames[999] = 7;
        EXPECT_LT(pcm->GetFreeBytes(), before);
    }
    EXPECT_EQ(pcm->GetFreeBytes(), before);
    EXPECT_EQ(pcm->Check(), 0);
    pcm->InitializeHeap(nullptr, 0); // forget the pool before the memory goes
    operator delete[](memory.release(), std::align_val_t(16));
}

namespace
{
struct HeapPlaced : SystemHeapObject
{
    char payload[40];
};
struct alignas(64) WideHeapPlaced : SystemHeapObject
{
    char payload[10];
};
} // namespace

TEST(SystemHeapObject, LivesInTheSystemHeap)
{
    SystemDynamicHeap* system = SystemDynamicHeap::GetInstance();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetUsableBytes(), SystemDynamicHeap::kDefaultSize - 32);
    int64_t before = system->GetFreeBytes();
    auto* object = new HeapPlaced;
    auto* wide = new WideHeapPlaced;
    EXPECT_TRUE(system->Contains(object));
    EXPECT_TRUE(system->Contains(wide));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_LT(system->GetFreeBytes(), before);
    delete object;
    delete wide;
    EXPECT_EQ(system->GetFreeBytes(), before);

    void* block = DynamicHeapGlobalAllocate(100);
    EXPECT_TRUE(system->Contains(block));
    DynamicHeapGlobalFreeWithSize(block, 100);
    EXPECT_EQ(system->GetFreeBytes(), before);
    EXPECT_EQ(system->Check(), 0);
}
