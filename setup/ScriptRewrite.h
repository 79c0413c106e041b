#pragma once
// Rewrites the previous version's uninstaller script so that uninstalling it
// leaves the fonts and the settings key this version shares with it.
#include <cstdio>
#include <string>

// Changes noted while rewriting.
constexpr int kScriptFontListDropped = 1;
constexpr int kScriptFontsKept = 2;
constexpr int kScriptSettingsKeyNarrowed = 4;

// Copies the script from `in` to `out` line by line, rewriting as it goes;
// returns the changes noted.
int RewriteScriptLines(std::FILE* in, std::FILE* out);

// Renames one file to another that must not exist yet.
using ScriptRename = bool (*)(const std::string& from, const std::string& to);
bool RenameScriptFile(const std::string& from, const std::string& to);

// Rewrites "vlsetup.inf" in the folder through the work file
// "vlsetupnew.inf", keeping it as "vlsetupold.bak" until the new one is in
// place. The script is left as it was when nothing changes or any step fails.
void RewriteUninstallScript(const char* folder, ScriptRename rename = RenameScriptFile);
