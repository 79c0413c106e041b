#pragma once
// Drawing chords and beams: note heads, stems, flags, beam bands,
// augmentation dots, staccato and legato marks, the grace slash and the
// tie continuation glyph. Lengths are layout units at the staff's size.
#include "notes/BeamTree.h"
#include "notes/LedgerLines.h"
#include "win/types.h"

#include <cstdint>

class NoteObject;
class ScoreDocument;
class ScoreObject;
class ScoreSystem;
class ScoreView;
class Staff;
class TimedObject;

// Glyphs of the music font used here.
constexpr int kStaccatoGlyph = 249;
constexpr int kLegatoGlyph = 140;
constexpr int kTieBelowGlyph = 235;
constexpr int kTieAboveGlyph = 234;

// The Notes menu's "Pr&omote Shaped Heads" (on by default).
extern std::uint8_t gPromoteShapedHeads;
// Bit of the document's automatic-formatting byte: "Auto &hide tablature
// stems".
constexpr std::uint8_t kAutoHideTablatureStems = 0x40;

// Whether a head of the kind has no stem in the view's document: the
// repeat signs never, tablature heads while the document hides their stems.
bool StemlessHeadKind(const ScoreView* view, int kind);

// One head of a chord at (x, y): its glyph (unless hidden), its marks, and
// on the stem owner of a half or shorter the stem and flag. A rest draws
// its glyph and dots.
void DrawNoteHead(TimedObject* note, ScoreView* view, int x, int y, int voice);
// The head glyph of a note at (x, y): shaped, displaced to the stem's far
// side, in parentheses as the note asks.
void DrawNoteGlyphAt(TimedObject* note, ScoreView* view, int x, int y);
// The note's drag image: its head glyph ('H' filled, 'G' half, 'F' whole,
// 'E' double whole for plain heads, 'H' for every other kind) with its
// left edge at 0 and the head's middle line at 0.
void MakeNoteDragImage(TimedObject* note, ScoreView* view);
// A chord that stands alone: every head with its marks and the owner's
// stem and flag, then the chord's ledger lines.
void DrawChordNoteheads(TimedObject* chord, ScoreView* view, int voice);
// What one node of a beam tree contributes: band, stems, heads, marks.
void DrawBeamNode(ScoreView* view, BeamTreeNode* node);
// The whole beam whose first chord is given: builds the tree, draws the
// root and every other node, gives the tree back. 0 when the tree could
// not be built (nothing is drawn then).
int DrawBeam(TimedObject* firstChord, ScoreView* view, int voice);
// One beam band: the quadrilateral from (x1, y1) to (x2, y2), one beam
// thickness toward the heads' far side (down for an up side).
void DrawBeamBand(ScoreView* view, int stemUp, int x1, int y1, int x2, int y2, int levels);
// A stem from (x, y) down length units: a hairline stopping short of the
// head, then a bar of the stem width.
void DrawStemLine(TimedObject* note, ScoreView* view, int x, int y, int length);
// Stem and flag of an unbeamed chord, drawn from its stem owner at (x, y).
void DrawStemAndFlag(TimedObject* note, ScoreView* view, int x, int y);
// The slash of a grace chord (unaccented, an eighth or shorter, first of
// its beam) or of a cue chord that asks for one, across the stem at stemX
// whose far end is farY; s runs from the far end to the stem's foot.
void DrawGraceSlash(TimedObject* note, ScoreView* view, int stemX, int farY, int s);
// Dots, staccato and legato and the tie continuation of one head.
void DrawNoteMarks(TimedObject* note, ScoreView* view, int x, int y, int voice);
// The note's augmentation dots after a head drawn at (x, y).
void DrawAugmentationDots(TimedObject* note, ScoreView* view, int x, int y);
// Where the dots of a head at the position go: the staff position of the
// dot line (one step up from a line, moved to a free space in a chord
// with heads on both sides of the stem).
int DotPosition(TimedObject* note);
// x offset of the first dot from the head's x.
int DotOffset(TimedObject* note, ScoreView* view);
// Where a staccato (legato 0) or legato (1) mark of the head at (x, y)
// goes; 0 when the note gets none.
int StaccatoLegatoPosition(TimedObject* note, ScoreView* view, int x, int y, int stemUp, int legato,
                           win::POINT* out);
// The offset of the stem's start from the head's y, by notehead kind.
int StemStartOffset(TimedObject* note);
// The stem x of a head at x: right of it for an up stem (left in a
// mirrored view).
int StemX(TimedObject* note, ScoreView* view, int x, bool up);
// A length at the staff's size percent (a null staff counts as 100).
int ScaleToStaffSize(Staff* staff, int length);
// The flag glyph of an unbeamed note of the value, up or down; 0 for a
// quarter or longer.
int FlagGlyph(int value, bool up);
// The head glyph of a note (0 when it draws none).
int HeadGlyph(TimedObject* note);
// The (dx, dy) between the note's point and the same point carried into
// the next system; (0, 0) when it stays in its system.
void NoteOffsetAcrossSystems(ScoreView* view, TimedObject* note, win::POINT* out);
// The same for a point the caller has already computed as
// {NoteXAcrossMeasures, NoteY} at the view's location.
void PointOffsetAcrossSystems(ScoreView* view, const win::POINT& at, win::POINT* out);
// The tie continuation rule: a note whose tie-end bit no tie reaches
// loses it. 1 when a glyph was drawn.
int DrawTieContinuation(TimedObject* note, ScoreView* view, int x, int y);
