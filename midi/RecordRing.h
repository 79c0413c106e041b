#pragma once
#include <atomic>
#include <cstddef>

struct EventNode;

// Single-producer, single-consumer ring of spare record nodes: the
// user-interface thread pushes nodes it took from the record pool, the MIDI
// input thread pops them, so the input thread never touches the pool.
class RecordRing
{
public:
    static constexpr std::size_t kCapacity = 4096;

    // Producer side. False when the ring is full.
    bool Push(EventNode* node);
    // Consumer side. Null when the ring is empty.
    EventNode* Pop();
    // Nodes waiting; exact on either side when the other is idle.
    std::size_t Size() const;
    // Forgets every node; only while neither side runs.
    void Clear();

private:
    EventNode* slots_[kCapacity] = {};
    std::atomic<std::size_t> head_{0}; // next slot to pop
    std::atomic<std::size_t> tail_{0}; // next slot to push
};
