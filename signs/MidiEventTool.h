#pragma once
// The MIDI event tool of the Performance palette: it arms the view's mouse
// editing, which places a new event through the type's Insert.
#include "view/ToolPalette.h"
#include "win/types.h"

class ScoreView;

constexpr int kMidiEventButton = 3;

int MidiEventToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
