// Any bytes imported as a Standard MIDI File, headless as the page-picture
// command does it, end in a score or an error, never a crash, a hang or a
// document left behind.
#include "FuzzQuiet.h"
#include "interchange/ImportFile.h"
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
    gMemoryFile = memfd_create("velmora-fuzz-import", 0);
    if (gMemoryFile >= 0)
        gPath = "/proc/self/fd/" + std::to_string(gMemoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    if (gMemoryFile < 0 || ftruncate(gMemoryFile, 0) != 0 ||
        pwrite(gMemoryFile, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    if (ScoreView* view = ImportFileByExtension(gPath.c_str()))
        CloseViewWindow(view);
    return 0;
}
