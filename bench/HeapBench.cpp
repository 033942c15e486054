// TLSF allocate/free against glibc's and tcmalloc's malloc/free on one size
// mix (the task queue's per-task cost is TaskQueueBench's); each one's ratio
// to tcmalloc is printed at the end.
// tcmalloc is linked, so malloc here is tcmalloc's, and so are
// __libc_malloc and __libc_free, which it defines as well: glibc's own
// allocator is reached by looking its entry points up in libc itself.
// Every allocator runs under the same conditions: the same sizes in the same
// order, and the same untimed warm-up over the same pattern first, so each
// has touched the memory it needs; glibc is kept from handing its top back
// to the system between frees, as the TLSF pool never is, so it does not
// fault the same pages in again.
#include "Util/DynamicHeap.h"
#include "Util/Tlsf.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <gperftools/tcmalloc.h>

#include <dlfcn.h>
#include <malloc.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <random>

namespace
{
using namespace Quorvane;

constexpr std::size_t kSlots = 256;
// Enough passes for every slot to be refilled many times over.
constexpr std::size_t kWarmUpPasses = 64 * kSlots;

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
    const auto pass = [&]
    {
        std::size_t slot = (i * 7919) % kSlots;
        release(slots[slot]);
        slots[slot] = allocate(mix[i % mix.size()]);
        benchmark::DoNotOptimize(slots[slot]);
        ++i;
    };
    for (std::size_t k = 0; k < kWarmUpPasses; ++k)
        pass();
    for (auto _ : state)
        pass();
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
BENCHMARK(TlsfAllocateFree)->ComputeStatistics("min", Quorvane::Bench::Least);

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
BENCHMARK(RawTlsfAllocateFree)->ComputeStatistics("min", Quorvane::Bench::Least);

void GlibcMallocFree(benchmark::State& state)
{
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    auto* glibcMalloc =
        libc != nullptr ? reinterpret_cast<void* (*)(std::size_t)>(dlsym(libc, "malloc")) : nullptr;
    auto* glibcFree = libc != nullptr ? reinterpret_cast<void (*)(void*)>(dlsym(libc, "free")) : nullptr;
    auto* glibcMallopt =
        libc != nullptr ? reinterpret_cast<int (*)(int, int)>(dlsym(libc, "mallopt")) : nullptr;
    if (glibcMalloc == nullptr || glibcFree == nullptr || glibcMallopt == nullptr ||
        reinterpret_cast<void*>(glibcMalloc) == dlsym(RTLD_DEFAULT, "tc_malloc"))
    {
        state.SkipWithError("glibc's malloc not found");
        return;
    }
    // Freed memory stays with glibc, as it stays in the TLSF pool: no trim,
    // and every size of the mix served from its heap, not mapped apart.
    glibcMallopt(M_TRIM_THRESHOLD, INT_MAX);
    glibcMallopt(M_MMAP_THRESHOLD, 1 << 20);
    Churn(
        state, [&](std::size_t n) { return glibcMalloc(n); }, [&](void* p) { glibcFree(p); });
    dlclose(libc);
}
BENCHMARK(GlibcMallocFree)->ComputeStatistics("min", Quorvane::Bench::Least);

void TcmallocMallocFree(benchmark::State& state)
{
    Churn(
        state, [](std::size_t n) { return tc_malloc(n); }, [](void* p) { tc_free(p); });
}
BENCHMARK(TcmallocMallocFree)->ComputeStatistics("min", Quorvane::Bench::Least);

} // namespace

int main(int argc, char** argv)
{
    return Quorvane::Bench::RunWithRatios(
        argc, argv,
        Quorvane::Bench::RatioReporter::BaselineOf(
            [](const std::string& name) -> std::string
            { return name.rfind("Tcmalloc", 0) == 0 ? std::string() : "TcmallocMallocFree"; }));
}
