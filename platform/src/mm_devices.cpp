/*
 * Implements the midiOut and midiIn calls on top of the back ends, with one process-wide table
 * that enumerates devices on first use and allows one owner per device. A handle is the address of
 * an object that shared pointers keep alive. Sends bypass the table's mutex through an array of
 * slots and lock the handle's own send mutex instead. Input runs the other way: the back end
 * queues what arrives, and a thread for each open input takes it out and calls the program. Where
 * the table's mutex and an input's are held together, the table's is taken first.
 */
#include "mm_clock.h"
#include "mm_device.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace win
{

namespace devices_detail
{

// A mutex whose holder runs at the priority of the highest waiter, so that a
// user-interface thread holding it cannot be kept off the processor while
// the timer thread waits.
class InheritingMutex
{
  public:
    InheritingMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        // When a mutex with priority inheritance cannot be made, a plain one takes its place:
        // locking still works, without the raised priority.
        if (pthread_mutex_init(&mutex_, &attributes) != 0)
            pthread_mutex_init(&mutex_, nullptr);
        pthread_mutexattr_destroy(&attributes);
    }
    ~InheritingMutex() { pthread_mutex_destroy(&mutex_); }
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;
    // These two names are what std::lock_guard calls, so the class can be used with it directly.
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t mutex_;
};

} // namespace devices_detail

// One open output; its address is the handle the program gets. The fields from device to instance
// are set before a slot publishes the object and stay fixed after that, so they are read without a
// lock. runningStatus and sounding change under sendMutex.
struct MidiOutObject
{
    // Held only while one message goes to the device: the real-time thread
    // waits at most for another thread's single message.
    devices_detail::InheritingMutex sendMutex;
    mm::MidiOutDevice* device = nullptr;
    UINT deviceId = 0; // as opened: MIDI_MAPPER for the mapper
    // Position in the table's outs and outOwner: 0 for the mapper, whose deviceId is no usable
    // index.
    std::size_t index = 0;
    DWORD flags = 0;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    // The last channel status sent, 0x80 to 0xEF, for messages that leave theirs out; 0 when there
    // is none to reuse.
    BYTE runningStatus = 0;
    // By channel, then key: true from a note-on until its note-off, so that midiOutReset knows
    // what to end. Short messages update it, long buffers do not.
    std::array<std::array<bool, 128>, 16> sounding{};
};

// One open input, fed by the back end through the sink methods and emptied by its own thread in
// Run. `mutex` guards the queue, the buffer list and the state flags. It is released around every
// callback, so that the program may call midiIn functions from there and the back end can go on
// queuing.
struct MidiInObject final : mm::MidiInSink
{
    enum class Kind
    {
        Data,
        Long
    };
    struct Item
    {
        Kind kind = Kind::Data;
        DWORD message = 0;
        DWORD time = 0;
        std::vector<BYTE> bytes;
    };

    void Arrive(DWORD message) override
    {
        std::lock_guard lock(mutex);
        // Input is dropped while the device is not started, and also once kMidiInQueueLimit items
        // wait, which bounds the queue when a callback is slow.
        if (!started || queue.size() >= test::kMidiInQueueLimit)
            return;
        // Time counts from midiInStart. The unsigned subtraction stays right when the counter
        // wraps: a start of 0xFFFFFFFB and a present of 5 give 10.
        queue.push_back(Item{Kind::Data, message, timeGetTime() - startTime, {}});
        wake.notify_one();
    }

    void ArriveLong(const BYTE* data, std::size_t size) override
    {
        std::lock_guard lock(mutex);
        if (!started || queue.size() >= test::kMidiInQueueLimit)
            return;
        // The bytes are copied into the item, so the back end may reuse its buffer as soon as this
        // returns.
        queue.push_back(
            Item{Kind::Long, 0, timeGetTime() - startTime, std::vector<BYTE>(data, data + size)});
        wake.notify_one();
    }

    void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2);
    void Run();
    void DeliverLong(const Item& item);

    // Waits until the input's thread has handed on all that is queued and its last callback has
    // returned. On that thread itself it returns at once, because the wait could never end there.
    void Flush()
    {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == threadId)
            return;
        drained.wait(lock, [&] { return queue.empty() && !delivering; });
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    mm::MidiInDevice* device = nullptr;
    UINT deviceId = 0;
    DWORD flags = 0;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    std::deque<Item> queue;
    // Headers lent by midiInAddBuffer, filled in the order they were added; the program keeps
    // ownership of their memory.
    std::deque<MIDIHDR*> buffers;
    // True from the moment an item leaves the queue until its callback returns. Without it Flush
    // would take an empty queue for finished work.
    bool delivering = false;
    bool stopping = false;
    bool started = false;
    DWORD startTime = 0;
    std::thread thread;
    // Kept apart from `thread`, whose own id is lost once it is joined or detached.
    std::thread::id threadId;
};

