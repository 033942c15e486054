/*
 * Type-erases a callable behind a raw byte buffer and a pointer to a constant table of functions
 * made for its type. Building a task picks the table, inline or heap, and from then on copying,
 * moving, calling and destroying go through it without knowing the type. A null table pointer is
 * the one mark of an empty task, so the pointer is set after a closure is built and cleared when
 * it is moved out or destroyed.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Quorvane
{
namespace InlineTaskDetail
{
template <class F> void DestroyInPlace(void* storage) noexcept
{
    static_cast<F*>(storage)->~F();
}
// Nothing to call for a closure with nothing to destroy.
template <class F>
inline constexpr void (*kDestroyInPlace)(void*) noexcept = std::is_trivially_destructible_v<F>
                                                               ? nullptr
                                                               : &DestroyInPlace<F>;
} // namespace InlineTaskDetail

// A copyable void() closure that keeps closures of the common sizes in
// itself, so that queueing, running and dropping one touches no heap. A
// larger closure is copied to the heap. Calling an empty one throws
// std::bad_function_call.
class InlineTask
{
  public:
    static constexpr std::size_t kInlineBytes = 96;

    InlineTask() noexcept = default;
    InlineTask(std::nullptr_t) noexcept {}

    // Excluding InlineTask itself keeps this template from winning over the copy constructor for a
    // non-const task, which would wrap one task inside another.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineTask> && std::is_invocable_v<D&>>>
    InlineTask(F&& function)
    {
        Construct<D>(std::forward<F>(function));
    }

    // Holds the closure, built in place, instead of what it held; empty
    // should building it throw.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineTask> && std::is_invocable_v<D&>>>
    void Emplace(F&& function)
    {
        // The old closure is gone before the new one is built, so the argument must not refer to
        // anything the old one owns.
        Reset();
        Construct<D>(std::forward<F>(function));
    }

    InlineTask(const InlineTask& other)
    {
        if (other.mOps != nullptr)
        {
            other.mOps->copy(other.mStorage, mStorage);
            mOps = other.mOps;
        }
    }
    InlineTask(InlineTask&& other) noexcept
    {
        if (other.mOps != nullptr)
        {
            other.mOps->move(other.mStorage, mStorage);
            // The move operation has already ended the source's closure or handed over its heap
            // pointer, so the source is only marked empty; destroying it too would free it twice.
            mOps = std::exchange(other.mOps, nullptr);
        }
    }
    InlineTask& operator=(const InlineTask& other)
    {
        if (this == &other)
            return *this;
        if (mOps == nullptr)
        {
            // Nothing to keep should the copy throw: copied in place.
            if (other.mOps != nullptr)
            {
                other.mOps->copy(other.mStorage, mStorage);
                mOps = other.mOps;
            }
            return *this;
        }
        // The copy that may throw happens aside, so a failure leaves the current closure
        // untouched; the move that follows cannot throw.
        InlineTask copy(other);
        *this = std::move(copy);
        return *this;
    }
    InlineTask& operator=(InlineTask&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            if (other.mOps != nullptr)
            {
                other.mOps->move(other.mStorage, mStorage);
                mOps = std::exchange(other.mOps, nullptr);
            }
        }
        return *this;
    }
    InlineTask& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }
    ~InlineTask() { Reset(); }

    void operator()() const
    {
        if (mOps == nullptr)
            throw std::bad_function_call();
        mOps->invoke(mStorage);
    }
    explicit operator bool() const noexcept { return mOps != nullptr; }
    bool empty() const noexcept { return mOps == nullptr; }
    // Whether the closure lives in the task itself (an empty task counts as inline).
    bool IsInline() const noexcept { return mOps == nullptr || mOps->isInline; }

    // A closure whose move may throw goes to the heap even at 16 bytes, because moving a task is
    // noexcept and a heap closure moves by copying its pointer.
    template <class F>
    static constexpr bool
        kFitsInline = sizeof(F) <= kInlineBytes &&
                      alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;

  private:
    template <class D, class F> void Construct(F&& function)
    {
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>)
        {
            // A null function or member pointer leaves the task empty, so it tests false instead
            // of failing inside the call.
            if (function == nullptr)
                return;
        }
        if constexpr (kFitsInline<D>)
        {
            ::new (static_cast<void*>(mStorage)) D(std::forward<F>(function));
            mOps = &kInlineOps<D>;
        }
        else
        {
            *reinterpret_cast<D**>(mStorage) = new D(std::forward<F>(function));
            mOps = &kHeapOps<D>;
        }
    }

    struct Ops
    {
        void (*invoke)(void* storage);
        // For both copy and move, the target is raw storage: whatever it held must have been
        // destroyed first.
        void (*copy)(const void* from, void* to);
        void (*move)(void* from, void* to) noexcept;
        // Null for a closure with nothing to destroy.
        void (*destroy)(void* storage) noexcept;
        bool isInline;
    };

    template <class F>
    static constexpr Ops kInlineOps{[](void* s) { (*static_cast<F*>(s))(); },
                                    [](const void* from, void* to)
                                    { ::new (to) F(*static_cast<const F*>(from)); },
                                    [](void* from, void* to) noexcept
                                    {
                                        ::new (to) F(std::move(*static_cast<F*>(from)));
                                        static_cast<F*>(from)->~F();
                                    },
                                    InlineTaskDetail::kDestroyInPlace<F>, true};

    template <class F>
    static constexpr Ops kHeapOps{
        [](void* s) { (**static_cast<F**>(s))(); },
        [](const void* from, void* to) { *static_cast<F**>(to) = new F(**static_cast<F* const*>(from)); },
        [](void* from, void* to) noexcept { *static_cast<F**>(to) = *static_cast<F**>(from); },
        [](void* s) noexcept { delete *static_cast<F**>(s); }, false};

    void Reset() noexcept
    {
        if (mOps == nullptr)
            return;
        // Cleared before the destructor runs, so a closure whose destruction reaches this task
        // again finds it empty and is not destroyed twice.
        const Ops* ops = std::exchange(mOps, nullptr);
        if (ops->destroy != nullptr)
            ops->destroy(mStorage);
    }

    // Mutable because the const call operator runs the closure as non-const: a closure that
    // changes its captures keeps the change for the next call. The bytes are left uninitialised
    // and mean nothing while mOps is null.
    alignas(std::max_align_t) mutable unsigned char mStorage[kInlineBytes];
    const Ops* mOps = nullptr;
};
} // namespace Quorvane
