/*
 * Provides MIDI devices for tests: an output that logs what is sent to it and an input that passes
 * on messages a test injects. The test functions at the end reach an output through its device ID,
 * and do nothing or return an empty log if that device is of another kind. Opening and closing an
 * output pass through a gate, which a test can shut to hold that call in the middle. Each device
 * guards its state with its own mutex, so a test may use it while other threads send.
 */
#include "mm_clock.h"
#include "mm_device.h"
#include "win/mm_test.h"

#include <condition_variable>
#include <mutex>

namespace win::mm
{

namespace recording_detail
{

// A slow driver's open and close: they wait while the gate is shut. Gates
// belong to the recording numbers, not to the devices, so that a test reaches
// one without the device table (held by the open or close that waits).
class Gate
{
  public:
    void Set(bool shut)
    {
        std::lock_guard lock(mutex_);
        shut_ = shut;
        changed_.notify_all();
    }

    // Returns once a thread is held in Pass, at once if one already is. A test shuts the gate,
    // starts the open or close on another thread, waits here, and then opens the gate.
    void WaitForWaiter()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }

    void Pass()
    {
        std::unique_lock lock(mutex_);
        // Counted and announced before waiting, so WaitForWaiter sees this thread. With the gate
        // open the mutex is not released between the two counts, so a thread that passes straight
        // through is never seen as waiting.
        ++waiting_;
        changed_.notify_all();
        // Releases the mutex while it waits, which lets Set open the gate.
        changed_.wait(lock, [&] { return !shut_; });
        --waiting_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool shut_ = false;
    int waiting_ = 0;
};

// Recording numbers 0 to 16 have a gate; a device with a higher number opens and closes without
// waiting.
constexpr UINT kGates = 17;

Gate* GateOf(UINT n)
{
    // Never destroyed: a device may still close at exit.
    static Gate* gates = new Gate[kGates];
    return n < kGates ? &gates[n] : nullptr;
}

} // namespace recording_detail

class RecordingOutput final : public MidiOutDevice
{
  public:
    // The gate is looked up by recording number, the same number the gate functions below take.
    explicit RecordingOutput(UINT n) : gate_(recording_detail::GateOf(n))
    {
        FillCaps(caps, "Velmora test", "Recording MIDI Out " + std::to_string(n));
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
        caps.dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    }

    MMRESULT Open() override
    {
        if (gate_)
            gate_->Pass();
        return MMSYSERR_NOERROR;
    }
    void Close() override
    {
        if (gate_)
            gate_->Pass();
    }

