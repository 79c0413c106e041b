#pragma once
#include <atomic>

// A field the user-interface thread shares with the timer or the MIDI-input
// thread. Reads acquire and writes release, so whatever a thread wrote before
// publishing a value is visible to the thread that reads it.
template <typename T>
class SharedValue
{
public:
    constexpr SharedValue() noexcept : value_(T{}) {}
    constexpr SharedValue(T v) noexcept : value_(v) {}
    SharedValue(const SharedValue&) = delete;
    // Copies the value (read, then written: not one atomic step).
    SharedValue& operator=(const SharedValue& other) noexcept { return *this = static_cast<T>(other); }

    operator T() const noexcept { return value_.load(std::memory_order_acquire); }
    SharedValue& operator=(T v) noexcept
    {
        value_.store(v, std::memory_order_release);
        return *this;
    }
    T Exchange(T v) noexcept { return value_.exchange(v, std::memory_order_seq_cst); }
    // For the hand-overs where each of two threads writes one value and then
    // reads the other's: in one total order, one of them sees the other.
    T LoadSeqCst() const noexcept { return value_.load(std::memory_order_seq_cst); }
    void StoreSeqCst(T v) noexcept { value_.store(v, std::memory_order_seq_cst); }

private:
    std::atomic<T> value_;
};
