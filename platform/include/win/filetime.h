#pragma once
// Calendar time records in the Windows layout.
#include "win/types.h"

#include <ctime>

namespace win {

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME
{
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0; // 1 to 12
    WORD wDayOfWeek = 0; // 0 is Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

FILETIME FileTimeFromUnix(std::time_t seconds, long nanoseconds);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// The current time in UTC, and as local date and time in the process's time zone.
void GetSystemTimeAsFileTime(FILETIME* fileTime);
void GetLocalTime(SYSTEMTIME* localTime);

} // namespace win
