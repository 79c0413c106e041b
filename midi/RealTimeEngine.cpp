/*
 * Plays the event queue from one-shot multimedia timer callbacks. A pass turns the time into a
 * tick position, plays the nodes due by then, and arms the timer for the next node, ramp step or
 * MIDI clock. StartTimer arms the first event, and StopTimer ends the chain by clearing the timer
 * period, without which nothing can be armed. In slave mode no timer is armed and the position is
 * the tick handed to the callback. Callbacks report to the window by posting, and the clock state
 * they share is reset by ResetEngineClock.
 */
#include "midi/RealTimeEngine.h"

#include "midi/EventQueue.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "model/UserServices.h"
#include "view/ScoreViewServices.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>

EngineClock gEngineClock;
SharedValue<std::uint32_t> gInTimerCallback;
SharedValue<std::uint8_t> gPlaybackStopped;

namespace {

constexpr int kCantStartTimer = 1141;
constexpr int kReduceTimerResolution = 1142;
constexpr int kTimerDidNotStart = 1143;
constexpr int kElapsedTimeFormat = 1321;
constexpr win::UINT kMaxTimerPeriod = 64;
constexpr win::UINT kMaxArmDelay = 1000;
constexpr int kArmTries = 65;
// Re-arm while waiting for the queue to be refilled: 16 ticks.
constexpr std::int64_t kPollTicksPerMinute = 960000;
constexpr std::int32_t kPollTicks = 16;
constexpr std::int32_t kDefaultRampStep = 128;
// Later than any tick, so taking the minimum ignores it when no ramp is running.
constexpr std::int32_t kNoRampStep = INT32_MAX;
constexpr win::UINT kMidiClock = 0xF8;
constexpr win::UINT kMidiStop = 0xFC;

EngineClock& C = gEngineClock;

std::int32_t Clamp7(std::int32_t v)
{
    return std::clamp(v, 0, 127);
}

win::DWORD Pack(std::uint32_t status, std::uint32_t data1, std::uint32_t data2)
{
    // The layout of a short MIDI message, status in the lowest byte: Pack(0x90, 60, 100) is
    // 0x643C90.
    return (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
}

// What a node resolves to when it is played: its staff and port within range, the output device
// the port maps to now, and the offset to add to velocity or volume.
struct Staffing
{
    int staff;
    int port;
    int device;
    int offset;
};

// Staff and port as the engine reads them: 0 or above 128 is staff 1, 8 or
// above is port A.
Staffing StaffingOf(const EventNode* node)
{
    Staffing s;
    s.staff = node->staff == 0 || node->staff > kMaxStaves ? 1 : node->staff;
    s.port = node->port >= kPlayerPorts ? 0 : node->port;
    s.device = gPlayer.PortDevice(s.port);
    s.offset = gPlayer.staffVelocityOffset[s.staff] + gPlayer.additionalVelocity;
    return s;
}

// A segment is a stretch of constant tempo, within which the position is the start tick plus
// elapsed time times ticksPerMs. Opening a new one at each tempo change keeps the ticks already
// played from being rescaled.
void StartSegment(win::DWORD now, std::int32_t tick)
{
    std::int32_t tempo = gPlayer.tempo;
    if (tempo < kMinTempoTicks) {
        tempo = kMinTempoTicks;
        // Written back so that gPlayer.tempo and segmentTempo agree; otherwise the next pass would
        // see a tempo change again.
        gPlayer.tempo = tempo;
    }
    C.segmentTempo = tempo;
    C.segmentStartTime = now;
    C.segmentStartTick = tick;
    C.segmentElapsed = 0;
    // Tempo is in ticks a minute, so this divides by 60000: 120 quarters of 1024 ticks are 122880
    // a minute, or 2.048 a millisecond.
    C.ticksPerMs = tempo * 1.6666666666666667e-5;
    C.msPerTick = 60000.0 / tempo;
}

win::UINT PollDelay()
{
    const std::int32_t tempo = gPlayer.tempo;
    // The time of 16 ticks in whole milliseconds: 960000 / 122880 gives 7. A tempo of 0 would
    // divide by zero, so the default stands in.
    return static_cast<win::UINT>(kPollTicksPerMinute / (tempo != 0 ? tempo : kDefaultTempoTicks));
}

// Played nodes stay linked until they are recycled, so a walk from the head has to step over them.
// Null means nothing is left to play.
EventNode* FirstUnconsumed()
{
    EventNode* node = gPlayer.queue.head.LoadSeqCst();
    while (node && node->kind == kEventConsumed)
        node = node->next;
    return node;
}

void SendMetronome(std::uint32_t status, int key, int velocity)
{
    if (!gPlayer.settings.metronomeOn || gPlayer.metronomeHandle == nullptr)
        return;
    gPlayer.SendMidiShort(gPlayer.settings.metronomeDevice,
                          Pack(status | gPlayer.settings.metronomeChannel, static_cast<std::uint32_t>(key),
                               static_cast<std::uint32_t>(velocity)));
}

// Records when a beat fell and at which tick. Under its own timer that is simply now; a slave has
// to work the time out from the spacing of the master's clocks.
void NoteBeatReference(const EventNode* node, win::DWORD now, std::int32_t position)
{
    if (!gPlayer.settings.slave) {
        C.beatTime = now;
    } else {
        const win::DWORD pass = C.passTime;
        const win::DWORD previous = C.previousClockTime;
        if (C.clockCount >= 2) {
            // The node lies (node - position) ticks from the clock that called
            // us; one clock spans 1024 / 24 ticks.
            const std::int64_t interval = static_cast<win::DWORD>(C.lastClockTime - previous);
            // With clocks 20 ms apart, a node 32 ticks before the position gives 20 * -32 * 24 /
            // 1024 = -15, so its beat fell 15 ms before the pass.
            const std::int64_t shift = interval * (static_cast<std::int64_t>(node->time) - position) * 24 / 1024;
            C.beatTime = static_cast<win::DWORD>(pass + shift);
        } else {
            // Fewer than two clocks give no interval to measure with.
            C.beatTime = pass;
        }
    }
    C.beatTick = node->time;
    C.lastBeatTick = node->time;
}

bool AnyStaffSoloed()
{
    const int count = std::min<int>(gPlayer.staffCount, kMaxStaves);
    for (int s = 1; s <= count; ++s)
        if (gPlayer.staffSolo[s])
            return true;
    return false;
}

void PlayShortMessage(EventNode* node, const Staffing& s)
{
    const win::DWORD value = node->value;
    if (value == 0)
        return;
    const std::uint32_t status = value & 0xFF;
    const std::uint32_t type = status & 0xF0;
    const int channel = static_cast<int>(status & 0x0F);
    const int data1 = static_cast<int>((value >> 8) & 0x7F);
    const int data2 = static_cast<int>((value >> 16) & 0x7F);
    MidiOutPort& out = gPlayer.outDevices[s.device];

    // Note-offs ignore mute and solo, so a note that began before its staff was muted still ends.
    if (type == 0x80) {
        if (gPlayer.SendMidiShort(s.device, value) == win::MMSYSERR_NOERROR) {
            // Counts the notes sounding per port, channel and key, and changes only when the
            // device took the message. The test keeps the byte from wrapping below 0.
            SharedValue<std::uint8_t>& count = gPlayer.noteCounts[s.port][channel][data1];
            if (count > 0)
                count = static_cast<std::uint8_t>(count - 1);
        }
        return;
    }
    if (type == 0xB0 && data1 == 7) {
        // The volume the score asks for is kept apart from the one sent, so that a later note can
        // apply a changed offset to it. A request of 100 with an offset of 20 sends 120.
        out.requestedVolume[channel] = static_cast<std::uint8_t>(data2);
        const std::uint8_t volume = static_cast<std::uint8_t>(Clamp7(data2 + s.offset));
        if (volume == out.sentVolume[channel])
            return;
        out.sentVolume[channel] = volume;
        gPlayer.SendMidiShort(s.device, Pack(status, 7, volume));
        return;
    }
    if (type == 0x90) {
        int velocity = data2;
        // With volume dynamics the offset moves the channel volume and the velocity stays as
        // written; without them it moves the velocity, where 120 plus 20 is held at 127.
        if (gPlayer.staffVolumeDynamics[s.staff]) {
            const std::uint8_t volume = static_cast<std::uint8_t>(Clamp7(out.requestedVolume[channel] + s.offset));
            if (volume != out.sentVolume[channel]) {
                gPlayer.SendMidiShort(s.device, Pack(0xB0 | channel, 7, volume));
                out.sentVolume[channel] = volume;
            }
        } else {
            velocity = Clamp7(velocity + s.offset);
        }
        // As soon as one staff is soloed, the solo flags alone decide and mute is not looked at.
        const bool sounds = AnyStaffSoloed() ? gPlayer.staffSolo[s.staff] != 0 : gPlayer.staffMute[s.staff] == 0;
        if (!sounds)
            return;
        if (gPlayer.SendMidiShort(s.device, Pack(status, data1, velocity)) == win::MMSYSERR_NOERROR) {
            SharedValue<std::uint8_t>& count = gPlayer.noteCounts[s.port][channel][data1];
            if (count < 127)
                count = static_cast<std::uint8_t>(count + 1);
            // The mask keeps the voice within the four slots of a staff.
            gPlayer.lastKey[s.staff][node->voice & 3] = static_cast<std::uint8_t>(data1);
        }
        return;
    }
    // Program changes, bends and the remaining controllers are held back by mute alone, not by
    // another staff's solo.
    if (gPlayer.staffMute[s.staff])
        return;
    gPlayer.SendMidiShort(s.device, value);
}

void ChangeTempo(std::int32_t ticksPerMinute, win::DWORD now, std::int32_t position)
{
    gPlayer.tempo = ticksPerMinute;
    // A slave takes its position from the master, so it only records the tempo. Otherwise the new
    // segment starts at the position of this pass, the tick that belongs to now, rather than at
    // the node's own tick.
    if (ticksPerMinute != C.segmentTempo && !gPlayer.settings.slave)
        StartSegment(now, position);
}

// Plays one node; false when it must stay unconsumed (a running ramp).
bool PlayNode(EventNode* node, const Staffing& s, win::DWORD now, std::int32_t position,
              std::int32_t& earliestRampStep)
{
    const PlayerSettings& settings = gPlayer.settings;
    switch (node->kind) {
    case kEventShortMessage:
        PlayShortMessage(node, s);
        return true;
    case kEventTempo:
        ChangeTempo(static_cast<std::int32_t>(node->value), now, position);
        return true;
    case kEventMeasureStart: {
        const win::DWORD value = node->value;
        const win::HWND window = gPlayer.messageWindow;
        PostPlayerMessage(window, WM_PLAYER_BAR_DONE, value, 0);
        gPlayer.readoutMeasure = static_cast<std::uint16_t>(value & 0xFFFF);
        if (gPlayer.followMusic && !gPlayer.recording)
            PostPlayerMessage(window, WM_PLAYER_MEASURE, value, 0);
        if (gPlayer.recording)
            gPlayer.lastMeasure = static_cast<std::int32_t>(gPlayer.readoutMeasure);
        NoteBeatReference(node, now, position);
        // The bar click is 16 louder and the beat click 16 softer than the set velocity: 80 gives
        // 96 and 64.
        SendMetronome(0x90, settings.barClickKey, Clamp7(settings.metronomeVelocity + 16));
        return true;
    }
    case kEventSystemExclusive:
        if (win::HMIDIOUT handle = gPlayer.outDevices[s.device].handle) {
            // midiOutLongMsg accepts only a header already prepared for the device.
            if (node->longMessage)
                win::midiOutLongMsg(handle, static_cast<win::MIDIHDR*>(node->longMessage), sizeof(win::MIDIHDR));
        }
        return true;
    case kEventRamp: {
        // Zero means there is nothing to send: the step is not due, the value has not changed, or
        // it went into the tempo.
        if (const win::DWORD message = ComputeRampValue(node, position))
            gPlayer.SendMidiShort(s.device, message);
        // A running ramp stays unconsumed, so each pass visits it again while later nodes play on.
        // Its next step is passed up so that the timer wakes for it.
        if (node->remainingLength != 0) {
            earliestRampStep = std::min(earliestRampStep, node->nextStep);
            return false;
        }
        return true;
    }
    case kEventBarClickOff:
        SendMetronome(0x80, settings.barClickKey, 0);
        return true;
    case kEventBeatClickOn:
        NoteBeatReference(node, now, position);
        SendMetronome(0x90, settings.beatClickKey, std::max(settings.metronomeVelocity - 16, 0));
        return true;
    case kEventBeatClickOff:
        SendMetronome(0x80, settings.beatClickKey, 0);
        return true;
    default:
        return true;
    }
}

void SendDueClocks(std::int32_t position)
{
    const std::uint8_t sync = gPlayer.syncPorts;
    if (!gPlayer.clockOut || sync == 0)
        return;
    // Every clock that is due goes out, so a late callback does not leave the
    // receiver a clock behind.
    while (C.nextClockTick <= position) {
        gPlayer.SendToPorts(sync, kMidiClock);
        const std::int32_t count = C.clockCount + 1;
        C.clockCount = count;
        // Taken from the clock count rather than added to the previous tick, because 1024 / 24 is
        // not a whole number.
        C.nextClockTick = MidiClockTick(count);
    }
}

void EndPerformance(EventNode* endNode)
{
    // Marked by hand, since RunPass returns without reaching the line that consumes played nodes.
    // It also returns without arming, so no further pass follows from this one.
    endNode->kind = kEventConsumed;
    PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_END, 0, C.currentTick);
    if (gPlayer.clockOut)
        gPlayer.SendToPorts(gPlayer.syncPorts, kMidiStop);
    gPlaybackStopped = 1;
}

// A one-shot timer does not fire again by itself, so a pass that finds nothing to play must arm
// the next look or playback would stall.
void RearmForRefill(std::int32_t position, win::DWORD now)
{
    if (!gPlayer.settings.slave && gPlayer.playing && gPlayer.timerPeriod != 0)
        gPlayer.ArmTimerEvent(PollDelay(), position + kPollTicks, now);
}

void RunPass(std::int32_t dueTick)
{
    const bool slave = gPlayer.settings.slave != 0;
    // An id of 0 means that ArmTimerEvent has not stored it yet or StopTimer has taken it. This
    // pass plays nothing and tries again 16 ticks on; after a stop the cleared period makes
    // ArmTimerEvent refuse.
    if (!slave && gPlayer.timerEvent == 0) {
        gPlayer.ArmTimerEvent(PollDelay(), dueTick + kPollTicks, gPlayer.dueTime);
        return;
    }

    const win::DWORD now = win::timeGetTime();
    std::int32_t position = 0;
    if (slave) {
        // A slave is where the master's clocks say.
        position = dueTick;
        C.started = 1;
    } else {
        std::int32_t startTick = 0;
        if (!C.started) {
            // Time counts from the first pass, not from when the timer was armed, so the delay
            // before it does not eat into the music.
            C.segmentStartTime = now;
            gPlayer.dueTime = now;
            // Nodes before tick 0 need a start at their own tick; from 0 they would all be overdue
            // and play at once.
            if (EventNode* first = FirstUnconsumed(); first && first->time < 0)
                startTick = first->time;
            if (gPlayer.tempo != C.segmentTempo)
                StartSegment(now, startTick);
            C.started = 1;
            C.segmentElapsed = 0;
        } else {
            C.segmentElapsed = now - C.segmentStartTime;
        }
        if (C.segmentTempo == 0 && gPlayer.tempo != 0)
            StartSegment(now, startTick);
        // Rounded to the nearest tick: 100 ms at 2.048 ticks a millisecond is 204.8, hence 205
        // ticks after the segment's start.
        position = static_cast<std::int32_t>(C.segmentElapsed * C.ticksPerMs + 0.5) + C.segmentStartTick;
        // Catches a tempo set by a ramp or from outside since the last pass. The position was
        // computed at the old tempo, so the change causes no jump.
        if (gPlayer.tempo != C.segmentTempo)
            StartSegment(now, position);
    }

    EventNode* node = FirstUnconsumed();
    if (!node) {
        RearmForRefill(position, now);
        return;
    }
    if (!slave)
        C.passTime = now;

    std::int32_t earliestRampStep = kNoRampStep;
    while (node && node->time <= position) {
        // Playing a node can take time in which its link changes; the saved link reveals that
        // afterwards.
        EventNode* const remembered = node->next;
        if (node->kind != kEventConsumed) {
            if (node->kind == kEventEnd) {
                EndPerformance(node);
                return;
            }
            C.currentTick = node->time;
            if (PlayNode(node, StaffingOf(node), now, position, earliestRampStep))
                node->kind = kEventConsumed;
        }
        EventNode* const after = node->next;
        // An insertion after this node, or a recycling of the prefix, changed
        // its link: walk again from the head.
        node = after == remembered ? after : FirstUnconsumed();
    }

    // A slave's next pass comes with a clock from the master, so it arms nothing.
    if (slave || gPlayer.timerPeriod == 0 || !gPlayer.settings.engineEnabled)
        return;
    // Played out: keep running (ramps, clocks) and look every 16 ticks for
    // the refill.
    if (!node && !gPlayer.playing)
        return;
    std::int32_t next = node ? node->time : position + kPollTicks;
    next = std::min(next, earliestRampStep);
    // Sent before the next wake is chosen, since it moves nextClockTick past the position.
    SendDueClocks(position);
    if (gPlayer.clockOut && gPlayer.syncPorts != 0 && C.nextClockTick <= next)
        next = C.nextClockTick;
    std::int32_t delayTicks = next - position;
    // The next node may already be due, for instance when it was inserted during this pass. The
    // wait is then 16 ticks instead of zero or less.
    if (delayTicks < 1)
        delayTicks = kPollTicks;
    const win::UINT period = gPlayer.timerPeriod;
    // 512 ticks at 122880 a minute are 250 ms. A wait over one second is cut by ArmTimerEvent, and
    // the early pass just arms again.
    win::UINT delay = static_cast<win::UINT>(delayTicks * C.msPerTick + 0.5);
    delay = std::max(delay, period);
    // Arming also returns 0 when StopTimer has cleared the period meanwhile. That is a normal
    // stop, so the period is read again before reporting a failure.
    if (gPlayer.ArmTimerEvent(delay, next, now + delay) == 0 && gPlayer.timerPeriod != 0) {
        PostPlayerMessage(gPlayer.messageWindow, WM_PLAYER_END, kEndTimerFailed, delay);
        gPlaybackStopped = 1;
    }
}

// Turns a ramp value into a controller message, sending the coarse half itself when the value
// needs two messages. The returned one, or 0 for none, is left for the caller to send.
win::DWORD RampController(EventNode* node, std::int32_t value)
{
    const win::DWORD templ = node->value;
    const std::uint32_t status = templ & 0xFF;
    const int controller = static_cast<int>((templ >> 8) & 0x7F);
    const int channel = static_cast<int>(status & 0x0F);
    const Staffing s = StaffingOf(node);
    value = std::min(value, 16383);
    int coarse = value;
    int fine = 0;
    // Controllers below 32 have a fine partner 32 higher, so values above 127 are split into two
    // 7-bit halves: 1000 becomes coarse 7 and fine 104.
    const bool wide = value > 127 && (controller == 7 || controller < 32);
    if (wide) {
        coarse = value >> 7;
        fine = value & 0x7F;
    } else {
        coarse = std::min(value, 127);
    }
    if (controller == 7) {
        MidiOutPort& out = gPlayer.outDevices[s.device];
        out.requestedVolume[channel] = static_cast<std::uint8_t>(coarse);
        coarse = Clamp7(coarse + s.offset);
        // The same volume again is not sent, unless a fine part still has to go out.
        if (fine == 0 && coarse == out.sentVolume[channel])
            return 0;
        out.sentVolume[channel] = static_cast<std::uint8_t>(coarse);
    }
    if (fine != 0) {
        gPlayer.SendMidiShort(s.device, Pack(status, static_cast<std::uint32_t>(controller),
                                             static_cast<std::uint32_t>(coarse)));
        return Pack(status, static_cast<std::uint32_t>(controller + 32), static_cast<std::uint32_t>(fine));
    }
    return Pack(status, static_cast<std::uint32_t>(controller), static_cast<std::uint32_t>(coarse));
}

win::DWORD RampMessage(EventNode* node, std::int32_t value)
{
    const win::DWORD templ = node->value;
    const std::uint32_t status = templ & 0xFF;
    switch (status & 0xF0) {
    case 0x00:
        // A template without a status is a tempo ramp. It sends nothing; the next pass finds the
        // tempo changed and opens a new segment.
        gPlayer.tempo = TempoToTicks(value, node->beatUnit);
        return 0;
    case 0xA0:
        // Status and key come from the template, only the pressure is replaced.
        return (templ & 0xFFFF) | (static_cast<win::DWORD>(std::min(value, 127)) << 16);
    case 0xD0:
        return Pack(status, static_cast<std::uint32_t>(std::min(value, 127)), 0);
    case 0xB0:
        return RampController(node, value);
    case 0xE0: {
        const int bend = std::min(value, 16383);
        // The low seven bits go first: the centre, 8192, becomes 0 and 64.
        return Pack(status, static_cast<std::uint32_t>(bend & 0x7F), static_cast<std::uint32_t>(bend >> 7));
    }
    default: {
        const int v = std::min(value, 127);
        return Pack(status, static_cast<std::uint32_t>(v & 0xFF), static_cast<std::uint32_t>((v >> 8) & 0xFF));
    }
    }
}

} // namespace

