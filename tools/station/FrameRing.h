#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    Audio ready for the device: a single-producer, single-consumer ring of
    fixed-size chunks of stereo frames, each labelled with the generation of
    the stream it belongs to and the file position of its first frame. The
    producer (the player's reading thread) and the consumer (the device
    callback) meet only through a lock-free FIFO's positions, so neither
    ever waits.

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

    /** Room for `numChunks` chunks at once (at least two). */
    explicit FrameRing(int numChunks)
        : chunks((std::size_t)(numChunks > 1 ? numChunks : 2) + 1), fifo((int) chunks.size())
    {
    }

    // Producer.

    /** The chunk to fill next, or null while the ring is full. */
    Chunk* BeginWrite()
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite(1, start1, size1, start2, size2);
        return size1 == 1 ? &chunks[(std::size_t) start1] : nullptr;
    }
    /** Hands the chunk from BeginWrite to the consumer. */
    void CommitWrite() { fifo.finishedWrite(1); }

    // Consumer.

    /** The oldest chunk not yet consumed, or null if there is none. */
    const Chunk* Front() const
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead(1, start1, size1, start2, size2);
        return size1 == 1 ? &chunks[(std::size_t) start1] : nullptr;
    }
    void Pop() { fifo.finishedRead(1); }
    /** Drops every chunk committed so far (a new generation makes them useless). */
    void DropAll() { fifo.finishedRead(fifo.getNumReady()); }

private:
    std::vector<Chunk> chunks;
    // The one way the station's rings meet between threads (OutputTap's too): JUCE's lock-free FIFO of
    // indices, its one free slot telling full from empty.
    juce::AbstractFifo fifo;
};
