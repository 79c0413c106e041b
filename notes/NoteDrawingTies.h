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

// PENDING: the tie code walks back to the notes whose ties end on this
// note and lists each tie with the measure it starts in. Until it lands
// the lookup reports that it cannot tell (0), so drawing keeps the note's
// tie-end bit instead of clearing it for want of a tie.
int FindTieSources(TimedObject* note, ScoreView* view, TieSourceList* out);
// Frees what FindTieSources gave (nothing is held by the stand-in).
void FreeTieLinks(TieSourceList* list);
// PENDING: the tie object draws its continuation glyph with its own pen
// and colour; this draws the music glyph in the current mode.
void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y);
