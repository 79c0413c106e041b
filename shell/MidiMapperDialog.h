#pragma once
// "MIDI Mapper Setup": the grid that edits one MIDI map file, its nested
// instances for the maps a cell names, "MIDI Map Initialization" and
// "MIDI Mapper - Column Settings".
#include "shell/MapEditor.h"
#include "win/dialog.h"

#include <string>
#include <vector>

// The procedure of the map editor; MidiMapperWrapperProc creates its
// MapEditor at WM_INITDIALOG and frees it at WM_DESTROY.
win::INT_PTR MidiMapperDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MidiMapperWrapperProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// lParam: the map kind.
win::INT_PTR MapInitDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// lParam: the MapEditor.
win::INT_PTR MapColumnsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// 0 when cancelled or the file could not be written, else 1.
int SaveMapFile(MapEditor* editor, win::HWND owner, int ask, int saveAs);
// Opens the map a cell names in a second editor; 1 when one ran.
int EditNestedMap(win::HWND dialog, MapEditor& editor, int row, int column);

// The devices a device cell cycles through.
extern std::vector<std::string> gMapDevices;
// The device name after the given one (an empty or unknown text starts
// at the first); "" for the "[None]" entry.
std::string NextMapDevice(const char* current);

// The frame's "MIDI Router Setup..." command.
void RunMidiRouterSetup();
