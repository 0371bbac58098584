// The audio callback in steady state and through tempo changes: no heap
// allocation, no lock, no page fault.
#include "EffectFixture.h"
#include "RealtimeWatch.h"
#include "TempoChanges.h"

namespace
{
using testsupport::modes;
} // namespace

// Named for this file, so that --gtest_filter=RealtimeTest* selects its tests.
using RealtimeTest = EffectFixture;

TEST_F(RealtimeTest, SteadyStateProcessingNeitherAllocatesNorLocks)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "allocations and locks are counted in the ordinary build, not under a sanitizer";
    const auto input = testsupport::Sine(3000.0, sampleRate, hostBlock, 0.5f);
    juce::AudioBuffer<float> block(2, hostBlock);
    juce::MidiBuffer midi;

    for (const auto& mode : modes)
    {
        testsupport::ApplyMode(*processor, mode);

        long allocations = 0, locks = 0, pageFaults = 0, waits = 0;
        for (int i = 0; i < 400; ++i) // 4 seconds: many captures of both streams
        {
            // Automation, block size changes, tempo drift and jumps all happen while playing.
            if (i == 100)
                Set("bloksize", 0.0f); // "bar": the longest block, memory reserved in prepareToPlay
            if (i == 200)
                Set("bloksize", 1.0f);
            if (i == 250)
                playHead.info.setBpm(120.01);
            if (i == 300)
                playHead.info.setPpqPosition(2.0);
            if (i == 350)
                Set("xfade", 0.9f);
            block.makeCopyOf(input, true);
            {
                // Only the block call is watched: the automation above is the host's business.
                testsupport::RealtimeWatch watch;
                processor->processBlock(block, midi);
                allocations += watch.Allocations();
                locks += watch.Locks();
                // After the first blocks (whose code is run for the first time), no memory is touched that
                // the system has not mapped: the longest block's memory was written when it was reserved.
                if (i >= 50)
                    pageFaults += watch.PageFaults();
                waits += watch.Waits();
            }
            playHead.Advance(hostBlock, sampleRate);
        }
        EXPECT_EQ(allocations, 0) << mode.name;
        EXPECT_EQ(locks, 0) << mode.name;
        EXPECT_EQ(pageFaults, 0) << mode.name;
        EXPECT_EQ(waits, 0) << mode.name << ": no system call that blocks, no sleep";
        Set("bloksize", 0.75f);
        playHead.info.setBpm(120.0);
    }
}

TEST_F(RealtimeTest, TempoChangesNeitherAllocateNorLockNorFault)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "allocations and locks are counted in the ordinary build, not under a sanitizer";
    juce::MidiBuffer midi;
    // Twice: the first run brings the code in (its pages fault when first run), the second is watched,
    // every callback of it, the first ones after each tempo drop included.
    for (int run = 0; run < 2; ++run)
        for (const auto& change : testsupport::TempoChanges())
            for (int block : {64, 512})
                for (const auto* mode : {&modes[0], &modes[6]}) // every toggle off, every toggle on
                {
                    Prepare(sampleRate);
                    testsupport::ApplyMode(*processor, *mode);
                    Set("bloksize", change.blockSize);
                    const auto input = testsupport::Sine(3000.0, sampleRate, block, 0.5f);
                    juce::AudioBuffer<float> buffer(2, block);
                    long allocations = 0, locks = 0, pageFaults = 0, waits = 0;
                    lumivex::BlockInfo info{0, 0, block};
                    for (; info.start < change.seconds * 48000; info.start += block, ++info.index)
                    {
                        change.beforeBlock(playHead, info);
                        // The message thread's timer, every 20 ms or so.
                        if (info.index % std::max(1, 960 / block) == 0)
                            processor->ServeEngineMemory();
                        buffer.makeCopyOf(input, true);
                        testsupport::RealtimeWatch watch;
                        processor->processBlock(buffer, midi);
                        allocations += watch.Allocations();
                        locks += watch.Locks();
                        pageFaults += watch.PageFaults();
                        waits += watch.Waits();
                        playHead.Advance(block, sampleRate);
                    }
                    if (run == 0)
                        continue;
                    const auto what = juce::String(change.name) + "/" + juce::String(block) + " " + mode->name;
                    EXPECT_EQ(allocations, 0) << what;
                    EXPECT_EQ(locks, 0) << what;
                    EXPECT_EQ(pageFaults, 0) << what;
                    EXPECT_EQ(waits, 0) << what;
                }
}

TEST_F(RealtimeTest, ALongerBlockThanTheMemoryWaitsForTheMessageThreadAndOfflineGrowsAtOnce)
{
    // A step from 120 to 70 on "bar": 164571 samples, more than the 108000 reserved for the bar at 120
    // with an eighth more.
    for (const bool offline : {false, true})
    {
        Prepare(sampleRate);
        processor->setNonRealtime(offline);
        Set("speedh", 1.0f);
        Set("bloksize", 0.0f);
        Touch();
        ASSERT_EQ(processor->captureA.getNumSamples(), 96000);
        EXPECT_EQ(processor->GetEngineCapacity(), 108000);

        playHead.info.setBpm(70.0);
        Touch();
        if (offline)
        {
            EXPECT_EQ(processor->captureA.getNumSamples(), 164571); // grown at once: the output does not wait
            continue;
        }
        // In real time the length is kept, the engine playing on, until the message thread has the memory.
        EXPECT_EQ(processor->captureA.getNumSamples(), 96000);
        EXPECT_EQ(processor->blockLength, 164571);
        Touch();
        EXPECT_EQ(processor->captureA.getNumSamples(), 96000);

        processor->ServeEngineMemory(); // the message thread's timer
        const int served = processor->GetEngineCapacity();
        EXPECT_EQ(served, 108000); // made, not yet in use
        long allocations = 0, locks = 0;
        {
            juce::AudioBuffer<float> empty(2, 0);
            juce::MidiBuffer midi;
            testsupport::RealtimeWatch watch;
            processor->processBlock(empty, midi);
            allocations = watch.Allocations();
            locks = watch.Locks();
        }
        EXPECT_EQ(processor->captureA.getNumSamples(), 164571);
        EXPECT_EQ(processor->GetEngineCapacity(), 205714); // the bar at 70 and a quarter more, rounded up
        if (testsupport::RealtimeWatch::Available())
        {
            EXPECT_EQ(allocations, 0);
            EXPECT_EQ(locks, 0);
        }
        processor->ServeEngineMemory(); // frees the memory it replaced
    }
}

