/*
 * Counts the C++ heap allocations and mutex locks of one thread while a RealtimeWatch exists on
 * it. The replaced operators new and the interposed pthread_mutex_lock add to thread-local
 * counters, and only while that thread's flag is up, so other threads don't disturb the result.
 * The watch holds no counts itself: it resets and reads its thread's counters, so it must be
 * created, read and destroyed on the thread it measures.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local bool watching = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void* Allocate(std::size_t size)
{
    if (watching)
        ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (watching)
        ++allocations;
    void* p = nullptr;
    // Memory from posix_memalign may go to plain free, which is why the aligned deletes need no
    // path of their own.
    if (posix_memalign(&p, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes the null
    // that nothrow callers test for.
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// Every lock taken through the C library's mutex (JUCE's CriticalSection and
// std::mutex both end here) is counted, then forwarded to the real function.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using LockFunction = int (*)(pthread_mutex_t*);
    // RTLD_NEXT skips this definition; an ordinary lookup could find this function again and
    // recurse without end.
    static LockFunction real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (watching)
        ++locks;
    return real(mutex);
}

namespace testsupport
{
RealtimeWatch::RealtimeWatch()
{
    allocations = 0;
    locks = 0;
    // Raised last, once both counters start from zero.
    watching = true;
}

RealtimeWatch::~RealtimeWatch() { watching = false; }

long RealtimeWatch::Allocations() const { return allocations; }
long RealtimeWatch::Locks() const { return locks; }
} // namespace testsupport
