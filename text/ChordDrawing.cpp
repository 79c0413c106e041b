/*
 * Draws guitar chord symbols, a fret grid with a name above it, and measures them with the same
 * code: a bounds rectangle suppresses the output and is grown instead. DrawChordSymbol loads the
 * chord set, selects the diagram and passes the natural height, while DrawChordPreview passes a
 * height taken from its control. Both go through DrawChordSymbolAt, which does the diagram first
 * and the name second. The loaded set header and the current diagram are shared state that must be
 * in place before any geometry is computed. The grid points are shared too: the string marks pass
 * writes them, then the label, string name and finger passes read them, and they stay behind for
 * hit tests. List items of chord names are painted separately, with plain GDI calls.
 */
#include "text/ChordDrawing.h"

#include "model/Bounds.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/CurveShapes.h"
#include "render/DocumentFonts.h"
#include "render/DrawingContext.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/TextDrawingFonts.h"
#include "render/TextDrawingOperations.h"
#include "render/ViewDevice.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// These hold logical units after DrawChordDiagram, but window pixels after DrawChordPreview, which
// converts them last. A reader has to know which of the two ran most recently.
int gChordStringSpacing = 0;
int gChordFretSpacing = 0;
win::POINT gChordGridPoints[6][6] = {};

namespace
{
// Sizes in natural units, multiplied by the scale of the drawing. With 4 frets the natural height
// is 4 * 112 + 34 = 482.
constexpr int kFretUnits = 112;
constexpr int kNutUnits = 34;
constexpr int kStringUnits = 86;
constexpr int kDotUnits = 66;
constexpr int kMarkGapUnits = 34;
constexpr int kLabelGapUnits = 32;
constexpr int kBarreUnits = 37;
constexpr int kLineUnits = 12;
// The name's baseline is this far above the diagram's bottom, in
// natural units (the diagram's height plus the gap above it).
constexpr int kNameRaise = 169;
constexpr int kLabelWeight = 500;
// The frame height counts quarters of the natural size, so 4 means scale 1.0 and this limit means
// 5.0.
constexpr int kMaxFrameHeight = 20;
constexpr char kLabelFace[] = "Times New Roman";
constexpr char kFingerFace[] = "Arial";

// The measures of one drawing, already scaled and cut to whole logical units, except natural,
// which stays unscaled. The passes of a drawing share one instance so that their lines, dots and
// texts meet.
struct Geometry
{
    double s = 1.0;
    int natural = 0;
    int stringSpacing = 0;
    int fretSpacing = 0;
    // Zero when the diagram starts above the first fret, since no nut is drawn then.
    int nutHeight = 0;
    int dotSize = 0;
    int markGap = 0;
    int labelGap = 0;
    int barreThickness = 0;
    int lineWidth = 0;
    int gridWidth = 0;
    // From the top of the frame to its bottom, nut included when there is one.
    int gridHeight = 0;
    int strings = 0;
    int frets = 0;
};

// Depends on the loaded set's fret count, so the set has to be loaded before this is called.
int NaturalHeight()
{
    return gChordSetHeader.fretCount * kFretUnits + kNutUnits;
}

// The natural height doubles as a signal for drawing in the score: it selects the set's frame
// height, where 6 gives 1.5. Other heights, and a frame height of 0, scale in proportion, so 241
// against a natural 482 gives 0.5. A natural height that is not positive gives 0 instead of a
// division by zero.
double ScaleFor(int height)
{
    const int natural = NaturalHeight();
    const int frame = std::clamp<int>(gChordSetHeader.frameHeight, 0, kMaxFrameHeight);
    if (height == natural && frame != 0)
        return frame * 0.25;
    return natural > 0 ? static_cast<double>(height) / natural : 0.0;
}

// String and fret counts are clamped because they later bound loops over fixed arrays. Each
// measure is truncated separately: at scale 0.25 the nut's 34 units become 8 and a fret space's
// 112 become 28.
Geometry MakeGeometry(int height, const ChordDiagram& diagram)
{
    Geometry g;
    g.s = ScaleFor(height);
    g.natural = NaturalHeight();
    g.strings = std::clamp<int>(gChordSetHeader.stringCount, 0, kMaxChordStrings);
    g.frets = std::clamp<int>(gChordSetHeader.fretCount, 0, kMaxChordFrets);
    auto scaled = [&g](int units) { return static_cast<int>(units * g.s); };
    g.stringSpacing = scaled(kStringUnits);
    g.fretSpacing = scaled(kFretUnits);
    g.nutHeight = scaled(kNutUnits);
    g.dotSize = scaled(kDotUnits);
    g.markGap = scaled(kMarkGapUnits);
    g.labelGap = scaled(kLabelGapUnits);
    g.barreThickness = scaled(kBarreUnits);
    g.lineWidth = scaled(kLineUnits);
    // Six strings have five gaps between them; the maximum keeps a set without strings at width 0
    // instead of a negative one.
    g.gridWidth = std::max(g.strings - 1, 0) * g.stringSpacing;
    g.gridHeight = static_cast<int>(g.natural * g.s);
    // Higher positions lose the nut, and the frame shrinks by the same amount. At scale 1 with 4
    // frets it goes from 482 to 448, exactly four fret spaces.
    if (diagram.firstFret > 1)
    {
        g.nutHeight = 0;
        g.gridHeight -= scaled(kNutUnits);
    }
    return g;
}

// A font of the face at the height, from the process cache (no reference
// taken, nothing to delete).
win::HFONT CachedFont(ScoreView* view, const char* face, int height, int weight)
{
    win::LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", face);
    const FontRef reference = CachedFontRef(FaceIndex(face), &font);
    // The handle belongs to the cache: callers select it and put the old font back, but must not
    // delete it. Null means the font could not be had, and callers then skip their text.
    return IsBadFontRef(reference) ? nullptr : FontHandle(reference, view);
}

void DrawText(DrawingContext* dc, int x, int y, const char* text)
{
    dc->TextOut(x, y, text, static_cast<int>(std::strlen(text)));
}

win::SIZE TextSize(DrawingContext* dc, const char* text, int length)
{
    win::SIZE size{};
    if (length > 0)
        dc->GetTextExtent(text, length, &size);
    return size;
}

// Draws each barre as a filled crescent over its strings. The filling comes from the brush that
// DrawChordDiagram has selected, so this must run while that brush is in place. Only the top of
// extent grows, as the crescent stays between its two strings.
void DrawBarres(const ChordDiagram& d, const Geometry& g, DrawingContext* dc, int x0, int y0,
                win::COLORREF colour, bool measuring, win::RECT* extent)
{
    // The count field carries other bits besides the count, so it is masked before use and then
    // limited to the slots that exist.
    const int barres = std::min<int>(d.barreCount & kBarreCountMask, kMaxChordBarres);
    for (int b = 0; b < barres; ++b)
    {
        const int first = d.barreFirstString[b];
        const int last = d.barreLastString[b];
        // String numbers count from 1 here, and 0 marks an empty slot. A barre has to span at
        // least two strings.
        if (!first || last <= first)
            continue;
        const int t = g.barreThickness;
        const int fret = d.barreFret[b];
        // The crescent's feet stand near the lower line of its fret space and it bulges upwards.
        // Fret 0 puts it just above the frame.
        const int yb = fret == 0 ? y0 - 8 : y0 + g.nutHeight + fret * g.fretSpacing;
        // Fretted barres are drawn in slightly at both ends. At scale 1 a barre over strings 1 to
        // 6 has thickness 37, inset 4 and length 5 * 86 - 8 = 422.
        const int inset = fret ? t / 8 : 0;
        const int length = (last - first) * g.stringSpacing - 2 * inset;
        const int rise = t * 3 / 2;
        // Two cubic curves that share their end points: the outer edge runs left to right, the
        // inner edge returns. A curve of this form reaches three quarters of its control height,
        // so with thickness 37 the edges peak at about 41 and 28, leaving a crescent about 13
        // thick in the middle.
        const win::POINT arch[7] = {{0, 0},
                                    {length / 4, -rise},
                                    {length - length / 4, -rise},
                                    {length, 0},
                                    {length - length / 4, -t},
                                    {length / 4, -t},
                                    {0, 0}};
        win::POINT flat[kMaxFlattenedPoints];
        const int count = FlattenBezier(dc->attributeDC(), arch, 7, flat);
        if (count <= 0)
            continue;
        // The highest point is taken from the flattened curve, since the control points lie above
        // what is really drawn. The curve is still relative to its own origin here, so the offset
        // is added by hand.
        int top = flat[0].y;
        for (int i = 1; i < count; ++i)
            top = std::min<int>(top, flat[i].y);
        extent->top = std::min<int>(extent->top, top + yb - t / 8);
        if (count < 7)
            continue;
        const int dx = x0 + (first - 1) * g.stringSpacing + inset;
        const int dy = yb - t / 8;
        for (int i = 0; i < count; ++i)
        {
            flat[i].x += dx;
            flat[i].y += dy;
        }
        if (measuring)
            continue;
        // A pen of width 0 is one pixel wide at every scale; the diagram's own line pen would
        // thicken the crescent.
        const win::HPEN pen = win::CreatePen(win::PS_SOLID, 0, colour);
        const win::HGDIOBJ oldPen = win::SelectObject(dc->outputDC(), pen);
        // Below a thickness of 5 the outline alone is drawn, without filling.
        if (t < 5)
            win::Polyline(dc->outputDC(), flat, count);
        else
            win::Polygon(dc->outputDC(), flat, count);
        win::SelectObject(dc->outputDC(), oldPen);
        win::DeleteObject(pen);
    }
}

// Draws the mark above or the dot on each string, then records the grid points. The points are
// written when measuring as well, because the label and string name passes take their positions
// from them in both modes. It must therefore run before those passes.
void DrawStringMarks(const ChordDiagram& d, const Geometry& g, DrawingContext* dc, int x0, int y0,
                     bool measuring)
{
    const win::HDC out = dc->outputDC();
    // Centre line of the open and muted marks. At scale 1 it lies 17 + 32 = 49 above the frame's
    // top, and a mark of 66 ends 16 above the frame.
    const int ym = y0 - g.markGap / 2 - g.labelGap;
    const int d2 = g.dotSize / 2;
    const int d8 = g.dotSize / 8;
    for (int i = 0; i < g.strings; ++i)
    {
        const int xi = x0 + i * g.stringSpacing;
        const int fret = d.frets[i];
        if (!measuring)
        {
            if (fret == 0)
            {
                // The empty brush turns the open string's mark into a ring. The solid brush has to
                // come back at once, since the next strings may need filled dots.
                const win::HGDIOBJ old = win::SelectObject(out, win::GetStockObject(win::NULL_BRUSH));
                win::Ellipse(out, xi - d2, ym - d2, xi - d2 + g.dotSize, ym - d2 + g.dotSize);
                win::SelectObject(out, old);
            }
            else if (fret == kMutedString)
            {
                // A cross of two diagonals, drawn in by an eighth of the dot size so that it looks
                // no larger than the ring. At scale 1 it reaches 33 - 8 + 1 = 26 from the centre
                // each way.
                win::MoveToEx(out, xi + d8 - d2 - 1, ym + d8 - d2 - 1, nullptr);
                win::LineTo(out, xi + d2 - d8 + 1, ym + d2 - d8 + 1);
                win::MoveToEx(out, xi + d2 - d8 + 1, ym + d8 - d2 - 1, nullptr);
                win::LineTo(out, xi + d8 - d2 - 1, ym + d2 - d8 + 1);
            }
            else if (fret >= 1 && fret <= 5)
            {
                // The middle of the fret space: at scale 1 with a nut, fret 1 gives 34 + 112 - 56
                // = 90 below the frame's top. This equals the grid point stored below for the same
                // string and fret, which is what lets the finger numbers land on the dots.
                const int yc = y0 + fret * g.fretSpacing - g.fretSpacing / 2 + g.nutHeight;
                win::Ellipse(out, xi - d2, yc - d2, xi - d2 + g.dotSize, yc - d2 + g.dotSize);
            }
        }
        // Row 0 lies half a fret space above the nut's lower edge, and rows from 1 are the centres
        // of the fret spaces. The second condition keeps the index inside the array of six rows.
        for (int k = 0; k <= g.frets && k < 6; ++k)
            gChordGridPoints[i][k] = {xi, y0 + g.nutHeight + k * g.fretSpacing - g.fretSpacing / 2};
    }
}

// Labels the position in one of two ways: a number beside each fret space on the left, or a single
// "fr." label on the right. The right-hand form is left out when the diagram starts at the first
// fret.
void DrawFretLabels(const ChordDiagram& d, const Geometry& g, ScoreView* view, DrawingContext* dc,
                    int x0, int y0, bool measuring, win::RECT* extent)
{
    if (d.firstFret < 2 && !gChordSetHeader.fretNumbersOnLeft)
        return;
    const bool left = gChordSetHeader.fretNumbersOnLeft != 0;
    const win::HFONT font =
        CachedFont(view, kLabelFace, left ? g.fretSpacing : 2 * g.fretSpacing, kLabelWeight);
    if (!font)
        return;
    const win::HGDIOBJ oldFont = dc->SelectObject(font);
    char text[16];
    if (left)
    {
        const win::UINT oldAlign = dc->SetTextAlign(win::TA_RIGHT);
        // A first fret of 0 counts as 1. A diagram from fret 5 with 4 frets is labelled 5, 6, 7,
        // 8.
        const int first = d.firstFret ? d.firstFret : 1;
        for (int k = 1; k <= g.frets && k < 6; ++k)
        {
            const int length = std::snprintf(text, sizeof text, "%d", first + k - 1);
            const win::SIZE size = TextSize(dc, text, length);
            // The alignment set above hangs the text from its top, so half a fret space is taken
            // off the centre. The font is one fret space high and thus fills the space.
            if (!measuring)
                DrawText(dc, x0 - g.labelGap, gChordGridPoints[0][k].y - g.fretSpacing / 2, text);
            extent->left = std::min<int>(extent->left, x0 - size.cx - g.labelGap);
        }
        dc->SetTextAlign(oldAlign);
    }
    else
    {
        const win::UINT oldAlign = dc->SetTextAlign(win::TA_LEFT | win::TA_BASELINE);
        // The leading blank keeps the label clear of the last string. Its baseline is the lower
        // line of the first fret space.
        const int length = std::snprintf(text, sizeof text, " %dfr.", d.firstFret);
        const win::SIZE size = TextSize(dc, text, length);
        if (!measuring)
            DrawText(dc, x0 + g.gridWidth, y0 + g.nutHeight + g.fretSpacing, text);
        extent->right = std::max<int>(extent->right, x0 + g.gridWidth + size.cx);
        dc->SetTextAlign(oldAlign);
    }
    dc->SelectObject(oldFont);
}

// Writes the string names centred below their strings. The horizontal positions come from the grid
// points, so DrawStringMarks has to run first.
void DrawStringNames(const Geometry& g, ScoreView* view, DrawingContext* dc, int y0,
                     bool measuring, win::RECT* extent)
{
    if (!gChordSetHeader.showStringNames)
        return;
    bool any = false;
    for (int i = 0; i < g.strings; ++i)
        any = any || gChordSetHeader.stringNames[i][0];
    // With nothing but empty names no font is fetched, and the extent does not grow downwards for
    // an empty row.
    const win::HFONT font = any ? CachedFont(view, kLabelFace, g.fretSpacing, kLabelWeight) : nullptr;
    if (!font)
        return;
    const win::HGDIOBJ oldFont = dc->SelectObject(font);
    const win::UINT oldAlign = dc->SetTextAlign(win::TA_CENTER | win::TA_BASELINE);
    const int letterHeight = TextSize(dc, "A", 1).cy;
    // One line height below the frame. The frame's height already allows for a missing nut, so the
    // names move up with its bottom edge.
    const int baseline = y0 + g.gridHeight + letterHeight;
    extent->bottom = std::max<int>(extent->bottom, baseline);
    for (int i = 0; i < g.strings; ++i)
    {
        const char* name = gChordSetHeader.stringNames[i];
        if (!name[0])
            continue;
        const int x = gChordGridPoints[i][0].x;
        const win::SIZE size = TextSize(dc, name, static_cast<int>(std::strlen(name)));
        if (!measuring)
            DrawText(dc, x, baseline, name);
        extent->left = std::min<int>(extent->left, x - size.cx / 2);
        extent->right = std::max<int>(extent->right, x + size.cx / 2);
    }
    dc->SetTextAlign(oldAlign);
    dc->SelectObject(oldFont);
}

// Writes finger numbers onto the dots, so it must follow DrawStringMarks, which paints the dots
// and stores their centres. Open and muted strings get no number, nor do frets beyond the grid.
void DrawFingers(const ChordDiagram& d, const Geometry& g, ScoreView* view, DrawingContext* dc,
                 win::COLORREF colour)
{
    if (!gChordSetHeader.showFingering)
        return;
    bool any = false;
    for (int i = 0; i < g.strings; ++i)
        any = any || (d.fingers[i] && d.frets[i] >= 1 && d.frets[i] <= g.frets);
    const win::HFONT font = any ? CachedFont(view, kFingerFace, g.dotSize, kLabelWeight) : nullptr;
    if (!font)
        return;
    const win::HGDIOBJ oldFont = dc->SelectObject(font);
    const win::UINT oldAlign = dc->SetTextAlign(win::TA_CENTER | win::TA_BASELINE);
    const win::COLORREF oldText = dc->SetTextColor(CurrentColors().Colour(0));
    const win::COLORREF oldBack = win::SetBkColor(dc->outputDC(), colour);
    for (int i = 0; i < g.strings; ++i)
    {
        const int fret = d.frets[i];
        if (!d.fingers[i] || fret < 1 || fret > g.frets)
            continue;
        char text[8];
        std::snprintf(text, sizeof text, "%d", d.fingers[i]);
        const win::POINT p = gChordGridPoints[i][fret];
        // The baseline sits a quarter of the dot below its centre, which puts a digit roughly in
        // the middle: 16 units for a dot of 66.
        DrawText(dc, p.x, p.y + g.dotSize / 4, text);
    }
    win::SetBkColor(dc->outputDC(), oldBack);
    dc->SetTextColor(oldText);
    dc->SetTextAlign(oldAlign);
    dc->SelectObject(oldFont);
}

bool HasAccidental(std::uint8_t accidental)
{
    return accidental == ChordAccidental::Sharp || accidental == ChordAccidental::Flat;
}

// Anything that is not a sharp yields the flat glyph, so callers test with HasAccidental first.
int AccidentalGlyph(std::uint8_t accidental)
{
    return accidental == ChordAccidental::Sharp ? kChordSharpGlyph : kChordFlatGlyph;
}

// Blanks stay only inside parentheses.
void RemoveLooseBlanks(char* text)
{
    bool inside = false;
    char* out = text;
    for (const char* c = text; *c; ++c)
    {
        if (*c == '(')
            inside = true;
        else if (*c == ')')
            inside = false;
        if (*c == ' ' && !inside)
            continue;
        *out++ = *c;
    }
    *out = '\0';
}

// In the score, recognised by the natural height, the name uses the document's font at staff size.
// At other heights the document's font record is copied and scaled, so that the preview's name
// shrinks with its grid.
win::HFONT ChordNameFont(ScoreView* view, ChordSymbolObject* symbol, int height, double s)
{
    const FontChoice& choice = gChordSetHeader.chordFont;
    const int table = choice.table ? kWinFontTable : kQuickFontTable;
    if (height == NaturalHeight())
    {
        FontVariant* variant = TextStyleFontAtStaffSize(view, table, choice.slot, symbol->OwnerKind());
        return variant ? variant->font : nullptr;
    }
    const win::LOGFONTA* style = DocumentFontLogFont(view->document, table, choice.slot);
    if (!style)
        return nullptr;
    win::LOGFONTA font = *style;
    // The name may take up at most half the diagram's height and never less than 1. A font height
    // of 120 at scale 0.5 gives 60, which stands under a limit of 120 for a diagram 241 high.
    const int limit = std::max(height / 2, 1);
    const int scaled = std::clamp(static_cast<int>(std::abs(font.lfHeight) * s), 1, limit);
    // The sign is kept because GDI reads a negative height as character height and a positive one
    // as cell height.
    font.lfHeight = font.lfHeight < 0 ? -scaled : scaled;
    const char* face = font.lfFaceName[0] ? font.lfFaceName : kDefaultFaceName;
    const FontRef reference = CachedFontRef(FaceIndex(face), &font);
    return IsBadFontRef(reference) ? nullptr : FontHandle(reference, view);
}
} // namespace

