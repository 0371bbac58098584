#include "LoopStart.h"

#include "FileStream.h"

LoopStart::LoopStart(int frames) : capacity(frames)
{
    for (auto& buffer : buffers)
    {
        buffer.left.assign((size_t) frames, 0.0f);
        buffer.right.assign((size_t) frames, 0.0f);
    }
}

void LoopStart::Build(const LoopRange::Range& range, FileStream& stream, const std::function<bool()>& trusted)
{
    for (int slot = 0; slot < (int) buffers.size(); ++slot)
    {
        // Withdraw the buffer first, then make sure the callback has not just claimed it.
        if (inUse.load() == slot)
            continue;
        ready[(size_t) slot].store(0);
        if (inUse.load() == slot)
            continue;
        auto& buffer = buffers[(size_t) slot];
        stream.Start(range.start);
        buffer.firstSeconds = stream.NextSeconds();
        buffer.requestedSeconds = range.start;
        buffer.frames = stream.Render(buffer.left.data(), buffer.right.data(), capacity);
        if (!trusted())
            return;
        ready[(size_t) slot].store(range.version);
        builtVersion = range.version;
        return;
    }
}

const LoopStart::Buffer* LoopStart::Claim(std::uint32_t version)
{
    for (int slot = 0; slot < (int) buffers.size(); ++slot)
    {
        if (ready[(size_t) slot].load() != version)
            continue;
        // Claim, then check it is still the one for this version (the reading thread may be withdrawing it).
        inUse.store(slot);
        if (ready[(size_t) slot].load() != version)
        {
            inUse.store(-1);
            continue;
        }
        return &buffers[(size_t) slot];
    }
    return nullptr;
}
