#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

/**
    Immutable values handed from the message thread to the audio thread
    without a lock: the message thread publishes a new one whole; the audio
    thread takes the newest with two atomic loads and a store, never waiting,
    and uses it until it takes one again. A value the audio thread may still
    hold is never deleted: the reader marks what it takes and checks it is
    still the newest before using it, so the writer's Collect sees the mark
    or the reader sees the newer value (both sides sequentially consistent).
*/
template <typename Value> class Snapshots
{
public:
    explicit Snapshots(std::unique_ptr<Value> first) { Publish(std::move(first)); }
    ~Snapshots() = default;
    Snapshots(const Snapshots&) = delete;
    Snapshots& operator=(const Snapshots&) = delete;

    // Message thread.

    void Publish(std::unique_ptr<Value> value)
    {
        newest.store(value.get());
        kept.push_back(std::move(value));
        Collect();
    }
    /** The newest value, as the message thread sees it. */
    const Value& Newest() const { return *kept.back(); }
    /** Deletes what the audio thread can no longer be holding. */
    void Collect()
    {
        const Value* held = inUse.load();
        const Value* latest = newest.load();
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const std::unique_ptr<Value>& v)
                                  { return v.get() != held && v.get() != latest; }),
                   kept.end());
    }
    size_t Kept() const { return kept.size(); }

    // Audio thread.

    /** The newest value; it stays valid until the next call. */
    const Value& Take()
    {
        for (;;)
        {
            Value* candidate = newest.load();
            inUse.store(candidate);
            if (newest.load() == candidate)
                return *candidate;
        }
    }

private:
    std::atomic<Value*> newest{nullptr};
    std::atomic<const Value*> inUse{nullptr};
    std::vector<std::unique_ptr<Value>> kept; // message thread only
};