// Draws or measures the current diagram with its bottom centre at (x, y). A size can be asked for
// while drawing, but a bounds rectangle turns the drawing off. Without a loaded set or a current
// diagram the size is reported as zero and nothing else happens.
void DrawChordDiagram(ChordSymbolObject*, ScoreView* view, DrawingContext* dc, int x, int y,
                      int height, win::COLORREF colour, win::SIZE* size, win::RECT* bounds)
{
    if (size)
        *size = {0, 0};
    if (!dc || !gCurrentChordDiagram || !gChordDiagrams)
        return;
    const ChordDiagram& d = *gCurrentChordDiagram;
    const Geometry g = MakeGeometry(height, d);
    gChordStringSpacing = g.stringSpacing;
    gChordFretSpacing = g.fretSpacing;
    const bool measuring = bounds != nullptr;
    const int x0 = x - g.gridWidth / 2;
    // Measured with the full natural height even when the nut is missing, so the top of the frame
    // stays put and the bottom edge rises instead.
    const int y0 = y - static_cast<int>(g.natural * g.s);
    const win::HDC out = dc->outputDC();
    const int oldMode = dc->SetBkMode(win::TRANSPARENT);
    const win::COLORREF oldText = dc->SetTextColor(colour);
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, g.lineWidth, colour);
    const win::HGDIOBJ oldPen = win::SelectObject(out, pen);
    // The frame is drawn hollow first; the solid brush selected further down then fills the nut,
    // the barres and the dots.
    const win::HGDIOBJ oldBrush = win::SelectObject(out, win::GetStockObject(win::NULL_BRUSH));
    // GDI leaves out the right and bottom edges of a rectangle, hence the 1 added to each.
    if (!measuring)
        win::Rectangle(out, x0, y0, x0 + g.gridWidth + 1, y0 + g.gridHeight + 1);
    // Half a dot is added on both sides, because dots on the outer strings stick out of the frame.
    win::RECT extent{x0 - g.dotSize / 2, y0, x0 + g.gridWidth + g.dotSize / 2, y0 + g.gridHeight};
    const win::HBRUSH brush = win::CreateSolidBrush(colour);
    win::SelectObject(out, brush);
    if (d.firstFret < 2 && !measuring)
        win::Rectangle(out, x0, y0, x0 + g.gridWidth + 1, y0 + g.nutHeight + 1);
    DrawBarres(d, g, dc, x0, y0, colour, measuring, &extent);
    DrawStringMarks(d, g, dc, x0, y0, measuring);
    // The brush has to leave the context before it is deleted, since GDI does not delete a
    // selected object. The pen is treated the same way further down.
    win::SelectObject(out, oldBrush);
    win::DeleteObject(brush);
    if (!measuring)
    {
        // Inner lines only, as the frame and nut supply the outer ones: 6 strings and 4 frets need
        // 3 fret lines and 4 string lines. Their ends stop half a line width short of the frame's
        // edge.
        for (int k = 1; k < g.frets; ++k)
        {
            const int yk = y0 + g.nutHeight + k * g.fretSpacing;
            win::MoveToEx(out, x0 + g.lineWidth / 2, yk, nullptr);
            win::LineTo(out, x0 + g.gridWidth - g.lineWidth / 2, yk);
        }
        for (int i = 1; i <= g.strings - 2; ++i)
        {
            const int xi = x0 + i * g.stringSpacing;
            win::MoveToEx(out, xi, y0 + g.nutHeight, nullptr);
            win::LineTo(out, xi, y0 + g.gridHeight - g.lineWidth / 2);
        }
    }
    win::SelectObject(out, oldPen);
    win::DeleteObject(pen);
    DrawFretLabels(d, g, view, dc, x0, y0, measuring, &extent);
    DrawStringNames(g, view, dc, y0, measuring, &extent);
    if (!measuring)
        DrawFingers(d, g, view, dc, colour);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    if (size)
        *size = {extent.right - extent.left, extent.bottom - extent.top};
    if (measuring)
        UnionBounds(bounds, &extent);
}

