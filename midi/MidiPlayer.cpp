/*
 * Lists the Windows MIDI devices, opens and closes them, sends short messages and manages the node
 * memory behind the event lists. InitDevices comes first: it clears the record, sets defaults and
 * numbers the devices; OpenSessionPorts then opens the outputs that portMap names and the
 * step-entry input. A message travels from a port number through portMap to a device index and its
 * handle, and SendMidiShort diverts it when that device has a route list. Index 0 stands for no
 * device, so a port mapped to 0 stays silent. Inputs are closed while the outputs are still open,
 * because the stop message needs them.
 */
#include "midi/MidiPlayer.h"

#include "midi/ChannelAssignment.h"
#include "midi/MidiMaps.h"
#include "midi/StepEntryInput.h"
#include "view/ScoreView.h"

#include "model/UserServices.h"
#include "model/DocumentSettings.h"
#include "win/messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

MidiPlayer gPlayer;

namespace {

constexpr int kNoneStringId = 54;
// Attempts per note-off, the first one included, so a busy driver gets at most two retries.
constexpr int kSilenceTries = 3;

} // namespace

// The result must fit one byte. A frequency of 300 would wrap to 44 in the cast, so anything above
// 255 or below the least step gives the default instead.
std::uint8_t ControllerStepOf(int rtcFrequency)
{
    return static_cast<std::uint8_t>(rtcFrequency < kLeastControllerStep || rtcFrequency > 255 ? kDefaultControllerStep
                                                                                              : rtcFrequency);
}

MidiPlayer::MidiPlayer() = default;

// The devices are closed by Destroy, which the shell calls at exit while the
// multimedia layer still stands; static destruction only frees the pools.
MidiPlayer::~MidiPlayer() = default;

// A port out of range falls back to port 0's device. The result may still be 0 or a closed device,
// so callers test it with DeviceOpen before sending.
int MidiPlayer::PortDevice(int port) const
{
    if (port < 0 || port >= kPlayerPorts)
        port = 0;
    return portMap[port];
}

// The bound is the size of the array, not outDeviceCount, so any index may be asked about. Index 0
// gives false because OpenMidiOutPort never gives it a handle.
bool MidiPlayer::DeviceOpen(int deviceIndex) const
{
    return deviceIndex >= 0 && deviceIndex < kMaxMidiOutDevices &&
           outDevices[deviceIndex].handle != nullptr;
}