namespace
{

DWORD CallbackType(DWORD flags)
{
    return flags & CALLBACK_TYPEMASK;
}

// Accepts no callback, a window or a function; a target of 0 passes with CALLBACK_NULL alone.
bool CallbackFlagsValid(DWORD flags, DWORD_PTR callback)
{
    const DWORD type = CallbackType(flags);
    if (type != CALLBACK_NULL && type != CALLBACK_WINDOW && type != CALLBACK_FUNCTION)
        return false;
    return type == CALLBACK_NULL || callback != 0;
}

// Where an output's notifications go, copied so that a notification needs
// nothing of a handle another thread may be closing.
struct OutCallback
{
    explicit OutCallback(const MidiOutObject* h)
        : handle(const_cast<MidiOutObject*>(h)), flags(h->flags), callback(h->callback),
          instance(h->instance)
    {
    }
    // Handed on as a plain value; NotifyOut does not read through it, so the object may be gone by
    // then.
    MidiOutObject* handle;
    DWORD flags;
    DWORD_PTR callback;
    DWORD_PTR instance;
};

// Calls the program's function on the current thread or posts to its window, and does nothing for
// CALLBACK_NULL. Callers hold neither the table's mutex nor a send lock here, since the function
// may call midiOutClose, which needs the first.
void NotifyOut(const OutCallback& to, UINT message, DWORD_PTR param1)
{
    if (CallbackType(to.flags) == CALLBACK_FUNCTION)
        reinterpret_cast<MIDIOUTPROC>(to.callback)(to.handle, message, to.instance, param1, 0);
    else if (CallbackType(to.flags) == CALLBACK_WINDOW)
        mm::PostToWindow(reinterpret_cast<HWND>(to.callback), message,
                         reinterpret_cast<WPARAM>(to.handle), static_cast<LPARAM>(param1));
}

test::MidiDeviceSetup SetupFromEnvironment()
{
    test::MidiDeviceSetup setup;
    const char* recorders = std::getenv("VELMORA_MIDI_RECORDERS");
    // An unset variable or text without a leading number counts as 0. Values outside 1 to 16 are
    // not clamped but give no devices: 16 makes sixteen outputs and sixteen inputs, 17 makes none.
    const long n = recorders != nullptr ? std::strtol(recorders, nullptr, 10) : 0;
    setup.recordingOutputs = setup.recordingInputs = static_cast<UINT>(n > 0 && n <= 16 ? n : 0);
    return setup;
}

class DeviceTable
{
  public:
    static DeviceTable& Get()
    {
        // Never destroyed: inputs may still deliver while the program exits.
        static DeviceTable* table = new DeviceTable;
        return *table;
    }

    std::mutex mutex;
    // A device's id is its position in these lists, so they may be rebuilt only when no handle is
    // open.
    std::vector<std::unique_ptr<mm::MidiOutDevice>> outs;
    std::vector<std::unique_ptr<mm::MidiInDevice>> ins;
    // Parallel to outs and ins; null marks a device that is free to open.
    std::vector<MidiOutObject*> outOwner;
    std::vector<MidiInObject*> inOwner;
    MidiOutObject* mapperOwner = nullptr;
    // Keyed by the raw handle. The shared pointer lets a call that has looked up its object finish
    // with it while another thread closes the handle.
    std::map<MidiOutObject*, std::shared_ptr<MidiOutObject>> outHandles;
    std::map<MidiInObject*, std::shared_ptr<MidiInObject>> inHandles;
    std::vector<UINT> recordingOuts;
    std::vector<UINT> recordingIns;
    std::string status;
    bool enumerated = false;
    bool haveSetup = false;
    test::MidiDeviceSetup setup;

    // With the lock held.
    void Enumerate()
    {
        if (enumerated)
            return;
        enumerated = true;
        // A setup handed over by SetUpMidiDevices takes precedence over the environment.
        if (!haveSetup)
            setup = SetupFromEnvironment();
        status.clear();
        // The order of these steps fixes the ids. A synthesizer, when found, comes first and so
        // becomes id 0, the device the mapper opens.
        if (setup.synthesizer)
            status += mm::AddSynthesizer(outs) + "\n";
        if (setup.alsa)
            status += mm::AddAlsaPorts(outs, ins) + "\n";
        if (setup.alsaLoopback)
            status += mm::AddAlsaLoopback(outs, ins) + "\n";
        for (UINT n = 1; n <= setup.recordingOutputs; ++n)
        {
            // The id is read before the push, while size() still equals the index the new device
            // will have.
            recordingOuts.push_back(static_cast<UINT>(outs.size()));
            outs.push_back(mm::MakeRecordingOutput(n));
        }
        for (UINT n = 1; n <= setup.recordingInputs; ++n)
        {
            recordingIns.push_back(static_cast<UINT>(ins.size()));
            ins.push_back(mm::MakeRecordingInput(n));
        }
        if (setup.recordingOutputs + setup.recordingInputs > 0)
            status += "Recording MIDI devices: " + std::to_string(setup.recordingOutputs) +
                      " out, " + std::to_string(setup.recordingInputs) + " in\n";
        // The owner lists get their size last, when both device lists are complete, so that each
        // id has an entry.
        outOwner.assign(outs.size(), nullptr);
        inOwner.assign(ins.size(), nullptr);
    }

