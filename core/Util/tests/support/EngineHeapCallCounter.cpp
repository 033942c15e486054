// Preloaded into a running program (LD_PRELOAD), this counts the heap calls
// of the thread that names itself "Engine", the sub-rate thread, in a small
// file that a test reads from outside while it drives the program:
//
//     QUORVANE_ENGINE_HEAP_CALLS=/tmp/run/engine-heap LD_PRELOAD=libQuorvaneEngineHeapCallCounter.so keltrix
//     ...
//
// The file holds little-endian 64-bit words: the calls so far, whether the
// thread has been seen, then the sizes of the latest calls in a ring of 16.
// Every form of the heap is counted once, C and C++ (which need not end in
// the C forms: a program may link a heap of its own); a free of null is not
// a call. Each call goes on to the heap the program would use without this.
// With QUORVANE_ENGINE_HEAP_TRACE naming a file, each call's stack is written
// there too, to find where a call comes from.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
struct Counts
{
    uint64_t calls;
    uint64_t engineSeen;
    uint64_t latestSizes[16];
};

Counts* gCounts = nullptr;
int gTraceFd = -1;
__thread bool tIsEngine __attribute__((tls_model("initial-exec"))) = false;
// Set while a stack is written: the heap calls that makes are not the program's.
__thread bool tTracing __attribute__((tls_model("initial-exec"))) = false;

void Trace(uint64_t n, size_t size)
{
    tTracing = true;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "--- call %llu, size %zu\n",
                                     static_cast<unsigned long long>(n), size);
    if (length > 0)
        (void)!::write(gTraceFd, line, static_cast<size_t>(length));
    void* frames[48];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 48), gTraceFd);
    tTracing = false;
}

void Count(size_t size)
{
    if (!tIsEngine || gCounts == nullptr || tTracing)
        return;
    const uint64_t n = __atomic_fetch_add(&gCounts->calls, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&gCounts->latestSizes[n % 16], static_cast<uint64_t>(size), __ATOMIC_RELAXED);
    if (gTraceFd >= 0)
        Trace(n, size);
}

__attribute__((constructor)) void OpenCounts()
{
    const char* path = std::getenv("QUORVANE_ENGINE_HEAP_CALLS");
    if (path == nullptr || path[0] == '\0')
        return;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (::ftruncate(fd, sizeof(Counts)) == 0)
    {
        void* window = ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (window != MAP_FAILED)
            gCounts = static_cast<Counts*>(window);
    }
    ::close(fd);
    const char* trace = std::getenv("QUORVANE_ENGINE_HEAP_TRACE");
    if (trace != nullptr && trace[0] != '\0')
    {
        gTraceFd = ::open(trace, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        // The unwinder is loaded now, not in the first traced call.
        void* frame[1];
        ::backtrace(frame, 1);
    }
}

using SetName = int (*)(pthread_t, const char*);
using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);
using Memalign = void* (*)(size_t, size_t);
using PosixMemalign = int (*)(void**, size_t, size_t);
using New = void* (*)(size_t);
using NewAligned = void* (*)(size_t, std::align_val_t);
using Delete = void (*)(void*);
using DeleteAligned = void (*)(void*, std::align_val_t);

// The heap the program would use without this library (the C library's,
// or one linked in, such as tcmalloc), found once; what is asked for while
// it is being found comes from a small static pool that is never freed.
struct Next
{
    Malloc malloc = nullptr;
    Calloc calloc = nullptr;
    Realloc realloc = nullptr;
    Free free = nullptr;
    Memalign memalign = nullptr;
    PosixMemalign posixMemalign = nullptr;
    New newScalar = nullptr;
    New newArray = nullptr;
    NewAligned newAligned = nullptr;
    NewAligned newArrayAligned = nullptr;
    Delete deleteScalar = nullptr;
    Delete deleteArray = nullptr;
    DeleteAligned deleteAligned = nullptr;
    DeleteAligned deleteArrayAligned = nullptr;
};
Next gNext;
bool gResolving = false;
alignas(64) unsigned char gPool[64 * 1024];
size_t gPoolUsed = 0;

void* FromPool(size_t size)
{
    const size_t rounded = (size + 63) / 64 * 64;
    if (gPoolUsed + rounded > sizeof gPool)
        return nullptr;
    void* block = gPool + gPoolUsed;
    gPoolUsed += rounded;
    return block;
}

bool InPool(const void* block)
{
    return block >= gPool && block < gPool + sizeof gPool;
}

