#pragma once
// Where an accent goes: above or below its chord by the palette it came
// from, its voice and the stem, kept clear of the staff; tremolo strokes
// on the stem; and the automatic flip to the voice's side.
#include "win/types.h"

class AccentObject;
class ScoreDocument;
class ScoreSystem;
class ScoreView;
class Staff;
class TimedObject;

// Which palette's rules choose the side of a new accent: the Notes
// palette's selected button (the ornaments button or else the accents),
// one of the two palettes, or the table row of the accent's own glyph.
enum class AccentSource
{
    NotesPalette,
    Accents,
    Ornaments,
    OwnGlyph,
};

// The y of the note's staff position in the system; a cross-staff note
// whose other staff does not exist loses its cross-staff flag.
int NoteHeadY(ScoreSystem* system, ScoreDocument* document, Staff* staff, TimedObject* note);
// How far the glyph reaches below its reference point, at the staff's size.
int AccentGlyphHeight(Staff* staff, int glyph);
// The first placement of an accent of the glyph on the note's chord; the
// note the point was taken from, or null when it cannot be placed.
TimedObject* PlaceAccent(ScoreSystem* system, ScoreView* view, Staff* staff, TimedObject* note,
                         win::POINT* out, int glyph, int voice,
                         AccentSource source = AccentSource::NotesPalette);
// A tremolo stroke glyph (213, 214, 215) on the chord's stem: the point
// is set and the chosen note returned (null for another glyph).
TimedObject* PlaceTremoloMark(TimedObject* note, ScoreView* view, win::POINT* point, int glyph);
// Moves a flippable accent to its voice's side, changing its glyph to the
// pair's form for that side. point holds the accent's point and gets the
// new one. Without force only with the document option on. 1 when the
// point changed (the anchor then follows it).
int AutoFlipAccent(ScoreView* view, AccentObject* accent, win::POINT* point, int force);
