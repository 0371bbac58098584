#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/**
    Audio ready for the device: a single-producer, single-consumer ring of
    fixed-size chunks of stereo frames, each labelled with the generation of
    the stream it belongs to and the file position of its first frame. The
    producer (the player's reading thread) and the consumer (the device
    callback) meet only through two counters, so neither ever waits.

    A seek or a loop wrap starts a new generation: the consumer drops what it
    still holds of the old one without reading it, and the producer's next
    chunks carry the new number.
*/
class FrameRing
{
public:
    static constexpr int chunkFrames = 256;

    struct Chunk
    {
        std::uint32_t generation = 0;
        double firstSeconds = 0.0; // file position of the first frame
        int frames = 0;            // valid frames, chunkFrames except at the end of the file
        bool endOfFile = false;    // nothing follows in this generation
        float left[chunkFrames];
        float right[chunkFrames];
    };

    explicit FrameRing(int numChunks) : chunks((std::size_t)(numChunks > 1 ? numChunks : 2)) {}

    // Producer.
    /** The chunk to fill next, or null while the ring is full. */
    Chunk* BeginWrite()
    {
        const auto written = writeCount.load(std::memory_order_relaxed);
        if (written - readCount.load(std::memory_order_acquire) >= chunks.size())
            return nullptr;
        return &chunks[written % chunks.size()];
    }
    /** Hands the chunk from BeginWrite to the consumer. */
    void CommitWrite() { writeCount.fetch_add(1, std::memory_order_release); }

    // Consumer.
    /** The oldest chunk not yet consumed, or null if there is none. */
    const Chunk* Front() const
    {
        const auto read = readCount.load(std::memory_order_relaxed);
        if (read == writeCount.load(std::memory_order_acquire))
            return nullptr;
        return &chunks[read % chunks.size()];
    }
    void Pop() { readCount.fetch_add(1, std::memory_order_release); }
    /** Drops every chunk committed so far (a new generation makes them useless). */
    void DropAll() { readCount.store(writeCount.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<Chunk> chunks;
    std::atomic<std::uint64_t> writeCount{0}, readCount{0};
};
