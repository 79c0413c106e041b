/*
 * Handles what arrives at a MIDI input. MidiInCallback first passes a data message on to the thru
 * ports; then, as a slave, clock, start and stop messages drive the engine, while channel messages
 * become time-stamped nodes at the end of the record list. OnStart and OnClock renew the reference
 * tick and time in the shared engine clock, from which RecordedTime dates the recorded messages.
 * Nodes come from this thread's spares or the record ring, and those the conversion has taken over
 * return to the spares.
 */
#include "midi/MidiInput.h"

#include "midi/EventQueue.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/RealTimeEngine.h"

namespace {

constexpr win::DWORD kDefaultClockInterval = 40;
constexpr std::uint8_t kClock = 0xF8;
constexpr std::uint8_t kStart = 0xFA;
constexpr std::uint8_t kStop = 0xFC;
constexpr std::uint8_t kActiveSensing = 0xFE;

EngineClock& C = gEngineClock;

win::DWORD OnChannel(win::DWORD message, int channel)
{
    // From F0 up the low nibble is part of the message type, so only channel messages are
    // rewritten: 0x643C95 on channel 2 becomes 0x643C92.
    if ((message & 0xFF) >= 0xF0)
        return message;
    return (message & ~win::DWORD{0x0F}) | static_cast<win::DWORD>(channel & 0x0F);
}

void Thru(win::DWORD message)
{
    const int recordPort = gPlayer.settings.recordPort;
    // The record port is left out: thru ports 0, 1 and 2 with record port 1 leave 0 and 2.
    const std::uint8_t ports =
        static_cast<std::uint8_t>(gPlayer.thruPorts & ~(1u << (recordPort & 7)));
    const win::DWORD out = OnChannel(message, gPlayer.settings.recordChannel);
    for (int p = 0; p < kPlayerPorts; ++p) {
        if (!(ports & (1u << p)))
            continue;
        const int device = gPlayer.PortDevice(p);
        if (gPlayer.DeviceOpen(device))
            gPlayer.SendMidiShort(device, out);
    }
}

void OnClock()
{
    if (!gPlayer.settings.slave || !gPlayer.settings.engineEnabled || !gPlayer.externalStartSeen)
        return;
    const win::DWORD now = win::timeGetTime();
    C.previousClockTime = static_cast<win::DWORD>(C.lastClockTime);
    C.lastClockTime = now;
    C.passTime = now;
    const std::int32_t count = C.clockCount;
    const std::int32_t tick = MidiClockTick(count);
    // The clock is the reference of time stamps until the next one.
    C.beatTick = tick;
    C.beatTime = now;
    C.clockCount = count + 1;
    C.nextClockTick = MidiClockTick(count + 1);
    if (gPlayer.clockOut)
        gPlayer.SendToPorts(gPlayer.syncPorts, kClock);
    TimerCallback(0, 0, static_cast<std::uint32_t>(tick), 0, 0);
}

void OnStart()
{
    const win::DWORD now = win::timeGetTime();
    gPlayer.externalStartSeen = 1;
    C.beatTime = now;
    C.passTime = now;
    C.beatTick = 0;
    C.nextClockTick = MidiClockTick(0);
    // The first clock after a start is number 0 again, and RecordedTime waits for two clocks
    // before it uses their interval, so the zeroed times are not read as one.
    C.clockCount = 0;
    C.previousClockTime = 0;
    C.lastClockTime = 0;
    PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_EXT_START, 0, 0);
    if (gPlayer.clockOut && gPlayer.syncPorts != 0)
        gPlayer.SendToPorts(gPlayer.syncPorts, kStart);
}

EventNode* TakeRecordNode()
{
    if (EventNode* node = gPlayer.inputSpareNodes) {
        gPlayer.inputSpareNodes = node->next;
        return node;
    }
    return gPlayer.recordRing.Pop();
}

void Append(EventNode* node)
{
    EventNode* tail = gPlayer.recordList.tail;
    if (tail) {
        tail->next = node;
        gPlayer.recordList.tail = node;
    } else {
        gPlayer.recordList.tail = node;
        gPlayer.recordList.head = node;
    }
}