// Gives the message of a ramp at this tick and schedules its next step. It also updates the node,
// where a remainingLength of 0 marks the ramp as finished.
win::DWORD ComputeRampValue(EventNode* node, std::int32_t tick)
{
    const std::int32_t length = node->remainingLength;
    if (length == 0 || tick < node->nextStep)
        return 0;
    const std::int32_t start = node->time;
    // Held in 64 bits so that start plus length cannot overflow.
    const std::int64_t end = static_cast<std::int64_t>(start) + length;
    if (tick >= end) {
        node->remainingLength = 0;
        return 0;
    }
    std::int64_t value = 0;
    // A shape function sets its own curve; otherwise the value runs in a straight line. From 0 to
    // 100 over 1024 ticks, tick 256 gives 25.
    if (node->shape)
        value = node->shape(tick - start, length, node->startValue, node->endValue);
    else
        value = node->startValue +
                static_cast<std::int64_t>(node->endValue - node->startValue) * (tick - start) / length;
    if (value < 0)
        value = 0;
    const std::int32_t v = static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));

    win::DWORD message = 0;
    // A value equal to the last one is not repeated, except at the start tick, where the ramp must
    // state its first value.
    if (v != node->lastValue || tick == start) {
        node->lastValue = v;
        message = RampMessage(node, v);
    }
    const std::int32_t step = node->step ? node->step : kDefaultRampStep;
    // Counted from the actual tick, so a late pass does not cause a burst of missed steps.
    node->nextStep = tick + step;
    // No step fits before the end any more, so the ramp closes now and PlayNode lets its node be
    // consumed.
    if (node->nextStep >= end)
        node->remainingLength = 0;
    return message;
}

