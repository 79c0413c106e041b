/*
 * Keeps one process-wide text about the latest library load failure, built from the soname and the
 * calling thread's loader error, and echoes it to stderr.
 */
#include "lazy_library.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace win::lazy
{
namespace
{
std::mutex gFailureMutex;
std::string gFailure;
} // namespace

void NoteFailure(const char* soname)
{
    std::lock_guard lock(gFailureMutex);
    gFailure = std::string("cannot load ") + soname + ": " + GetLibraryErrorText();
    std::fprintf(stderr, "%s\n", gFailure.c_str());
}

const char* LastFailure()
{
    std::lock_guard lock(gFailureMutex);
    return gFailure.c_str();
}

} // namespace win::lazy
