/*
 * Builds Boost's mutexes with placement new inside the wrappers' raw byte arrays and forwards each
 * call to the object living there, which As finds again.
 */
#include "Util/Mutex.h"

#include <new>

#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

namespace Quorvane
{
namespace
{
template <class T, class Storage> T& As(Storage& storage)
{
    // Storage is deduced as the array type, so sizeof gives its 64 bytes, and a Boost mutex too
    // big for them stops the build.
    static_assert(sizeof(T) <= sizeof(Storage) && alignof(T) <= alignof(std::max_align_t));
    return *std::launder(reinterpret_cast<T*>(storage));
}
} // namespace

Mutex::Mutex()
{
    new (mStorage) boost::mutex;
}

Mutex::~Mutex()
{
    // Placement new needs this explicit destructor call; no thread may still hold the mutex.
    As<boost::mutex>(mStorage).~mutex();
}

void Mutex::lock()
{
    As<boost::mutex>(mStorage).lock();
}

bool Mutex::try_lock()
{
    return As<boost::mutex>(mStorage).try_lock();
}

void Mutex::unlock()
{
    As<boost::mutex>(mStorage).unlock();
}

RecursiveMutex::RecursiveMutex()
{
    new (mStorage) boost::recursive_mutex;
}

RecursiveMutex::~RecursiveMutex()
{
    As<boost::recursive_mutex>(mStorage).~recursive_mutex();
}

void RecursiveMutex::lock()
{
    As<boost::recursive_mutex>(mStorage).lock();
}

bool RecursiveMutex::try_lock()
{
    return As<boost::recursive_mutex>(mStorage).try_lock();
}

void RecursiveMutex::unlock()
{
    As<boost::recursive_mutex>(mStorage).unlock();
}
} // namespace Quorvane
