#include "HeapCallCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

// Counts every heap call of the thread that asks for it: the C functions
// (which the C++ forms below and the libraries' own calls end in) and the
// C++ forms, aligned ones included, each counted once.
#ifndef QUORVANE_HEAP_COUNTER_OFF
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void __libc_free(void*);
    void* __libc_memalign(size_t, size_t);
}

#endif

namespace
{
thread_local bool tCounting = false;
thread_local long tHeapCalls = 0;
} // namespace

#ifndef QUORVANE_HEAP_COUNTER_OFF
namespace
{
// Set while a C++ form runs, so that its malloc is not counted again.
thread_local bool tInCxxForm = false;

void Count()
{
    if (tCounting && !tInCxxForm)
        ++tHeapCalls;
}

struct CxxForm
{
    CxxForm()
    {
        Count();
        tInCxxForm = true;
    }
    ~CxxForm() { tInCxxForm = false; }
};

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    CxxForm form;
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size == 0 ? 1 : size)
                      : aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void Release(void* block)
{
    CxxForm form;
    std::free(block);
}
} // namespace

extern "C"
{
    void* malloc(size_t size)
    {
        Count();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        Count();
        return __libc_calloc(count, size);
    }
    void* realloc(void* block, size_t size)
    {
        Count();
        return __libc_realloc(block, size);
    }
    void free(void* block)
    {
        if (block != nullptr)
            Count();
        __libc_free(block);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        Count();
        void* block = __libc_memalign(alignment, size);
        if (block == nullptr)
            return ENOMEM;
        *result = block;
        return 0;
    }
}

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept
{
    Release(block);
}
void operator delete[](void* block) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    Release(block);
}

#endif

namespace Quorvane::Testing
{
void StartCountingHeapCalls()
{
    tHeapCalls = 0;
    tCounting = true;
}

long StopCountingHeapCalls()
{
    tCounting = false;
    return tHeapCalls;
}

bool HeapCallsAreCounted()
{
#ifdef QUORVANE_HEAP_COUNTER_OFF
    return false;
#else
    return true;
#endif
}
} // namespace Quorvane::Testing
