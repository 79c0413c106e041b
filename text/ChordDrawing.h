#pragma once
// Drawing chord symbols: the guitar diagram from the current diagram and
// the loaded set's grid attributes, the chord name with music-font sharps
// and flats. Given a rectangle the routines draw nothing and grow it by
// what they would draw.
#include "model/FontRecords.h"
#include "win/controls.h"
#include "win/fonts.h"
#include "win/gdi.h"

#include <cstdint>

class ChordSymbolObject;
class DrawingContext;
class ScoreView;

// Music-font glyphs of the chord name's accidentals.
constexpr int kChordSharpGlyph = 218;
constexpr int kChordFlatGlyph = 220;
// The face whose own "#" and "!" are a chord name's accidentals.
constexpr char kJazzChordFace[] = "JazzCord";

// Grid geometry that the last diagram drawn leaves for hit testing: per
// string (0-5) and fret space (0 the mark row, 1-5 the spaces).
extern int gChordStringSpacing;
extern int gChordFretSpacing;
extern win::POINT gChordGridPoints[6][6];

// The symbol's Draw: at its anchor in the view.
void DrawChordSymbol(ChordSymbolObject* symbol, ScoreView* view, win::RECT* bounds);
// Diagram (when shown) and name (when shown) with (x, y) the diagram's
// bottom centre and height the diagram's height.
void DrawChordSymbolAt(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc, int x,
                       int y, int height, win::COLORREF colour, win::RECT* bounds);
void DrawChordDiagram(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc, int x, int y,
                      int height, win::COLORREF colour, win::SIZE* size, win::RECT* bounds);
void DrawChordName(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc, int x, int y,
                   int height, win::COLORREF colour, win::RECT* bounds);
// The font, character and metrics a chord accidental glyph is drawn with:
// the music font's own, or those of the music font the document
// substitutes for the glyph (metrics measured at that font's height, the
// own font's height times heightScale).
struct ChordGlyphFont
{
    win::LOGFONTA logfont{};
    std::uint8_t character = 0;
    const GlyphMetricsRecord* metrics = nullptr;
    double heightScale = 1.0;
};
ChordGlyphFont ChordAccidentalFont(ScoreView* view, int glyph);
// The glyph's advance; the glyph's black box starts at point and rests on
// its baseline, sized for a root letter of size.
int DrawChordAccidental(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc,
                        win::POINT point, win::SIZE size, int glyph, win::RECT* bounds);
// The symbol centred in a dialog control.
void DrawChordPreview(ChordSymbolObject* symbol, ScoreView* view, win::HWND window,
                      win::COLORREF colour);
// Owner-drawn list item of a chord type name; "#" and "@" become the
// music font's sharp and flat.
void DrawChordNameListItem(const win::DRAWITEMSTRUCT* item, const char* text);
// A font of the face whose glyph fits size (width, height); null when
// none can be made.
win::HFONT CreateGlyphFontForHeight(win::HDC dc, win::SIZE size, const win::LOGFONTA* logFont,
                                    int glyph);