void TimerCallback(win::UINT, win::UINT, win::DWORD_PTR user, win::DWORD_PTR, win::DWORD_PTR)
{
    // Test and set in one step: the timer and the input thread may both try.
    if (gInTimerCallback.Exchange(1))
        return;
    BeginQueuePass();
    // The tick travels as 32 unsigned bits and regains its sign here, which ticks before 0 depend
    // on.
    const std::int32_t dueTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(user));
    if (gPlayer.settings.engineEnabled) {
        if (gPlayer.queue.head.LoadSeqCst() != nullptr)
            RunPass(dueTick);
        else
            RearmForRefill(dueTick, win::timeGetTime()); // the queue is between recycling and refill
    }
    EndQueuePass();
    // Cleared after the queue pass has ended, so that another thread cannot enter while this one
    // is still open.
    gInTimerCallback = 0;
}

void MidiPlayer::ResetEngineClock()
{
    const win::DWORD now = win::timeGetTime();
    gPlaybackStopped = 0;
    for (auto& port : noteCounts)
        for (auto& channel : port)
            for (auto& count : channel)
                count = 0;
    C.passTime = now;
    C.beatTime = now;
    C.lastClockTime = now;
    C.previousClockTime = 0;
    // A segment tempo of 0 and the cleared started flag make the first pass set its own time
    // origin and segment.
    C.segmentTempo = 0;
    C.segmentStartTime = 0;
    C.segmentStartTick = 0;
    C.segmentElapsed = 0;
    C.started = 0;
    C.currentTick = 0;
    C.beatTick = 0;
    C.lastBeatTick = 0;
    C.clockCount = 0;
    gInTimerCallback = 0;
    // The rates of 60 quarters a minute, 61440 ticks in 60000 ms, stand until StartSegment
    // computes the real ones.
    C.ticksPerMs = 1.024;
    C.msPerTick = 0.9765;
    // Clock 0 goes out with MIDI start, at tick 0.
    C.nextClockTick = MidiClockTick(0);
}

