#pragma once
// Writing a document to its ".AUT" file after a set number of changes.
#include <cstdint>
#include <string>

class ScoreDocument;
class ScoreView;

// Options "AutoSaveChanges" (default off) and "AutoSaveCount": save
// automatically after that many edit steps.
extern std::uint8_t gAutoSaveChanges;
extern std::int16_t gAutoSaveCount;

// The score writer used for the auto-save file: 0 on success, else the
// writer's error number.
using AutoSaveWriter = int (*)(ScoreDocument* document, const char* path);
extern AutoSaveWriter gAutoSaveWriter;

// Folder of untitled scores' auto-saves; when null, the program's data
// folder ($XDG_DATA_HOME/velmora, else $HOME/.local/share/velmora).
extern const char* gAutoSaveFolder;
std::string AutoSaveDataFolder();

// The ".AUT" path for a document title: the extension is cut from the
// file name only; a title without a folder (an untitled score) goes to the
// data folder rather than the current one.
std::string AutoSaveFileName(const char* title);

void AutoSave(ScoreDocument* document, ScoreView* view);