// Taken-over nodes at the head go back to this thread's spares; the last node
// always stays.
void FreeTakenNodes()
{
    EventNode* head = gPlayer.recordList.head;
    while (head && head->kind == kRecordTaken) {
        EventNode* next = head->next;
        // A node without successor is also the tail, through which the next Append links.
        if (!next)
            break;
        gPlayer.recordList.head = next;
        head->next = gPlayer.inputSpareNodes;
        gPlayer.inputSpareNodes = head;
        head = next;
    }
}

} // namespace

std::int32_t RecordedTime(win::DWORD elapsed)
{
    // Signed, because a message may carry a time before the latest clock; it is then dated back
    // from the reference tick.
    const std::int32_t d = static_cast<std::int32_t>(gPlayer.inputStartTime + elapsed - C.beatTime);
    std::int64_t ticks = 0;
    if (gPlayer.settings.slave) {
        // Clocks 20 ms apart and a message 10 ms after the last give 10 * 1024 / 480 = 21 ticks.
        if (C.clockCount >= 2) {
            win::DWORD interval = C.lastClockTime - C.previousClockTime;
            if (interval == 0)
                interval = kDefaultClockInterval;
            // 24 clocks to 1024 ticks; the sign of d is kept.
            ticks = static_cast<std::int64_t>(d) * 1024 / (24 * static_cast<std::int64_t>(interval));
        }
    } else {
        // At 122880 ticks per minute, 250 ms are 512 ticks.
        ticks = static_cast<std::int64_t>(gPlayer.tempo) * d / 60000;
    }
    const std::int64_t time = C.beatTick + ticks;
    return time < 0 ? 0 : static_cast<std::int32_t>(time);
}

void MidiInCallback(win::HMIDIIN, win::UINT message, win::DWORD_PTR instance, win::DWORD_PTR data1,
                    win::DWORD_PTR data2)
{
    if (message != win::MIM_DATA || gPlaybackStopped)
        return;
    const win::DWORD midi = static_cast<win::DWORD>(data1);
    const std::uint8_t status = static_cast<std::uint8_t>(midi & 0xFF);

    Thru(midi);
    // These have gone to the thru ports and go no further: neither the engine nor the record list
    // gets them.
    if (status == kActiveSensing || (status >= 0xF0 && status <= 0xF7))
        return;
    if (status == kClock) {
        OnClock();
        return;
    }
    if (gPlayer.settings.slave) {
        if (status == kStart) {
            OnStart();
            return;
        }
        if (status == kStop && gPlayer.settings.engineEnabled) {
            PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_END, 0, C.beatTick);
            gPlaybackStopped = 1;
            return;
        }
    }
    if (status >= 0xF0 || !gPlayer.recording)
        return;

    EventNode* node = TakeRecordNode();
    if (!node) {
        // With neither a spare nor a ring node left, recording cannot go on: the window is told,
        // and gPlaybackStopped makes this callback ignore what follows.
        PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_END, kEndNoMemory, C.currentTick);
        if (gPlayer.clockOut)
            gPlayer.SendToPorts(gPlayer.syncPorts, kStop);
        gPlaybackStopped = 1;
        return;
    }
    // A spare still links to the next spare, so it must be cleared before Append makes it the end
    // of the list.
    ClearEventNode(node);
    node->staff = static_cast<std::uint8_t>(instance >= 1 && instance <= kMaxStaves ? instance : 1);
    node->value = midi;
    node->kind = kRecordNew;

    const int recordDevice = gPlayer.settings.recordDevice;
    if (gPlayer.recordEcho && gPlayer.DeviceOpen(recordDevice)) {
        win::HMIDIOUT handle = gPlayer.outDevices[recordDevice].handle;
        win::midiOutShortMsg(handle, OnChannel(midi, gPlayer.settings.recordChannel));
    }
    node->time = RecordedTime(static_cast<win::DWORD>(data2));
    Append(node);
    if (!gPlayer.keepRecords)
        FreeTakenNodes();
    if (gPlayer.settings.slave)
        return;
    if ((status & 0xF0) == 0x90)
        PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_NOTE_ON, 0x90, reinterpret_cast<win::LPARAM>(node));
}
