#pragma once
// The program's own clipboard of copied music: a block of measures kept in
// a hidden clipboard score, and notes kept as per-staff chains of clones.
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;
class StaffMeasure;
class TimedObject;
struct SelectionRange;

struct ClipboardSelection
{
    std::uint8_t valid = 0;
    std::uint8_t firstStaff = 0;
    std::uint8_t lastStaff = 0;
    std::uint8_t voiceMask = 0;
    std::uint16_t firstMeasure = 0;
    std::uint16_t lastMeasure = 0;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};
extern ClipboardSelection gClipboardSelection;

struct NoteClipNode
{
    TimedObject* note;
    NoteClipNode* nextChord;
    NoteClipNode* nextInChord;
    std::uint8_t midiKey;
};

struct NoteClipStaff
{
    NoteClipNode* first[4];
    NoteClipNode* tail[4];
    NoteClipStaff* next;
    std::uint8_t staffKind;
};
extern NoteClipStaff* gNoteClipboard;

// Hint texts.
constexpr int kNoSelectionString = 1068;
constexpr int kBlockPasteString = 1404;
constexpr int kDifferentTimeString = 1440;
extern const char kIncompatibleStaffHint[];

// Ticks closer than this are one place.
bool TicksClose(int a, int b);

// Empties both clipboards, the clipboard score and the system clipboard.
void ClearScoreClipboard();
// The clipboard score's notes and block forgotten without touching the
// system clipboard (before another instance's copy is taken in).
void ForgetScoreClipboard();
void EnsureClipboardScoreSize(int staves, int measures);

bool ScoreClipboardHasSelection();
bool NoteClipboardHasNotes();

bool CopyMeasureBlock(ScoreView* view, const win::RECT& rect);
// The block copy of a range already collected from the view.
bool CopyMeasureRange(ScoreView* view, const SelectionRange& range);
bool CopyMeasuresToEnd(ScoreView* view, const win::RECT& rect);
void CopyNotesInRect(ScoreView* view, const win::RECT& rect);
// 0 when no block is held, else 1.
int PasteSelection(ScoreDocument* document, ScoreView* view);
// 0 when no notes are held, else 1.
int CopyNotesBetweenStaves(ScoreView* view);

void CopyCellNotes(ScoreDocument* document, ScoreView* view, int sourceStaff, int sourceMeasure,
                   int targetStaff, int targetMeasure);
void DuplicateMeasureContents(ScoreDocument* document, ScoreView* view, int measure);

// Puts the note at the staff position that sounds its target key with its
// accidental; the target key is cleared.
void PlaceNoteAtMidiKey(StaffMeasure* staffMeasure, ScoreView* view, TimedObject* note, int voice);

// The staff kind a notes copy records for the cell's clef and voice.
int StaffKindOf(StaffMeasure* cell, int voice);
