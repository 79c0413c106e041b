/*
 * Keeps the recent-file list directly in the settings store, one numbered value per slot, with no
 * copy in memory. Adding a file reads the slots into a list behind the new path and then writes
 * that list back from slot 1. Reading stops at the first empty slot, so the slots must stay filled
 * without gaps.
 */
#include "shell/RecentFiles.h"

#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"

#include <cctype>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
void SlotName(int n, char (&name)[32])
{
    std::snprintf(name, sizeof name, "PreviousFile%d", n);
}

// "" when the value is missing or does not fit a path buffer.
std::string ReadSlot(int n)
{
    char name[32];
    SlotName(n, name);
    char path[kRecentFilePathMax + 1];
    ReadSettingString(kPickListSection, name, "", path, sizeof path);
    return path;
}

bool DriveAllowed(const char* path)
{
    if (path[0] == '\0' || path[1] != ':')
        return true;
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return std::strchr(gPickListDrives, drive) != nullptr && drive != '\0';
}
} // namespace

void AddToRecentFiles(const char* given)
{
    // The list holds full paths.
    char resolved[PATH_MAX];
    const char* path = given;
    if (given && given[0] && given[0] != '/' && given[1] != ':' && ::realpath(given, resolved))
        path = resolved;
    // A longer path could not be read back through ReadSlot's buffer of 519 characters plus
    // terminator, so it is refused here.
    if (!path || !*path || std::strlen(path) > kRecentFilePathMax || !DriveAllowed(path))
        return;
    // Names that differ only in case are different files here.
    if (ReadSlot(1) == path)
        return;
    const int limit = gPickListEntries < kRecentFileSlots ? gPickListEntries : kRecentFileSlots;
    // The new path leads and its older copy is skipped: with a limit of 4 and slots A B C D,
    // adding C gives C A B D. The reads finish before the first write, or the shifted values would
    // be read back.
    std::vector<std::string> list{path};
    for (int n = 1; n <= limit && static_cast<int>(list.size()) < limit; ++n)
    {
        std::string entry = ReadSlot(n);
        if (entry.empty())
            break;
        if (entry != path)
            list.push_back(std::move(entry));
    }
    for (int n = 1; n <= static_cast<int>(list.size()) && n <= limit; ++n)
    {
        char name[32];
        SlotName(n, name);
        WriteSettingString(kPickListSection, name, list[n - 1].c_str());
    }
}

std::vector<std::string> RecentFiles()
{
    std::vector<std::string> list;
    for (int n = 1; n <= kRecentFileSlots; ++n)
    {
        std::string entry = ReadSlot(n);
        if (entry.empty())
            break;
        list.push_back(std::move(entry));
    }
    return list;
}

void ClearRecentFiles()
{
    for (int n = 1; n <= kRecentFileSlots; ++n)
    {
        char name[32];
        SlotName(n, name);
        WriteSettingString(kPickListSection, name, nullptr);
    }
}