    // Compares the handle as a key and never reads through it, so a closed or invalid one just
    // gives null. The result keeps the object alive after the lock is released.
    std::shared_ptr<MidiOutObject> FindOut(HMIDIOUT h)
    {
        std::lock_guard lock(mutex);
        auto it = outHandles.find(h);
        return it == outHandles.end() ? nullptr : it->second;
    }

    std::shared_ptr<MidiInObject> FindIn(HMIDIIN h)
    {
        std::lock_guard lock(mutex);
        auto it = inHandles.find(h);
        return it == inHandles.end() ? nullptr : it->second;
    }
};

// The open outputs as the sending calls find them, without a lock: a sender
// counts itself in on a slot, then checks that the slot still holds its
// handle; a close empties the slot, then waits until no sender is in. A send
// therefore never waits for the device table (held while a device opens or
// closes, which may take long) and never uses a handle being freed.
struct OutSlot
{
    std::atomic<MidiOutObject*> handle{nullptr};
    std::atomic<int> senders{0};
};
// The most outputs that can be open at once; beyond it midiOutOpen returns MMSYSERR_NOMEM.
constexpr std::size_t kOutSlots = 256;
OutSlot gOutSlots[kOutSlots];
// One past the highest slot ever used: the senders' search ends there.
std::atomic<std::size_t> gOutSlotsUsed{0};

// With the table locked; false when every slot is taken.
bool TakeSlot(MidiOutObject* h)
{
    for (std::size_t i = 0; i < kOutSlots; ++i)
    {
        if (gOutSlots[i].handle.load(std::memory_order_relaxed) != nullptr)
            continue;
        gOutSlots[i].handle.store(h, std::memory_order_seq_cst);
        // The bound grows but never shrinks: after slots 0 and 1 have been used it stays 2, even
        // with both free again. It is raised after the handle is stored, so a sender that reads
        // the new bound also finds the handle.
        if (gOutSlotsUsed.load(std::memory_order_relaxed) <= i)
            gOutSlotsUsed.store(i + 1, std::memory_order_release);
        return true;
    }
    return false;
}

// With the table locked: no sender finds the handle any more, and none is
// still using it, when this returns.
void ReleaseSlot(MidiOutObject* h)
{
    const std::size_t used = gOutSlotsUsed.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < used; ++i)
    {
        OutSlot& slot = gOutSlots[i];
        if (slot.handle.load(std::memory_order_relaxed) != h)
            continue;
        // Works as a pair with Sender, which raises the count and then looks at the handle again.
        // Either that look sees null and the sender backs out, or the loop below sees its count.
        // This needs the store, the loads and the increment in one total order; with weaker
        // ordering each side could miss the other. As the table stays locked during the wait, code
        // holding a Sender must not wait for the table's mutex.
        slot.handle.store(nullptr, std::memory_order_seq_cst);
        // A sender holds the slot for one message at most.
        while (slot.senders.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
        return;
    }
}

// An open output found for a send; empty when the handle is not open.
class Sender
{
  public:
    explicit Sender(HMIDIOUT out)
    {
        if (out == nullptr)
            return;
        const std::size_t used = gOutSlotsUsed.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < used; ++i)
        {
            OutSlot& slot = gOutSlots[i];
            // This first look only picks a candidate and compares addresses; the object may be
            // used only after the second look below, made with the count already raised.
            if (slot.handle.load(std::memory_order_acquire) != out)
                continue;
            slot.senders.fetch_add(1, std::memory_order_seq_cst);
            if (slot.handle.load(std::memory_order_seq_cst) == out)
            {
                slot_ = &slot;
                handle_ = static_cast<MidiOutObject*>(out);
                return;
            }
            // The slot was emptied between the two looks. The count must be taken back, or the
            // waiting close would never end.
            slot.senders.fetch_sub(1, std::memory_order_release);
        }
    }
    ~Sender() { Leave(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    MidiOutObject* Handle() const { return handle_; }
    // Lets a close go on (before a callback that may close the handle).
    void Leave()
    {
        if (slot_)
            slot_->senders.fetch_sub(1, std::memory_order_release);
        // Forgetting the slot makes a second Leave harmless: midiOutLongMsg calls it early and the
        // destructor calls it again, yet the count drops once.
        slot_ = nullptr;
        handle_ = nullptr;
    }

  private:
    OutSlot* slot_ = nullptr;
    MidiOutObject* handle_ = nullptr;
};

// With the handle's send lock held.
MMRESULT SendShortHeld(MidiOutObject& h, DWORD message)
{
    BYTE bytes[3] = {};
    std::size_t size = 0;
    const BYTE status = static_cast<BYTE>(message & 0xFF);
    // A first byte below 0x80 is data, so the message relies on the status of an earlier one.
    // After a 0x90 message, 0x403C becomes 0x403C90 and is unpacked as 90 3C 40. With no status to
    // reuse it is refused.
    if (status < 0x80)
    {
        if (h.runningStatus == 0)
            return MMSYSERR_INVALPARAM;
        const DWORD full = h.runningStatus | (message << 8);
        size = mm::ShortMessageBytes(full, bytes);
    }
    else
    {
        size = mm::ShortMessageBytes(message, bytes);
        // A channel status is remembered, 0xF0 to 0xF7 cancel the remembered one, and the
        // real-time messages from 0xF8 up leave it alone, as they may come between others.
        if (status < 0xF0)
            h.runningStatus = status;
        else if (status < 0xF8)
            h.runningStatus = 0;
    }
    // The record works on the unpacked bytes, so notes sent by running status count too. A note-on
    // with velocity 0 is a note-off by the MIDI standard: 90 3C 00 clears key 60 on channel 0.
    const BYTE kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    if (kind == 0x90 && size == 3)
        h.sounding[channel][bytes[1] & 0x7F] = bytes[2] != 0;
    else if (kind == 0x80 && size == 3)
        h.sounding[channel][bytes[1] & 0x7F] = false;
    // The bytes now carry the status even where the program left it out, while `message` is passed
    // as the program packed it.
    return h.device->Send(bytes, size, message, false);
}

MMRESULT SendShort(MidiOutObject& h, DWORD message)
{
    std::lock_guard lock(h.sendMutex);
    return SendShortHeld(h, message);
}

MMRESULT ErrorText(MMRESULT error, char* text, UINT textSize)
{
    if (text == nullptr || textSize == 0)
        return MMSYSERR_INVALPARAM;
    const char* s = nullptr;
    switch (error)
    {
    case MMSYSERR_NOERROR:
        s = "The operation completed successfully.";
        break;
    case MMSYSERR_ERROR:
        s = "An unspecified error occurred in the MIDI device.";
        break;
    case MMSYSERR_BADDEVICEID:
        s = "The device number is out of range.";
        break;
    case MMSYSERR_NOTENABLED:
        s = "The driver of the device is not enabled.";
        break;
    case MMSYSERR_ALLOCATED:
        s = "The device is already in use by another program or port.";
        break;
    case MMSYSERR_INVALHANDLE:
        s = "The device handle is not valid.";
        break;
    case MMSYSERR_NODRIVER:
        s = "There is no MIDI device installed.";
        break;
    case MMSYSERR_NOMEM:
        s = "There is not enough memory for the device.";
        break;
    case MMSYSERR_NOTSUPPORTED:
        s = "The device does not support this function.";
        break;
    case MMSYSERR_BADERRNUM:
        s = "The error number is not known.";
        break;
    case MMSYSERR_INVALFLAG:
        s = "A flag passed to the device is not valid.";
        break;
    case MMSYSERR_INVALPARAM:
        s = "A parameter passed to the device is not valid.";
        break;
    case MIDIERR_UNPREPARED:
        s = "The buffer header has not been prepared.";
        break;
    case MIDIERR_STILLPLAYING:
        s = "Buffers are still queued on the device.";
        break;
    case MIDIERR_NOMAP:
        s = "No MIDI map is set up.";
        break;
    case MIDIERR_NOTREADY:
        s = "The MIDI device is busy; try again.";
        break;
    case MIDIERR_NODEVICE:
        s = "The MIDI device of the current map is missing.";
        break;
    case MIDIERR_INVALIDSETUP:
        s = "The MIDI setup is not valid.";
        break;
    default:
        break;
    }
    // An unknown code leaves an empty string, so the caller's buffer holds valid text even on this
    // error.
    if (s == nullptr)
    {
        text[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    // strncpy adds no terminator when it cuts the text, so the last byte is set by hand. With a
    // size of 4, the text for MMSYSERR_NOERROR comes out as "The".
    std::strncpy(text, s, textSize - 1);
    text[textSize - 1] = '\0';
    return MMSYSERR_NOERROR;
}

// The slot goes first, so that no send is inside the device when it closes. The entry in
// outHandles is left to the caller, because SetUpMidiDevices calls this while walking that map.
void CloseOutLocked(DeviceTable& t, MidiOutObject* h)
{
    ReleaseSlot(h);
    h->device->Close();
    t.outOwner[h->index] = nullptr;
    if (t.mapperOwner == h)
        t.mapperOwner = nullptr;
}

} // namespace

// Runs on whichever thread calls it. A window message has room for the handle and one parameter,
// so param2, the time, reaches callback functions only.
void MidiInObject::Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2)
{
    if (CallbackType(flags) == CALLBACK_FUNCTION)
        reinterpret_cast<MIDIINPROC>(callback)(this, message, instance, param1, param2);
    else if (CallbackType(flags) == CALLBACK_WINDOW)
        mm::PostToWindow(reinterpret_cast<HWND>(callback), message, reinterpret_cast<WPARAM>(this),
                         static_cast<LPARAM>(param1));
}

void MidiInObject::DeliverLong(const Item& item)
{
    MIDIHDR* header = nullptr;
    {
        std::lock_guard lock(mutex);
        if (buffers.empty())
            return; // no buffer queued: the data is lost, as with a driver
        header = buffers.front();
        // Taken off the list under the lock, so that a midiInReset on another thread cannot return
        // the same header a second time.
        buffers.pop_front();
    }
    // A message longer than the buffer is cut: 300 bytes into a buffer of 256 record 256, and the
    // rest is not carried over to the next buffer.
    const std::size_t n = std::min<std::size_t>(item.bytes.size(), header->dwBufferLength);
    if (n > 0)
        std::memcpy(header->lpData, item.bytes.data(), n);
    header->dwBytesRecorded = static_cast<DWORD>(n);
    // The flags are settled before the callback, which may then hand the header straight back to
    // midiInAddBuffer.
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    Notify(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), item.time);
}

void MidiInObject::Run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        // Tested before the queue, so a close does not wait for items that have not been delivered
        // yet.
        if (stopping)
            break;
        Item item = std::move(queue.front());
        queue.pop_front();
        delivering = true;
        // Without this the back end would block in Arrive for as long as the callback runs, and a
        // callback that calls midiInAddBuffer would lock the mutex twice.
        lock.unlock();
        if (item.kind == Kind::Data)
            Notify(MIM_DATA, item.message, item.time);
        else
            DeliverLong(item);
        lock.lock();
        delivering = false;
        if (queue.empty())
            drained.notify_all();
    }
    // What is left is dropped, and a thread waiting in Flush is woken; it would otherwise wait for
    // deliveries that no longer come.
    queue.clear();
    delivering = false;
    drained.notify_all();
}

