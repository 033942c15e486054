#pragma once

#include "Util/CriticalSection.h"

#include <atomic>

namespace Quorvane
{
// The singleton convention: GetInstance creates T on first use and never a
// second time; it answers null once the instance was deleted and while T's
// own constructor runs. T derives from Singleton<T> (and usually from
// DeletedAtShutdown) and befriends Singleton<T> when its constructor is private.
// Classes whose first use may race between threads take Locked = true.
template <class T, bool Locked = false> class Singleton
{
  public:
    // Inline where it is called: after the first use it is one load.
    static T* GetInstance()
    {
        T* instance = _singletonInstance.load(std::memory_order_acquire);
        return instance != nullptr ? instance : CreateFirst();
    }

    // The instance without creating it.
    static T* GetInstanceWithoutCreating() { return _singletonInstance.load(std::memory_order_acquire); }

  protected:
    // The instance's own base is known by its address: a base destructor
    // runs when T is gone, and may not cast to it.
    Singleton()
    {
        if (sAlreadyInside.load())
            sInstanceBase.store(this);
    }
    ~Singleton()
    {
        const Singleton* self = this;
        if (sInstanceBase.compare_exchange_strong(self, nullptr))
            _singletonInstance.store(nullptr, std::memory_order_release);
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static inline std::atomic<T*> _singletonInstance{nullptr};

  private:
    [[gnu::noinline]] static T* CreateFirst()
    {
        if constexpr (Locked)
        {
            ScopedLock lock(SingletonLock());
            return CreateOnce();
        }
        else
        {
            return CreateOnce();
        }
    }

    static T* CreateOnce()
    {
        T* instance = _singletonInstance.load(std::memory_order_acquire);
        if (instance == nullptr && !sAlreadyInside.load() && !sCreatedOnceAlready.load())
        {
            sCreatedOnceAlready.store(true);
            sAlreadyInside.store(true);
            instance = new T;
            _singletonInstance.store(instance, std::memory_order_release);
            sAlreadyInside.store(false);
        }
        return instance;
    }

    static CriticalSection& SingletonLock()
    {
        static CriticalSection _singletonLock;
        return _singletonLock;
    }

    static inline std::atomic<bool> sCreatedOnceAlready{false};
    static inline std::atomic<bool> sAlreadyInside{false};
    static inline std::atomic<const Singleton*> sInstanceBase{nullptr};
};
} // namespace Quorvane
