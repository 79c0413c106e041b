#pragma once
// Registration of the score (".vl") and NIFF (".nif") file types: in the
// store's classes-root hive, and for the desktop as the user's desktop
// entry and MIME package. The user's choice of default application is
// never changed.
#include <string>

// Writes text under HKEY_CLASSES_ROOT\keyPath, as the key's default value
// when valueName is null; 1 written, 0 failed.
int SetClassesRootValue(const char* keyPath, const char* text, const char* valueName);
// Removes the key, then each parent in the path left without subkeys.
int DeleteClassesRootKeyPath(const char* keyPath);

// Both return values follow the classes-root writes; the desktop files are
// written (or removed) as well.
long RegisterFileTypes();
void UnregisterFileTypes();

// The desktop files of a program path in $XDG_DATA_HOME: written only when
// missing or different; true when one was written.
bool WriteDesktopFiles(const std::string& programPath);
// Removes the desktop entry and MIME package this program wrote.
void RemoveDesktopFiles();
// The folder they go in ($XDG_DATA_HOME, else ~/.local/share).
std::string UserDataFolder();
// The full path of the running program.
std::string ProgramPath();
