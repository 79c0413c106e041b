#pragma once
// Where the accidentals of a key signature stand under each clef, which
// naturals cancel a previous key, and drawing both.
#include "win/types.h"

#include <cstdint>

class KeySignatureObject;
class ScoreDocument;
class ScoreSystem;
class ScoreView;

constexpr int kKeyAccidentalsMax = 7;
constexpr int kKeyStep = 64;
// Staff steps below the reference line (the treble clef's top line) of
// the accidentals in drawing order.
extern const std::int8_t kFlatKeySteps[kKeyAccidentalsMax];
extern const std::int8_t kSharpKeySteps[kKeyAccidentalsMax];

// The reference line's distance from the top line under the clef, at full
// staff size.
int KeyClefOffset(int clef);
// y of the reference line from the staff's bottom line, scaled by the
// staff's size percent.
int KeyReferenceY(int bottomLineY, int clef, int percent);
// The i-th accidental of the key below the reference line, at full staff
// size: its step, moved an octave where the C clefs want it.
int KeyAccidentalOffset(int clef, int key, int index);

// A run of equal glyphs at the positions of accidentals first .. end - 1
// of a key.
struct KeyGlyphRun
{
    int glyph = 0;
    int key = 0;
    int first = 0;
    int end = 0;

    bool operator==(const KeyGlyphRun&) const = default;
};

// The glyphs of a change from prev to next: with cancelling, naturals at
// the previous key's positions for each accidental the new key drops,
// then the new key. Returns the number of runs (0 to 2).
int KeyChangeRuns(int prev, int next, bool cancel, KeyGlyphRun runs[2]);
// The first accidental of the previous key that a row's naturals cancel:
// those the new key keeps are left out.
int KeptAccidentals(int prev, int next);

// Width of a run of count equal glyphs: the glyph's advance plus the
// spacing of the others (the black-box width of the glyph, of the sharp
// for naturals, and an eighth of it).
int KeySignatureGlyphsWidth(ScoreDocument* document, int glyph, int count);

// Draws (or, with a rectangle, adds the boxes of) accidentals first ..
// end - 1 of the key's positions; the x after the last glyph.
int DrawKeyAccidentals(ScoreView* view, int x, int yRef, int clef, int key, int glyph, int first,
                       int end, win::RECT* rect);
// Cancelling naturals (when the document asks for them) and the new key
// of a key change; the x after the signature.
int DrawKeyChange(KeySignatureObject* change, ScoreView* view, int x, int y, win::RECT* rect);
// A row's key signature, or with previousPlusOne the naturals cancelling
// key previousPlusOne - 1, at the measure of the system's slot.
void DrawKeySignature(ScoreView* view, ScoreSystem* system, int staff, int slot, int key,
                      int previousPlusOne);