// Returns the delay actually used, or 0 when the timer is stopped or no event could be set.
win::UINT MidiPlayer::ArmTimerEvent(win::UINT delay, std::int32_t dueTick, win::DWORD expectedTime)
{
    const win::UINT period = timerPeriod;
    if (period == 0)
        return 0;
    // The clamp needs a period of at most 1000, which StartTimer ensures by accepting only periods
    // below 64.
    delay = std::clamp(delay, period, kMaxArmDelay);
    const win::DWORD_PTR user = static_cast<std::uint32_t>(dueTick);
    for (int i = 0; i < kArmTries; ++i) {
        // Each retry asks for one millisecond more in both delay and resolution, in case the
        // system refused the finer values.
        const win::UINT id = win::timeSetEvent(delay + i, period + i, TimerCallback, user, win::TIME_ONESHOT);
        if (id == 0)
            continue;
        timerEvent.StoreSeqCst(id);
        dueTime = expectedTime + i;
        // StopTimer may have run meanwhile: it clears the period before it
        // kills, so one of the two sees the other's write.
        if (timerPeriod.LoadSeqCst() == 0 && timerEvent.Exchange(0) == id)
            win::timeKillEvent(id);
        return delay + i;
    }
    timerEvent = 0;
    dueTime = expectedTime;
    return 0;
}

