#pragma once
// Folders private to the user, shared by temporary files and locks.
#include <string>

namespace win::detail {

// The user's private folder for this program (mode 0700, created when
// missing), or "" when no safe folder can be had. `sub` names a subfolder.
std::string PrivateFolder(const char* sub = nullptr);

// Creates a folder with mode 0700 when missing and checks that it is a real
// folder owned by this user and closed to others.
bool EnsurePrivateFolder(const std::string& folder);

} // namespace win::detail
