#pragma once
// The recent-file list of the File menu.
#include <string>
#include <vector>

// PENDING: the list lives in the registry values "PreviousFile1" ..
// "PreviousFile<PickListEntries>", skips drives not in "PickListDrives"
// and rebuilds the File menu; this keeps it in memory.
void AddToRecentFiles(const char* path);
// Newest first.
const std::vector<std::string>& RecentFiles();
void ClearRecentFiles();
