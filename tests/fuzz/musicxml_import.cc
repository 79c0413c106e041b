// Any bytes imported as a MusicXML file, headless as the page-picture
// command does it, end in a score or a message, never a crash, a hang, a
// document or a temporary file left behind.
#include "FuzzQuiet.h"
#include "interchange/MusicXmlImport.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
int gMemoryFile = -1;
std::string gPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QuietStandardError(argc, argv);
    gMemoryFile = memfd_create("velmora-fuzz-musicxml", 0);
    if (gMemoryFile >= 0)
        gPath = "/proc/self/fd/" + std::to_string(gMemoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    // Larger inputs only repeat what the reader's fuzz target covers, at the
    // cost of a whole layout.
    if (gMemoryFile < 0 || size > 16384 || ftruncate(gMemoryFile, 0) != 0 ||
        pwrite(gMemoryFile, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    if (ScoreView* view = LoadMusicXmlAsScore(gPath.c_str()))
        CloseViewWindow(view);
    return 0;
}
