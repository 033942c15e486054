#pragma once

#include "Util/BackgroundDeletion.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace Quorvane
{
// The sub-rate thread while it serves its queue and an engine runs: what it
// lets go then is freed on the background thread.
bool IsOnServedSubRateThread();
// Any thread, no heap, no lock; wakes the background thread when the list
// was empty.
void HandOverToBackgroundThread(BackgroundDeletable& object);

// The head of a shared object's count block. The block goes with the last
// weak or strong reference, which may be let go in a slice after the object
// itself went; then it is freed on the background thread too.
class CountBlockHead final : public BackgroundDeletable
{
  public:
    static constexpr std::size_t kSize = alignof(std::max_align_t);

    void RunBackgroundDeletion() override { Free(this); }
    static void Free(CountBlockHead* head)
    {
        head->~CountBlockHead();
        ::operator delete(static_cast<void*>(head));
    }
};
static_assert(sizeof(CountBlockHead) <= CountBlockHead::kSize);

template <class T> struct CountBlockAllocator
{
    using value_type = T;
    static_assert(alignof(T) <= CountBlockHead::kSize);

    CountBlockAllocator() = default;
    template <class U> CountBlockAllocator(const CountBlockAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t n)
    {
        char* raw = static_cast<char*>(::operator new(CountBlockHead::kSize + n * sizeof(T)));
        new (raw) CountBlockHead;
        return reinterpret_cast<T*>(raw + CountBlockHead::kSize);
    }
    void deallocate(T* block, std::size_t /*n*/) noexcept
    {
        auto* head =
            reinterpret_cast<CountBlockHead*>(reinterpret_cast<char*>(block) - CountBlockHead::kSize);
        if (IsOnServedSubRateThread())
            HandOverToBackgroundThread(*head);
        else
            CountBlockHead::Free(head);
    }
    template <class U> bool operator==(const CountBlockAllocator<U>& /*other*/) const noexcept
    {
        return true;
    }
    template <class U> bool operator!=(const CountBlockAllocator<U>& /*other*/) const noexcept
    {
        return false;
    }
};

// A shared object whose last reference, let go in a slice, hands it and its
// count block to the background thread; anywhere else they are freed at
// once. T's RunBackgroundDeletion deletes it.
template <class T> struct ReleaseOffTheSlice
{
    void operator()(T* object) const
    {
        if (IsOnServedSubRateThread())
            HandOverToBackgroundThread(*object);
        else
            delete object;
    }
};

template <class T, class... Args> std::shared_ptr<T> MakeReleasedOffTheSlice(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), ReleaseOffTheSlice<T>{},
                              CountBlockAllocator<T>{});
}
} // namespace Quorvane
