#pragma once

// Counts heap allocations and mutex locks made by the current thread while a
// RealtimeWatch is alive: the test binary replaces the global operator new
// and interposes pthread_mutex_lock.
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

private:
    long faultsAtStart = 0;
};
} // namespace testsupport
