// TLSF allocate/free against glibc's and tcmalloc's malloc/free on one size
// mix (the task queue's per-task cost is TaskQueueBench's).
// tcmalloc is linked, so malloc here is tcmalloc's, and so are
// __libc_malloc and __libc_free, which it defines as well: glibc's own
// allocator is reached by looking its entry points up in libc itself.
#include "Util/DynamicHeap.h"
#include "Util/Tlsf.h"

#include <benchmark/benchmark.h>
#include <gperftools/tcmalloc.h>

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <random>

namespace
{
using namespace Quorvane;

constexpr std::size_t kSlots = 256;

// Sizes from small objects to sample headers; each pass frees a slot and
// refills it, so a steady mix of block sizes stays live.
const std::array<std::size_t, 1024>& SizeMix()
{
    static const std::array<std::size_t, 1024> mix = []
    {
        std::array<std::size_t, 1024> m{};
        std::mt19937 random(99);
        const std::size_t classes[] = {16, 24, 48, 64, 100, 160, 256, 512, 1000, 4096, 20000};
        for (auto& s : m)
            s = classes[random() % std::size(classes)] + random() % 16;
        return m;
    }();
    return mix;
}

template <class Allocate, class Free> void Churn(benchmark::State& state, Allocate allocate, Free release)
{
    const auto& mix = SizeMix();
    std::array<void*, kSlots> slots{};
    std::size_t i = 0;
    for (auto& s : slots)
        s = allocate(mix[i++ % mix.size()]);
    for (auto _ : state)
    {
        std::size_t slot = (i * 7919) % kSlots;
        release(slots[slot]);
        slots[slot] = allocate(mix[i % mix.size()]);
        benchmark::DoNotOptimize(slots[slot]);
        ++i;
    }
    for (void* s : slots)
        release(s);
}

void TlsfAllocateFree(benchmark::State& state)
{
    DynamicHeap heap;
    heap.AllocateAndInitializeHeap(64 << 20);
    Churn(
        state, [&](std::size_t n) { return heap.Allocate(n); }, [&](void* p) { heap.Free(p); });
    if (heap.Check() != 0)
        state.SkipWithError("heap inconsistent");
}
BENCHMARK(TlsfAllocateFree);

void RawTlsfAllocateFree(benchmark::State& state)
{
    void* control = std::aligned_alloc(16, (tlsf_size() + 15) / 16 * 16);
    void* pool = std::aligned_alloc(16, 64 << 20);
    tlsf_t tlsf = tlsf_create(control);
    tlsf_add_pool(tlsf, pool, 64 << 20);
    Churn(
        state, [&](std::size_t n) { return tlsf_malloc(tlsf, n); }, [&](void* p) { tlsf_free(tlsf, p); });
    std::free(pool);
    std::free(control);
}
BENCHMARK(RawTlsfAllocateFree);

void GlibcMallocFree(benchmark::State& state)
{
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    auto* glibcMalloc =
        libc != nullptr ? reinterpret_cast<void* (*)(std::size_t)>(dlsym(libc, "malloc")) : nullptr;
    auto* glibcFree = libc != nullptr ? reinterpret_cast<void (*)(void*)>(dlsym(libc, "free")) : nullptr;
    if (glibcMalloc == nullptr || glibcFree == nullptr ||
        reinterpret_cast<void*>(glibcMalloc) == dlsym(RTLD_DEFAULT, "tc_malloc"))
    {
        state.SkipWithError("glibc's malloc not found");
        return;
    }
    Churn(
        state, [&](std::size_t n) { return glibcMalloc(n); }, [&](void* p) { glibcFree(p); });
    dlclose(libc);
}
BENCHMARK(GlibcMallocFree);

void TcmallocMallocFree(benchmark::State& state)
{
    Churn(
        state, [](std::size_t n) { return tc_malloc(n); }, [](void* p) { tc_free(p); });
}
BENCHMARK(TcmallocMallocFree);

} // namespace

BENCHMARK_MAIN();
