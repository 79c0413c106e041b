#pragma once
// Where the pointer goes after a note was entered, and the ghost ledger
// lines drawn at the pointer above and below a staff while the Notes tool
// is the main tool.
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;

// The ghost: its point (both kNoGhost when there is none), whether its
// lines are drawn, and the staff, staff position and staff top y it was
// drawn for.
constexpr int kNoGhost = -30721;
extern win::POINT gNoteEntryGhostPos;
extern std::uint8_t gNoteEntryGhostShown;
extern int gNoteEntryGhostStaff;
extern int gNoteEntryGhostStep;
extern int gNoteEntryGhostStaffTop;
// The y of the last entry, moved in staff steps while the roll runs.
extern int gEntryRollY;

// Moves the pointer on past the note (ticks long) in the voice: to the
// next free place, into the next measure, or nowhere when the measure is
// full at the end of its system.
void AdvanceEntryCursor(ScoreView* view, ScoreObject* note, int ticks, int voice);
// Makes the next measure current and puts the pointer at its first note
// position on the staff's top line.
void MoveEntryCursorToNextMeasure(ScoreView* view);

// Erases the ghost and draws it again at the pointer when the pointer is
// above or below the staff under it.
void TrackNoteEntryGhost(ScoreView* view);
// Draws (or, with erase, takes away) the ghost's ledger lines in XOR: a
// second draw restores the pixels.
void DrawEntryLedgerGhost(ScoreView* view, int erase);
void HideNoteEntryGhost(ScoreView* view);
// The staff positions of a staff's top and bottom lines.
int StaffTopPosition(int lines);
int StaffBottomPosition(int lines);
