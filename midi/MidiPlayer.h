#pragma once
// The one MIDI player: devices and ports, the event queue and the record
// list, tempo and timing, playback and recording settings, and the pools of
// its event nodes.
#include "midi/EventQueue.h"
#include "midi/RecordRing.h"
#include "midi/SharedValue.h"
#include "model/MemoryPool.h"
#include "win/multimedia.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

constexpr int kMaxMidiOutDevices = 32;
constexpr int kMaxMidiInDevices = 32;
constexpr int kPlayerPorts = 8;
constexpr int kMidiChannels = 16;
constexpr int kMidiKeys = 128;
constexpr int kMaxStaves = 128;
// Per-staff tables are indexed by staff number 1 .. 128; entry 0 is unused.
constexpr int kStaffSlots = kMaxStaves + 1;
constexpr int kVoicesPerStaff = 4;
constexpr std::int32_t kDefaultTempoTicks = 102400;
constexpr std::int32_t kMinTempoTicks = 2560;
// The tempo range the settings dialogs and the mixers' tempo fader accept,
// in quarter notes per minute.
constexpr int kLeastSettingTempo = 10;
constexpr int kMostSettingTempo = 880;
// The ramp step of a session and of a mixer's refresh: the document's RTC
// frequency, 128 ticks when it is below 16.
constexpr int kLeastControllerStep = 16;
constexpr int kDefaultControllerStep = 128;
std::uint8_t ControllerStepOf(int rtcFrequency);
// Room kept ready for recorded input events.
constexpr int kRecordReserveNodes = 2000;

// Sync modes of the settings block.
constexpr std::uint8_t kSyncNone = 0;
constexpr std::uint8_t kSyncMaster = 1;
constexpr std::uint8_t kSyncSlave = 2;

// One output device record.
struct MidiOutPort
{
    SharedValue<win::HMIDIOUT> handle;
    win::MIDIOUTCAPSA caps;
    void* routeList = nullptr;
    std::uint16_t playOffset = 0;
    std::uint8_t patchOffsets = 0;
    std::uint8_t polyNote = 0;
    std::uint8_t cachePatches = 0;
    std::uint8_t useMap = 0;
    char mapFile[260] = {};
    void* mapData = nullptr;
    // Per channel: the channel volume the score asked for, and the one last
    // sent after the velocity offsets (the timer thread and the mixer write
    // both).
    SharedValue<std::uint8_t> requestedVolume[kMidiChannels];
    SharedValue<std::uint8_t> sentVolume[kMidiChannels];
};

// One input device record.
struct MidiInPort
{
    SharedValue<win::HMIDIIN> handle;
    win::MIDIINCAPSA caps;
    void* routeData = nullptr;
    // The device's route map: whether it is used, and its file.
    std::uint8_t useMap = 0;
    char mapFile[260] = {};
};

// The player's settings block. The fields the callbacks read are shared.
struct PlayerSettings
{
    SharedValue<std::uint8_t> engineEnabled;
    SharedValue<std::uint8_t> slave;
    SharedValue<std::uint8_t> metronomeChannel;
    SharedValue<std::uint8_t> barClickKey;
    SharedValue<std::uint8_t> beatClickKey;
    SharedValue<std::uint8_t> metronomeVelocity;
    std::uint8_t metronomeDevice = 0;
    SharedValue<std::uint8_t> metronomeOn;
    std::uint8_t reserved = 0;
    std::uint8_t recordSyncMode = 0;
    std::uint8_t playSyncMode = 0;
    std::uint8_t recordingOptions = 0;
    std::uint8_t recordMode = 0;
    std::uint8_t spare = 0;
    std::uint8_t recordInputDevice = 0;
    std::uint8_t syncInputDevice = 0;
    std::uint8_t recordMetronome = 0;
    std::uint8_t recordCountdown = 0;
    std::uint8_t recordStaff = 0;
    std::uint8_t splitStaff = 0;
    std::uint8_t splitKey = 0;
    SharedValue<std::uint8_t> recordPort;
    SharedValue<std::uint8_t> recordDevice;
    SharedValue<std::uint8_t> recordChannel;
    std::uint8_t metronomePatch = 0;
};