// Returns 1 when playback can run and 0 after telling the user why not. With resume set the
// elapsed time goes on from where it stood.
int MidiPlayer::StartTimer(ScoreView* view, int resume)
{
    char text[128];
    if (settings.slave) {
        if (!resume)
            elapsedMs = 0;
        elapsedClock = win::timeGetTime();
        StartElapsedTimer(ScoreViewWindow(view));
        return 1;
    }
    win::TIMECAPS caps;
    if (win::timeGetDevCaps(&caps, sizeof caps) == win::TIMERR_NOERROR) {
        timerMin = caps.wPeriodMin;
        timerMax = caps.wPeriodMax;
    } else {
        timerMin = 4;
        timerMax = 1000000;
    }
    win::UINT period = std::max<win::UINT>(timerMin, 1);
    // Looks for the finest resolution the system grants, from the device's minimum up to 63 ms.
    while (period < kMaxTimerPeriod && win::timeBeginPeriod(period) != win::TIMERR_NOERROR)
        ++period;
    if (period >= kMaxTimerPeriod) {
        timerPeriod = 0;
        User().String(kCantStartTimer, text, sizeof text);
        User().HintBeep(text);
        User().String(kReduceTimerResolution, text, sizeof text);
        User().InternalError(text);
        return 0;
    }
    // Must be set before arming, because ArmTimerEvent refuses a period of 0.
    timerPeriod = period;
    if (ArmTimerEvent(period, 0, win::timeGetTime()) == 0) {
        // Every granted timeBeginPeriod has to be matched by a timeEndPeriod with the same value.
        win::timeEndPeriod(period);
        timerPeriod = 0;
        User().String(kCantStartTimer, text, sizeof text);
        User().HintBeep(text);
        // Sent rather than posted, so the stop is handled before the error is shown.
        SendPlayerMessage(ScoreViewWindow(view), WM_PLAYER_STOP, kStopCode, 0);
        User().String(kTimerDidNotStart, text, sizeof text);
        User().InternalError(text);
        return 0;
    }
    if (!resume)
        elapsedMs = 0;
    elapsedClock = win::timeGetTime();
    StartElapsedTimer(ScoreViewWindow(view));
    return 1;
}

