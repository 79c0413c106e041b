#pragma once
// Back ends of the MIDI devices. The device table (mm_devices.cpp) owns the
// handles, exclusivity and callbacks; a back end only moves bytes.
#include "win/multimedia.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace win::mm
{

class MidiOutDevice
{
  public:
    virtual ~MidiOutDevice() = default;
    // Called at open and close; a failed open leaves nothing open.
    virtual MMRESULT Open() { return MMSYSERR_NOERROR; }
    virtual void Close() {}
    // A complete message: a short one of 1 to 3 bytes (`message` packed as
    // sent) or a long buffer.
    virtual MMRESULT Send(const BYTE* bytes, std::size_t size, DWORD message, bool isLong) = 0;
    virtual MMRESULT GetVolume(DWORD*) { return MMSYSERR_NOTSUPPORTED; }
    virtual MMRESULT SetVolume(DWORD) { return MMSYSERR_NOTSUPPORTED; }

    MIDIOUTCAPS caps;
};

// Where an open input hands what arrives (on any thread).
class MidiInSink
{
  public:
    virtual ~MidiInSink() = default;
    virtual void Arrive(DWORD message) = 0;
    virtual void ArriveLong(const BYTE* data, std::size_t size) = 0;
};

class MidiInDevice
{
  public:
    virtual ~MidiInDevice() = default;
    // The sink stays valid until Close returns.
    virtual MMRESULT Open(MidiInSink* sink) = 0;
    virtual void Close() = 0;

    MIDIINCAPS caps;
};

// Stable identity of a device: manufacturer id from the back end's name,
// product id from the device's name.
WORD NameId(const std::string& name);
void FillCaps(MIDIOUTCAPS& caps, const std::string& maker, const std::string& name);
void FillCaps(MIDIINCAPS& caps, const std::string& maker, const std::string& name);

// Bytes of a short message by its status (running status: data bytes only).
std::size_t ShortMessageBytes(DWORD message, BYTE* bytes);

// Back ends. Each appends what it finds and returns one line of status.
std::string AddSynthesizer(std::vector<std::unique_ptr<MidiOutDevice>>& outs);
std::string AddAlsaPorts(std::vector<std::unique_ptr<MidiOutDevice>>& outs,
                         std::vector<std::unique_ptr<MidiInDevice>>& ins);
// Tests: an output and an input of the program's own, the output
// connected to the input while both are open ("Velmora loopback out" and
// "Velmora loopback in"), when the sequencer is there.
std::string AddAlsaLoopback(std::vector<std::unique_ptr<MidiOutDevice>>& outs,
                            std::vector<std::unique_ptr<MidiInDevice>>& ins);
// One message encoded into a sequencer event as an output port sends it and
// decoded as an input port hands it on, with no sequencer; MMSYSERR_NODRIVER
// when the ALSA library cannot be loaded.
MMRESULT PassThroughAlsaCodec(const BYTE* bytes, std::size_t size, MidiInSink* sink);

std::unique_ptr<MidiOutDevice> MakeRecordingOutput(UINT n);
std::unique_ptr<MidiInDevice> MakeRecordingInput(UINT n);

// The recording devices of tests.
class RecordingOutput;
class RecordingInput;
RecordingOutput* AsRecordingOutput(MidiOutDevice* device);
RecordingInput* AsRecordingInput(MidiInDevice* device);
// Hands a message to the open input, if any; false when not open.
bool InjectInto(RecordingInput* input, DWORD message);
bool InjectLongInto(RecordingInput* input, const BYTE* data, std::size_t size);

// Devices by id, enumerating first; null when the id is out of range.
MidiOutDevice* FindOutDevice(UINT id);
MidiInDevice* FindInDevice(UINT id);

// Posts a notification to a window given as a CALLBACK_WINDOW target.
bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win::mm
