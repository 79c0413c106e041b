#pragma once
// The player's persisted values in the registry section "Options".
#include "win/types.h"

// Reads the values from the open "Options" key (after the devices are
// enumerated); a missing value takes its default, and a device or port index
// that does not fit the devices found takes its default too.
void LoadPlayerOptions(win::HKEY options);
void SavePlayerOptions(win::HKEY options);
