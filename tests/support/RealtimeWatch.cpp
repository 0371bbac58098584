#include "RealtimeWatch.h"

#include <sys/resource.h>

// Sanitizers bring their own allocator and lock interceptors; the hooks below
// would bypass them, so a sanitizer build counts nothing (the counting tests
// then skip: the ordinary build runs them).
#if !LUMIVEX_SANITIZED

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

// The test binary replaces the C allocator's entry points (JUCE's buffers use
// malloc directly; operator new ends there too) and the mutex lock, counting
// what the watching thread does, then forwards to the C library.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace
{
thread_local bool watching = false;
thread_local long allocations = 0;
thread_local long locks = 0;

inline void Count()
{
    if (watching)
        ++allocations;
}

using LockFunction = int (*)(pthread_mutex_t*);
LockFunction realLock = nullptr;

// Resolved before main, so the lookup itself is never counted.
[[gnu::constructor]] void ResolveLock()
{
    realLock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        Count();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        Count();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        Count();
        return __libc_realloc(p, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        Count();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }

    void free(void* p) { __libc_free(p); }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        if (watching)
            ++locks;
        if (realLock == nullptr)
            ResolveLock();
        return realLock(mutex);
    }
}

#endif

namespace testsupport
{
namespace
{
rusage ThreadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}
long ThreadPageFaults() { return ThreadUsage().ru_minflt + ThreadUsage().ru_majflt; }
long ThreadWaits() { return ThreadUsage().ru_nvcsw; }
} // namespace

long RealtimeWatch::PageFaults() const { return ThreadPageFaults() - faultsAtStart; }
long RealtimeWatch::Waits() const { return ThreadWaits() - waitsAtStart; }

#if !LUMIVEX_SANITIZED
bool RealtimeWatch::Available() { return true; }

RealtimeWatch::RealtimeWatch()
{
    allocations = 0;
    locks = 0;
    faultsAtStart = ThreadPageFaults();
    waitsAtStart = ThreadWaits();
    watching = true;
}

RealtimeWatch::~RealtimeWatch() { watching = false; }

long RealtimeWatch::Allocations() const { return allocations; }
long RealtimeWatch::Locks() const { return locks; }
#else
bool RealtimeWatch::Available() { return false; }
RealtimeWatch::RealtimeWatch() : faultsAtStart(ThreadPageFaults()), waitsAtStart(ThreadWaits()) {}
RealtimeWatch::~RealtimeWatch() = default;
long RealtimeWatch::Allocations() const { return 0; }
long RealtimeWatch::Locks() const { return 0; }
#endif
} // namespace testsupport