// Starts from the built-in music font and switches to the document's substitute only when that has
// a character for the glyph. The metrics pointer refers to the tables themselves, and it is null
// when there are no built-in metrics.
ChordGlyphFont ChordAccidentalFont(ScoreView* view, int glyph)
{
    ChordGlyphFont out;
    out.logfont = gMusicLogFont;
    out.character = static_cast<std::uint8_t>(glyph);
    const GlyphMetricsEntry* table = BuiltInGlyphMetrics();
    out.metrics = table ? &table[glyph & 0xFF].metrics : nullptr;
    // A glyph the document's music font substitutes is drawn with that
    // font's face, character set and character, measured in it.
    DocumentMusicFont* fonts = view ? MusicFontOfDocument(view->document) : nullptr;
    const int record = fonts ? fonts->glyphs[glyph & 0xFF].recordIndex : kOwnMusicFontRecord;
    // A missing document font also ends here, because the record defaults to the own font above;
    // fonts can be used without a test below this point.
    if (record == kOwnMusicFontRecord || record >= kMusicFontRecords)
        return out;
    const MusicFontRecord& substitute = gMusicFontTable[record];
    const std::uint8_t character = substitute.baseMap ? substitute.baseMap[glyph & 0xFF].character : 0;
    if (character == 0)
        return out;
    std::snprintf(out.logfont.lfFaceName, sizeof out.logfont.lfFaceName, "%s",
                  substitute.logfont.lfFaceName);
    out.logfont.lfCharSet = substitute.logfont.lfCharSet;
    out.character = character;
    out.metrics = &fonts->glyphs[glyph & 0xFF].metrics;
    out.heightScale = substitute.scale > 0 ? substitute.scale : 1.0;
    return out;
}

