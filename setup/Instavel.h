#pragma once
// The exports the installer calls; all take and return 32-bit integers or
// take a path.
#include <cstdint>

#define INSTAVEL_EXPORT extern "C" __attribute__((visibility("default")))

// 0 when the program is not running (or could not be checked), 1 when the
// user chose Cancel while it runs.
INSTAVEL_EXPORT std::int32_t f4();
// Tidies up after earlier installations; copies the previous version's
// settings when the flag is non-zero. Always 1.
INSTAVEL_EXPORT std::int32_t f5(std::int32_t copySettings);

// The folder the program is installed into. 1 when taken; a path of more
// than 259 characters is refused (0) and leaves no folder.
INSTAVEL_EXPORT std::int32_t SetInstallFolder(const char* folder);
// 1 when the installation is for this program.
INSTAVEL_EXPORT std::int32_t SetInstallKind(std::int32_t kind);
// The previous version's folder; empty or null when there is none. Refused
// like the install folder when too long.
INSTAVEL_EXPORT std::int32_t SetPreviousVersionFolder(const char* folder);
