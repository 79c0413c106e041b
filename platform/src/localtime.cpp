/*
 * Reads the system clock as a UTC FILETIME and derives the local calendar time from it; a failed
 * conversion yields an all-zero SYSTEMTIME, and null outputs are ignored.
 */
#include "win/filetime.h"

#include <time.h>

namespace win
{

void GetSystemTimeAsFileTime(FILETIME* fileTime)
{
    if (!fileTime)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *fileTime = FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

void GetLocalTime(SYSTEMTIME* localTime)
{
    if (!localTime)
        return;
    FILETIME utc{};
    FILETIME local{};
    GetSystemTimeAsFileTime(&utc);
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, localTime))
        *localTime = SYSTEMTIME{};
}

} // namespace win