namespace mm
{

// The table keeps ownership; the pointer is good until SetUpMidiDevices rebuilds the lists.
MidiOutDevice* FindOutDevice(UINT id)
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    return id < t.outs.size() ? t.outs[id].get() : nullptr;
}

MidiInDevice* FindInDevice(UINT id)
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    return id < t.ins.size() ? t.ins[id].get() : nullptr;
}

} // namespace mm

UINT midiOutGetNumDevs()
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    return static_cast<UINT>(t.outs.size());
}

MMRESULT midiOutGetDevCaps(UINT_PTR deviceId, MIDIOUTCAPS* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(MIDIOUTCAPS))
        return MMSYSERR_INVALPARAM;
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    // The cast keeps the low 32 bits, so an id of -1 widened to 64 bits is also recognised as the
    // mapper.
    if (static_cast<UINT>(deviceId) == MIDI_MAPPER)
    {
        if (t.outs.empty())
            return MMSYSERR_NODRIVER;
        const MIDIOUTCAPS& preferred = t.outs.front()->caps;
        // FillCaps resets the record, so the mapper's own fields must follow it. The supported
        // features are those of device 0, which the mapper stands for.
        mm::FillCaps(*caps, "Velmora", "MIDI Mapper");
        caps->wTechnology = MOD_MAPPER;
        caps->wChannelMask = 0xFFFF;
        caps->dwSupport = preferred.dwSupport;
        return MMSYSERR_NOERROR;
    }
    if (deviceId >= t.outs.size())
        return MMSYSERR_BADDEVICEID;
    *caps = t.outs[deviceId]->caps;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetDevCapsA(UINT_PTR deviceId, MIDIOUTCAPSA* caps, UINT capsSize)
{
    return midiOutGetDevCaps(deviceId, caps, capsSize);
}