// Draws or measures one accidental and returns how far the following text must move. A result of 0
// means the glyph could not be made, and the text then closes up.
int DrawChordAccidental(ChordSymbolObject*, ScoreView* view, DrawingContext* dc, win::POINT point,
                        win::SIZE size, int glyph, win::RECT* bounds)
{
    if (!dc || size.cy <= 0)
        return 0;
    if (strcasecmp(gChordSetHeader.chordFont.logfont.lfFaceName, kJazzChordFace) == 0)
    {
        // These signs come from the chord font itself, so the caller must have that font selected,
        // with its baseline alignment.
        const char c = glyph == kChordSharpGlyph ? '#' : '!';
        const win::SIZE cell = TextSize(dc, &c, 1);
        if (bounds)
            UnionBoundsCoords(bounds, point.x, point.y - cell.cy, point.x + cell.cx, point.y);
        else
            dc->TextOut(point.x, point.y, &c, 1);
        return cell.cx;
    }
    const ChordGlyphFont source = ChordAccidentalFont(view, glyph);
    if (!source.metrics)
        return 0;
    const GlyphMetricsRecord& m = *source.metrics;
    const int blackHeight = m.m[kGlyphBlackHeight];
    const int blackWidth = m.m[8];
    if (blackHeight <= 0 || blackWidth <= 0)
        return 0;
    // The black box three quarters of the letter's height (or as wide as
    // the letter when the glyph is wider than high).
    double scale = 0.75 * size.cy / blackHeight;
    if (blackWidth > blackHeight)
        scale = static_cast<double>(size.cx) / blackHeight;
    win::LOGFONTA font = source.logfont;
    font.lfWeight = kLabelWeight;
    // The metrics were taken at this base height, so one factor serves both the font and the
    // bearings below. The minimum of 1 avoids height 0, which GDI would take as a request for its
    // default size.
    font.lfHeight =
        -std::max(1, static_cast<int>(-kMusicFontHeight * source.heightScale * scale));
    const FontRef reference = CachedFontRef(FaceIndex(font.lfFaceName), &font);
    const win::HFONT handle = IsBadFontRef(reference) ? nullptr : FontHandle(reference, view);
    if (!handle)
        return 0;
    const int bearing = static_cast<int>(m.m[kGlyphLeftBearing] * scale);
    const int below = static_cast<int>(m.m[kGlyphDepth] * scale);
    const int advance = static_cast<int>(m.m[kGlyphAdvance] * scale);
    // Moves the origin left by the bearing so that the black part, not the character cell, starts
    // at the point.
    const int x = point.x - bearing;
    // Raises the glyph by the part that hangs below its baseline; a glyph that floats above the
    // baseline is not pulled down.
    const int y = point.y - std::max(below, 0);
    if (bounds)
    {
        UnionBoundsCoords(bounds, point.x, point.y - static_cast<int>(blackHeight * scale),
                          point.x + static_cast<int>(blackWidth * scale), point.y);
    }
    else
    {
        const win::HGDIOBJ oldFont = dc->SelectObject(handle);
        const win::UINT oldAlign = dc->SetTextAlign(win::TA_LEFT | win::TA_BASELINE);
        const int oldMode = dc->SetBkMode(win::TRANSPARENT);
        const char c = static_cast<char>(source.character);
        dc->TextOut(x, y, &c, 1);
        dc->SetBkMode(oldMode);
        dc->SetTextAlign(oldAlign);
        dc->SelectObject(oldFont);
    }
    // Measured from the start of the black part, so the bearing comes off: an advance of 40 with a
    // bearing of 4 gives 36.
    return advance - bearing;
}

