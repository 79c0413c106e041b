#pragma once
// Dialog 827 "Note Settings": the properties of one note or rest, edited
// on a working copy that OK puts back.
#include "win/dialog.h"

#include <cstdint>

class ScoreObject;
class ScoreView;
class TimedObject;

// The note or rest the dialog edits (set by its beam group) and the
// working copy while the dialog is open.
extern TimedObject* gNoteSettingsNote;
extern TimedObject* gNoteSettingsCopy;

struct NoteDelayRange
{
    // The arrows' limits: the shown range widened to the current values.
    int attackLow = 0;
    int attackHigh = 0;
    int releaseLow = 0;
    int releaseHigh = 0;
    // The range shown to the user.
    int attackShownLow = 0;
    int attackShownHigh = 0;
    int releaseShownLow = 0;
    int releaseShownHigh = 0;
    // The offsets of the note (or those of the note edited last).
    int attack = 0;
    int release = 0;
};
// The ranges SetNoteDelayRange gave last.
extern NoteDelayRange gNoteDelayRange;
// The delay ranges of the note's value (widened to its own values); without
// a note the defaults, widened to the values of the note edited last.
void SetNoteDelayRange(const TimedObject* note);

// The note's properties dialog as one undo step; 1 for OK. Only for
// gNoteSettingsNote.
int OpenNoteSettings(TimedObject* note, ScoreView* view);
win::INT_PTR NoteSettingsDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                    win::LPARAM lParam);