MMRESULT midiOutOpen(HMIDIOUT* out, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    if (out == nullptr)
        return MMSYSERR_INVALPARAM;
    *out = nullptr;
    if (!CallbackFlagsValid(flags, callback))
        return MMSYSERR_INVALFLAG;
    auto& t = DeviceTable::Get();
    std::shared_ptr<MidiOutObject> h;
    {
        std::lock_guard lock(t.mutex);
        t.Enumerate();
        const bool mapper = deviceId == MIDI_MAPPER;
        if (mapper && t.outs.empty())
            return MMSYSERR_NODRIVER;
        const std::size_t index = mapper ? 0 : deviceId;
        if (index >= t.outs.size())
            return MMSYSERR_BADDEVICEID;
        // The mapper shares device 0, so either one being open makes the other busy.
        if (t.outOwner[index] != nullptr || (mapper && t.mapperOwner != nullptr))
            return MMSYSERR_ALLOCATED;
        if (const MMRESULT r = t.outs[index]->Open(); r != MMSYSERR_NOERROR)
            return r;
        h = std::make_shared<MidiOutObject>();
        h->device = t.outs[index].get();
        h->deviceId = deviceId;
        h->index = index;
        h->flags = flags;
        h->callback = callback;
        h->instance = instance;
        if (!TakeSlot(h.get()))
        {
            // No owner or handle has been recorded yet, so closing the device is all there is to
            // undo.
            t.outs[index]->Close();
            return MMSYSERR_NOMEM;
        }
        t.outOwner[index] = h.get();
        if (mapper)
            t.mapperOwner = h.get();
        t.outHandles.emplace(h.get(), h);
    }
    *out = h.get();
    // The handle is stored in *out and the table is unlocked before MOM_OPEN, so the callback can
    // already use the new handle.
    NotifyOut(OutCallback(h.get()), MOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT out)
{
    auto& t = DeviceTable::Get();
    std::shared_ptr<MidiOutObject> h;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.outHandles.find(out);
        if (it == t.outHandles.end())
            return MMSYSERR_INVALHANDLE;
        h = it->second;
        CloseOutLocked(t, h.get());
        t.outHandles.erase(it);
    }
    // `h` keeps the object alive after its removal from the table, so MOM_CLOSE still carries its
    // old address. By then the handle is no longer open, and calls made with it get
    // MMSYSERR_INVALHANDLE.
    NotifyOut(OutCallback(h.get()), MOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message)
{
    // Being counted in for the whole call keeps the object and its open device in place until the
    // send returns.
    const Sender sender(out);
    MidiOutObject* h = sender.Handle();
    if (!h)
        return MMSYSERR_INVALHANDLE;
    return SendShort(*h, message);
}

MMRESULT midiOutPrepareHeader(HMIDIOUT out, MIDIHDR* header, UINT headerSize)
{
    if (!DeviceTable::Get().FindOut(out))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    // Preparing only sets this flag, which midiOutLongMsg asks for; nothing is copied or
    // allocated.
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT out, MIDIHDR* header, UINT headerSize)
{
    if (!DeviceTable::Get().FindOut(out))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT out, MIDIHDR* header, UINT headerSize)
{
    Sender sender(out);
    MidiOutObject* h = sender.Handle();
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR) || header->lpData == nullptr ||
        header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    MMRESULT result = MMSYSERR_NOERROR;
    {
        std::lock_guard lock(h->sendMutex);
        // The send completes within this call: the header is queued only while Send runs, and
        // MOM_DONE comes on the calling thread before the function returns.
        header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        // A long buffer ends running status, so the next short message has to bring its own status
        // byte.
        h->runningStatus = 0;
        result = h->device->Send(reinterpret_cast<const BYTE*>(header->lpData),
                                 header->dwBufferLength, 0, true);
        header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    }
    // Copied while still counted in, because after Leave another thread may close the handle and
    // free the object.
    const OutCallback to(h);
    // The callback may close the handle.
    sender.Leave();
    // A failed send is reported by the result alone, without MOM_DONE; the header is marked done
    // in both cases and can be sent again.
    if (result == MMSYSERR_NOERROR)
        NotifyOut(to, MOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    return result;
}

// The lock is taken for each message, so that a send of another thread
// waits for one message at most.
MMRESULT midiOutReset(HMIDIOUT out)
{
    const Sender sender(out);
    MidiOutObject* h = sender.Handle();
    if (!h)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(h->sendMutex);
        h->runningStatus = 0;
    }
    for (DWORD channel = 0; channel < 16; ++channel)
    {
        for (DWORD key = 0; key < 128; ++key)
        {
            std::lock_guard lock(h->sendMutex);
            // The record is read under the same lock as the send. Key 60 on channel 2 gives
            // 0x3C82, sent as 82 3C 00, and SendShortHeld clears its entry.
            if (h->sounding[channel][key])
                SendShortHeld(*h, 0x80 | channel | (key << 8));
        }
    }
    for (DWORD channel = 0; channel < 16; ++channel)
    {
        // Controller 64 with value 0 lifts the sustain pedal, which could hold notes beyond their
        // note-off; 123 is all notes off and also covers notes started from long buffers.
        SendShort(*h, 0xB0 | channel | (64u << 8));
        SendShort(*h, 0xB0 | channel | (123u << 8));
    }
    std::lock_guard lock(h->sendMutex);
    // The controller messages left a channel status behind (0xBF from the last channel), which
    // must not serve a later message that has none.
    h->runningStatus = 0;
    h->sounding = {};
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetVolume(HMIDIOUT out, DWORD* volume)
{
    const Sender sender(out);
    MidiOutObject* h = sender.Handle();
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (volume == nullptr)
        return MMSYSERR_INVALPARAM;
    // The Sender keeps the device open during the call. A back end without volume control answers
    // MMSYSERR_NOTSUPPORTED through the base class.
    return h->device->GetVolume(volume);
}

MMRESULT midiOutSetVolume(HMIDIOUT out, DWORD volume)
{
    const Sender sender(out);
    MidiOutObject* h = sender.Handle();
    if (!h)
        return MMSYSERR_INVALHANDLE;
    return h->device->SetVolume(volume);
}

MMRESULT midiOutGetID(HMIDIOUT out, UINT* deviceId)
{
    auto h = DeviceTable::Get().FindOut(out);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (deviceId == nullptr)
        return MMSYSERR_INVALPARAM;
    *deviceId = h->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetErrorText(MMRESULT error, char* text, UINT textSize)
{
    return ErrorText(error, text, textSize);
}
MMRESULT midiOutGetErrorTextA(MMRESULT error, char* text, UINT textSize)
{
    return ErrorText(error, text, textSize);
}
MMRESULT midiInGetErrorText(MMRESULT error, char* text, UINT textSize)
{
    return ErrorText(error, text, textSize);
}
MMRESULT midiInGetErrorTextA(MMRESULT error, char* text, UINT textSize)
{
    return ErrorText(error, text, textSize);
}

UINT midiInGetNumDevs()
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    return static_cast<UINT>(t.ins.size());
}

MMRESULT midiInGetDevCaps(UINT_PTR deviceId, MIDIINCAPS* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(MIDIINCAPS))
        return MMSYSERR_INVALPARAM;
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    // Inputs have no mapper, so MIDI_MAPPER is simply out of range here and in midiInOpen.
    if (deviceId >= t.ins.size())
        return MMSYSERR_BADDEVICEID;
    *caps = t.ins[deviceId]->caps;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInGetDevCapsA(UINT_PTR deviceId, MIDIINCAPSA* caps, UINT capsSize)
{
    return midiInGetDevCaps(deviceId, caps, capsSize);
}

MMRESULT midiInOpen(HMIDIIN* in, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    if (in == nullptr)
        return MMSYSERR_INVALPARAM;
    *in = nullptr;
    if (!CallbackFlagsValid(flags, callback))
        return MMSYSERR_INVALFLAG;
    auto& t = DeviceTable::Get();
    std::shared_ptr<MidiInObject> h;
    {
        std::lock_guard lock(t.mutex);
        t.Enumerate();
        if (deviceId >= t.ins.size())
            return MMSYSERR_BADDEVICEID;
        if (t.inOwner[deviceId] != nullptr)
            return MMSYSERR_ALLOCATED;
        h = std::make_shared<MidiInObject>();
        h->device = t.ins[deviceId].get();
        h->deviceId = deviceId;
        h->flags = flags;
        h->callback = callback;
        h->instance = instance;
        // The back end may call the sink from here on, before the thread exists; such input is
        // dropped, since `started` is false until midiInStart.
        if (const MMRESULT r = h->device->Open(h.get()); r != MMSYSERR_NOERROR)
            return r;
        // Run begins by locking this mutex, so the new thread cannot reach a callback before
        // threadId is set.
        std::lock_guard handleLock(h->mutex);
        // The thread owns a share of the object, which keeps it alive when a close from its own
        // callback detaches the thread.
        h->thread = std::thread([self = h] { self->Run(); });
        h->threadId = h->thread.get_id();
        t.inOwner[deviceId] = h.get();
        t.inHandles.emplace(h.get(), h);
    }
    *in = h.get();
    h->Notify(MIM_OPEN, 0, 0);
    return MMSYSERR_NOERROR;
}

namespace
{

// Stops the input's thread; from the input's own callback the thread is let
// go instead (it holds the handle until it ends).
void StopInputThread(const std::shared_ptr<MidiInObject>& h)
{
    {
        std::lock_guard lock(h->mutex);
        h->stopping = true;
        h->started = false;
        h->wake.notify_all();
    }
    // A thread cannot join itself. Once its callback returns, Run sees `stopping`, ends and gives
    // up its share of the object.
    if (std::this_thread::get_id() == h->threadId)
    {
        h->thread.detach();
    }
    else if (h->thread.joinable())
    {
        // This waits for a callback in progress, which may itself need the table's mutex, so
        // callers must have released that first.
        h->thread.join();
    }
}

} // namespace

MMRESULT midiInClose(HMIDIIN in)
{
    auto& t = DeviceTable::Get();
    std::shared_ptr<MidiInObject> h;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.inHandles.find(in);
        if (it == t.inHandles.end())
            return MMSYSERR_INVALHANDLE;
        h = it->second;
        {
            std::lock_guard handleLock(h->mutex);
            // Queued buffers belong to the program and have to be returned by midiInReset first;
            // until then the close is refused and the input stays open.
            if (!h->buffers.empty())
                return MIDIERR_STILLPLAYING;
        }
        // The handle's mutex is free again here, as a back end's thread may be waiting for it in
        // Arrive while Close waits for that thread. After Close the sink is no longer called.
        h->device->Close();
        t.inOwner[h->deviceId] = nullptr;
        t.inHandles.erase(it);
    }
    StopInputThread(h);
    // Sent after the thread has been joined, so no MIM_DATA can follow it, unless the close came
    // from the input's own callback.
    h->Notify(MIM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN in)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(h->mutex);
    // Starting an input that already runs changes nothing, so its time stamps keep their origin.
    if (!h->started)
    {
        h->started = true;
        h->startTime = timeGetTime();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN in)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(h->mutex);
    // Only new arrivals are refused: items already queued are still delivered, and lent buffers
    // stay with the input.
    h->started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN in)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(h->mutex);
        // Arrivals are shut off first, so the queue that Flush waits for can only shrink.
        h->started = false;
    }
    h->Flush();
    std::deque<MIDIHDR*> returned;
    DWORD now = 0;
    {
        std::lock_guard lock(h->mutex);
        // The list is moved out so that the callbacks run without the lock, and a header added
        // again from a callback joins the input's new list, not the one being walked.
        returned.swap(h->buffers);
        now = timeGetTime() - h->startTime;
    }
    for (MIDIHDR* header : returned)
    {
        // Zero recorded bytes tell the program that this buffer comes back unused.
        header->dwBytesRecorded = 0;
        header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
        h->Notify(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), now);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN in, MIDIHDR* header, UINT headerSize)
{
    if (!DeviceTable::Get().FindIn(in))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN in, MIDIHDR* header, UINT headerSize)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(h->mutex);
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN in, MIDIHDR* header, UINT headerSize)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(h->mutex);
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    // MHDR_INQUEUE keeps the same header from being queued twice. The header and its data must
    // stay valid until MIM_LONGDATA returns them.
    header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
    header->dwBytesRecorded = 0;
    h->buffers.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInGetID(HMIDIIN in, UINT* deviceId)
{
    auto h = DeviceTable::Get().FindIn(in);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (deviceId == nullptr)
        return MMSYSERR_INVALPARAM;
    *deviceId = h->deviceId;
    return MMSYSERR_NOERROR;
}