// Sets the name centred over the diagram in pieces: root letter, root accidental, remaining text,
// bass accidental. The accidentals come from another font, so the line cannot be written in one
// call.
void DrawChordName(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc, int x, int y,
                   int height, win::COLORREF colour, win::RECT* bounds)
{
    if (!symbol || !view || !view->document || !dc)
        return;
    const double s = ScaleFor(height);
    // At scale 1 with 4 frets this is 448 + 169 = 617 above the bottom, or 135 above the top of
    // the frame.
    int baseline = y - static_cast<int>((gChordSetHeader.fretCount * kFretUnits + kNameRaise) * s);
    if (!(symbol->flags & TextBearingObject::kWinFont))
        baseline -= static_cast<int>(symbol->NameOffset() * s);
    const win::HFONT font = ChordNameFont(view, symbol, height, s);
    if (!font)
        return;
    char text[64];
    symbol->BuildChordName(view, text, sizeof text, 1);
    const win::HGDIOBJ oldFont = dc->SelectObject(font);
    const int oldMode = dc->SetBkMode(win::TRANSPARENT);
    const win::COLORREF oldText = dc->SetTextColor(colour);
    const win::COLORREF oldBack = win::SetBkColor(dc->outputDC(), CurrentColors().Colour(0));
    const win::UINT oldAlign = dc->SetTextAlign(win::TA_LEFT | win::TA_BASELINE);
    win::TEXTMETRICA metrics{};
    win::GetTextMetrics(dc->attributeDC(), &metrics);
    // The root letter is measured alone because it also sets the size of both accidentals.
    const win::SIZE letter = TextSize(dc, text, 1);
    RemoveLooseBlanks(text + 1);
    const char* rest = text + 1;
    const int restLength = static_cast<int>(std::strlen(rest));
    const int restWidth = TextSize(dc, rest, restLength).cx;
    const bool rootSign = HasAccidental(symbol->rootAccidental);
    // A bass equal to the root in letter and accidental gets no sign of its own.
    const bool bassDiffers = symbol->bassLetter != symbol->rootLetter ||
                             symbol->bassAccidental != symbol->rootAccidental;
    const bool bassSign = HasAccidental(symbol->bassAccidental) && bassDiffers;
    // For centring, an accidental counts as half a letter, while the drawing below moves on by its
    // real advance. A letter of 40, a rest of 60 and one sign make 120, so the name starts 60 left
    // of x.
    const int total = letter.cx + restWidth + (rootSign ? letter.cx / 2 : 0) +
                      (bassSign ? letter.cx / 2 : 0);
    const int x0 = x - total / 2;
    auto cell = [&](int left, int width) {
        if (bounds)
            UnionBoundsCoords(bounds, left, baseline - metrics.tmAscent, left + width,
                              baseline + metrics.tmDescent);
    };
    // Without a diagram the anchor lies below the name, where nothing is
    // drawn: the measured rectangle is the name's own.
    if (bounds && !symbol->showDiagram)
        *bounds = {x, baseline, x + 1, baseline + 1};
    if (!bounds)
        dc->TextOut(x0, baseline, text, 1);
    cell(x0, letter.cx);
    int x1 = x0 + letter.cx;
    if (rootSign)
        x1 += DrawChordAccidental(symbol, view, dc, {x1, baseline}, letter,
                                  AccidentalGlyph(symbol->rootAccidental), bounds);
    if (restLength)
    {
        // The accidental drew in its own font.
        dc->SelectObject(font);
        if (!bounds)
            dc->TextOut(x1, baseline, rest, restLength);
        cell(x1, restWidth);
        x1 += restWidth;
    }
    if (bassSign)
        DrawChordAccidental(symbol, view, dc, {x1, baseline}, letter,
                            AccidentalGlyph(symbol->bassAccidental), bounds);
    dc->SetTextAlign(oldAlign);
    win::SetBkColor(dc->outputDC(), oldBack);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
}