// Resets fields only: handles, route lists, map data and list nodes are forgotten, not closed or
// freed. Ports must therefore be closed and pools released before this runs on a player that has
// been in use.
void MidiPlayer::ClearRecord()
{
    messageWindow = nullptr;
    queue.head = queue.tail = nullptr;
    tempoList.head = tempoList.tail = nullptr;
    freeNodes = nullptr;
    recordList.head = recordList.tail = nullptr;
    recordingWord = 0;
    elapsedMs = 0;
    elapsedClock = 0;
    inputStartTime = 0;
    tempo = 0;
    dueTime = 0;
    timerPeriod = 0;
    timerEvent = 0;
    lastQueuedTime = 0;
    metronomeHandle = nullptr;
    owningViewWindow = nullptr;
    timerMin = timerMax = 0;
    exportLength = exportBeat = 0;
    tempoQuarters = 0;
    std::fill(std::begin(savedRange), std::end(savedRange), 0u);
    std::fill(std::begin(sessionRange), std::end(sessionRange), 0u);
    lastMeasure = 0;
    firstMeasureCopy = firstMeasure = 0;
    transportStartMeasure = 0;
    readoutMeasure = 0;
    recordRange = keepMidi = noneIndex = mapperIndex = mapperTwin = 0;
    outDeviceCount = inDeviceCount = stepEntryInput = 0;
    externalStartSeen = 0;
    thruPorts = 0;
    clockOut = 0;
    syncPorts = 0;
    recording = 0;
    playing = 0;
    capturing = running = paused = 0;
    keepRecords = 0;
    staffCount = 0;
    followMusic = 0;
    autoRewind = playMetronome = playCountdown = allowStepEntry = 0;
    recordEcho = 0;
    controllerStep = defaultVelocity = zuviZura = fixedVelocity = 0;
    for (int s = 0; s < kStaffSlots; ++s) {
        staffVelocityOffset[s] = 0;
        staffMute[s] = 0;
        staffSolo[s] = 0;
        staffVolumeDynamics[s] = 0;
        for (auto& key : lastKey[s])
            key = 0;
    }
    additionalVelocity = 0;
    for (auto& port : noteCounts)
        for (auto& channel : port)
            for (auto& count : channel)
                count = 0;
    for (auto& table : staffRecordTables)
        std::fill(std::begin(table), std::end(table), std::uint8_t{0});
    for (int d = 0; d < kMaxMidiOutDevices; ++d) {
        std::fill(std::begin(currentProgram[d]), std::end(currentProgram[d]), std::uint8_t{0});
        std::fill(std::begin(currentBank[d]), std::end(currentBank[d]), std::uint8_t{0});
        std::fill(std::begin(lastProgramSent[d]), std::end(lastProgramSent[d]), std::uint8_t{0});
        std::fill(std::begin(lastBankSent[d]), std::end(lastBankSent[d]), std::uint8_t{0});
        lastStatusReceived[d] = lastStatusSent[d] = 0;
    }

    PlayerSettings& s = settings;
    s.engineEnabled = 0;
    s.slave = 0;
    s.metronomeChannel = 0;
    s.barClickKey = 0;
    s.beatClickKey = 0;
    s.metronomeVelocity = 0;
    s.metronomeDevice = 0;
    s.metronomeOn = 0;
    s.reserved = s.recordSyncMode = s.playSyncMode = s.recordingOptions = 0;
    s.recordMode = s.spare = s.recordInputDevice = s.syncInputDevice = 0;
    s.recordMetronome = s.recordCountdown = s.recordStaff = s.splitStaff = s.splitKey = 0;
    s.recordPort = 0;
    s.recordDevice = 0;
    s.recordChannel = 0;
    s.metronomePatch = 0;

    for (auto& port : portMap)
        port = 0;
    for (MidiOutPort& d : outDevices) {
        d.handle = nullptr;
        d.caps = win::MIDIOUTCAPSA{};
        d.routeList = nullptr;
        d.playOffset = 0;
        d.patchOffsets = d.polyNote = d.cachePatches = d.useMap = 0;
        d.mapFile[0] = '\0';
        d.mapData = nullptr;
        for (int c = 0; c < kMidiChannels; ++c) {
            d.requestedVolume[c] = 0;
            d.sentVolume[c] = 0;
        }
    }
    for (MidiInPort& d : inDevices) {
        d.handle = nullptr;
        d.caps = win::MIDIINCAPSA{};
        d.routeData = nullptr;
    }
}

// ClearRecord must run before the defaults are set, as it would zero them, and before
// EnumMidiDevices, as it also zeroes the device counts and names. The result is 1 even when no
// device is found.
int MidiPlayer::InitDevices()
{
    ClearRecord();
    followMusic = 1;
    // A port mask as SendToPorts reads it: 1 is bit 0, so the stop message goes to port 0 alone.
    syncPorts = 1;
    thruPorts = 1;
    recordEcho = 1;
    settings.recordMetronome = 1;
    settings.recordCountdown = 1;
    settings.recordStaff = 1;
    settings.splitStaff = 2;
    // MIDI key 60 is middle C.
    settings.splitKey = 60;
    controllerStep = ControllerStepOf(DefaultRtcFrequency());
    tempoQuarters = 120;
    tempo = kDefaultTempoTicks;
    savedRange[0] = sessionRange[0] = 2;
    savedRange[1] = sessionRange[1] = 1;
    savedRange[2] = sessionRange[2] = 1;
    EnumMidiDevices();
    return 1;
}