void MidiPlayer::StopTimer(ScoreView* view, int keepElapsed)
{
    // Without a period a running callback does not arm again.
    const win::UINT period = timerPeriod.Exchange(0);
    // Repeated because a callback still running may store a new id after the first one was taken.
    while (const win::UINT id = timerEvent.Exchange(0))
        win::timeKillEvent(id);
    // Adds the time since the last timer tick, which the readout would otherwise lose.
    if (StopElapsedTimer(ScoreViewWindow(view)))
        UpdateElapsedTime();
    if (!keepElapsed)
        elapsedMs = 0;
    if (period != 0)
        win::timeEndPeriod(period);
}

void MidiPlayer::UpdateElapsedTime()
{
    const win::DWORD now = win::timeGetTime();
    // The unsigned difference stays right when the system's millisecond counter wraps.
    elapsedMs += now - elapsedClock;
    elapsedClock = now;
    char format[64];
    User().String(kElapsedTimeFormat, format, sizeof format);
    // 83450 ms are 834 tenths, shown as 1 minute, 23 seconds and 4 tenths.
    const std::uint32_t tenths = elapsedMs / 100;
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(tenths / 600), static_cast<int>(tenths / 10 % 60),
                  static_cast<int>(tenths % 10));
    User().StatusText(2, text);
}
