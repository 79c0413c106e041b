#pragma once
// Lines that hang on a chord: the arpeggio left of it, the glissando to the
// next chord and the trill line above it.
#include "win/types.h"

class LineObject;
class ScoreObject;
class ScoreView;
class TimedObject;

// Ornament glyphs that make chord lines.
constexpr int kGlissandoUpGlyph = 209;
constexpr int kGlissandoDownGlyph = 233;
constexpr int kTrillLineGlyph = 210;
constexpr int kArpeggioGlyph = 248;

// Whether a note of the note's chord carries a line already.
bool ChordHasLine(TimedObject* note);
// Where an arpeggio line of the chord goes: from below its last note to
// above its first, left of the chord by the note head, the accidentals
// and a head set on the other side of a down stem. The view stands in
// the chord's staff measure.
void PlaceArpeggio(ScoreView* view, TimedObject* first, win::POINT* start, int* dy);
// The note-head width of the music font in use.
int ChordLineHeadWidth(ScoreView* view);

// The chord line of an ornament-palette glyph for the note's chord,
// attached to its first note; null without a staff or note, when the chord
// has a line already or when it cannot be attached.
ScoreObject* AttachLineToChord(ScoreView* view, TimedObject* note, int glyph, int paletteIndex);