const char* MultimediaStatusText()
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    // The pointer refers to the table's own string, which stays unchanged until SetUpMidiDevices
    // enumerates again.
    return t.status.c_str();
}

namespace test
{

void SetUpMidiDevices(const MidiDeviceSetup& setup)
{
    auto& t = DeviceTable::Get();
    std::vector<std::shared_ptr<MidiInObject>> inputs;
    {
        std::lock_guard lock(t.mutex);
        // Handles the program left open are closed here without MOM_CLOSE or MIM_CLOSE, and become
        // invalid.
        for (auto& [raw, h] : t.outHandles)
            CloseOutLocked(t, raw);
        t.outHandles.clear();
        for (auto& [raw, h] : t.inHandles)
        {
            h->device->Close();
            // The copies keep the inputs alive after the map is cleared, so that their threads can
            // be stopped with the table unlocked.
            inputs.push_back(h);
        }
        t.inHandles.clear();
    }
    for (auto& h : inputs)
    {
        {
            std::lock_guard lock(h->mutex);
            // The buffers are let go without a MIM_LONGDATA, and long data still being delivered
            // finds none to fill.
            h->buffers.clear();
        }
        StopInputThread(h);
    }
    std::lock_guard lock(t.mutex);
    // The devices are destroyed only now, with every handle closed and the input threads told to
    // stop.
    t.outs.clear();
    t.ins.clear();
    t.outOwner.clear();
    t.inOwner.clear();
    t.mapperOwner = nullptr;
    t.recordingOuts.clear();
    t.recordingIns.clear();
    t.setup = setup;
    t.haveSetup = true;
    // Lets Enumerate run once more, now with the given setup, as haveSetup is already true.
    t.enumerated = false;
    t.Enumerate();
}

UINT RecordingOutputId(UINT n)
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    // `n` counts from 1, as in the creation loops; MIDI_MAPPER stands for a device that does not
    // exist.
    return n >= 1 && n <= t.recordingOuts.size() ? t.recordingOuts[n - 1] : MIDI_MAPPER;
}

