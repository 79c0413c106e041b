#pragma once
// The lengths chord and beam drawing works with, at the view's current
// staff size and a note's size kind, and the DC they are drawn on.
#include "win/gdi.h"

class ScoreView;
class Staff;
class TimedObject;

struct NoteDrawingMetrics
{
    int percent = 0;
    // Head widths: black (H), half (G), whole (F), breve (E).
    int blackHead = 0;
    int halfHead = 0;
    int wholeHead = 0;
    int breveHead = 0;
    // The document's black-head width of the size kind, unscaled.
    int documentHead = 0;
    int stemWidth = 1;
    int beamThickness = 2;
    int beamSeparation = 1;
    int ledgerWidth = 1;
    // One device pixel in layout units (at least 1).
    int pixelX = 1;
    int pixelY = 1;

    bool operator==(const NoteDrawingMetrics&) const = default;
};

// While one lives (a group of chords drawing), the metrics of each size
// kind and the pens and brushes of the ink calls are made once and kept;
// the outermost one's end forgets them. The DC's mapping must not change
// meanwhile.
class NoteDrawingScope
{
  public:
    NoteDrawingScope();
    ~NoteDrawingScope();
    NoteDrawingScope(const NoteDrawingScope&) = delete;
    NoteDrawingScope& operator=(const NoteDrawingScope&) = delete;
};

// The metrics of a note's size kind (a null note: the normal size).
NoteDrawingMetrics NoteMetrics(ScoreView* view, const TimedObject* note);
// The width of the head glyph the note is drawn with (G for a half of
// kind 0, F and E for whole and breve, else H).
int NoteHeadWidth(const NoteDrawingMetrics& m, const TimedObject* note);
// The view's output DC (the attribute DC when there is no other); null
// without one.
win::HDC NoteOutputDC(ScoreView* view);
// The staff percent of the view's current staff (0 means 100).
int DrawingStaffPercent(ScoreView* view);
// A solid brush of the colour: while a scope lives the one it keeps, else a
// new one. DropInkBrush deletes it unless the scope keeps it.
win::HBRUSH InkBrush(win::COLORREF colour);
void DropInkBrush(win::HBRUSH brush);
// A filled rectangle in the DC's text colour, drawn with the null pen.
void FillInkRect(win::HDC dc, int left, int top, int right, int bottom);
// A one-pixel line in the DC's text colour.
void InkHairline(win::HDC dc, int x1, int y1, int x2, int y2);
// A line of the given width in the DC's text colour.
void InkLine(win::HDC dc, int x1, int y1, int x2, int y2, int width);