// A recording without a record range runs until this many measures before
// the document's measure capacity; the capacity grows with the recording.
constexpr int kRecordCapacityMargin = 9;
// Measure numbers stay well inside the 16-bit fields that hold them.
constexpr int kLastRecordableMeasure = 30000;

class MidiPlayer
{
public:
    MidiPlayer();
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Device layer.
    int InitDevices();
    void EnumMidiDevices();
    // Opens a device of the port table (resets it when it is open); a
    // failure is reported in a message box unless quiet.
    win::MMRESULT OpenMidiOutPort(int deviceIndex, bool quiet = false);
    void OpenSessionPorts();
    // Opens the devices the loaded maps send to that no port opened.
    void OpenMapDevices();
    void OpenStepEntryInput();
    void CloseMidiInputs();
    void CloseAllPorts();
    win::MMRESULT SendMidiShort(int deviceIndex, win::DWORD message);
    void SendToPorts(std::uint8_t portMask, win::DWORD message);
    void SilenceNotes(ScoreView* view, int flag);
    void ResetQueues(bool alsoRecord);
    void Destroy();

    // Real-time engine.
    void ResetEngineClock();
    int StartTimer(ScoreView* view, int resume);
    win::UINT ArmTimerEvent(win::UINT delay, std::int32_t dueTick, win::DWORD expectedTime);
    void StopTimer(ScoreView* view, int keepElapsed);
    void UpdateElapsedTime();

    // Recorded input: tops the input thread's ring of spare nodes up to
    // count from the record pool (user-interface thread only). Returns 0
    // when the pool ran out first.
    int ReserveRecordNodes(int count);

    // Sessions and the transport.
    void ResolvePlayRange(ScoreView* view);
    int CheckSessionSettings(ScoreView* view);
    int StartSession(ScoreView* view, int resume);
    void BeginSession(ScoreView* view, int mode);
    void StartPlayback(ScoreView* view);
    void StartRecording(ScoreView* view);
    void PausePlayback(ScoreView* view);
    void StopPlayback(ScoreView* view);
    void TogglePlayRecord(ScoreView* view);
    void StopForCapture(ScoreView* view, int keepElapsed);

    // Device index of a port (0 to 7; others count as port A).
    int PortDevice(int port) const;
    bool DeviceOpen(int deviceIndex) const;

