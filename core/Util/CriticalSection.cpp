/*
 * Implements a recursive lock on a heap-allocated pthread mutex, throwing when creation or a
 * blocking lock fails.
 */
#include "Util/CriticalSection.h"

#include <cerrno>
#include <system_error>

namespace Quorvane
{
CriticalSection::CriticalSection() : mMutex(new pthread_mutex_t)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(mMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0)
    {
        // The destructor does not run for an object whose constructor throws, so the memory is
        // released here.
        delete mMutex;
        throw std::system_error(rc, std::generic_category(), "pthread_mutex_init");
    }
}

CriticalSection::~CriticalSection()
{
    pthread_mutex_destroy(mMutex);
    delete mMutex;
}

void CriticalSection::Enter()
{
    int rc = pthread_mutex_lock(mMutex);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "pthread_mutex_lock");
}

bool CriticalSection::TryEnter()
{
    // Every nonzero result counts as not entered; unlike Enter, this never throws.
    return pthread_mutex_trylock(mMutex) == 0;
}

void CriticalSection::Exit()
{
    pthread_mutex_unlock(mMutex);
}
} // namespace Quorvane