    // A send either fails as Fail arranged and leaves no entry, or is logged with its own copy of
    // the bytes.
    MMRESULT Send(const BYTE* bytes, std::size_t size, DWORD message, bool isLong) override
    {
        test::RecordedMidi m;
        // Both times are taken before the lock, so waiting for another thread does not shift them.
        m.time = timeGetTime();
        m.nanoseconds = MonotonicNanos();
        m.isLong = isLong;
        m.message = message;
        std::lock_guard lock(mutex_);
        // After Fail(code, 2) the next two sends return the code and the third is logged again.
        if (failCount_ > 0)
        {
            --failCount_;
            return failCode_;
        }
        m.bytes.assign(bytes, bytes + size);
        log_.push_back(std::move(m));
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetVolume(DWORD* volume) override
    {
        std::lock_guard lock(mutex_);
        *volume = volume_;
        return MMSYSERR_NOERROR;
    }

    MMRESULT SetVolume(DWORD volume) override
    {
        std::lock_guard lock(mutex_);
        volume_ = volume;
        return MMSYSERR_NOERROR;
    }

    // Returns a copy, which later sends do not alter.
    std::vector<test::RecordedMidi> Log()
    {
        std::lock_guard lock(mutex_);
        return log_;
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

    // Makes room beforehand, so that the log does not have to move its entries during a timed run.
    void Reserve(std::size_t n)
    {
        std::lock_guard lock(mutex_);
        log_.reserve(n);
    }

    void Fail(MMRESULT code, int count)
    {
        std::lock_guard lock(mutex_);
        failCode_ = code;
        failCount_ = count;
    }

  private:
    recording_detail::Gate* gate_;
    std::mutex mutex_;
    std::vector<test::RecordedMidi> log_;
    DWORD volume_ = 0xFFFFFFFF;
    MMRESULT failCode_ = MMSYSERR_NOERROR;
    int failCount_ = 0;
};

// Holds a sink only between Open and Close; the sink is not owned.
class RecordingInput final : public MidiInDevice
{
  public:
    explicit RecordingInput(UINT n)
    {
        FillCaps(caps, "Velmora test", "Recording MIDI In " + std::to_string(n));
    }

    MMRESULT Open(MidiInSink* sink) override
    {
        std::lock_guard lock(mutex_);
        sink_ = sink;
        return MMSYSERR_NOERROR;
    }

    // Waits for an injection under way, so the sink is not called once this has returned.
    void Close() override
    {
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
    }

    // False when the input is not open. The lock is held while the sink runs, so the sink must not
    // call back into this input, which would block on the same mutex.
    bool Inject(DWORD message)
    {
        std::lock_guard lock(mutex_);
        if (sink_ == nullptr)
            return false;
        sink_->Arrive(message);
        return true;
    }

    bool InjectLong(const BYTE* data, std::size_t size)
    {
        std::lock_guard lock(mutex_);
        if (sink_ == nullptr)
            return false;
        sink_->ArriveLong(data, size);
        return true;
    }

  private:
    std::mutex mutex_;
    MidiInSink* sink_ = nullptr;
};

std::unique_ptr<MidiOutDevice> MakeRecordingOutput(UINT n)
{
    return std::make_unique<RecordingOutput>(n);
}
std::unique_ptr<MidiInDevice> MakeRecordingInput(UINT n)
{
    return std::make_unique<RecordingInput>(n);
}

// Null for a device of another kind and for a null device, which lets Recorder pass on a failed
// lookup unchecked.
RecordingOutput* AsRecordingOutput(MidiOutDevice* device)
{
    return dynamic_cast<RecordingOutput*>(device);
}
RecordingInput* AsRecordingInput(MidiInDevice* device)
{
    return dynamic_cast<RecordingInput*>(device);
}

// The input must not be null, unlike the results of AsRecordingInput.
bool InjectInto(RecordingInput* input, DWORD message)
{
    return input->Inject(message);
}
bool InjectLongInto(RecordingInput* input, const BYTE* data, std::size_t size)
{
    return input->InjectLong(data, size);
}

} // namespace win::mm

namespace win::test
{

namespace
{

mm::RecordingOutput* Recorder(UINT deviceId)
{
    return mm::AsRecordingOutput(mm::FindOutDevice(deviceId));
}

} // namespace

std::vector<RecordedMidi> RecordedMidiOut(UINT deviceId)
{
    auto* r = Recorder(deviceId);
    return r != nullptr ? r->Log() : std::vector<RecordedMidi>{};
}

void ClearRecordedMidiOut(UINT deviceId)
{
    if (auto* r = Recorder(deviceId))
        r->Clear();
}

void ReserveRecordedMidiOut(UINT deviceId, std::size_t messages)
{
    if (auto* r = Recorder(deviceId))
        r->Reserve(messages);
}

void FailRecordingOutput(UINT deviceId, MMRESULT code, int count)
{
    if (auto* r = Recorder(deviceId))
        r->Fail(code, count);
}

// Takes the recording number and not a device ID as the functions above do, so it needs no device
// lookup and works while an open is held. A number without a gate is ignored.
void ShutRecordingOutputGate(UINT n)
{
    if (auto* gate = mm::recording_detail::GateOf(n))
        gate->Set(true);
}

void OpenRecordingOutputGate(UINT n)
{
    if (auto* gate = mm::recording_detail::GateOf(n))
        gate->Set(false);
}

// Blocks for as long as no open or close is held at this gate, so shut the gate first.
void WaitAtRecordingOutputGate(UINT n)
{
    if (auto* gate = mm::recording_detail::GateOf(n))
        gate->WaitForWaiter();
}

} // namespace win::test
