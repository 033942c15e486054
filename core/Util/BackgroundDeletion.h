#pragma once

#include <atomic>
#include <cstddef>

namespace Quorvane
{
class RecursiveMutex;

// An object whose freeing does not belong in a sub-rate slice. It carries
// its own link, so that handing it over needs neither heap nor lock.
class BackgroundDeletable
{
  public:
    // The background task thread, under the deletion mutex: frees the
    // object; may delete this.
    virtual void RunBackgroundDeletion() = 0;

  protected:
    BackgroundDeletable() = default;
    ~BackgroundDeletable() = default;
    BackgroundDeletable(const BackgroundDeletable&) = delete;
    BackgroundDeletable& operator=(const BackgroundDeletable&) = delete;

  private:
    friend class BackgroundDeletion;
    BackgroundDeletable* mNextBackgroundDeletion = nullptr;
};

// The objects handed over for freeing: the sub-rate thread links one in with
// a compare-and-swap and never waits on the thread that frees them. The list
// has no bound, so nothing is ever refused or lost; the serving thread takes
// all of it in one exchange and frees each object under the deletion mutex,
// which it holds for nothing else.
class BackgroundDeletion
{
  public:
    // Held while a handed-over object is freed, and by whoever must not see
    // one vanish meanwhile. Never destroyed: statics may take it at exit.
    static RecursiveMutex& GetMutex();

    // Any thread; no heap, no lock. An object is handed over at most once.
    // True when the list was empty, so the caller wakes the serving thread.
    static bool Schedule(BackgroundDeletable& object);
    // The serving thread (or, once it has ended, whoever shuts down; two
    // callers at once each take a part): frees every object handed over so
    // far, oldest first; returns how many.
    static std::size_t DeleteScheduled();
    static bool IsEmpty();
};
} // namespace Quorvane