    SharedValue<win::HWND> messageWindow;
    EventList queue;
    EventList tempoList;
    EventNode* freeNodes = nullptr;
    EventList recordList;
    std::uint32_t recordingWord = 0;
    std::uint32_t elapsedMs = 0;
    win::DWORD elapsedClock = 0;
    SharedValue<win::DWORD> inputStartTime;
    SharedValue<std::int32_t> tempo{kDefaultTempoTicks};
    SharedValue<win::DWORD> dueTime;
    SharedValue<win::UINT> timerPeriod;
    SharedValue<win::UINT> timerEvent;
    std::int32_t lastQueuedTime = 0;
    SharedValue<win::HMIDIOUT> metronomeHandle;
    win::HWND owningViewWindow = nullptr;
    win::UINT timerMin = 0;
    win::UINT timerMax = 0;
    std::uint32_t exportLength = 0;
    std::uint32_t exportBeat = 0;
    std::uint32_t tempoQuarters = 0;
    std::uint32_t savedRange[3] = {};
    std::uint32_t sessionRange[3] = {};
    SharedValue<std::int32_t> lastMeasure;
    std::int32_t firstMeasureCopy = 0;
    std::int32_t firstMeasure = 0;
    std::uint32_t transportStartMeasure = 0;
    SharedValue<std::uint16_t> readoutMeasure;
    std::uint8_t recordRange = 0;
    std::uint8_t keepMidi = 0;
    std::uint8_t noneIndex = 0;
    std::uint8_t mapperIndex = 0;
    std::uint8_t mapperTwin = 0;
    std::uint8_t outDeviceCount = 0;
    std::uint8_t inDeviceCount = 0;
    std::uint8_t stepEntryInput = 0;
    SharedValue<std::uint8_t> externalStartSeen;
    SharedValue<std::uint8_t> thruPorts;
    SharedValue<std::uint8_t> clockOut;
    SharedValue<std::uint8_t> syncPorts;
    SharedValue<std::uint8_t> recording;
    SharedValue<std::uint8_t> playing;
    // The capture dialog, while it is open, follows playback: it gets the
    // bar notifications and, after a session stops, its Stop command.
    std::uint8_t capturing = 0;
    win::HWND captureDialog = nullptr;
    std::uint8_t running = 0;
    std::uint8_t paused = 0;
    SharedValue<std::uint8_t> keepRecords;
    SharedValue<std::uint8_t> staffCount;
    SharedValue<std::uint8_t> followMusic;
    std::uint8_t autoRewind = 0;
    std::uint8_t playMetronome = 0;
    std::uint8_t playCountdown = 0;
    std::uint8_t allowStepEntry = 0;
    SharedValue<std::uint8_t> recordEcho;
    std::uint8_t controllerStep = 0;
    std::uint8_t defaultVelocity = 0;
    std::uint8_t zuviZura = 0;
    std::uint8_t fixedVelocity = 0;
    SharedValue<std::int8_t> staffVelocityOffset[kStaffSlots];
    SharedValue<std::int8_t> additionalVelocity;
    SharedValue<std::uint8_t> staffMute[kStaffSlots];
    SharedValue<std::uint8_t> staffSolo[kStaffSlots];
    // Staves whose dynamics act through channel volume (set by the sequencer).
    SharedValue<std::uint8_t> staffVolumeDynamics[kStaffSlots];
    SharedValue<std::uint8_t> lastKey[kStaffSlots][kVoicesPerStaff];
    SharedValue<std::uint8_t> noteCounts[kPlayerPorts][kMidiChannels][kMidiKeys];
    std::uint8_t staffRecordTables[2][kStaffSlots] = {};
    // The recording conversion's last program and dynamic glyph per staff
    // (0xFF: none yet).
    std::uint8_t recordedProgram[kStaffSlots] = {};
    std::uint8_t recordedDynamic[kStaffSlots] = {};
    std::uint8_t currentProgram[kMaxMidiOutDevices][kMidiChannels] = {};
    std::uint8_t currentBank[kMaxMidiOutDevices][kMidiChannels] = {};
    std::uint8_t lastStatusReceived[kMaxMidiOutDevices] = {};
    std::uint8_t lastProgramSent[kMaxMidiOutDevices][kMidiChannels] = {};
    std::uint8_t lastBankSent[kMaxMidiOutDevices][kMidiChannels] = {};
    std::uint8_t lastStatusSent[kMaxMidiOutDevices] = {};
    PlayerSettings settings;
    SharedValue<std::uint8_t> portMap[kPlayerPorts];
    MidiOutPort outDevices[kMaxMidiOutDevices];
    MidiInPort inDevices[kMaxMidiInDevices];
    MemoryPool recordPool{"MIDI IN"};
    MemoryPool playPool{"MIDI OUT"};
    MemoryPool workPool{"PLAY"};
    // Spare record nodes handed from the user-interface thread to the input
    // thread, and the nodes the input thread freed, which only it reuses.
    RecordRing recordRing;
    EventNode* inputSpareNodes = nullptr;

private:
    void ClearRecord();
    void ShowOpenFailure(int deviceIndex, win::MMRESULT code);
};

extern MidiPlayer gPlayer;

// Releases every block of a pool.
void ReleasePool(MemoryPool& pool);

