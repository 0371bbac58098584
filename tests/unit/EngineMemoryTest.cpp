// The engine's memory: cleared in constant time, and brought by the message
// thread without the audio thread allocating or freeing.
#include "dsp/EngineMemorySupply.h"
#include "dsp/LazyClear.h"

#include <gtest/gtest.h>

TEST(LazyClear, ClearedChunksReadAsZeroAndAreZeroedOnlyWhenReached)
{
    constexpr int length = 1000; // not a whole number of chunks
    juce::AudioBuffer<float> buffer(2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, length); // stale data
    float* const* channels = buffer.getArrayOfWritePointers();
    LazyClear clear;
    auto stamps = LazyClear::MakeStamps(length);
    clear.SwapStamps(stamps);
    clear.Clear(length);
    EXPECT_FALSE(clear.WrittenSinceClear());

    // A write zeroes its own chunk first and nothing else.
    clear.BeforeWrite(channels, 130);
    channels[0][130] = 1.0f;
    EXPECT_TRUE(clear.WrittenSinceClear());
    EXPECT_EQ(clear.GetZeroedSamples(), 64);
    EXPECT_EQ(buffer.getSample(0, 128), 0.0f);
    EXPECT_EQ(buffer.getSample(1, 191), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 192), 0.25f);

    // A read zeroes the stale chunks it reaches and keeps what was written; the last chunk stops at the
    // buffer's end.
    clear.MakeReadable(channels, 100, length);
    EXPECT_EQ(clear.GetZeroedSamples(), 1000 - 64);
    EXPECT_EQ(buffer.getSample(0, 130), 1.0f);
    EXPECT_EQ(buffer.getSample(1, 999), 0.0f);
    EXPECT_EQ(buffer.getSample(0, 63), 0.25f); // not reached: still stale

    // Reading again costs only what was not reached; a new clear makes everything stale again.
    clear.MakeReadable(channels, 0, length);
    EXPECT_EQ(clear.GetZeroedSamples(), 1000);
    EXPECT_EQ(buffer.getSample(0, 63), 0.0f);
    clear.Clear(length);
    clear.MakeReadable(channels, 128, 130);
    EXPECT_EQ(buffer.getSample(0, 130), 0.0f);
    EXPECT_EQ(clear.GetZeroedSamples(), 1064);
}

TEST(EngineMemorySupply, MemoryIsMadeOffTheAudioThreadAndGivenBack)
{
    EngineMemorySupply supply;
    EXPECT_EQ(supply.Take(), nullptr); // nothing asked for, nothing made
    supply.Serve();
    EXPECT_EQ(supply.Take(), nullptr);

    supply.Want(5000);
    supply.Want(3000); // less than asked already: no change
    EXPECT_EQ(supply.GetWanted(), 5000);
    EXPECT_EQ(supply.Take(), nullptr); // not made until the message thread serves
    supply.Serve();
    EngineMemory* made = supply.Take();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->capacity, 5000);
    EXPECT_EQ(made->captureA.getNumSamples(), 5000);
    EXPECT_EQ(made->streamA.blocks[0].getNumSamples(), 4 * 5000);
    EXPECT_EQ(supply.Take(), nullptr); // taken once

    // Given back: nothing more is taken until the message thread has freed it.
    supply.Want(8000);
    supply.Retire(made);
    supply.Serve(); // frees the piece given back, makes the new one
    EngineMemory* larger = supply.Take();
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->capacity, 8000);
    supply.Retire(larger);
    supply.Want(9000);
    // The supply's destructor frees what is still in its slots.
}

TEST(EngineMemorySupply, APieceWaitingToBeFreedHoldsBackTheNextOne)
{
    EngineMemorySupply supply;
    supply.Want(1000);
    supply.Serve();
    EngineMemory* first = supply.Take();
    ASSERT_NE(first, nullptr);
    supply.Want(2000);
    supply.Serve(); // the second is made while the audio thread still uses the first
    supply.Retire(first);
    // The return slot is full: the second waits, so that the audio thread never has two to give back.
    EXPECT_EQ(supply.Take(), nullptr);
    supply.Serve(); // frees the first
    EngineMemory* second = supply.Take();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->capacity, 2000);
    supply.Retire(second);
}
