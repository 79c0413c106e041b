/*
 * Converts between Unix time, FILETIME and SYSTEMTIME. A FILETIME is handled as a signed 64-bit
 * count of 100-nanosecond ticks since 1601, which ToTicks and FromTicks join and split, and the
 * calendar work is left to gmtime_r and localtime_r.
 */
#include "win/errors.h"
#include "win/filetime.h"

#include <time.h>

namespace win {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

// A value with its top bit set comes out negative, which the callers reject as an invalid
// parameter.
std::int64_t ToTicks(const FILETIME& ft)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

FILETIME FromTicks(std::int64_t ticks)
{
    const auto u = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(u & 0xffffffffu), static_cast<DWORD>(u >> 32)};
}

SYSTEMTIME FromTm(const std::tm& tm, long milliseconds)
{
    SYSTEMTIME st;
    // tm counts years from 1900 and months from 0, SYSTEMTIME from 0 and 1.
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(milliseconds);
    return st;
}

} // namespace

// Unix time 0 gives 116444736000000000 ticks. Times before 1601 are clamped to 0.
FILETIME FileTimeFromUnix(std::time_t seconds, long nanoseconds)
{
    const std::int64_t ticks = (static_cast<std::int64_t>(seconds) + kEpochDifference) *
                                   kTicksPerSecond +
                               nanoseconds / 100;
    return FromTicks(ticks < 0 ? 0 : ticks);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t ticks = ToTicks(*fileTime);
    if (ticks < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // ticks is not negative here, so the division rounds down and the remainder below is the part
    // of a second: 1234567 ticks left over give 123 milliseconds.
    const std::time_t seconds = static_cast<std::time_t>(ticks / kTicksPerSecond - kEpochDifference);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = FromTm(tm, static_cast<long>((ticks % kTicksPerSecond) / 10000));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (!fileTime || !localFileTime)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t ticks = ToTicks(*fileTime);
    // The offset is looked up for this very moment, so daylight saving time follows the date
    // converted, not today's. An offset of 3600 seconds adds 36000000000 ticks.
    const std::time_t seconds = static_cast<std::time_t>(ticks / kTicksPerSecond - kEpochDifference);
    std::tm tm{};
    if (ticks < 0 || !localtime_r(&seconds, &tm))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = FromTicks(ticks + static_cast<std::int64_t>(tm.tm_gmtoff) * kTicksPerSecond);
    return TRUE;
}

} // namespace win
