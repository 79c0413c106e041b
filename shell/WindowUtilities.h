#pragma once
// Small program-wide services: the beep,
// stopping playback before a window change, counting views and documents,
// and the tool tips of the frame's tool bars.
#include "model/UserServices.h"
#include "win/controls.h"
#include "win/types.h"

#include <vector>

class ScoreView;

void Beep(win::UINT type);
// While the player plays or records, stops it through WM_PLAYER_STOP to the
// view's window. Always 1.
int StopPlaybackForView(ScoreView* view);
int CountViews();
int CountDocuments();

struct ToolTipRow
{
    int command;
    int string;
};
// The tool-tip strings of the tool-bar commands, ended by command 0.
extern const ToolTipRow kToolTipTable[45];

// The tool-tip text of a tool-bar command for the view (null: no view), at
// most 79 characters; empty for a command without one.
void ToolTipText(ScoreView* view, int command, char (&text)[80]);
// Every string a tool tip may show (the dictionary checks their length).
std::vector<int> ToolTipStringIds();
// Tool-bar notifications: 1 lets the user insert or delete buttons; fills
// TTN_NEEDTEXT's text. 0 otherwise.
win::LRESULT OnToolbarNotify(ScoreView* view, win::WPARAM wParam, win::NMHDR* header);