UINT RecordingInputId(UINT n)
{
    auto& t = DeviceTable::Get();
    std::lock_guard lock(t.mutex);
    t.Enumerate();
    return n >= 1 && n <= t.recordingIns.size() ? t.recordingIns[n - 1] : MIDI_MAPPER;
}

bool InjectMidiIn(UINT deviceId, DWORD message)
{
    // The message goes in through the recording back end, so it takes the same path through
    // Arrive, queue and thread as real input, and is dropped likewise while the input is not
    // started.
    auto* input = mm::AsRecordingInput(mm::FindInDevice(deviceId));
    return input != nullptr && mm::InjectInto(input, message);
}

bool InjectMidiInLong(UINT deviceId, const BYTE* data, std::size_t size)
{
    auto* input = mm::AsRecordingInput(mm::FindInDevice(deviceId));
    return input != nullptr && data != nullptr && mm::InjectLongInto(input, data, size);
}

void FlushMidiIn(UINT deviceId)
{
    auto& t = DeviceTable::Get();
    std::shared_ptr<MidiInObject> h;
    {
        std::lock_guard lock(t.mutex);
        if (deviceId >= t.inOwner.size() || t.inOwner[deviceId] == nullptr)
            return;
        // The shared pointer is taken under the lock but the wait happens outside it, since a
        // callback being waited for may need the table.
        h = t.inHandles[t.inOwner[deviceId]];
    }
    h->Flush();
}

} // namespace test
} // namespace win