// Numbers the outputs as 0 for none, then the Windows devices shifted up by one, then the MIDI
// mapper last. With three Windows outputs the count is 5, Windows ids 0 to 2 become 1 to 3, and
// the mapper is 4. When the sum passes kMaxMidiOutDevices the mapper still gets the last slot and
// the surplus Windows devices are left out.
void MidiPlayer::EnumMidiDevices()
{
    const win::UINT windowsOut = win::midiOutGetNumDevs();
    outDeviceCount = static_cast<std::uint8_t>(std::min<win::UINT>(windowsOut + 2, kMaxMidiOutDevices));
    mapperIndex = static_cast<std::uint8_t>(outDeviceCount - 1);
    noneIndex = 0;
    inDeviceCount = static_cast<std::uint8_t>(std::min<win::UINT>(win::midiInGetNumDevs(), kMaxMidiInDevices));

    char error[win::MAXERRORLENGTH];
    const win::MMRESULT mapperCaps = win::midiOutGetDevCapsA(
        win::MIDI_MAPPER, &outDevices[mapperIndex].caps, sizeof(win::MIDIOUTCAPSA));
    // A missing mapper driver is an ordinary setup and is not reported.
    if (mapperCaps != win::MMSYSERR_NOERROR && mapperCaps != win::MMSYSERR_NODRIVER) {
        win::midiOutGetErrorTextA(mapperCaps, error, sizeof error);
        User().StatusText(1, error);
    }
    // Two bytes shorter than the name field, which leaves room for the brackets added below.
    char none[win::MAXPNAMELEN - 2];
    User().String(kNoneStringId, none, sizeof none);
    std::snprintf(outDevices[0].caps.szPname, sizeof outDevices[0].caps.szPname, "[%s]", none);
    mapperTwin = 0;

    // The mapper is held open while each device is probed. A device that then reports itself
    // allocated is taken to be the one behind the mapper and becomes mapperTwin. The player's own
    // outputs should be closed here, since an open one would also report itself allocated. If the
    // mapper cannot be opened, nothing is probed and mapperTwin stays 0, meaning no twin.
    win::HMIDIOUT mapper = nullptr;
    if (win::midiOutOpen(&mapper, win::MIDI_MAPPER, 0, 0, win::CALLBACK_NULL) != win::MMSYSERR_NOERROR)
        mapper = nullptr;
    for (int i = 1; i < mapperIndex; ++i) {
        const win::MMRESULT r =
            win::midiOutGetDevCapsA(static_cast<win::UINT>(i - 1), &outDevices[i].caps, sizeof(win::MIDIOUTCAPSA));
        if (r != win::MMSYSERR_NOERROR) {
            win::midiOutGetErrorTextA(r, error, sizeof error);
            User().HintBeep(error);
            continue;
        }
        if (!mapper)
            continue;
        win::HMIDIOUT probe = nullptr;
        const win::MMRESULT opened =
            win::midiOutOpen(&probe, static_cast<win::UINT>(i - 1), 0, 0, win::CALLBACK_NULL);
        if (opened == win::MMSYSERR_ALLOCATED)
            mapperTwin = static_cast<std::uint8_t>(i);
        else if (opened == win::MMSYSERR_NOERROR)
            win::midiOutClose(probe);
    }
    if (mapper)
        win::midiOutClose(mapper);

    // A port may still name a device that is gone after a new enumeration; it falls back to 0, no
    // device.
    for (auto& port : portMap)
        if (port > mapperIndex)
            port = 0;

    for (int i = 0; i < inDeviceCount; ++i) {
        const win::MMRESULT r =
            win::midiInGetDevCapsA(static_cast<win::UINT>(i), &inDevices[i].caps, sizeof(win::MIDIINCAPSA));
        if (r != win::MMSYSERR_NOERROR)
            win::midiInGetErrorTextA(r, error, sizeof error);
    }
}

