/*
 * Passes node pointers between two threads without a lock: Push stores only the tail and Pop only
 * the head.
 */
#include "midi/RecordRing.h"

bool RecordRing::Push(EventNode* node)
{
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // The counters run on past the capacity, so their difference is the fill: tail 4100 and head 4
    // mean full.
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity)
        return false;
    slots_[tail % kCapacity] = node;
    // Release order makes the slot visible before the new tail.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

EventNode* RecordRing::Pop()
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire))
        return nullptr;
    EventNode* node = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return node;
}

std::size_t RecordRing::Size() const
{
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
}

void RecordRing::Clear()
{
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
}
