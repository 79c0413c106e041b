/*
 * Passes MIDI channel messages from the input callback to a window as posted MM_MIM_DATA messages,
 * capping how many may be outstanding. The callback filters and trims the raw word, reserves a
 * place in an atomic count, then posts. StepEntryMessageTaken must give each place back, or input
 * stops at the limit.
 */
#include "midi/StepEntryInput.h"

#include "win/window.h"

#include <atomic>

namespace
{
constexpr win::DWORD kFirstChannelStatus = 0x80;
constexpr win::DWORD kLastChannelStatus = 0xDF;
constexpr win::DWORD kDataMask = 0x7F;

std::atomic<int> gPending{0};

bool HasSecondDataByte(win::DWORD status)
{
    const win::DWORD kind = status & 0xF0;
    return kind != 0xC0 && kind != 0xD0;
}
} // namespace

bool StepEntryChannelMessage(win::DWORD raw, win::DWORD* out)
{
    const win::DWORD status = raw & 0xFF;
    // Drops pitch bend and system messages (0xE0 and up), and words whose low byte is no status.
    if (status < kFirstChannelStatus || status > kLastChannelStatus)
        return false;
    win::DWORD message = status | ((raw >> 8) & kDataMask) << 8;
    // Program change and channel pressure carry one data byte, so 0x7F05C1 becomes 0x05C1.
    if (HasSecondDataByte(status))
        message |= ((raw >> 16) & kDataMask) << 16;
    if (out)
        *out = message;
    return true;
}

void StepEntryInCallback(win::HMIDIIN input, win::UINT message, win::DWORD_PTR instance,
                         win::DWORD_PTR data1, win::DWORD_PTR)
{
    win::DWORD midi = 0;
    if (message != win::MIM_DATA || !StepEntryChannelMessage(static_cast<win::DWORD>(data1), &midi))
        return;
    const auto frame = reinterpret_cast<win::HWND>(instance);
    if (!frame)
        return;
    // Reserve a place first, so that the count never passes the limit.
    int pending = gPending.load(std::memory_order_acquire);
    do
    {
        // A failed exchange reloads pending, so the limit is tested against the fresh count.
        if (pending >= kStepEntryPostLimit)
            return;
    } while (!gPending.compare_exchange_weak(pending, pending + 1, std::memory_order_acq_rel));
    if (!win::PostMessage(frame, win::MM_MIM_DATA, reinterpret_cast<win::WPARAM>(input),
                          static_cast<win::LPARAM>(midi)))
        StepEntryMessageTaken();
}

void StepEntryMessageTaken()
{
    int pending = gPending.load(std::memory_order_acquire);
    // Stopping at zero keeps a late call after a reset from making the count negative.
    while (pending > 0 &&
           !gPending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
    {
    }
}

int StepEntryPostsPending()
{
    return gPending.load(std::memory_order_acquire);
}

void ResetStepEntryPosts()
{
    gPending.store(0, std::memory_order_release);
}
