#pragma once

#include <pthread.h>

namespace Quorvane
{
// A recursive mutex: the owning thread may enter again and must exit as often.
class CriticalSection
{
  public:
    CriticalSection();
    virtual ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    bool TryEnter();
    void Exit();

  private:
    pthread_mutex_t* mMutex;
};

class ScopedLock
{
  public:
    explicit ScopedLock(CriticalSection& section) : mSection(&section) { mSection->Enter(); }
    virtual ~ScopedLock() { mSection->Exit(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    CriticalSection* mSection;
};
} // namespace Quorvane