// The diagram must come first: it grows the bounds that DrawChordName then extends, or replaces
// when no diagram is shown.
void DrawChordSymbolAt(ChordSymbolObject* symbol, ScoreView* view, DrawingContext* dc, int x,
                       int y, int height, win::COLORREF colour, win::RECT* bounds)
{
    if (!symbol)
        return;
    if (symbol->showDiagram == 1)
        DrawChordDiagram(symbol, view, dc, x, y, height, colour, nullptr, bounds);
    if (symbol->showName == 1)
        DrawChordName(symbol, view, dc, x, y, height, colour, bounds);
}

void DrawChordSymbol(ChordSymbolObject* symbol, ScoreView* view, win::RECT* bounds)
{
    if (!symbol || !view || !view->document)
        return;
    if (symbol->IsHidden() && !gShowHidden)
        return;
    win::POINT point{};
    if (!TextBearingPoint(symbol, view, &point))
        return;
    // Loading has to precede the NaturalHeight call below, which reads the fret count of the
    // loaded set.
    LoadChordSetOfDocument(view->document);
    SelectChordDiagram(symbol, view->document);
    if (!ScoreView::EnsureViewDC(view))
        return;
    DrawingContext* dc = &view->viewDC;
    // The colour is whatever text colour the view's context holds at this moment, so the caller
    // chooses it beforehand.
    const win::COLORREF colour = win::GetTextColor(dc->attributeDC());
    DrawChordSymbolAt(symbol, view, dc, point.x, point.y, NaturalHeight(), colour, bounds);
}

