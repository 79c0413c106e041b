/*
 * Sends short MIDI messages that start or stop a note and press or lift the sustain pedal,
 * straight to the player's output devices. The staff and voice select a timbre record, whose port
 * leads to the device and whose channel and patch shape the messages. Without an open device the
 * calls return quietly. No record is kept here of what is sounding, so whoever starts a note must
 * also end it, with the same note and voice.
 */
#include "notes/Audition.h"

#include "midi/MidiPlayer.h"
#include "model/ObjectTypes.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/PitchOfNote.h"
#include "notes/TimedObject.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kSustainController = 64;
constexpr int kPercussionChannel = 9;

const std::uint8_t* VoiceRecord(const Staff* staff, int voice)
{
    // Both indexes are masked to 0..3, so voice 5 reads the entry of voice 1.
    return staff->timbres[staff->voiceTimbres[voice & 3] & 3];
}

// The device of the record's port; -1 when it is not open and cannot be
// opened (no message box: an audition fails silently).
int OpenDevice(const std::uint8_t* record)
{
    const int device = gPlayer.PortDevice(record[Staff::kTimbrePort]);
    // Device 0 is used only if it is already open; just positive numbers are opened on demand.
    if (!gPlayer.DeviceOpen(device) && device > 0)
        gPlayer.OpenMidiOutPort(device, true);
    return gPlayer.DeviceOpen(device) ? device : -1;
}

// The program as playback sends it for the record on the device, so that
// an audition leaves the channel as the player set it.
int SoundingProgram(int device, const std::uint8_t* record)
{
    const int channel = record[Staff::kTimbreChannel] & 0x0F;
    if (channel == kPercussionChannel)
        return 0;
    int program = record[Staff::kTimbrePatch];
    if (gPlayer.outDevices[device].patchOffsets)
        program += 1;
    return program & 0x7F;
}

void Send(int device, int status, int data1, int data2)
{
    // The status goes in the low byte: 0x92 with key 60 and velocity 113 packs to 0x713C92.
    gPlayer.SendMidiShort(device, static_cast<win::DWORD>(status) |
                                      static_cast<win::DWORD>(data1 & 0x7F) << 8 |
                                      static_cast<win::DWORD>(data2 & 0x7F) << 16);
}
} // namespace

void AuditionNote(StaffMeasure* staffMeasure, ScoreObject* note, int on, int voice)
{
    if (!staffMeasure || !staffMeasure->staff || !note || note->typeId != ObjectType::Note)
        return;
    const Staff* staff = staffMeasure->staff;
    const std::uint8_t* record = VoiceRecord(staff, voice);
    const int device = OpenDevice(record);
    if (device < 0)
        return;
    const int channel = record[Staff::kTimbreChannel] & 0x0F;
    // Clamped after transposing, because the mask in Send would turn key 130 into 2.
    const int key =
        std::clamp(NoteMidiKey(staffMeasure, static_cast<TimedObject*>(note), voice, true) +
                       staff->transposition,
                   0, 127);
    Send(device, 0xC0 | channel, SoundingProgram(device, record), 0);
    // In MIDI a note-on with velocity 0 is a note-off.
    Send(device, 0x90 | channel, key, on ? kAuditionVelocity : 0);
}

void AuditionSustain(Staff* staff, int on, int voice)
{
    if (!staff)
        return;
    const std::uint8_t* record = VoiceRecord(staff, voice);
    const int device = OpenDevice(record);
    if (device < 0)
        return;
    Send(device, 0xB0 | (record[Staff::kTimbreChannel] & 0x0F), kSustainController,
         on ? kAuditionSustainOn : 0);
}

void AuditionRepedal(Staff* staff, int voice)
{
    AuditionSustain(staff, 0, voice);
    AuditionSustain(staff, 1, voice);
}

void AuditionRelease(StaffMeasure* staffMeasure, ScoreObject* note, int voice)
{
    if (!staffMeasure)
        return;
    AuditionSustain(staffMeasure->staff, 0, voice);
    AuditionNote(staffMeasure, note, 0, voice);
}
