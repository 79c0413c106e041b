// Any bytes as a MIDI map file (a route list, or a channel, bank, patch or
// key map, each possibly naming further maps) load into routes that carry
// messages to the devices, never a crash, a hang or a huge allocation.
#include "FuzzQuiet.h"
#include "midi/MidiMaps.h"
#include "midi/MidiPlayer.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{

// The first byte picks the kind the file is loaded as; the rest is the
// file, which every kind's name links to, so that a map naming "FUZZ.MCM"
// (or itself) finds the same bytes read as another kind.
constexpr const char* kNames[] = {"FUZZ.MRM", "FUZZ.MCM", "FUZZ.MBM", "FUZZ.MPM", "FUZZ.MKM"};
constexpr const char kData[] = "FUZZ.DAT";

// Each kind of message a map changes, on a few channels, and running status.
constexpr win::DWORD kMessages[] = {
    0x643C90, 0x003C90, 0x403C80, 0x402391, 0x7F3C9F, 0x0005C0, 0x0040C9, 0x200000B0,
    0x000007B3, 0x0050D0, 0x0000D4, 0x2000E0, 0x403CA2, 0xF8,     0xFA,     0x4030,
};

std::string gFolder;
int gDevice = 0;

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && whole;
}

void RemoveFolder()
{
    for (const char* each : kNames)
        std::remove((gFolder + "/" + each).c_str());
    std::remove((gFolder + "/" + kData).c_str());
    rmdir(gFolder.c_str());
}

// A target that cannot set itself up stops: a run that tested nothing must
// not pass.
int Unready(const char* why)
{
    std::printf("midi_map_load: %s\n", why);
    std::exit(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    // Files in memory where the system offers it: each input rewrites them,
    // and a disk's truncation can cost more than the loading.
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/velmora-fuzz-maps-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return Unready("no folder for the map files");
    gFolder = pattern;
    std::atexit(RemoveFolder);
    for (const char* each : kNames)
        if (symlink(kData, (gFolder + "/" + each).c_str()) != 0)
            return Unready("cannot link the map files");
    std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", gFolder.c_str());
    win::test::UseFakeMultimediaClock(0);
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = 2;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    // Player device indices count the mapper first.
    gDevice = static_cast<int>(win::test::RecordingOutputId(1)) + 1;
    const int second = static_cast<int>(win::test::RecordingOutputId(2)) + 1;
    if (gPlayer.OpenMidiOutPort(gDevice, true) != win::MMSYSERR_NOERROR ||
        gPlayer.OpenMidiOutPort(second, true) != win::MMSYSERR_NOERROR)
        return Unready("cannot open the recording outputs");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char* name = kNames[data[0] % std::size(kNames)];
    if (!WriteFile(gFolder + "/" + kData, data + 1, size - 1))
        return 0;
    gPlayer.outDevices[gDevice].routeList = LoadPortMap(&gPlayer, name);
    for (const win::DWORD message : kMessages)
        gPlayer.SendMidiShort(gDevice, message);
    gPlayer.outDevices[gDevice].routeList = nullptr;
    FreeLoadedMaps();
    win::test::ClearRecordedMidiOut(win::test::RecordingOutputId(1));
    win::test::ClearRecordedMidiOut(win::test::RecordingOutputId(2));
    return 0;
}
