#pragma once

// What the current thread does that a real-time thread must not, while a
// RealtimeWatch is alive: heap allocations (the test binaries replace malloc
// and its family, where operator new ends too), mutex locks (they interpose
// pthread_mutex_lock), first touches of memory (page faults) and waits (the
// thread gave up the processor: a blocking system call, a contended lock, a
// sleep).
namespace testsupport
{
class RealtimeWatch
{
public:
    /** False in sanitizer builds, where nothing is counted. */
    static bool Available();

    RealtimeWatch();
    ~RealtimeWatch();
    RealtimeWatch(const RealtimeWatch&) = delete;
    RealtimeWatch& operator=(const RealtimeWatch&) = delete;

    long Allocations() const;
    long Locks() const;
    /** Pages the operating system had to map for the thread meanwhile (minor and major faults): memory
        touched for the first time, which stalls the thread as a system call does. */
    long PageFaults() const;
    /** Times the thread gave up the processor of its own accord (voluntary context switches): every
        system call that blocks, and every wait, counts; being preempted does not. */
    long Waits() const;

private:
    long faultsAtStart = 0, waitsAtStart = 0;
};
} // namespace testsupport
