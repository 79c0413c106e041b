// Any bytes as a MIDI map file opened in the map editor, as any kind: the
// rows, descriptions and column flags it gives are written back and every
// cell is checked as if typed, never a crash, a hang or a huge allocation.
#include "FuzzQuiet.h"
#include "shell/MapEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{

// The first byte picks the kind; the rest is the file, which the names of
// every kind (and the description sources it may name) reach.
constexpr const char* kNames[] = {"FUZZ.MRM", "FUZZ.MCM", "FUZZ.MBM", "FUZZ.MPM", "FUZZ.MKM"};
constexpr const char kData[] = "FUZZ.DAT";

std::string gFolder;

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

int Unready(const char* why)
{
    std::printf("map_edit_load: %s\n", why);
    std::exit(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/velmora-fuzz-edit-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return Unready("no folder for the map files");
    gFolder = pattern;
    std::atexit(RemoveFolder);
    for (const char* each : kNames)
        if (symlink(kData, (gFolder + "/" + each).c_str()) != 0)
            return Unready("cannot link the map files");
    std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", gFolder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % kMapKindCount;
    if (!WriteFile(gFolder + "/" + kData, data + 1, size - 1))
        return 0;
    MapEditor editor;
    if (!LoadMapForEditing(editor, kind, kNames[kind], nullptr))
        return 0;
    const std::string text = MapFileText(editor);
    std::string accepted;
    std::string message;
    for (int row = 0; row < editor.RowCount(); ++row)
        for (int column = 0; column < kMapColumns; ++column)
            CheckMapCell(column, MapCellText(editor, row, column).c_str(), &accepted, &message);
    // Whatever was read, the map writes back as a map file.
    if (text.compare(0, 5, "FILE=") != 0 || text.find("\r\nSHOW=") == std::string::npos)
        std::abort();
    return 0;
}