// Uses the set and diagram that are current; it loads neither. The symbol is measured once, moved
// to the vertical middle and then drawn. The second pass also rewrites the grid points at their
// final place, so the conversion to pixels has to follow it.
void DrawChordPreview(ChordSymbolObject* symbol, ScoreView* view, win::HWND window,
                      win::COLORREF colour)
{
    if (!symbol || !view || !window)
        return;
    win::RECT client{};
    win::GetClientRect(window, &client);
    DrawingContext context;
    if (!context.OpenWindowDC(window, nullptr))
        return;
    win::FillRect(context.outputDC(), &client, CurrentColors().Brush(ColorScheme::kFirstBrush));
    SetContextViewMapping(view, &context);
    // The view's mapping supplies the scale, but its origin belongs to the score; the control
    // needs its own corner as origin.
    context.SetWindowOrgEx(0, 0, nullptr);
    context.SetViewportOrgEx(0, 0, nullptr);
    win::POINT corner{client.right, client.bottom};
    win::DPtoLP(context.attributeDC(), &corner, 1);
    const int x = corner.x / 2;
    const int top = context.DeviceToLogicalY(2);
    const int tall = corner.y - top;
    int y = tall - tall / 16;
    const int height = tall / 2;
    win::RECT measured{x, y, x + 1, y + 1};
    DrawChordSymbolAt(symbol, view, &context, x, y, height, colour, &measured);
    // Makes the space above and below equal. With a control 400 high and a symbol from 150 to 370,
    // the shift is (400 - 520) / 2 = -60, which leaves 90 on both sides.
    y += (corner.y - (measured.top + measured.bottom)) / 2;
    DrawChordSymbolAt(symbol, view, &context, x, y, height, colour, nullptr);
    // The grid in the window's pixels, for the diagram editor's hit tests.
    context.LPtoDP(&gChordGridPoints[0][0], 36);
    gChordStringSpacing = context.LogicalToDeviceX(gChordStringSpacing);
    gChordFretSpacing = context.LogicalToDeviceY(gChordFretSpacing);
}