TEST(RealtimeWatch, SeesAllocationsAndLocks)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "no counting under a sanitizer";
    // The watch itself must be able to fail.
    testsupport::RealtimeWatch watch;
    void* p = ::operator new(64); // an explicit call, which the compiler may not elide
    ::operator delete(p);
    juce::CriticalSection lock;
    {
        const juce::ScopedLock held(lock);
    }
    EXPECT_EQ(watch.Allocations(), 1);
    EXPECT_EQ(watch.Locks(), 1);
}

TEST_F(RealtimeTest, SilenceAfterLoudInputLeavesNoSubnormals)
{
    const auto isSubnormal = [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; };
    const auto countSubnormals = [&](const float* x, size_t n)
    {
        size_t count = 0;
        for (size_t i = 0; i < n; ++i)
            count += isSubnormal(x[i]) ? 1u : 0u;
        return count;
    };
    for (const auto& mode : modes)
    {
        Prepare(sampleRate);
        testsupport::ApplyMode(*processor, mode);
        Run(testsupport::Sine(9000.0, sampleRate, 40000, 0.9f));
        juce::AudioBuffer<float> silence(2, 100000);
        silence.clear();
        const auto out = Run(silence);

        size_t found = 0;
        for (int c = 0; c < 2; ++c)
        {
            found += countSubnormals(out.getReadPointer(c), (size_t) out.getNumSamples());
            found +=
                countSubnormals(processor->captureA.getReadPointer(c), (size_t) processor->captureA.getNumSamples());
            found +=
                countSubnormals(processor->captureB.getReadPointer(c), (size_t) processor->captureB.getNumSamples());
            if (processor->streamAReady)
                found += countSubnormals(processor->stretchedA.getChannelPointer((size_t) c),
                                         processor->stretchedA.getNumSamples());
            if (processor->streamBReady)
                found += countSubnormals(processor->stretchedB.getChannelPointer((size_t) c),
                                         processor->stretchedB.getNumSamples());
        }
        found += (isSubnormal(processor->previousInput.left) ? 1u : 0u) +
                 (isSubnormal(processor->previousInput.right) ? 1u : 0u);
        EXPECT_EQ(found, 0u) << mode.name;
        // Long after the loud part, silence in gives silence out.
        EXPECT_EQ(out.getMagnitude(50000, 50000), 0.0f) << mode.name;
    }
}

TEST(RealtimeWatch, NothingIsLeftForTheFirstAudioCallback)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "allocations and locks are counted in the ordinary build, not under a sanitizer";
    // Listening to the parameters is set up with the processor, memory with prepareToPlay:
    // the very first block call, in every mode, takes no lock and allocates nothing.
    for (const auto& mode : testsupport::modes)
    {
        lumivex::HostPlayHead playHead;
        LumivexAudioProcessor processor;
        EXPECT_TRUE(processor.listenersRegistered);
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(2, 2, 48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        testsupport::ApplyMode(processor, mode);
        auto block = testsupport::Sine(1000.0, 48000.0, 512, 0.5f);
        juce::MidiBuffer midi;
        testsupport::RealtimeWatch watch;
        processor.processBlock(block, midi);
        EXPECT_EQ(watch.Allocations(), 0) << mode.name;
        EXPECT_EQ(watch.Locks(), 0) << mode.name;
    }
}

TEST_F(RealtimeTest, MemoryIsReservedForTheTempoOfTheLastBlockCallNotAskedOfThePlayHeadInPrepare)
{
    // The play head belongs to the block call: before any, prepareToPlay reserves for 120.
    playHead.info.setBpm(60.0);
    processor->prepareToPlay(sampleRate, hostBlock);
    EXPECT_EQ(processor->GetEngineCapacity(), 108000); // a bar at 120 and an eighth more, though the play head says 60
}

TEST_F(RealtimeTest, MemoryGrownAtOnceIsNotMadeAgainByTheMessageThread)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "allocations are counted in the ordinary build, not under a sanitizer";
    // "Bar" at a slow tempo while preparing: longer than the reservation for 120, so the memory is grown at
    // once. The message thread then has nothing left to make: a second set made ahead of that size would
    // double the instance's memory and never be used.
    struct Case
    {
        double rate, tempo;
        int capacity;
    };
    const Case cases[] = {
        {48000.0, 60.0, 240000},   // a bar of 192000 samples and a quarter more
        {192000.0, 40.0, 1152000}, // a bar of 1152000: the longest block there is, with no room above it
    };
    for (const auto& c : cases)
    {
        Prepare(c.rate);
        Set("bloksize", 0.0f);
        playHead.info.setBpm(c.tempo);
        processor->prepareToPlay(c.rate, hostBlock);
        ASSERT_EQ(processor->GetEngineCapacity(), c.capacity) << c.rate;
        testsupport::RealtimeWatch watch;
        processor->ServeEngineMemory();
        EXPECT_EQ(watch.Allocations(), 0) << c.rate;
    }
}
