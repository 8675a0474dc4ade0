/*
 * Implements SoundDevice by keeping a Source record per id in a map, with ids handed out upward
 * from nextId, and each call updating that record. Tests pretend buffers were played by raising
 * processed themselves; unqueueProcessed then drops that many from the front. allQueued keeps
 * every buffer even after unqueue or destroy, destroyed counts destroy calls, and failCreate makes
 * creation fail.
 */
#pragma once
// A sound device that only records what the channels asked of it, so tests can
// check queues, gains and play states and pretend buffers have been played.

#include <map>
#include <vector>

#include "audio/SoundDevice.h"

namespace varnel::test {

class FakeSoundDevice final : public SoundDevice {
public:
    struct Source {
        std::vector<std::vector<uint8_t>> queue;
        std::vector<PcmFormat> formats;
        int processed = 0;
        bool looping = false;
        bool playing = false;
        float gain = 1.0f;
        int playCount = 0;
    };

    int createSource() override
    {
        // Ids start at 1, so 0 never names a real source and serves as the failure value.
        if (failCreate)
            return 0;
        const int id = nextId++;
        sources[id] = Source{};
        return id;
    }
    void destroySource(int source) override
    {
        // Erasing an unknown id does nothing, but the call is still counted.
        sources.erase(source);
        ++destroyed;
    }
    bool queueBuffer(int source, const PcmFormat& format, std::span<const uint8_t> pcm) override
    {
        // at() throws std::out_of_range for an unknown or destroyed source instead of creating a
        // record.
        auto& s = sources.at(source);
        s.queue.emplace_back(pcm.begin(), pcm.end());
        s.formats.push_back(format);
        allQueued[source].emplace_back(pcm.begin(), pcm.end());
        return true;
    }
    int processedBuffers(int source) override { return sources.at(source).processed; }
    void unqueueProcessed(int source, int count) override
    {
        auto& s = sources.at(source);
        // Removes the oldest count buffers and their formats together so the two vectors stay in
        // step.
        s.queue.erase(s.queue.begin(), s.queue.begin() + count);
        s.formats.erase(s.formats.begin(), s.formats.begin() + count);
        s.processed -= count;
    }
    void setLooping(int source, bool looping) override { sources.at(source).looping = looping; }
    void setGain(int source, float gain) override { sources.at(source).gain = gain; }
    void play(int source) override
    {
        sources.at(source).playing = true;
        ++sources.at(source).playCount;
    }
    void stop(int source) override { sources.at(source).playing = false; }
    // The count check comes first, so an unknown source reports not playing rather than throwing.
    bool isPlaying(int source) override { return sources.count(source) && sources.at(source).playing; }
    void setMasterGain(float gain) override { master = gain; }
    float masterGain() override { return master; }

    std::map<int, Source> sources;
    std::map<int, std::vector<std::vector<uint8_t>>> allQueued;  // every buffer ever queued, per source
    int nextId = 1;
    int destroyed = 0;
    bool failCreate = false;
    float master = 1.0f;
};

}  // namespace varnel::test