void MidiPlayer::ShowOpenFailure(int deviceIndex, win::MMRESULT code)
{
    char error[win::MAXERRORLENGTH];
    win::midiOutGetErrorTextA(code, error, sizeof error);
    char text[512];
    std::snprintf(text, sizeof text, "Unable to open MIDI output port \"%s\"\nError: %s",
                  outDevices[deviceIndex].caps.szPname, error);
    User().Message(text, nullptr, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// Success does not prove that the port is open: index 0, an index out of range, or a system with
// no output besides the mapper (count 2) also gives MMSYSERR_NOERROR. Conversely,
// MMSYSERR_ALLOCATED may come back with a usable handle borrowed from the twin. DeviceOpen gives
// the real state.
win::MMRESULT MidiPlayer::OpenMidiOutPort(int deviceIndex, bool quiet)
{
    if (deviceIndex <= 0 || deviceIndex >= outDeviceCount || outDeviceCount <= 2)
        return win::MMSYSERR_NOERROR;
    MidiOutPort& device = outDevices[deviceIndex];
    // An open device is not opened again; the reset turns its sounding notes off and the handle
    // stays valid.
    if (win::HMIDIOUT open = device.handle)
        return win::midiOutReset(open);

    // Undoes the shift made in EnumMidiDevices: index 1 is Windows id 0.
    const win::UINT id =
        deviceIndex == mapperIndex ? win::MIDI_MAPPER : static_cast<win::UINT>(deviceIndex - 1);
    win::HMIDIOUT handle = nullptr;
    const win::MMRESULT r = win::midiOutOpen(&handle, id, 0, 0, win::CALLBACK_NULL);
    if (r == win::MMSYSERR_NOERROR) {
        device.handle = handle;
        return r;
    }
    // The mapper and its twin are the same output, so a driver that allows one opening refuses the
    // second. With twin 2 and mapper 4, opening 4 while 2 is open copies the handle of 2. From
    // then on both entries hold one handle, which CloseAllPorts has to allow for.
    if (r == win::MMSYSERR_ALLOCATED && mapperTwin != 0) {
        int partner = -1;
        if (deviceIndex == mapperIndex)
            partner = mapperTwin;
        else if (deviceIndex == mapperTwin)
            partner = mapperIndex;
        if (partner >= 0 && outDevices[partner].handle != nullptr) {
            device.handle = static_cast<win::HMIDIOUT>(outDevices[partner].handle);
            return win::MMSYSERR_ALLOCATED;
        }
    }
    device.handle = nullptr;
    if (!quiet)
        ShowOpenFailure(deviceIndex, r);
    return r;
}

// Starts from closed ports, so a changed portMap takes effect and devices no longer named do not
// stay open. Closing also shuts the step-entry input, which is why it is opened again at the end.
void MidiPlayer::OpenSessionPorts()
{
    CloseAllPorts();
    for (int p = 0; p < kPlayerPorts; ++p) {
        const int device = portMap[p];
        // Several ports may share a device; without the DeviceOpen test the second one would reset
        // it.
        if (device > 0 && device < outDeviceCount && !DeviceOpen(device))
            OpenMidiOutPort(device);
    }
    if (inDeviceCount > 0)
        OpenStepEntryInput();
}

// Maps can send to devices that no port names. Call this after the maps are loaded; a mask of
// 0x0A, bits 1 and 3, opens devices 1 and 3. Bit 0 is passed over, and devices already open are
// left undisturbed.
void MidiPlayer::OpenMapDevices()
{
    const std::uint32_t devices = LoadedMapDevices();
    for (int device = 1; device < outDeviceCount && device < kMaxMidiOutDevices; ++device)
        if ((devices >> device) & 1u && !DeviceOpen(device))
            OpenMidiOutPort(device);
}

// Does nothing while recording, without a frame window, or when the input is already open. A
// failed open is silent and leaves the handle null, so a later call can try again.
void MidiPlayer::OpenStepEntryInput()
{
    if (inDeviceCount == 0 || stepEntryInput >= inDeviceCount || recording)
        return;
    MidiInPort& device = inDevices[stepEntryInput];
    const win::HWND frame = User().Frame();
    if (device.handle != nullptr || !frame)
        return;
    // Its channel messages are posted to the frame's window procedure and
    // from there reach note entry; the callback keeps the posts bounded.
    ResetStepEntryPosts();
    win::HMIDIIN handle = nullptr;
    // The frame window is handed over as the callback's instance data, so it must exist before the
    // input is opened.
    if (win::midiInOpen(&handle, stepEntryInput, reinterpret_cast<win::DWORD_PTR>(&StepEntryInCallback),
                        reinterpret_cast<win::DWORD_PTR>(frame), win::CALLBACK_FUNCTION) != win::MMSYSERR_NOERROR)
        return;
    device.handle = handle;
    win::midiInStart(handle);
}

// Sends 0xFC, the MIDI Stop message, before touching the inputs. It leaves through the outputs, so
// CloseAllPorts calls this before it closes them.
void MidiPlayer::CloseMidiInputs()
{
    if (syncPorts != 0)
        SendToPorts(syncPorts, 0xFC);
    for (MidiInPort& device : inDevices) {
        win::HMIDIIN handle = device.handle;
        if (!handle)
            continue;
        // Stop ends the input and reset hands back pending buffers; closing a device that still
        // has buffers queued would fail.
        win::midiInStop(handle);
        win::midiInReset(handle);
        win::midiInClose(handle);
        device.handle = nullptr;
    }
}

void MidiPlayer::CloseAllPorts()
{
    CloseMidiInputs();
    for (int i = 0; i < outDeviceCount; ++i) {
        win::HMIDIOUT handle = outDevices[i].handle;
        if (!handle)
            continue;
        win::midiOutReset(handle);
        win::midiOutClose(handle);
        outDevices[i].handle = nullptr;
        // The mapper and its twin share one handle: close it once.
        if (i == mapperTwin && mapperTwin != 0 && outDevices[mapperIndex].handle == handle)
            outDevices[mapperIndex].handle = nullptr;
        if (i == mapperIndex && mapperTwin != 0 && outDevices[mapperTwin].handle == handle)
            outDevices[mapperTwin].handle = nullptr;
    }
    metronomeHandle = nullptr;
}

// The message is packed with the status in the low byte, then the two data bytes. The handle is
// checked before the route list, so a closed device refuses a message even if its routes lead to
// other devices.
win::MMRESULT MidiPlayer::SendMidiShort(int deviceIndex, win::DWORD message)
{
    if (deviceIndex < 0 || deviceIndex >= kMaxMidiOutDevices)
        return win::MMSYSERR_INVALHANDLE;
    win::HMIDIOUT handle = outDevices[deviceIndex].handle;
    if (!handle)
        return win::MMSYSERR_INVALHANDLE;
    if (outDevices[deviceIndex].routeList)
        return RouteShortMessage(*this, deviceIndex, message);
    return win::midiOutShortMsg(handle, message);
}

// Bit p of the mask selects port p. Ports without an open device are skipped, send results are
// ignored, and two selected ports on the same device send the message twice.
void MidiPlayer::SendToPorts(std::uint8_t portMask, win::DWORD message)
{
    for (int p = 0; p < kPlayerPorts; ++p) {
        if (!(portMask & (1u << p)))
            continue;
        const int device = PortDevice(p);
        if (DeviceOpen(device))
            SendMidiShort(device, message);
    }
}

// Releases the notes counted in noteCounts port by port, then resets the outputs. The note-offs go
// straight to the handle and bypass any route list.
void MidiPlayer::SilenceNotes(ScoreView* view, int)
{
    for (int p = 0; p < kPlayerPorts; ++p) {
        const int device = portMap[p];
        if (device == 0 || device >= outDeviceCount)
            continue;
        win::HMIDIOUT handle = outDevices[device].handle;
        win::DWORD volume = 0;
        // The volume itself is not used: the call tests whether the handle is live. A device
        // without volume control still counts as live.
        const win::MMRESULT probe = win::midiOutGetVolume(handle, &volume);
        if (probe != win::MMSYSERR_NOERROR && probe != win::MMSYSERR_NOTSUPPORTED)
            continue;
        for (int channel = 0; channel < kMidiChannels; ++channel) {
            for (int key = 0; key < kMidiKeys; ++key) {
                SharedValue<std::uint8_t>& count = noteCounts[p][channel][key];
                // For channel 2 and key 60 this gives 0x3C82: status 0x82, key 0x3C, velocity 0.
                const win::DWORD off = static_cast<win::DWORD>(0x80 | channel) | (static_cast<win::DWORD>(key) << 8);
                // One note-off per counted note-on; a note the driver keeps
                // refusing is given up.
                for (int notes = count; notes > 0; --notes) {
                    win::MMRESULT r = win::midiOutShortMsg(handle, off);
                    for (int tries = 1; r == win::MIDIERR_NOTREADY && tries < kSilenceTries; ++tries) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        r = win::midiOutShortMsg(handle, off);
                    }
                    // The count falls only for a note-off the driver accepted.
                    if (r == win::MMSYSERR_NOERROR)
                        count = static_cast<std::uint8_t>(count - 1);
                }
            }
        }
        win::midiOutReset(handle);
    }
    // Also reaches open devices that no port names, such as those opened for maps, for which no
    // note-offs were sent above.
    if (outDeviceCount >= 2) {
        for (int i = 1; i < outDeviceCount; ++i)
            if (win::HMIDIOUT handle = outDevices[i].handle)
                win::midiOutReset(handle);
    }
    RestoreStaffMidiRecords(view ? view->document : nullptr);
}

// The lists hold plain pointers to pool nodes, so they have to be emptied together with the
// release. Without alsoRecord, the reserve in recordRing and its pool survive.
void MidiPlayer::ResetQueues(bool alsoRecord)
{
    if (alsoRecord) {
        recordRing.Clear();
        inputSpareNodes = nullptr;
        recordPool.ReleaseAll();
    }
    freeNodes = nullptr;
    ForgetRecycledNodes();
    playPool.ReleaseAll();
    queue.head = queue.tail = nullptr;
    tempoList.head = tempoList.tail = nullptr;
}

// Tops the ring up to count, capped at its capacity: with 30 nodes present and 100 wanted, 70 are
// added. Gives 0 only when the pool has no chunk left; nodes pushed before that stay in the ring.
int MidiPlayer::ReserveRecordNodes(int count)
{
    const int wanted = std::min<int>(count, static_cast<int>(RecordRing::kCapacity));
    const int have = static_cast<int>(recordRing.Size());
    if (have >= wanted)
        return 1;
    recordPool.Reserve(static_cast<std::ptrdiff_t>(sizeof(EventNode)), wanted - have, false);
    for (int n = have; n < wanted; ++n) {
        void* chunk = recordPool.Alloc(static_cast<std::ptrdiff_t>(sizeof(EventNode)), false);
        if (!chunk)
            return 0;
        // A full ring is not a failure: the node goes back to the pool and the result is still 1.
        if (!recordRing.Push(new (chunk) EventNode)) {
            recordPool.Free(chunk);
            break;
        }
    }
    return 1;
}

// The order matters: the stop message goes first, then the inputs close so that no more input
// arrives, then the lists drop their pointers, and only then are the pools that hold the nodes
// released.
void MidiPlayer::Destroy()
{
    if (syncPorts != 0)
        SendToPorts(syncPorts, 0xFC);
    for (MidiInPort& device : inDevices) {
        win::HMIDIIN handle = device.handle;
        if (!handle)
            continue;
        win::midiInStop(handle);
        win::midiInReset(handle);
        win::midiInClose(handle);
        device.handle = nullptr;
    }
    recordRing.Clear();
    inputSpareNodes = nullptr;
    freeNodes = nullptr;
    ForgetRecycledNodes();
    queue.head = queue.tail = nullptr;
    tempoList.head = tempoList.tail = nullptr;
    recordList.head = recordList.tail = nullptr;
    ReleasePool(workPool);
    ReleasePool(playPool);
    ReleasePool(recordPool);
}

void ReleasePool(MemoryPool& pool)
{
    pool.ReleaseAll();
}

