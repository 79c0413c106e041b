#pragma once
// Dialog 497 "Move Voice": exchanges the contents of two voices of a staff
// over a range of measures.
#include "win/dialog.h"

#include <cstdint>

class ScoreView;

// The dialog's state, set before it runs and read after it.
struct MoveVoiceState
{
    int staffIndex = 0;
    int measureIndex = 0;
    int fromVoice = 0;
    int toVoice = 0;
    bool fromSelected = false;
    bool selectedAvailable = false;
    int selectedVoice = 0;
    int selectedTick = 0;
    int firstMeasure = 0;
    int lastMeasure = 0;
    int startTick = 0;
};
extern MoveVoiceState gMoveVoice;

// The first radio button of each voice group; a button's voice index is
// its id minus the group's first id.
constexpr int kMoveVoiceFromFirst = 3120;
constexpr int kMoveVoiceToFirst = 3124;

// Enables the "To" voices that can take the moved objects and picks one;
// false when there is none.
bool UpdateMoveVoiceChoices(win::HWND dialog);
win::INT_PTR MoveVoiceDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam);
// The Move Voice command of the staff measure: the dialog, then on OK the
// exchange as one undo step. 1 when voices were exchanged.
int MoveVoiceCommand(ScoreView* view, int staffIndex, int measureIndex);
// The exchange itself (without the dialog): the objects of the two voices
// from startTick on in every measure first..last of the staff.
void ExchangeVoices(ScoreView* view, int staffIndex, int firstMeasure, int lastMeasure, int from,
                    int to, int startTick);
