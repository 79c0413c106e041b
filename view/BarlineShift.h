#pragma once
// Moving barlines through the music: the notes and rests on one side of a
// barline join the measure on the other side, chords that straddle the new
// place are cut into tied chords, accidentals and clefs are rewritten so
// that every pitch stays, and the voices are filled with rests again.
#include <cstdint>
#include <vector>

class ScoreDocument;
class ScoreObject;
class ScoreView;
class StaffMeasure;

// One distinct start tick of a measure's notes and rests over all staves
// and voices.
struct BarlineEvent
{
    std::uint16_t tick;
    // The longest duration starting there (a grace note counts 128).
    std::uint16_t length;
    // 1 when a grace note made the node.
    std::uint16_t grace;
};

// The event grid of one measure, sorted by tick; emptied before and after
// every use.
extern std::vector<BarlineEvent> gBarlineEvents;

// The Shift Barlines dialog's settings, valid from its OK until the shift
// is applied: the measure whose opening barline moves first, the last one
// that moves, and the signed amount in ticks (negative = left).
struct ShiftBarlinesSettings
{
    int startMeasure = 0;
    int endMeasure = 0;
    int amount = 0;
};
extern ShiftBarlinesSettings gShiftBarlines;

// Accidental codes by staff position + 128 from a key: a position the key
// raises holds 1, one it lowers 3, any other 5.
constexpr int kAccidentalTableSize = 256;
using AccidentalTable = std::uint8_t[kAccidentalTableSize];
void FillAccidentalTable(AccidentalTable table, int clef, int key);

// Puts a note's or rest's start tick into the event grid.
void AddBarlineEvent(ScoreObject* object);
// Fills the grid from every note and rest of the measure.
void CollectBarlineEvents(ScoreDocument* document, int measure);
// The tick to cut the gridded measure at for a wanted tick: the first event
// at or after it (grace notes stay with the note they precede), or the
// wanted tick itself inside the last event when it is a multiple of 32;
// 0 when there is none.
int BarlineSplitTick(int wanted);
// BarlineSplitTick over a fresh grid of the measure; the grid is emptied.
// 0 as well when the wanted tick lies outside the measure.
int FindBarlineSplit(ScoreDocument* document, int measure, int wanted);

// 0 when every chord and tuplet of measures first..last can be cut at the
// tick into parts of whole 32-tick steps that are single values, else the
// first measure where they cannot.
int CheckBarlineSplit(ScoreDocument* document, int first, int last, int tick);

// The first n ticks of every measure first+1..last join the measure before
// it; 1 when the music moved, 0 when the shift was refused (nothing
// changes then).
int ShiftBarlinesRight(ScoreView* view, int first, int last, int n);
// The last n ticks of every measure first..last-1 join the measure after it.
int ShiftBarlinesLeft(ScoreView* view, int first, int last, int n);

// Clef changes of the range that change nothing go, and each measure's
// clef becomes the one in force at the end of the measure before it.
void CleanUpClefChanges(ScoreView* view, int first, int last);
// Chords tied to the next chord of the same heads in one measure become one
// chord where the sum is a single value.
void RejoinSplitNotes(ScoreView* view, int first, int last);
// Fills the gaps of every voice that holds music in the range with rests.
void FillRangeWithRests(ScoreView* view, int first, int last);
// Breaks the beams that cross barlines around and inside the range.
void BreakBeamsAcrossRange(ScoreView* view, int first, int last);

// The Move Barline drop of the opening barline of measure m at page x
// (direction: the drag's sign). 1 when something moved.
int MoveBarlineToX(ScoreView* view, int m, int x, int direction);
// Applies gShiftBarlines; 1 when something moved.
int ApplyShiftBarlines(ScoreView* view);
// The Insert Barline click at the view's insertion point in its current
// measure: a new measure after it takes the music right of the click; it
// gets the barline type palette's barline. 1 when inserted.
int InsertBarlineAtClick(ScoreView* view);
