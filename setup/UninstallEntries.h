#pragma once
// The uninstall entries of installed copies of the program.
#include "setup/SetupState.h"

#include <string>
#include <string_view>

// True when the file exists; nothing is opened.
bool SetupFileExists(const char* path);

// The folder part of an uninstall command, in lower case: the quoted path or
// the text up to the first ".exe", without the file name after the last
// separator ('\' or '/').
std::string UninstallCommandFolder(std::string_view command);

// The folder of the installed copy that the entry records, cleared when the
// program file is not in it. 0 when the entry or its command cannot be read,
// else 1; `entry` holds the name once the entry exists.
int FindUninstallFolder(const char* entryName, char (&folder)[kSetupPathSize],
                        char (&entry)[kSetupPathSize], const char* programFile);

// Deletes one uninstall entry of the product; other names are refused (0).
int DeleteUninstallEntry(const char* entryName);