template <class F> F Find(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void Resolve()
{
    if (gNext.malloc != nullptr || gResolving)
        return;
    gResolving = true;
    Next next;
    next.calloc = Find<Calloc>("calloc");
    next.realloc = Find<Realloc>("realloc");
    next.free = Find<Free>("free");
    next.memalign = Find<Memalign>("memalign");
    next.posixMemalign = Find<PosixMemalign>("posix_memalign");
    next.newScalar = Find<New>("_Znwm");
    next.newArray = Find<New>("_Znam");
    next.newAligned = Find<NewAligned>("_ZnwmSt11align_val_t");
    next.newArrayAligned = Find<NewAligned>("_ZnamSt11align_val_t");
    next.deleteScalar = Find<Delete>("_ZdlPv");
    next.deleteArray = Find<Delete>("_ZdaPv");
    next.deleteAligned = Find<DeleteAligned>("_ZdlPvSt11align_val_t");
    next.deleteArrayAligned = Find<DeleteAligned>("_ZdaPvSt11align_val_t");
    next.malloc = Find<Malloc>("malloc");
    gNext = next;
    gResolving = false;
}

// Set while a C++ form runs, so that the malloc it may end in is not
// counted again.
__thread bool tInCxxForm __attribute__((tls_model("initial-exec"))) = false;

struct CxxForm
{
    explicit CxxForm(size_t size)
    {
        Count(size);
        tInCxxForm = true;
    }
    ~CxxForm() { tInCxxForm = false; }
};

void CountC(size_t size)
{
    if (!tInCxxForm)
        Count(size);
}

__attribute__((constructor(101))) void ResolveEarly()
{
    Resolve();
}
} // namespace

extern "C"
{
    int pthread_setname_np(pthread_t thread, const char* name)
    {
        static SetName next = reinterpret_cast<SetName>(::dlsym(RTLD_NEXT, "pthread_setname_np"));
        if (pthread_equal(thread, pthread_self()) && std::strcmp(name, "Engine") == 0)
        {
            tIsEngine = true;
            if (gCounts != nullptr)
                __atomic_store_n(&gCounts->engineSeen, 1, __ATOMIC_RELEASE);
        }
        return next == nullptr ? ENOSYS : next(thread, name);
    }

    void* malloc(size_t size)
    {
        Resolve();
        if (gNext.malloc == nullptr)
            return FromPool(size);
        CountC(size);
        return gNext.malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        Resolve();
        if (gNext.calloc == nullptr)
            return FromPool(count * size); // static, so already zero
        CountC(count * size);
        return gNext.calloc(count, size);
    }
    void* realloc(void* block, size_t size)
    {
        Resolve();
        CountC(size);
        if (InPool(block))
        {
            void* moved = malloc(size);
            if (moved != nullptr)
                std::memcpy(
                    moved, block,
                    std::min<size_t>(size, gPool + sizeof gPool - static_cast<unsigned char*>(block)));
            return moved;
        }
        return gNext.realloc(block, size);
    }
    void free(void* block)
    {
        if (block == nullptr || InPool(block))
            return;
        Resolve();
        CountC(0);
        gNext.free(block);
    }
    void* memalign(size_t alignment, size_t size)
    {
        Resolve();
        CountC(size);
        return gNext.memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        return memalign(alignment, size);
    }
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        Resolve();
        CountC(size);
        return gNext.posixMemalign(result, alignment, size);
    }
}

void* operator new(size_t size)
{
    Resolve();
    if (gNext.newScalar == nullptr)
        return malloc(size);
    CxxForm form(size);
    return gNext.newScalar(size);
}
void* operator new[](size_t size)
{
    Resolve();
    if (gNext.newArray == nullptr)
        return malloc(size);
    CxxForm form(size);
    return gNext.newArray(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    Resolve();
    if (gNext.newAligned == nullptr)
        return memalign(static_cast<size_t>(alignment), size);
    CxxForm form(size);
    return gNext.newAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    Resolve();
    if (gNext.newArrayAligned == nullptr)
        return memalign(static_cast<size_t>(alignment), size);
    CxxForm form(size);
    return gNext.newArrayAligned(size, alignment);
}
void operator delete(void* block) noexcept
{
    if (block == nullptr || InPool(block))
        return;
    if (gNext.deleteScalar == nullptr)
        return free(block);
    CxxForm form(0);
    gNext.deleteScalar(block);
}
void operator delete[](void* block) noexcept
{
    if (block == nullptr || InPool(block))
        return;
    if (gNext.deleteArray == nullptr)
        return free(block);
    CxxForm form(0);
    gNext.deleteArray(block);
}
void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}
void operator delete[](void* block, size_t) noexcept
{
    operator delete[](block);
}
void operator delete(void* block, std::align_val_t alignment) noexcept
{
    if (block == nullptr || InPool(block))
        return;
    if (gNext.deleteAligned == nullptr)
        return free(block);
    CxxForm form(0);
    gNext.deleteAligned(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept
{
    if (block == nullptr || InPool(block))
        return;
    if (gNext.deleteArrayAligned == nullptr)
        return free(block);
    CxxForm form(0);
    gNext.deleteArrayAligned(block, alignment);
}
void operator delete(void* block, size_t, std::align_val_t alignment) noexcept
{
    operator delete(block, alignment);
}
void operator delete[](void* block, size_t, std::align_val_t alignment) noexcept
{
    operator delete[](block, alignment);
}
