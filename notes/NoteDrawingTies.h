#pragma once
// What chord drawing needs of ties: the ties that end on a note, and the
// short tie glyph drawn before a note whose tie comes from far away.
class ScoreObject;
class ScoreView;
class TimedObject;

struct TieSourceLink
{
    // The tie object, or null when the link names none.
    ScoreObject* tie = nullptr;
    // The measure of the note the tie starts on.
    int measureIndex = 0;
    // The tie's start dy: 0 or more for a tie below the notes.
    int startDy = 0;
};

struct TieSourceList
{
    static constexpr int kCapacity = 8;
    TieSourceLink links[kCapacity];
    int count = 0;
};

// The ties that end on the note in the view's current staff measure (its
// voice from the view), at most kCapacity; 1 when any was found. Changes
// no note.
int FindTieSources(TimedObject* note, ScoreView* view, TieSourceList* out);
void FreeTieLinks(TieSourceList* list);
// The tie's glyph at (x, y) in the current drawing mode.
void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y);
