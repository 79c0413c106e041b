// Any bytes imported as a NIFF file, headless as the page-picture command
// does it, end in a score or a message, never a crash, a hang or a document
// left behind.
#include "FuzzQuiet.h"
#include "interchange/NiffImport.h"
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
    gMemoryFile = memfd_create("velmora-fuzz-niff", 0);
    if (gMemoryFile >= 0)
        gPath = "/proc/self/fd/" + std::to_string(gMemoryFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    // Past the seeds' size a file only repeats what the codec's fuzz target
    // covers, at the cost of a whole layout.
    if (gMemoryFile < 0 || size > 16384 || ftruncate(gMemoryFile, 0) != 0 ||
        pwrite(gMemoryFile, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    if (ScoreView* view = ImportNiff(gPath.c_str(), "fuzz"))
        CloseViewWindow(view);
    return 0;
}