// Makes a trial font, measures the glyph's black height in it and corrects the font height in
// proportion. Only the height in size is used, and the target is three quarters of it. The caller
// owns the returned font and must delete it.
win::HFONT CreateGlyphFontForHeight(win::HDC dc, win::SIZE size, const win::LOGFONTA* logFont,
                                    int glyph)
{
    if (!dc || !logFont || size.cy <= 0)
        return nullptr;
    win::LOGFONTA font = *logFont;
    font.lfHeight = -std::max<int>(1, size.cy * 3 / 4);
    font.lfWidth = 0;
    win::HFONT handle = win::CreateFontIndirect(&font);
    if (!handle)
        return nullptr;
    const win::HGDIOBJ old = win::SelectObject(dc, handle);
    GlyphMetricsRecord metrics;
    const win::DWORD result = GetGlyphMetrics(dc, static_cast<unsigned>(glyph & 0xFF), &metrics);
    win::SelectObject(dc, old);
    const int black = metrics.m[kGlyphBlackHeight];
    // The trial font is kept when it cannot be measured or already fits, which also rules out
    // dividing by zero below.
    if (result == win::GDI_ERROR || black <= 0 || black == size.cy * 3 / 4)
        return handle;
    win::DeleteObject(handle);
    // For a size of 40 the target is 30; if the trial font at 30 shows a glyph 20 high, the new
    // height is 30 * 30 / 20 = 45.
    font.lfHeight = -std::max<int>(1, static_cast<int>(static_cast<double>(-font.lfHeight) *
                                                       (size.cy * 3 / 4) / black));
    return win::CreateFontIndirect(&font);
}

// Paints the background, then writes the text piece by piece, changing to the music font at each
// mark. Pure focus changes are ignored. The saved context brings back colours, alignment and
// clipping at the end.
void DrawChordNameListItem(const win::DRAWITEMSTRUCT* item, const char* text)
{
    if (!item || !text || !(item->itemAction & (win::ODA_DRAWENTIRE | win::ODA_SELECT)))
        return;
    const win::HDC dc = item->hDC;
    const int saved = win::SaveDC(dc);
    const ColorScheme& colours = CurrentColors();
    const bool selected = (item->itemState & win::ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & win::ODS_DISABLED) != 0;
    const win::COLORREF back = colours.Colour(selected ? 5 : 0);
    const win::COLORREF fore = colours.Colour(selected ? (disabled ? 2 : 0) : (disabled ? 4 : 1));
    const win::HBRUSH brush = win::CreateSolidBrush(back);
    win::FillRect(dc, &item->rcItem, brush);
    win::DeleteObject(brush);
    win::SetTextColor(dc, fore);
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextAlign(dc, win::TA_LEFT | win::TA_BASELINE);
    win::IntersectClipRect(dc, item->rcItem.left, item->rcItem.top, item->rcItem.right,
                           item->rcItem.bottom);
    win::TEXTMETRICA metrics{};
    win::GetTextMetrics(dc, &metrics);
    const char* firstShown = text;
    while (*firstShown && static_cast<unsigned char>(*firstShown) <= ' ')
        ++firstShown;
    win::SIZE letter{};
    win::GetTextExtentPoint32(dc, *firstShown ? firstShown : text, 1, &letter);
    const bool anyGlyph = std::strpbrk(text, "#@") != nullptr;
    win::HFONT glyphFont = nullptr;
    if (anyGlyph)
    {
        win::LOGFONTA music = gMusicLogFont;
        music.lfWeight = kLabelWeight;
        // The factor 5/4 meets the 3/4 inside the function: a text height of 16 asks for 20 and
        // yields a sharp 15 high. The flat is drawn with this same font.
        glyphFont = CreateGlyphFontForHeight(
            dc, {letter.cx, metrics.tmHeight * 5 / 4}, &music, kChordSharpGlyph);
    }
    int x = item->rcItem.left;
    const int baseline = item->rcItem.bottom - 1;
    const char* piece = text;
    // Each turn writes the text up to the next mark and then the mark itself: "7#5" gives "7", a
    // sharp, then "5". The limit ends the loop after sixteen pieces.
    for (int pieces = 0; pieces < 16 && *piece; ++pieces)
    {
        const std::size_t length = std::strcspn(piece, "#@");
        win::SIZE size{};
        if (length)
        {
            win::GetTextExtentPoint32(dc, piece, static_cast<int>(length), &size);
            win::TextOut(dc, x, baseline, piece, static_cast<int>(length));
            x += size.cx;
        }
        const char mark = piece[length];
        if (!mark)
            break;
        // Without a glyph font the mark is dropped and the text closes up.
        if (glyphFont)
        {
            const char glyph = static_cast<char>(mark == '#' ? kChordSharpGlyph : kChordFlatGlyph);
            const win::HGDIOBJ old = win::SelectObject(dc, glyphFont);
            // With a text height of 16 a sharp is raised by 8 and a flat by 4.
            const int raise = mark == '#' ? metrics.tmHeight / 2 : metrics.tmHeight / 4;
            win::SIZE glyphSize{};
            win::GetTextExtentPoint32(dc, &glyph, 1, &glyphSize);
            win::TextOut(dc, x, baseline - raise, &glyph, 1);
            win::SelectObject(dc, old);
            // A very narrow glyph still takes half a letter's width, so the next piece does not
            // run into it.
            x += std::max<int>(glyphSize.cx, letter.cx / 2);
        }
        piece += length + 1;
    }
    if (glyphFont)
        win::DeleteObject(glyphFont);
    win::RestoreDC(dc, saved);
}
