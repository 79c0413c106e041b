#pragma once
// The recent-file list of the File menu: the settings values "PreviousFile1"
// .. "PreviousFile<PickListEntries>" of section "PickList", newest first.
#include <string>
#include <vector>

inline constexpr int kRecentFileSlots = 16;
inline constexpr std::size_t kRecentFilePathMax = 519;

// Puts the path first. A path on a drive letter missing from
// "PickListDrives" is not recorded; a path without a drive letter always is.
void AddToRecentFiles(const char* path);
// The stored list, newest first, up to the first empty value.
std::vector<std::string> RecentFiles();
// Removes every "PreviousFile" value.
void ClearRecentFiles();
