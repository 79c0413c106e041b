// Any bytes given to the Standard MIDI File reader end in events or an
// error, never a crash, a hang or a huge allocation.
#include "FuzzQuiet.h"
#include "interchange/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// The reader opens a path: the input goes to an in-memory file reached
// through its descriptor's path.
int gMemoryFile = -1;
std::string gPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    gMemoryFile = memfd_create("velmora-fuzz-midi", 0);
    if (gMemoryFile >= 0)
        gPath = "/proc/self/fd/" + std::to_string(gMemoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (gMemoryFile < 0 || ftruncate(gMemoryFile, 0) != 0 ||
        pwrite(gMemoryFile, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    MidiFile* file = OpenMidiFileForRead(gPath.c_str());
    if (!file)
        return 0;
    static std::uint8_t buffer[1024];
    unsigned sum = 0;
    while (MidiTrack* track = ReadMidiTrackHeader(file)) {
        int end = 0;
        while (!end) {
            std::uint8_t kind, type;
            std::uint32_t delta, length;
            end = ReadMidiEvent(track, &kind, &delta, &type, buffer, &length, 1023);
            for (std::uint32_t i = 0; i < length; ++i)
                sum += buffer[i];
        }
        EndMidiTrack(track);
    }
    CloseMidiFile(file);
    return static_cast<int>(sum & 0);
}
